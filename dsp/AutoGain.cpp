#include "dsp/AutoGain.h"

#include "dsp/SmootherRuns.h"

#include <cmath>

namespace
{
/** The sum of squares of every sample, channel after channel (the order of a
    double sum shows in its last bits). */
double energyOf (const float* const* channels, int numChannels, int numSamples) noexcept
{
    double energy = 0.0;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            energy += (double) channels[c][i] * (double) channels[c][i];

    return energy;
}
} // namespace

void AutoGain::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    gain.reset (sampleRate, 0.08);
    reset();
}

void AutoGain::reset() noexcept
{
    gain.setCurrentAndTargetValue (1.0f);
    inputMeanSquare = 0.0;
    wetMeanSquare = 0.0;
    target = 1.0f;
}

void AutoGain::process (const float* const* input,
                        const float* const* wet,
                        int numChannels,
                        int numSamples,
                        float* gains) noexcept
{
    if (! enabled)
    {
        target = 1.0f;
    }
    else
    {
        // A one-pole average with a 350 ms time constant, whatever the run's length.
        const auto k = 1.0 - std::exp (-(double) numSamples / (sampleRate * 0.35));
        const auto count = (double) numSamples * (double) numChannels;

        inputMeanSquare += (energyOf (input, numChannels, numSamples) / count - inputMeanSquare) * k;
        wetMeanSquare += (energyOf (wet, numChannels, numSamples) / count - wetMeanSquare) * k;

        if (inputMeanSquare > 1e-7 && wetMeanSquare > 1e-10)
            target = (float) juce::jlimit (0.0316, 4.0, std::sqrt (inputMeanSquare / wetMeanSquare));
    }

    gain.setTargetValue (target);
    embrax::advanceInto (gain, gains, numSamples);
}
