#include "processor/EmbraxAudioProcessor.h"

#include <cmath>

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
// JUCE's XML parser steps over a malformed UTF-8 sequence by the length its
// first byte announces, which can take it past the end of the text. Text that
// is not valid UTF-8 was not written by us, so such a block is refused before
// it reaches the parser.
bool hasValidText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    return length <= 0 || juce::CharPointer_UTF8::isValidString (bytes + 8, juce::jmin (sizeInBytes - 8, length));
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
} // namespace

void EmbraxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! hasValidText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Anything unreadable, or written by something else, is ignored whole.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! hasFiniteValues (tree) || ! hasUniqueProperties (tree))
        return;

    const int program = tree.getProperty (programProperty, 0);
    currentProgram.store (juce::jlimit (0, numPrograms - 1, program));

    // The root tag is matched without regard to case, but the live tree keeps
    // its own spelling, so that the next save writes "EMBRAX" as always.
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (tree, nullptr);
    parameters.replaceState (restored);
}
