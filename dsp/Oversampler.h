#pragma once

#include "dsp/AntiAliasDecimator.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

/** One oversampling factor, 2^numStages: JUCE's equiripple half-band stages
    (the same designs JUCE's own oversampler makes for this factor at maximum
    quality) on the way up and down to twice the host's rate, and a steep
    last decimation of our own from there (see AntiAliasDecimator). With no
    stages it is a pass-through.

    The latency is a whole number of host samples, so that a delay line of
    whole samples lines the dry path up with it exactly. */
class Oversampler
{
public:
    /** 0 to 3 stages, for factors 1, 2, 4 and 8; up to two channels. */
    explicit Oversampler (int numStages);

    /** Allocates for blocks of up to maxSamples host samples and clears the memory. */
    void initProcessing (int maxSamples);

    void reset() noexcept;

    /** Upsamples a host block; returns the oversampled block to shape in place. */
    juce::dsp::AudioBlock<float> processSamplesUp (juce::dsp::AudioBlock<float> block) noexcept;

    /** Takes the shaped oversampled block back down into the same host block. */
    void processSamplesDown (juce::dsp::AudioBlock<float> block) noexcept;

    /** In host samples. */
    int getLatencyInSamples() const noexcept { return latency; }

    int getFactor() const noexcept { return 1 << numStages; }

private:
    int numStages;
    std::unique_ptr<juce::dsp::Oversampling<float>> first, upper;
    AntiAliasDecimator decimator;
    juce::dsp::AudioBlock<float> twiceRate;
    int latency = 0;
};
