#pragma once

// Loads the built EMBRAX.vst3 through JUCE's VST3 hosting, as a DAW does.
// Only the host-level test program has VST3 hosting compiled in; elsewhere
// this header declares nothing.

#include <juce_audio_processors/juce_audio_processors.h>

#if defined(JUCE_PLUGINHOST_VST3) && JUCE_PLUGINHOST_VST3

    #include <memory>

namespace embrax::test
{

/** Runs the message loop for a while, so that whatever the plug-in and JUCE's
    hosting post asynchronously (latency and parameter notifications) arrives. */
void pumpMessages (int milliseconds = 50);

/** One hosted instance of the built plug-in. */
class HostedPlugin
{
public:
    /** Loads the module at EMBRAX_VST3_PATH (or the given path) and creates an
        instance; check isLoaded() and getError(). */
    explicit HostedPlugin (double sampleRate = 44100.0, int blockSize = 512, const juce::String& path = {});
    ~HostedPlugin();

    bool isLoaded() const noexcept { return instance != nullptr; }
    const juce::String& getError() const noexcept { return error; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    juce::AudioPluginInstance& get() const noexcept { return *instance; }
    juce::AudioPluginInstance* operator->() const noexcept { return instance.get(); }

    /** Sets the bus layout (1 or 2 channels in and out), prepares the instance
        and pumps the message loop. Returns false if the layout is refused. */
    bool prepare (double sampleRate = 44100.0, int blockSize = 512, int numChannels = 2);

    /** The hosted parameter with the given display name, or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Sets a parameter as a host does (normalised value, inside a gesture).
        The plug-in sees it with the next processed block. */
    static void setNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue);

    /** Processes silence (or the buffer's content) in blocks of the prepared size,
        so that queued parameter changes reach the plug-in. */
    void processBlocks (int numBlocks = 1);

    /** Processes one buffer in place. */
    void process (juce::AudioBuffer<float>& buffer);

private:
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    int preparedBlockSize = 0, preparedChannels = 2;
    bool prepared = false;
};

} // namespace embrax::test

#endif
