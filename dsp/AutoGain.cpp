#include "dsp/AutoGain.h"

#include "dsp/SmootherRuns.h"

#include <cmath>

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

void AutoGain::process (double inputEnergy, double wetEnergy, int numChannels, int numSamples, float* gains) noexcept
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

        inputMeanSquare += (inputEnergy / count - inputMeanSquare) * k;
        wetMeanSquare += (wetEnergy / count - wetMeanSquare) * k;

        if (inputMeanSquare > 1e-7 && wetMeanSquare > 1e-10)
            target = (float) juce::jlimit (0.0316, 4.0, std::sqrt (inputMeanSquare / wetMeanSquare));
    }

    gain.setTargetValue (target);
    embrax::advanceInto (gain, gains, numSamples);
}
