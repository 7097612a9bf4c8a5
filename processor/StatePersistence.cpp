#include "processor/StatePersistence.h"

#include "processor/Parameters.h"
#include "processor/StrictUtf8.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
const juce::Identifier programProperty { "program" };
const juce::Identifier editorTag { "EDITOR" };
const juce::Identifier widthProperty { "width" };
const juce::Identifier heightProperty { "height" };
} // namespace

void StatePersistence::write (juce::ValueTree state, int program, juce::MemoryBlock& destination)
{
    if (state.isValid())
        state.setProperty (programProperty, program, nullptr);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

namespace
{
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

    if (! StateText::isStrictUtf8 (bytes + 8, numBytes))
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

// JUCE's value tree decodes an attribute named "base64:..." as binary data of
// the size written before the value's dot, and allocates that size before it
// looks at the data: "-1.5" asks for 2^64 - 1 bytes (the allocation throws out
// of the restore, or the sanitizers end the host), "2000000000.A" for 2 GB.
// Nothing we write is binary, and JUCE's own encoding never announces more
// bytes than its characters carry, so a block with such an attribute is
// damaged and is refused before the tree is made.
bool announcesOnlyWhatItCarries (juce::StringRef value)
{
    const auto dot = juce::CharacterFunctions::find (value.text, (juce::juce_wchar) '.');

    if (dot.isEmpty())
        return true; // not binary to JUCE: kept as text

    const auto announced = juce::String (value.text, dot).getIntValue();
    const auto characters = (juce::int64) (dot + 1).length();
    return announced >= 0 && (juce::int64) announced <= (characters * 6 + 7) / 8;
}

bool hasSafeBinaryAttributes (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:")
            && ! announcesOnlyWhatItCarries (element.getAttributeValue (i)))
            return false;

    for (const auto* child : element.getChildIterator())
        if (! hasSafeBinaryAttributes (*child))
            return false;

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

juce::ValueTree StatePersistence::read (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (! hasReadableText (data, sizeInBytes))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    // Anything unreadable, or written by something else, is ignored whole.
    if (xml == nullptr || ! xml->hasTagName (rootType.toString()) || ! hasSafeBinaryAttributes (*xml))
        return {};

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! hasFiniteValues (tree) || ! hasUniqueProperties (tree) || ! writesBackReadably (tree))
        return {};

    // The root tag is matched without regard to case, but the live tree keeps
    // its own spelling, so that the next save writes it as always.
    juce::ValueTree restored (rootType);
    restored.copyPropertiesAndChildrenFrom (tree, nullptr);
    return restored;
}

int StatePersistence::programOf (const juce::ValueTree& state, int numPrograms)
{
    const int program = state.getProperty (programProperty, 0);
    return juce::jlimit (0, numPrograms - 1, program);
}

void StatePersistence::writeEditorSize (juce::ValueTree& state, juce::Rectangle<int> size)
{
    if (! state.isValid() || size.getWidth() <= 0 || size.getHeight() <= 0)
        return;

    juce::ValueTree editor (editorTag);
    editor.setProperty (widthProperty, size.getWidth(), nullptr);
    editor.setProperty (heightProperty, size.getHeight(), nullptr);
    state.removeChild (state.getChildWithName (editorTag), nullptr);
    state.appendChild (editor, nullptr);
}

juce::Rectangle<int> StatePersistence::takeEditorSize (juce::ValueTree& state)
{
    const auto editor = state.getChildWithName (editorTag);

    if (! editor.isValid())
        return {};

    state.removeChild (editor, nullptr);
    const auto width = (double) editor.getProperty (widthProperty, 0);
    const auto height = (double) editor.getProperty (heightProperty, 0);

    // Anything but two positive sizes of a plausible window is no size at all.
    if (! (width >= 1.0 && height >= 1.0 && width <= 100000.0 && height <= 100000.0))
        return {};

    return { (int) width, (int) height };
}
