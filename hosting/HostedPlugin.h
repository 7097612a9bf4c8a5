#pragma once

// One hosted instance of the built plug-in, loaded through JUCE's own plug-in
// hosting exactly as a DAW loads it: EMBRAX.vst3 through its VST3 hosting,
// EMBRAX.lv2 through its LV2 hosting (lilv). Shared by the host-level tests and
// embrax-render, which never link the plug-in's code.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace embrax::hosting
{

enum class Format
{
    vst3,
    lv2
};

/** The format of a bundle, by its extension (".vst3", ".lv2"), or none. */
std::optional<Format> formatOf (const juce::File& bundle);

juce::String nameOf (Format format);

/** Runs the message loop for a while, so that whatever the plug-in and JUCE's
    hosting post asynchronously (latency and parameter notifications) arrives. */
void pumpMessages (int milliseconds = 50);

/** Runs the message loop until every message posted before this call has been
    delivered (or timeoutMs has passed); false if it timed out. */
bool deliverPostedMessages (int timeoutMs = 10000);

/** Deletes a hosted editor (shown in a real window or not) as a careful host
    does. On Linux, JUCE's X embedding answers a ConfigureNotify of the plug-in's
    window with an async call on its raw `this`, which crashes a host that
    deletes the editor while one is queued: so the embedding lets go of the
    plug-in's window first (as the editor's destructor does first anyway; no
    new call can be queued after it), every call already queued is delivered,
    and only then is the editor deleted. */
void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor);

/** One of the plug-in's parameters as the host sees it, with the ID the
    plug-in gave it. */
struct HostedParameter
{
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String id; // "drive", "highCut", ...
    juce::StringArray values; // the value texts of a choice or switch; empty for numbers
    juce::String unit; // of a number: "dB", "%" or "Hz"; empty for a choice or switch
};

class HostedPlugin
{
public:
    /** Loads the bundle (its format told by its extension) and creates an
        instance at the given rate and block size; check isLoaded() and getError(). */
    explicit HostedPlugin (const juce::File& bundle, double sampleRate = 44100.0, int blockSize = 512);
    ~HostedPlugin();

    bool isLoaded() const noexcept { return instance != nullptr; }
    const juce::String& getError() const noexcept { return error; }
    const juce::File& getBundle() const noexcept { return bundle; }
    Format getFormat() const noexcept { return format; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    juce::AudioPluginInstance& get() const noexcept { return *instance; }
    juce::AudioPluginInstance* operator->() const noexcept { return instance.get(); }

    /** The plug-in's own parameters, in the host's order, each under the ID of
        the plug-in's parameter list (JUCE's program parameter is not among them). */
    const std::vector<HostedParameter>& getParameters() const noexcept { return parameters; }

    /** The hosted parameter with the given ID, or else the given display name; or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName) const;
    const HostedParameter* findEntry (const juce::String& idOrName) const;

    /** The normalised value a parameter's text stands for: one of its value
        texts for a choice or switch; otherwise a number as the plug-in reads
        it (VST3 hosts ask the plug-in; LV2 carries no text conversion, so the
        number is read here, in the parameter's own unit, with "k" for
        thousands of a frequency only). */
    float valueForText (const HostedParameter& entry, const juce::String& text) const;

    /** Sets a parameter as a host does (normalised value, inside a gesture).
        The plug-in sees it with the next processed block. */
    static void setNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue);

    /** Mono or stereo in and out; false when the plug-in refuses the layout. */
    bool setChannelCount (int numChannels);

    /** Sets the bus layout (1 or 2 channels in and out), prepares the instance
        and pumps the message loop. Returns false if the layout is refused. */
    bool prepare (double sampleRate = 44100.0, int blockSize = 512, int numChannels = 2);

    /** Processes silence in blocks of the prepared size, so that queued
        parameter changes reach the plug-in. */
    void processBlocks (int numBlocks = 1);

    /** Processes one buffer in place. */
    void process (juce::AudioBuffer<float>& buffer);

    /** LV2 carries parameter changes to the plug-in, and its latency back, with
        the audio: for an LV2 instance this prepares it, runs one block of
        silence and releases it again, so that what the host has set reaches
        the plug-in (and its state) and the latency is known. For VST3, whose
        host hands both over directly, nothing. */
    void deliverChanges (double sampleRate, int blockSize);

    juce::StringArray getProgramNames() const;

    /** The plug-in's own state block (what its getStateInformation writes),
        whichever format carries it. */
    juce::MemoryBlock getPluginState() const;

    /** Gives the plug-in one of its own state blocks, wrapped as this format's
        host hands state over. */
    void setPluginState (const juce::MemoryBlock& pluginState);

    /** The plug-in's state block inside what a host saved: a VST3 host's state,
        an LV2 host's state text, or a bare block (returned as it is). Empty
        when the data carries none. */
    static juce::MemoryBlock pluginStateIn (const juce::MemoryBlock& hostState);

private:
    void collectParameters();

    juce::File bundle;
    Format format = Format::vst3;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<HostedParameter> parameters;
    juce::String error;
    int preparedBlockSize = 0, preparedChannels = 2;
    bool prepared = false;
};

} // namespace embrax::hosting
