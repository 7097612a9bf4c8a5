#include "dsp/AntiAliasDecimator.h"

#include "dsp/AntiAliasDecimatorTaps.h"

#include <juce_core/juce_core.h>

#include <cmath>

static_assert (AntiAliasDecimator::numTaps == AntiAliasDecimatorTaps::numTaps);
// Delays compared in half samples, the step the designs come in.
static_assert ((int) (2.0 * AntiAliasDecimator::longestDelay) == (int) (2.0 * AntiAliasDecimatorTaps::delays.back()));

void AntiAliasDecimator::prepare (double extraDelay)
{
    const auto& delays = AntiAliasDecimatorTaps::delays;
    size_t nearest = 0;

    for (size_t d = 1; d < delays.size(); ++d)
        if (std::abs (delays[d] - (longestDelay + extraDelay))
            < std::abs (delays[nearest] - (longestDelay + extraDelay)))
            nearest = d;

    jassert (std::abs (delays[nearest] - (longestDelay + extraDelay)) < 1.0e-9);
    delay = delays[nearest];
    const auto& designed = AntiAliasDecimatorTaps::designs[nearest];
    double sum = 0.0;

    for (const auto tap : designed)
        sum += tap;

    // Unity at DC exactly as designed, before rounding to single precision.
    for (size_t n = 0; n < taps.size(); ++n)
        taps[n] = (float) (designed[n] / sum);
}
