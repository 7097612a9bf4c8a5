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
    // On a copy, which the compiler can keep in registers: through the
    // destination pointer it would otherwise have to assume that every store
    // may change the smoother, and reload it each sample.
    auto local = smoother;
    int i = 0;

    for (; i < numSamples && local.isSmoothing(); ++i)
        destination[i] = local.getNextValue();

    std::fill (destination + i, destination + numSamples, local.getTargetValue());
    smoother = local;
}
} // namespace embrax
