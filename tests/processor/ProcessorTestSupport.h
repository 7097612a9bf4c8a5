#pragma once

// Helpers shared by the processor-level tests: a view of the processor's inner
// state, parameter setting as the editor or a preset does it, and signals.

#include "processor/EmbraxAudioProcessor.h"
#include "tests/dsp/SignalChainTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

/** Read access to the chain inside the processor (the processor befriends
    this, the chain befriends its own access struct). */
struct EmbraxAudioProcessorTestAccess : SignalChainTestAccess
{
    explicit EmbraxAudioProcessorTestAccess (EmbraxAudioProcessor& p) :
        SignalChainTestAccess (p.chain),
        processor (p)
    {
    }

    int oversamplingIndex() const { return processor.getOversamplingIndex(); }
    auto& programChanger() { return processor.programChanger; }
    ChainSettings parameterSettings() const { return processor.typedParameters.toChainSettings(); }

    EmbraxAudioProcessor& processor;
};

namespace embrax::test
{

/** Sets a parameter to a real (denormalised) value as the editor and the
    presets do: snapped, clamped and with the host notified. */
inline void setParameter (EmbraxAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << "no parameter " << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The parameter's real value as the audio thread reads it. */
inline float rawValue (EmbraxAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** The state block a host would save now. */
inline juce::MemoryBlock stateOf (EmbraxAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Restores a state block as a host does. */
inline void restoreState (EmbraxAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** The text of a preset file that sets every parameter a preset holds: the given
    values (by ID, as a file writes them), the defaults for the others, none of
    the IDs in `left`, and after them any given ID a preset does not hold. */
inline juce::String presetFileText (const juce::String& name,
                                    const std::vector<std::pair<juce::String, juce::String>>& values,
                                    const std::vector<juce::String>& left = {})
{
    EmbraxAudioProcessor fresh;
    auto contents = fresh.presetSession.contentsOfCurrent (name);
    std::vector<PresetFile::Entry> entries;

    for (auto& entry : contents.entries)
    {
        for (const auto& [id, value] : values)
            if (entry.id == id)
                entry.value = value;

        if (std::find (left.begin(), left.end(), entry.id) == left.end())
            entries.push_back (entry);
    }

    for (const auto& [id, value] : values)
        if (ProgramChanger::slotOf (id.toRawUTF8()) == ProgramChanger::numSlots)
            entries.push_back ({ id, value, 0 });

    contents.entries = entries;
    return PresetFile::write (contents);
}

/** Runs a buffer through processBlock in host blocks of the given length. */
inline void processInBlocks (EmbraxAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
}

/** Deterministic white noise in -amplitude..amplitude. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, int seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

inline juce::AudioBuffer<float>
    makeSine (int numChannels, int numSamples, double frequency, float amplitude, double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c,
                              i,
                              amplitude
                                  * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (length * buffer.getNumChannels()));
}

/** A processor with the given settings, prepared at the given rate. */
inline std::unique_ptr<EmbraxAudioProcessor>
    makePrepared (std::initializer_list<std::pair<const char*, float>> settings, double sampleRate = 44100.0)
{
    auto processor = std::make_unique<EmbraxAudioProcessor>();

    for (const auto& [id, value] : settings)
        setParameter (*processor, id, value);

    processor->prepareToPlay (sampleRate, 512);
    return processor;
}

} // namespace embrax::test
