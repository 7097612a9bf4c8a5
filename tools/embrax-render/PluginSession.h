#pragma once

#include "hosting/HostedPlugin.h"

#include <vector>

namespace embrax::render
{

/** EMBRAX.vst3 or EMBRAX.lv2 loaded through the hosting library, one instance,
    driven as a DAW drives it: bus layout, programs, parameters by their text,
    state; every problem reported as the tool's failure. */
class PluginSession
{
public:
    /** Where to load the plug-in from: the given path (a .vst3 or .lv2 bundle),
        or else the VST3 bundle in the build tree, then ~/.vst3. Throws when none
        exists. */
    static juce::File locate (const juce::String& requestedPath);

    /** Loads the module and creates an instance; throws when either fails. */
    PluginSession (const juce::File& bundle, double sampleRate, int blockSize);
    ~PluginSession();

    juce::AudioPluginInstance& instance() noexcept { return hosted.get(); }
    const juce::File& bundle() const noexcept { return hosted.getBundle(); }

    /** Mono in/out or stereo in/out; throws when the plug-in refuses it. */
    void setChannelCount (int channels);

    void loadState (const juce::File& file);
    void saveState (const juce::File& file);

    /** The plug-in's own state block, with every setting made so far. */
    juce::MemoryBlock pluginState();
    void applyPreset (const juce::String& nameOrNumber);
    /** Sets a parameter from its text. Returns a note for the user when the
        value was clamped to the range or read in a unit they may not have
        meant ("highCut=8 → 8 Hz is below the range; using 2.00 kHz"), or an
        empty string. */
    juce::String setParameter (const juce::String& id, const juce::String& valueText);

    /** Prepares for processing and returns the latency in samples the plug-in
        reports for its settings at that rate. */
    int prepare (double sampleRate, int blockSize);

    const std::vector<hosting::HostedParameter>& getParameters() const noexcept { return hosted.getParameters(); }
    juce::StringArray getPresetNames();

    /** Whether a name (any case) or number names a factory preset. */
    bool isFactoryPreset (const juce::String& nameOrNumber);
    juce::String describeSettings() const;

private:
    const hosting::HostedParameter* findParameter (const juce::String& id) const;

    hosting::HostedPlugin hosted;
    int blockSize;
};

} // namespace embrax::render
