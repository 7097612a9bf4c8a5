#include "dsp/AntiAliasDecimator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Edges as fractions of the doubled rate: 20 kHz and 23.95 kHz at 88.2 kHz.
constexpr double passbandEdge = 20000.0 / 88200.0;
constexpr double stopbandEdge = 23950.0 / 88200.0;

// Kaiser's window for 104 dB, a few decibels beyond the 100 promised.
constexpr double kaiserBeta = 0.1102 * (104.0 - 8.7);

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}
} // namespace

void AntiAliasDecimator::prepare (double extraDelay)
{
    delay = 0.5 * (numTaps - 1) + extraDelay;
    const auto cutoff = 0.5 * (passbandEdge + stopbandEdge);
    const auto halfWidth = 0.5 * (numTaps - 1);
    std::array<double, numTaps> designed {};
    double sum = 0.0;

    for (int n = 0; n < numTaps; ++n)
    {
        const auto t = (double) n - delay;
        const auto sinc = std::abs (t) < 1.0e-12 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        const auto r = t / (halfWidth + 1.0);
        const auto window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (kaiserBeta);
        designed[(size_t) n] = sinc * window;
        sum += designed[(size_t) n];
    }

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
