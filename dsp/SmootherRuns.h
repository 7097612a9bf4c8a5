#pragma once

#include <algorithm>

namespace embrax
{
/** Advances a smoother once per sample into an array: exactly the values
    getNextValue would give one at a time, with the steady part as a fill.
    Loops that then read the array have no branch of the smoother's in them. */
template <typename Smoother>
void advanceInto (Smoother& smoother, float* destination, int numSamples) noexcept
{
    int i = 0;

    for (; i < numSamples && smoother.isSmoothing(); ++i)
        destination[i] = smoother.getNextValue();

    std::fill (destination + i, destination + numSamples, smoother.getTargetValue());
}
} // namespace embrax
