#include "processor/EmbraxAudioProcessor.h"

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

void EmbraxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Anything unreadable, or written by something else, is ignored whole.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    const int program = tree.getProperty (programProperty, 0);
    currentProgram.store (juce::jlimit (0, numPrograms - 1, program));

    parameters.replaceState (tree);
}
