#pragma once

// Shared by the tests that run the built plug-in in hosts nobody here wrote:
// where the built bundles and programs are, and a JACK server on the dummy
// backend that a test starts for itself.

#include "formats/JackLoop.h"
#include "formats/Process.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace embrax::test
{

/** A scratch folder of the test's own, emptied first. */
juce::File scratchFolder (const juce::String& name);

/** The environment every outside host runs with: a home of the test's own
    (so that nothing installed, and no saved settings, take part) and LV2's
    search path at the build tree's bundle alone. */
juce::StringPairArray hostEnvironment (const juce::String& jackServer = {});

/** jackd on its dummy backend (no sound card, real time simulated by the
    clock): 48 kHz, a fixed period, two channels each way. Named by the test
    (for a client started before it) or with a new name of its own. */
class DummyJackServer
{
public:
    explicit DummyJackServer (const juce::File& folder, int periodSize = 256, const juce::String& serverName = {});

    /** A server name no other test uses. */
    static juce::String makeName();

    const juce::String& getName() const noexcept { return name; }
    juce::String getLog() const { return process->getLog(); }

private:
    juce::String name;
    std::unique_ptr<Process> process;
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
juce::AudioBuffer<float> readWav (const juce::File& file);

/** embrax-render's render of the input (48 kHz) through the built EMBRAX.vst3,
    in blocks of the given size, with its latency taken off and no tail; the
    settings are more of its arguments. Empty when it fails. */
juce::AudioBuffer<float> renderThroughVst3 (const juce::File& folder,
                                            const juce::AudioBuffer<float>& input,
                                            int blockSize,
                                            const juce::StringArray& settings = {});

} // namespace embrax::test
