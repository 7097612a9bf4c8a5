#include "dsp/AutoGain.h"

#include "dsp/FastMath.h"
#include "dsp/VectorVariant.h"

#include <algorithm>
#include <cmath>

namespace
{
// -60 dB and +12 dB (exactly the factors 0.001 and 4).
constexpr double lowestGain = 0.001, highestGain = 4.0;

// True silence: a K-weighted mean square below -90 dBFS on each channel.
constexpr double silentMeanSquare = 1.0e-9;

// The start rule: 6.5 dB under the estimate, closing linearly over 0.65 s.
constexpr double startMarginDecibels = 6.5;
constexpr double startSeconds = 0.65;

// Signals measured per side: the K-weighting always runs on two channels (a
// mono input is measured twice, which changes no ratio).
constexpr int measuredChannels = 2;
} // namespace

void AutoGain::prepare (double sampleRate)
{
    weighting = embrax::loudness::designKWeighting (sampleRate);
    const auto windowSteps = std::max (1, (int) std::lround (windowSeconds * sampleRate / stepLength));
    ring.assign ((size_t) windowSteps, Sums {});
    silentEnergy = silentMeanSquare * measuredChannels * stepLength * windowSteps;
    silentStepEnergy = silentMeanSquare * measuredChannels;
    startSteps = std::max (1, (int) std::lround (startSeconds * sampleRate / stepLength));
    switchIncrement = 1.0 / (0.08 * sampleRate);
    reset();
}

void AutoGain::reset() noexcept
{
    lanes = {};
    window = {};
    stepPosition = 0;
    std::fill (ring.begin(), ring.end(), Sums {});
    ringPosition = 0;
    stepsOfSound = 0;
    windowSilent = true;
    gainFrom = gainTo = 1.0;
    onAmount = enabled ? 1.0 : 0.0;
}

double AutoGain::blendGain (double dryEnergy, double wetEnergy, double crossEnergy, double mix) noexcept
{
    // |(1 - m) d + m g w|^2 = |d|^2 is a quadratic in g with one root >= 0;
    // written so that it stays exact as m goes to 0 (where it no longer
    // matters) and at m = 1 is sqrt (dry / wet).
    if (! (wetEnergy > 0.0))
        return highestGain;

    const auto m = std::clamp (mix, 0.0, 1.0);
    const auto a = (1.0 - m) * crossEnergy;
    const auto gain = (2.0 - m) * dryEnergy / (a + std::sqrt (a * a + m * (2.0 - m) * wetEnergy * dryEnergy));
    return std::clamp (gain, lowestGain, highestGain);
}

double AutoGain::withStartMargin (double gain) const noexcept
{
    const auto remaining = 1.0 - (double) stepsOfSound / startSteps;

    if (remaining <= 0.0)
        return gain;

    return std::max (lowestGain, gain * std::pow (10.0, -0.05 * startMarginDecibels * remaining));
}

double AutoGain::getCurrentGain() const noexcept
{
    const auto gain = gainFrom + (gainTo - gainFrom) * ((double) stepPosition / stepLength);
    return onAmount <= 0.0 ? 1.0 : 1.0 + (gain - 1.0) * onAmount;
}

namespace
{
// The K-weighting of the four signals (dry 0, dry 1, wet 0, wet 1) as four
// lanes of one vector: the same coefficients, the same operations, and no
// fused multiply-adds, so the baseline build and the AVX2 one give the same
// results bit for bit.
using Lanes = AutoGain::Lanes;

struct LaneSection
{
    Lanes b0, b1, b2, a1, a2;

    EMBRAX_FAST_INLINE explicit LaneSection (const embrax::loudness::Section& s) noexcept :
        b0 { s.b0, s.b0, s.b0, s.b0 },
        b1 { s.b1, s.b1, s.b1, s.b1 },
        b2 { s.b2, s.b2, s.b2, s.b2 },
        a1 { s.a1, s.a1, s.a1, s.a1 },
        a2 { s.a2, s.a2, s.a2, s.a2 }
    {
    }
};

struct WeightingLoop
{
    EMBRAX_FAST_INLINE static void run (const float* const* inputs,
                                        int offset,
                                        int n,
                                        const embrax::loudness::KWeighting* weighting,
                                        AutoGain::LaneState* state) noexcept
    {
        const LaneSection shelf (weighting->shelf), highPass (weighting->highPass);
        auto s1 = state->shelf1, s2 = state->shelf2, t1 = state->highPass1, t2 = state->highPass2;
        auto squares = state->squares, products = state->products;
        const auto* d0 = inputs[0] + offset;
        const auto* d1 = inputs[1] + offset;
        const auto* w0 = inputs[2] + offset;
        const auto* w1 = inputs[3] + offset;

        for (int i = 0; i < n; ++i)
        {
            const Lanes x { (double) d0[i], (double) d1[i], (double) w0[i], (double) w1[i] };
            const auto u = shelf.b0 * x + s1;
            s1 = shelf.b1 * x - shelf.a1 * u + s2;
            s2 = shelf.b2 * x - shelf.a2 * u;
            const auto y = highPass.b0 * u + t1;
            t1 = highPass.b1 * u - highPass.a1 * y + t2;
            t2 = highPass.b2 * u - highPass.a2 * y;

            // Lanes 0 and 1 of the products are dry times wet of each channel.
            const Lanes swapped { y[2], y[3], y[0], y[1] };
            squares += y * y;
            products += y * swapped;
        }

        state->shelf1 = s1;
        state->shelf2 = s2;
        state->highPass1 = t1;
        state->highPass2 = t2;
        state->squares = squares;
        state->products = products;
    }
};

void weightSse2 (const float* const* inputs,
                 int offset,
                 int n,
                 const embrax::loudness::KWeighting* weighting,
                 AutoGain::LaneState* state) noexcept
{
    WeightingLoop::run (inputs, offset, n, weighting, state);
}

#if EMBRAX_HAS_AVX2_VARIANT
EMBRAX_AVX2_TARGET void weightAvx2 (const float* const* inputs,
                                    int offset,
                                    int n,
                                    const embrax::loudness::KWeighting* weighting,
                                    AutoGain::LaneState* state) noexcept
{
    WeightingLoop::run (inputs, offset, n, weighting, state);
}
#endif

void weight (const float* const* inputs,
             int offset,
             int n,
             const embrax::loudness::KWeighting& weighting,
             AutoGain::LaneState& state) noexcept
{
#if EMBRAX_HAS_AVX2_VARIANT
    if (VectorVariant::useAvx2())
        return weightAvx2 (inputs, offset, n, &weighting, &state);
#endif

    weightSse2 (inputs, offset, n, &weighting, &state);
}
} // namespace

AutoGain::Sums AutoGain::currentStep() const noexcept
{
    const auto& sq = lanes.squares;
    const auto& pr = lanes.products;
    return { sq[0] + sq[1], sq[2] + sq[3], pr[0] + pr[1] };
}

void AutoGain::process (const float* const* dry,
                        const float* const* wet,
                        const float* mix,
                        int numChannels,
                        int numSamples,
                        float* gains) noexcept
{
    const float* inputs[4] = { dry[0], dry[numChannels > 1 ? 1 : 0], wet[0], wet[numChannels > 1 ? 1 : 0] };
    const auto step1 = 1.0 / stepLength;

    for (int i = 0; i < numSamples;)
    {
        // Into a silent window sample by sample (see below); otherwise to the
        // end of the step at once.
        const auto n = windowSilent ? 1 : std::min (stepLength - stepPosition, numSamples - i);
        weight (inputs, i, n, weighting, lanes);
        const auto first = stepPosition;
        stepPosition += n;

        // The first step of sound into a silent window has no estimate to
        // glide from, and the gain held from before would be a burst: each of
        // its samples gets what everything heard so far asks for.
        if (windowSilent)
        {
            const auto sums = currentStep();

            if (sums.dry > silentStepEnergy * stepPosition && std::isfinite (sums.dry + sums.wet))
                gainFrom = gainTo = withStartMargin (blendGain (sums.dry, sums.wet, sums.cross, (double) mix[i]));
        }

        const auto from = gainFrom, change = gainTo - gainFrom;
        const auto settled = enabled ? onAmount >= 1.0 : onAmount <= 0.0;

        if (settled && enabled)
        {
            for (int k = 0; k < n; ++k)
                gains[i + k] = (float) (from + change * ((double) (first + k + 1) * step1));
        }
        else if (settled)
        {
            std::fill (gains + i, gains + i + n, 1.0f);
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                onAmount =
                    enabled ? std::min (1.0, onAmount + switchIncrement) : std::max (0.0, onAmount - switchIncrement);
                const auto gain = from + change * ((double) (first + k + 1) * step1);
                gains[i + k] = onAmount <= 0.0 ? 1.0f : (float) (1.0 + (gain - 1.0) * onAmount);
            }
        }

        if (stepPosition == stepLength)
            endStep ((double) mix[i + n - 1]);

        i += n;
    }
}

void AutoGain::endStep (double mix) noexcept
{
    auto step = currentStep();
    lanes.squares = lanes.products = Lanes {};

    // A step that overflowed counts as silence.
    if (! std::isfinite (step.dry + step.wet + step.cross))
        step = {};

    auto& oldest = ring[(size_t) ringPosition];
    window.dry += step.dry - oldest.dry;
    window.wet += step.wet - oldest.wet;
    window.cross += step.cross - oldest.cross;
    oldest = step;
    stepPosition = 0;

    // Once per window the sums are taken afresh, so that rounding in the
    // running sums cannot build up.
    if (++ringPosition == (int) ring.size())
    {
        ringPosition = 0;
        window = {};

        for (const auto& s : ring)
        {
            window.dry += s.dry;
            window.wet += s.wet;
            window.cross += s.cross;
        }
    }

    gainFrom = gainTo;

    if (! (window.dry > silentEnergy))
    {
        windowSilent = true;
        stepsOfSound = 0;
        return;
    }

    windowSilent = false;
    stepsOfSound = std::min (stepsOfSound + 1, startSteps);
    gainTo = withStartMargin (blendGain (window.dry, window.wet, window.cross, mix));
}
