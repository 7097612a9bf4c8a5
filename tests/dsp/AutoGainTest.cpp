// The auto gain's pieces on their own: the K-weighting, the integrated
// loudness measure, the blend's gain, and the estimate fed a dry signal and a
// wet one made from it. What it does on the chain is measured in
// tests/processor/GainStagingTest.cpp.

#include "dsp/AutoGain.h"
#include "dsp/Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586476925286766559;

double decibels (double x) { return 20.0 * std::log10 (x); }

/** White noise from a fixed seed, as floats of the given RMS. */
std::vector<float> noise (int numSamples, double level, unsigned seed = 1)
{
    std::vector<float> x ((size_t) numSamples);

    for (auto& sample : x)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = (float) (level * std::sqrt (3.0) * ((double) (seed >> 8) / 8388608.0 - 1.0));
    }

    return x;
}

/** The gain for every sample of a mono dry/wet pair at a fixed mix, in runs
    of the given length (0: random lengths). */
std::vector<float> gainsOf (const std::vector<float>& dry, const std::vector<float>& wet, double mix, int runLength)
{
    AutoGain autoGain;
    autoGain.prepare (rate);
    std::vector<float> gains (dry.size()), mixes (dry.size(), (float) mix);
    unsigned seed = 12345;

    for (size_t start = 0; start < dry.size();)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto n = std::min (dry.size() - start, (size_t) (runLength > 0 ? runLength : 1 + (int) (seed >> 20)));
        const float* d[] = { dry.data() + start };
        const float* w[] = { wet.data() + start };
        autoGain.process (d, w, mixes.data() + start, 1, (int) n, gains.data() + start);
        start += n;
    }

    return gains;
}
} // namespace

TEST (Loudness, KWeightingAt48kHzIsTheTabulatedFilterPair)
{
    const auto k = embrax::loudness::designKWeighting (48000.0);
    EXPECT_NEAR (k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (k.shelf.a2, 0.73248077421585, 1e-9);
    EXPECT_NEAR (k.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (k.highPass.a2, 0.99007225036621, 1e-9);
}

TEST (Loudness, IntegratedLoudnessOfReferenceTones)
{
    // A 1 kHz sine at -20 dBFS (peak) in both channels reads -20 LUFS; a low
    // tone far below the high-pass reads much less; silence after the tone
    // hardly counts (the gates: only the blocks that straddle the tone's end).
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (int) (sampleRate * 5.0);
        std::vector<float> tone ((size_t) n), low ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            tone[(size_t) i] = (float) (0.1 * std::sin (twoPi * 1000.0 * i / sampleRate));
            low[(size_t) i] = (float) (0.1 * std::sin (twoPi * 10.0 * i / sampleRate));
        }

        const float* stereo[] = { tone.data(), tone.data() };
        EXPECT_NEAR (embrax::loudness::integratedLoudness (stereo, 2, n, sampleRate), -20.0, 0.02) << sampleRate;
        std::fill (tone.begin() + n * 3 / 5, tone.end(), 0.0f);
        EXPECT_NEAR (embrax::loudness::integratedLoudness (stereo, 2, n, sampleRate), -20.0, 0.3) << sampleRate;
        const float* lows[] = { low.data(), low.data() };
        EXPECT_LT (embrax::loudness::integratedLoudness (lows, 2, n, sampleRate), -40.0) << sampleRate;
    }
}

TEST (AutoGain, TheBlendsGainPutsTheMixAtTheDrysEnergy)
{
    struct Case
    {
        double dry, wet, cross, mix, expected;
        const char* what;
    };

    const Case cases[] = {
        { 1.0, 4.0, 2.0, 1.0, 0.5, "all wet: the square root of the ratio" },
        { 1.0, 4.0, 2.0, 0.5, 0.5, "a wet that is the dry doubled, at any mix" },
        { 1.0, 1.0, 0.0, 0.5, std::sqrt (3.0), "an uncorrelated wet of the same energy at 50 %" },
        { 1.0, 1.0, 1.0, 0.0, 1.0, "mix 0" },
        { 1.0, 1.0e-9, 0.0, 1.0, 4.0, "the ceiling is +12 dB" },
        { 1.0e-9, 1.0, 0.0, 1.0, 0.001, "the floor is -60 dB" },
        { 1.0, 0.0, 0.0, 1.0, 4.0, "a silent wet gets the ceiling" },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (AutoGain::blendGain (c.dry, c.wet, c.cross, c.mix), c.expected, 1e-9) << c.what;

    // And the blend it gives has the dry's energy.
    for (double mix : { 0.1, 0.3, 0.7 })
    {
        const double dry = 1.0, wet = 0.5, cross = 0.3;
        const auto g = AutoGain::blendGain (dry, wet, cross, mix);
        const auto blend = (1 - mix) * (1 - mix) * dry + 2 * (1 - mix) * mix * g * cross + mix * mix * g * g * wet;
        EXPECT_NEAR (blend, dry, 1e-12) << "mix " << mix;
    }
}

TEST (AutoGain, AfterAStepTheGainIsExactOnceTheWindowHasPassedIt)
{
    // Wet = dry x 2 (gain -6 dB wanted), with the dry stepping down 12 dB at
    // 2 s and up 24 dB at 4 s: one window (and the step it moves in) after
    // each step the gain is -6 dB again, whatever the level.
    const auto n = (int) (rate * 6.0);
    auto dry = noise (n, 0.1);

    for (int i = (int) (rate * 2.0); i < n; ++i)
        dry[(size_t) i] *= i < (int) (rate * 4.0) ? 0.25f : 4.0f;

    std::vector<float> wet (dry.size());
    std::transform (dry.begin(), dry.end(), wet.begin(), [] (float x) { return 2.0f * x; });

    const auto gains = gainsOf (dry, wet, 1.0, 512);

    for (double t : { 1.5, 3.2, 3.9, 5.2, 5.9 })
        EXPECT_NEAR (decibels (gains[(size_t) (t * rate)]), -6.02, 0.01) << "at " << t << " s";

    EXPECT_EQ (gainsOf (dry, wet, 1.0, 0), gains) << "the gain does not depend on how the samples are cut";
}

TEST (AutoGain, TrueSilenceHoldsTheGainAndALaterSoundStartsLow)
{
    // 2 s of a wet 4 x the dry, 3 s of silence, then the same again.
    const auto n = (int) (rate * 7.0);
    auto dry = noise (n, 0.05);
    std::fill (dry.begin() + (int) (rate * 2.0), dry.begin() + (int) (rate * 5.0), 0.0f);
    std::vector<float> wet (dry.size());
    std::transform (dry.begin(), dry.end(), wet.begin(), [] (float x) { return 4.0f * x; });
    const auto gains = gainsOf (dry, wet, 1.0, 300);

    EXPECT_NEAR (decibels (gains[(size_t) (1.9 * rate)]), -12.04, 0.01);
    EXPECT_NEAR (decibels (gains[(size_t) (4.9 * rate)]), -12.04, 0.01) << "held through the silence";

    // The start rule: 6.5 dB under the estimate at the first sound, closing
    // linearly over 0.65 s.
    EXPECT_NEAR (decibels (gains[0]), -18.54, 0.1) << "the very first sample";
    EXPECT_NEAR (decibels (gains[(size_t) (0.325 * rate)]), -15.29, 0.1);
    EXPECT_NEAR (decibels (gains[(size_t) (5.325 * rate)]), -15.29, 0.1) << "after a silent window";
    EXPECT_NEAR (decibels (gains[(size_t) (6.1 * rate)]), -12.04, 0.01);
}

TEST (AutoGain, QuietButNotSilentInputKeepsBeingMatched)
{
    // At -66 dBFS the input is quiet, not silent: the gain follows it.
    const auto n = (int) (rate * 4.0);
    auto dry = noise (n, 0.1);

    for (int i = (int) (rate * 1.5); i < n; ++i)
        dry[(size_t) i] *= 0.0005f;

    std::vector<float> wet (dry.size());
    std::transform (dry.begin(), dry.end(), wet.begin(), [] (float x) { return std::tanh (8.0f * x); });
    const auto gains = gainsOf (dry, wet, 1.0, 256);
    EXPECT_NEAR (decibels (gains[(size_t) (3.9 * rate)]), -18.06, 0.05) << "the small-signal gain of x 8";
}
