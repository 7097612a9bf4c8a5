#include "processor/EmbraxAudioProcessor.h"

void EmbraxAudioProcessor::updateFilters (int numSamples)
{
    float lowCut, highCut, crunch, tone;

    if (numSamples > 0)
    {
        lowCut = lowCutSmoothed.skip (numSamples);
        highCut = highCutSmoothed.skip (numSamples);
        crunch = crunchSmoothed.skip (numSamples);
        tone = toneSmoothed.skip (numSamples);
    }
    else
    {
        lowCut = lowCutSmoothed.getCurrentValue();
        highCut = highCutSmoothed.getCurrentValue();
        crunch = crunchSmoothed.getCurrentValue();
        tone = toneSmoothed.getCurrentValue();
    }

    const auto fs = baseSampleRate;

    lowCutFilter.setHighPass (fs, lowCut);
    highCutFilter.setLowPass (fs, juce::jmin (0.45 * fs, (double) highCut));

    // The crunch pair lifts the highs by up to 15 dB into the saturator and
    // takes 9 dB back afterwards: a net lift of 6 dB x crunch.
    crunchPreEmphasis.setHighShelf (fs, 1800.0, 15.0 * crunch);
    crunchDeEmphasis.setHighShelf (fs, 1800.0, -9.0 * crunch);

    // A 900 Hz shelf of tone dB with a broadband -tone/2 dB is a tilt about 900 Hz.
    toneShelf.setHighShelf (fs, 900.0, tone);
    toneCompensationGain = ParameterConversions::decibelsToGain (-0.5f * tone);
}
