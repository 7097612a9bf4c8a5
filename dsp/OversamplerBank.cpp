/*
 * Builds the full set of oversamplers at construction and afterwards resizes, clears or switches
 * between them, so a switch needs no memory.
 */
#include "dsp/OversamplerBank.h"

#include <juce_core/juce_core.h>

OversamplerBank::OversamplerBank (int maxBlockSize)
{
    // Oversampler i has i two-times stages, so factor 2^i; entry 0 passes
    // through.
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = std::make_unique<Oversampler> ((int) i);
        oversamplers[i]->initProcessing (maxBlockSize);
    }
}

void OversamplerBank::prepare (int maxBlockSize)
{
    for (auto& oversampler : oversamplers)
    {
        oversampler->initProcessing (maxBlockSize);
        oversampler->reset();
    }
}

void OversamplerBank::reset() noexcept
{
    for (auto& oversampler : oversamplers)
        oversampler->reset();
}

bool OversamplerBank::select (int newIndex) noexcept
{
    newIndex = juce::jlimit (0, numFactors - 1, newIndex);

    // Choosing the current index again must leave its state alone, as clearing it in mid-stream
    // would cut off the filters' ringing.
    if (newIndex == index)
        return false;

    index = newIndex;
    oversamplers[(size_t) index]->reset();
    return true;
}
