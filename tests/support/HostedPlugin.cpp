/*
 * Loads a VST3 plug-in through JUCE's hosting classes and drives it as a host would. Construction
 * either creates the instance or leaves a message in error; prepare must then succeed before audio
 * is processed. The message loop is run briefly after creation, preparation and destruction so
 * that queued messages are delivered.
 */
#include "support/HostedPlugin.h"

#if defined(JUCE_PLUGINHOST_VST3) && JUCE_PLUGINHOST_VST3

namespace embrax::test
{

void pumpMessages (int milliseconds)
{
    // Without an existing message manager this does nothing.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->runDispatchLoopUntil (milliseconds);
}

HostedPlugin::HostedPlugin (double sampleRate, int blockSize, const juce::String& path)
{
    #ifdef EMBRAX_VST3_PATH
    // A path given by the caller takes precedence over the one set at build time.
    const juce::String modulePath = path.isNotEmpty() ? path : juce::String (EMBRAX_VST3_PATH);
    #else
    const auto modulePath = path;
    #endif

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, modulePath);

    if (types.isEmpty())
    {
        error = "no plug-in found in " + modulePath;
        return;
    }

    // If the module offers several plug-ins, the first is used.
    description = *types.getFirst();
    instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    // Ensures that a missing instance comes with a non-empty error.
    if (instance == nullptr && error.isEmpty())
        error = "the instance could not be created";

    pumpMessages (20);
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();

    instance.reset();
    pumpMessages (5);
}

bool HostedPlugin::prepare (double sampleRate, int blockSize, int numChannels)
{
    if (instance == nullptr)
        return false;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // Resources are released before the layout changes, because a processor's buses must not be
    // rearranged while it is prepared.
    if (prepared)
        instance->releaseResources();

    if (! instance->setBusesLayout (layout))
        return false;

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    preparedBlockSize = blockSize;
    preparedChannels = numChannels;
    prepared = true;
    pumpMessages (50);
    return true;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    // The name must match exactly, and the first match wins.
    if (instance != nullptr)
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (256) == name)
                return parameter;

    return nullptr;
}

void HostedPlugin::setNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // The gesture brackets the change as a user's drag of a control would. The value is in the
    // range 0 to 1.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void HostedPlugin::processBlocks (int numBlocks)
{
    juce::AudioBuffer<float> buffer (preparedChannels, juce::jmax (1, preparedBlockSize));

    for (int i = 0; i < numBlocks; ++i)
    {
        // Processing overwrites the buffer with output, so it is cleared each time to feed
        // silence.
        buffer.clear();
        process (buffer);
    }
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    // Needs an existing, prepared instance; input and output share the buffer, and no MIDI is
    // sent.
    instance->processBlock (buffer, midi);
}

} // namespace embrax::test

#endif
