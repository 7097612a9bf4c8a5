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
    for (int n = 0; n < numTaps; ++n)
    {
        taps[(size_t) n] = (float) (designed[(size_t) n] / sum);
        reversedTaps[(size_t) (numTaps - 1 - n)] = taps[(size_t) n];
    }

    reset();
}

void AntiAliasDecimator::reset() noexcept
{
    for (auto& channel : history)
        channel.fill (0.0f);

    position = 0;
}

void AntiAliasDecimator::process (const float* const* input,
                                  float* const* output,
                                  int numChannels,
                                  int numOutputSamples) noexcept
{
    for (int j = 0; j < numOutputSamples; ++j)
    {
        const auto start = position + 2 >= numTaps ? position + 2 - numTaps : position + 2;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& h = history[(size_t) c];
            const auto a = input[c][2 * j], b = input[c][2 * j + 1];
            const auto first = position, second = position + 1 >= numTaps ? position + 1 - numTaps : position + 1;
            h[(size_t) first] = h[(size_t) (first + numTaps)] = a;
            h[(size_t) second] = h[(size_t) (second + numTaps)] = b;

            // The last numTaps samples, oldest first, against the taps last to
            // first. Eight partial sums in a fixed order: the same result for
            // any cut of the blocks, and a loop the compiler can vectorise.
            const auto* window = h.data() + start;
            float partial[8] = {};
            int m = 0;

            for (; m + 8 <= numTaps; m += 8)
                for (int k = 0; k < 8; ++k)
                    partial[k] += reversedTaps[(size_t) (m + k)] * window[m + k];

            for (int k = 0; m < numTaps; ++m, ++k)
                partial[k] += reversedTaps[(size_t) m] * window[m];

            output[c][j] = ((partial[0] + partial[1]) + (partial[2] + partial[3]))
                           + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        }

        position = start;
    }
}
