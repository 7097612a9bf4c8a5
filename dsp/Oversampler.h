#pragma once

#include "dsp/AntiAliasDecimator.h"
#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

/** One oversampling factor, 2^numStages: JUCE's maximum-quality half-band
    stages up, and down to twice the host's rate, then the steep last
    decimation of AntiAliasDecimator; with no stages a pass-through. Its
    latency is a whole number of host samples, so the dry path's delay lines
    up with it exactly. */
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
    HalfBandOversampler halfBands;
    AntiAliasDecimator decimator; // designs the last decimation, which halfBands runs
    int latency = 0;
};
