#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Automatic gain compensation for the wet path: a gain that makes the wet's
    mean square follow the input's, limited to -30..+12 dB.

    Both mean squares are one-pole averages with a 350 ms time constant,
    updated once per run of samples whatever its length; the gain glides to
    each new estimate over 80 ms. Silence on either side holds the gain. Off,
    the gain glides back to unity and the averages stay where they were. */
class AutoGain
{
public:
    /** Sets the rate (Hz) the time constants refer to, and resets. */
    void prepare (double sampleRate) noexcept;

    /** Forgets everything measured: unity gain, empty averages. */
    void reset() noexcept;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    /** Takes in a run of numSamples samples of one or two channels, given the
        sums of the squares of all its input and of all its wet samples, and
        writes the gain for each of its samples. (The chain sums them in its
        own loops, where the sums cost next to nothing.) */
    void process (double inputEnergy, double wetEnergy, int numChannels, int numSamples, float* gains) noexcept;

    /** The gain the wet gets at the current sample, as a factor. */
    double getCurrentGain() const noexcept { return gain.getCurrentValue(); }

    /** The estimate the gain is heading for, as a factor. */
    double getTargetGain() const noexcept { return target; }

    /** The averaged mean squares, per sample and channel. */
    double getInputMeanSquare() const noexcept { return inputMeanSquare; }
    double getWetMeanSquare() const noexcept { return wetMeanSquare; }

private:
    bool enabled = true;
    double sampleRate = 44100.0;
    double inputMeanSquare = 0.0, wetMeanSquare = 0.0;
    float target = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gain;
};
