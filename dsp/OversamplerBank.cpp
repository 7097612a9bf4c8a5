#include "dsp/OversamplerBank.h"

OversamplerBank::OversamplerBank (int maxBlockSize) { build (2, maxBlockSize); }

void OversamplerBank::build (int numChannels, int maxBlockSize)
{
    // Oversampler i has i two-times stages, so factor 2^i; entry 0 is JUCE's
    // pass-through.
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels,
            i,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
            true,
            true);

        // JUCE works out the integer-latency compensation only in
        // initProcessing; without it the latency reported before the first
        // preparation would be one sample short (60 instead of 61 at 4x).
        oversamplers[i]->initProcessing ((size_t) maxBlockSize);
    }

    channels = numChannels;
}

void OversamplerBank::prepare (int maxBlockSize, int numChannels)
{
    numChannels = juce::jlimit (1, 2, numChannels);

    if (numChannels != channels)
        build (numChannels, maxBlockSize);

    for (auto& oversampler : oversamplers)
    {
        oversampler->initProcessing ((size_t) maxBlockSize);
        oversampler->reset();
    }
}

bool OversamplerBank::select (int newIndex) noexcept
{
    newIndex = juce::jlimit (0, numFactors - 1, newIndex);

    if (newIndex == index)
        return false;

    index = newIndex;
    oversamplers[(size_t) index]->reset();
    return true;
}

int OversamplerBank::getLatencySamples() const noexcept
{
    return juce::roundToInt (oversamplers[(size_t) index]->getLatencyInSamples());
}
