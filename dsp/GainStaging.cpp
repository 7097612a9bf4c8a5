#include "processor/EmbraxAudioProcessor.h"

#include <cmath>

void EmbraxAudioProcessor::updateAutoGain (double inputEnergy, double wetEnergy, int numSamples, int numChannels)
{
    if (! ParameterConversions::isOn (presetAware (ProgramChanger::autoGain, autoGainValue)))
    {
        // Off: unity, with the running statistics frozen where they were.
        autoGainTarget = 1.0f;
    }
    else
    {
        // A one-pole average with a 350 ms time constant, whatever the chunk length.
        const auto k = 1.0 - std::exp (-(double) numSamples / (baseSampleRate * 0.35));
        const auto count = (double) numSamples * (double) numChannels;

        inputMeanSquare += (inputEnergy / count - inputMeanSquare) * k;
        wetMeanSquare += (wetEnergy / count - wetMeanSquare) * k;

        // Silence, or a silent wet path, holds the gain where it was.
        if (inputMeanSquare > 1e-7 && wetMeanSquare > 1e-10)
            autoGainTarget = (float) juce::jlimit (0.0316, 4.0, std::sqrt (inputMeanSquare / wetMeanSquare));
    }

    autoGainSmoothed.setTargetValue (autoGainTarget);
}
