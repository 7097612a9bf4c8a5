#include "dsp/DryDelay.h"

#include <algorithm>

void DryDelay::setDelay (int samples) noexcept { delay = std::clamp (samples, 0, maxDelay); }

void DryDelay::reset() noexcept
{
    for (auto& channel : history)
        channel.fill (0.0f);
}

void DryDelay::process (int channel, const float* input, float* output, int numSamples) noexcept
{
    auto* kept = history[(size_t) (channel & 1)].data();

    for (int start = 0; start < numSamples; start += maxRun)
    {
        const auto n = std::min (maxRun, numSamples - start);

        // kept[maxDelay + i] is the new sample i, so kept[maxDelay + i - delay]
        // the one delay samples before it.
        std::copy (input + start, input + start + n, kept + maxDelay);
        std::copy (kept + maxDelay - delay, kept + maxDelay - delay + n, output + start);
        std::copy (kept + n, kept + n + maxDelay, kept);
    }
}
