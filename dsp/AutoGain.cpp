#include "dsp/AutoGain.h"

#include <algorithm>
#include <cmath>

namespace
{
// -60 dB and +12 dB (exactly the factors 0.001 and 4).
constexpr double lowestGain = 0.001, highestGain = 4.0;

// True silence: a K-weighted mean square below -90 dBFS on each channel.
constexpr double silentMeanSquare = 1.0e-9;

// The start rule: 6.5 dB under the estimate, closing linearly over 0.6 s.
constexpr double startMarginDecibels = 6.5;
constexpr double startSeconds = 0.6;

// Signals measured per side: the K-weighting always runs on two channels (a
// mono input is measured twice, which changes no ratio).
constexpr int lanes = 2;
} // namespace

void AutoGain::prepare (double sampleRate)
{
    weighting = embrax::loudness::designKWeighting (sampleRate);
    const auto windowSteps = std::max (1, (int) std::lround (windowSeconds * sampleRate / stepLength));
    ring.assign ((size_t) windowSteps, Sums {});
    silentEnergy = silentMeanSquare * lanes * stepLength * windowSteps;
    silentStepEnergy = silentMeanSquare * lanes;
    startSteps = std::max (1, (int) std::lround (startSeconds * sampleRate / stepLength));
    switchIncrement = 1.0 / (0.08 * sampleRate);
    reset();
}

void AutoGain::reset() noexcept
{
    shelfState = {};
    highPassState = {};
    step = window = {};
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
    return 1.0 + (gain - 1.0) * onAmount;
}

void AutoGain::process (const float* const* dry,
                        const float* const* wet,
                        const float* mix,
                        int numChannels,
                        int numSamples,
                        float* gains) noexcept
{
    const float* inputs[4] = { dry[0], dry[numChannels > 1 ? 1 : 0], wet[0], wet[numChannels > 1 ? 1 : 0] };
    const auto shelf = weighting.shelf, highPass = weighting.highPass;
    const auto step1 = 1.0 / stepLength;

    // The four filter chains on local copies, which the compiler keeps in
    // registers; the same arithmetic on each lane.
    double s1[4], s2[4], t1[4], t2[4];

    for (size_t l = 0; l < 4; ++l)
    {
        s1[l] = shelfState[l].s1;
        s2[l] = shelfState[l].s2;
        t1[l] = highPassState[l].s1;
        t2[l] = highPassState[l].s2;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        double y[4];

        for (size_t l = 0; l < 4; ++l)
        {
            const auto x = (double) inputs[l][i];
            const auto u = shelf.b0 * x + s1[l];
            s1[l] = shelf.b1 * x - shelf.a1 * u + s2[l];
            s2[l] = shelf.b2 * x - shelf.a2 * u;
            const auto v = highPass.b0 * u + t1[l];
            t1[l] = highPass.b1 * u - highPass.a1 * v + t2[l];
            t2[l] = highPass.b2 * u - highPass.a2 * v;
            y[l] = v;
        }

        step.dry += y[0] * y[0] + y[1] * y[1];
        step.wet += y[2] * y[2] + y[3] * y[3];
        step.cross += y[0] * y[2] + y[1] * y[3];
        ++stepPosition;

        // The first step of sound into a silent window has no estimate to
        // glide from, and the gain held from before would be a burst: each of
        // its samples gets what everything heard so far asks for.
        if (windowSilent && step.dry > silentStepEnergy * stepPosition && std::isfinite (step.dry + step.wet))
            gainFrom = gainTo = withStartMargin (blendGain (step.dry, step.wet, step.cross, (double) mix[i]));

        if (stepPosition == stepLength)
            endStep ((double) mix[i]);

        onAmount = enabled ? std::min (1.0, onAmount + switchIncrement) : std::max (0.0, onAmount - switchIncrement);
        const auto gain = gainFrom + (gainTo - gainFrom) * ((double) stepPosition * step1);
        gains[i] = onAmount <= 0.0 ? 1.0f : (float) (1.0 + (gain - 1.0) * onAmount);
    }

    for (size_t l = 0; l < 4; ++l)
    {
        shelfState[l].s1 = s1[l];
        shelfState[l].s2 = s2[l];
        highPassState[l].s1 = t1[l];
        highPassState[l].s2 = t2[l];
    }
}

void AutoGain::endStep (double mix) noexcept
{
    // A step that overflowed counts as silence.
    if (! std::isfinite (step.dry + step.wet + step.cross))
        step = {};

    auto& oldest = ring[(size_t) ringPosition];
    window.dry += step.dry - oldest.dry;
    window.wet += step.wet - oldest.wet;
    window.cross += step.cross - oldest.cross;
    oldest = step;
    step = {};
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
