#include "processor/EmbraxAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
const juce::Identifier programProperty { "program" };
}

void EmbraxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    if (state.isValid())
        state.setProperty (programProperty, currentProgram.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// Well-formed UTF-8 in the strict sense: no overlong forms, no surrogates,
// nothing above U+10FFFF. JUCE's own check lets overlong forms through, and its
// parser then reads, say, C1 AD as a "-" that it cannot read back once written.
bool isStrictUtf8 (const char* text, int numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < numBytes && p[i] != 0;)
    {
        const auto c = p[i];
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (extra > 0 && i + extra >= numBytes)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = p[i + k];
            const auto lowest = k == 1 ? low : (unsigned char) 0x80;
            const auto highest = k == 1 ? high : (unsigned char) 0xbf;

            if (next < lowest || next > highest)
                return false;
        }

        i += extra + 1;
    }

    return true;
}

// Two kinds of text make JUCE 7's XML parser misbehave: a malformed UTF-8
// sequence, which it steps over by the length the first byte announces (past
// the end of the text, possibly), and a processing instruction ("<?...?>")
// after the declaration followed by text, which sends it round in circles for
// ever. Neither is in anything we write, so such a block is refused before it
// reaches the parser.
bool hasReadableText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return true;

    const auto numBytes = juce::jmin (sizeInBytes - 8, length);

    if (! isStrictUtf8 (bytes + 8, numBytes))
        return false;

    // The text as the parser gets it: up to the end or the first zero byte.
    const std::string_view text (bytes + 8, ::strnlen (bytes + 8, (size_t) numBytes));
    auto start = text.find_first_not_of (" \t\r\n");

    if (start != std::string_view::npos && text.substr (start, 3) == "\xef\xbb\xbf")
        start += 3;

    if (start == std::string_view::npos || text.substr (start, 2) != "<?")
        return text.find ("<?") == std::string_view::npos;

    const auto endOfDeclaration = text.find ("?>", start + 2);
    return endOfDeclaration == std::string_view::npos
           || text.find ("<?", endOfDeclaration + 2) == std::string_view::npos;
}

// A stored value that is not a number ("nan") would pass through the
// parameter's clamping untouched and reach the audio path; such a block is
// damaged and is refused whole.
bool hasFiniteValues (const juce::ValueTree& tree)
{
    static const juce::Identifier valueProperty { "value" };

    for (const auto& child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        // Text with an exponent too long for JUCE's number reader is damage too.
        const auto& stored = child.getProperty (valueProperty);

        if (stored.isString() && ParameterText::withBoundedExponents (stored.toString()) != stored.toString())
            return false;

        if (! std::isfinite ((float) stored))
            return false;
    }

    return true;
}

// XML forbids an attribute twice in one element, but JUCE's parser keeps both,
// and the value tree made from it then holds the property twice: which of the
// two a parameter follows changes with every save and restore. Such a block
// was not written by us and is refused.
bool hasUniqueProperties (const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        for (int j = i + 1; j < tree.getNumProperties(); ++j)
            if (tree.getPropertyName (i) == tree.getPropertyName (j))
                return false;

    for (const auto& child : tree)
        if (! hasUniqueProperties (child))
            return false;

    return true;
}
// JUCE's parser accepts some element names that it cannot read back once it
// has written them (one spelt with an overlong UTF-8 sequence, say); a tree
// that would not save readably would become a project that does not reopen,
// so it is refused. The check is the restore path itself, on the block a save
// of the tree would write.
bool writesBackReadably (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (*xml, written);

    return hasReadableText (written.getData(), (int) written.getSize())
           && juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize()) != nullptr;
}
} // namespace

void EmbraxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! hasReadableText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Anything unreadable, or written by something else, is ignored whole.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! hasFiniteValues (tree) || ! hasUniqueProperties (tree) || ! writesBackReadably (tree))
        return;

    const int program = tree.getProperty (programProperty, 0);
    currentProgram.store (juce::jlimit (0, numPrograms - 1, program));

    // The root tag is matched without regard to case, but the live tree keeps
    // its own spelling, so that the next save writes "EMBRAX" as always.
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (tree, nullptr);
    parameters.replaceState (restored);
}
