#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace embrax::render
{

/** One parameter as the host sees it, with the ID the plug-in gave it. */
struct HostedParameter
{
    juce::HostedAudioProcessorParameter* parameter = nullptr;
    juce::String id; // "drive", "highCut", ...
    juce::StringArray values; // the value texts of a choice or switch; empty for numbers
};

/** EMBRAX.vst3 loaded through JUCE's VST3 hosting, one instance, driven as a
    DAW drives it: bus layout, programs, parameters by their text, state. */
class HostedPlugin
{
public:
    /** Where to load the plug-in from: the given path, or else the bundle in the
        build tree, then ~/.vst3. Throws when none exists. */
    static juce::File locate (const juce::String& requestedPath);

    /** Loads the module and creates an instance; throws when either fails. */
    HostedPlugin (const juce::File& bundle, double sampleRate, int blockSize);
    ~HostedPlugin();

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::File& bundle() const noexcept { return bundleFile; }

    /** Mono in/out or stereo in/out; throws when the plug-in refuses it. */
    void setChannelCount (int channels);

    void loadState (const juce::File& file);
    void saveState (const juce::File& file);
    void applyPreset (const juce::String& nameOrNumber);
    void setParameter (const juce::String& id, const juce::String& valueText);

    /** Prepares for processing and returns the latency in samples the plug-in
        reports for its settings at that rate. */
    int prepare (double sampleRate, int blockSize);

    const std::vector<HostedParameter>& getParameters() const noexcept { return parameters; }
    juce::StringArray getPresetNames();
    juce::String describeSettings() const;

private:
    const HostedParameter* findParameter (const juce::String& id) const;
    void pumpMessages (int milliseconds);

    juce::File bundleFile;
    int blockSize;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<HostedParameter> parameters;
};

} // namespace embrax::render
