#pragma once

// What the fuzz targets share: one processor (constructing one per input would
// spend most of the time building parameter trees), and the checks that every
// run must leave it in a consistent state.

#include "processor/EmbraxAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace embrax::fuzz
{

/** Stops the run with a message libFuzzer shows next to the input that caused it. */
[[noreturn]] inline void fail (const juce::String& what)
{
    std::fprintf (stderr, "\n*** EMBRAX consistency failure: %s\n", what.toRawUTF8());
    std::abort();
}

/** The plain values of all thirteen parameters and the program, in host order. */
struct Snapshot
{
    std::array<float, ParameterIds::all.size()> values {};
    int program = 0;

    bool operator== (const Snapshot& other) const noexcept
    {
        // Bitwise, so that a NaN that crept in never compares equal.
        return std::memcmp (values.data(), other.values.data(), sizeof (values)) == 0 && program == other.program;
    }
};

inline Snapshot takeSnapshot (EmbraxAudioProcessor& processor)
{
    Snapshot snapshot;

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        snapshot.values[i] = processor.parameters.getRawParameterValue (ParameterIds::all[i])->load();

    snapshot.program = processor.getCurrentProgram();
    return snapshot;
}

/** Every parameter finite and inside its range, on its grid for the float ones,
    and the program a valid number. */
inline void checkInRange (EmbraxAudioProcessor& processor, const char* context)
{
    for (const auto* id : ParameterIds::all)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));

        if (parameter == nullptr)
            fail (juce::String (context) + ": parameter " + id + " is missing");

        const auto value = processor.parameters.getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();

        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail (juce::String (context) + ": parameter " + id + " holds " + juce::String (value) + ", outside "
                  + juce::String (range.start) + " .. " + juce::String (range.end));

        const auto normalised = parameter->getValue();

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail (juce::String (context) + ": parameter " + id + " has normalised value " + juce::String (normalised));
    }

    const auto program = processor.getCurrentProgram();

    if (program < 0 || program >= EmbraxAudioProcessor::numPrograms)
        fail (juce::String (context) + ": program " + juce::String (program) + ", wanted 0 .. 4");
}

/** Runs one short block of noise and demands finite output: whatever was
    restored must not poison the audio. */
inline void checkAudioIsFinite (EmbraxAudioProcessor& processor, const char* context)
{
    static juce::AudioBuffer<float> buffer (2, 64);
    static juce::MidiBuffer midi;
    static juce::Random random (1);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                fail (juce::String (context) + ": output sample " + juce::String (i) + " of channel "
                      + juce::String (channel) + " is " + juce::String (buffer.getSample (channel, i)));
}

/** The JUCE environment and a prepared processor, made once per fuzzing process. */
struct Environment
{
    Environment()
    {
        processor.setPlayConfigDetails (2, 2, 44100.0, 64);
        processor.prepareToPlay (44100.0, 64);
        // Every input starts from a preset's values rather than the defaults,
        // so that a parameter sent to its default by a restore shows.
        processor.setCurrentProgram (2);
        processor.getStateInformation (baseState);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    EmbraxAudioProcessor processor;
    juce::MemoryBlock baseState;
};

inline Environment& getEnvironment()
{
    static Environment environment;
    return environment;
}

} // namespace embrax::fuzz
