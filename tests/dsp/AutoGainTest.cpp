// The auto gain on its own, fed a dry signal and a wet one made from it.

#include "dsp/AutoGain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr double twoPi = 6.283185307179586476925286766559;

struct Signals
{
    std::vector<float> dry, wet;
};

/** A 1 kHz sine with the given level (peak) per sample, and a wet path given
    as a function of the dry sample. */
Signals
    makeSignals (int numSamples, const std::function<double (int)>& level, const std::function<float (float)>& wetOf)
{
    Signals s;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (float) (level (i) * std::sin (twoPi * 10.0 * (double) (i % 441) / 441.0));
        s.dry.push_back (x);
        s.wet.push_back (wetOf (x));
    }

    return s;
}

/** The gain for every sample, processed in runs of the given length (0: random
    lengths), with the wet path's gain for quiet signals when one is given. */
std::vector<float> gainsOf (const Signals& s, int runLength, double sampleRate = rate, double smallSignalGain = 0.0)
{
    AutoGain autoGain;
    autoGain.prepare (sampleRate);
    autoGain.setSmallSignalGain (smallSignalGain);
    std::vector<float> gains (s.dry.size());
    unsigned seed = 12345;

    for (size_t start = 0; start < s.dry.size();)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto n = std::min (s.dry.size() - start, (size_t) (runLength > 0 ? runLength : 1 + (int) (seed >> 20)));
        const float* dry[] = { s.dry.data() + start };
        const float* wet[] = { s.wet.data() + start };
        autoGain.process (dry, wet, 1, (int) n, gains.data() + start);
        start += n;
    }

    return gains;
}

double decibels (double x) { return 20.0 * std::log10 (x); }

/** Level of the wet times its gain over the dry's, in dB, over [start, start + length). */
double outputOverInput (const Signals& s, const std::vector<float>& gains, int start, int length)
{
    double in = 0.0, out = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        in += (double) s.dry[(size_t) i] * s.dry[(size_t) i];
        const auto y = (double) s.wet[(size_t) i] * gains[(size_t) i];
        out += y * y;
    }

    return 10.0 * std::log10 (out / in);
}

/** The gain the wet gets over [start, start + length), in dB, weighted by the
    wet's power. */
double appliedGain (const Signals& s, const std::vector<float>& gains, int start, int length)
{
    double weighted = 0.0, plain = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const auto y = (double) s.wet[(size_t) i];
        weighted += y * y * gains[(size_t) i] * gains[(size_t) i];
        plain += y * y;
    }

    return 10.0 * std::log10 (weighted / plain);
}

/** A saturating wet path: 4 times louder at low levels, squashed at high ones. */
float squash (float x) { return std::tanh (4.0f * x); }
} // namespace

TEST (AutoGain, TheGainDoesNotDependOnHowTheSamplesAreCut)
{
    const auto s = makeSignals (
        40000,
        [] (int i) { return i < 20000 ? 0.05 : 0.6; },
        squash);
    const auto reference = gainsOf (s, 4096);

    for (const auto runLength : { 1, 7, 32, 100, 0 })
        EXPECT_EQ (gainsOf (s, runLength), reference) << "runs of " << runLength;
}

TEST (AutoGain, StartsFromTheFirstSamplesInsteadOfUnity)
{
    // A wet path four times louder: every 10 ms window from the very first is
    // within half a decibel of the input's level.
    const auto s = makeSignals (
        22050,
        [] (int) { return 0.02; },
        [] (float x) { return 4.0f * x; });
    const auto gains = gainsOf (s, 512);

    for (int start = 0; start < 22050 - 441; start += 441)
        EXPECT_NEAR (outputOverInput (s, gains, start, 441), 0.0, 0.5) << "window at " << start;

    EXPECT_NEAR (decibels (gains.back()), -12.04, 0.05);
}

TEST (AutoGain, ALoudPassageLeavesNoExcessBehindIt)
{
    // The wet squashes a burst 12 dB louder to a little more than its quiet
    // level; a ratio of two slow averages would then keep the gain high for a
    // second or more after the burst.
    const auto quiet = 0.05, loud = 0.2;
    const auto s = makeSignals (
        44100 * 4,
        [=] (int i) { return i >= 44100 && i < 66150 ? loud : quiet; },
        squash);
    const auto gains = gainsOf (s, 512);
    const auto before = outputOverInput (s, gains, 22050, 22050);

    for (int start = 66150; start + 2205 <= 44100 * 4; start += 2205)
        EXPECT_LT (outputOverInput (s, gains, start, 2205) - before, 1.5) << "50 ms window at " << start;
}

TEST (AutoGain, DcOnTheDrySideDoesNotCount)
{
    const auto clean = makeSignals (
        44100 * 3,
        [] (int) { return 0.1; },
        [] (float x) { return 2.0f * x; });
    auto offset = clean;

    for (auto& x : offset.dry)
        x += 0.5f;

    const auto a = gainsOf (clean, 512), b = gainsOf (offset, 512);
    EXPECT_NEAR (decibels (b.back()), decibels (a.back()), 0.5) << "gain with a 0.5 offset on the input";
    EXPECT_NEAR (decibels (a.back()), -6.02, 0.05);
}

TEST (AutoGain, SilenceHoldsAndTheLimitsAreMinusThirtyAndPlusTwelveDecibels)
{
    const auto s = makeSignals (
        44100 * 4,
        [] (int i) { return i < 44100 * 2 ? 0.1 : 0.0; },
        [] (float x) { return 0.5f * x; });
    const auto gains = gainsOf (s, 256);
    EXPECT_NEAR (gains[44100 * 2 - 1], 2.0f, 0.01f);
    EXPECT_EQ (gains.back(), gains[44100 * 2 + 4410]) << "silence moved the gain";

    const auto quietWet = makeSignals (
        44100,
        [] (int) { return 0.1; },
        [] (float x) { return 0.001f * x; });
    EXPECT_FLOAT_EQ (gainsOf (quietWet, 512).back(), 4.0f);

    const auto loudWet = makeSignals (
        44100,
        [] (int) { return 0.001; },
        [] (float x) { return 100.0f * x; });
    EXPECT_NEAR (gainsOf (loudWet, 512).back(), 0.0316f, 1e-5f);
}

TEST (AutoGain, SilenceBeforeTheFirstSoundLeavesNoTrace)
{
    // However long the silence on the dry side before the first sound, and
    // whatever the wet does in it (here a DC tail, as a bias leaves through
    // the DC blocker), the gains from the first sound on are the same.
    const auto sound = makeSignals (
        22050,
        [] (int) { return 0.1; },
        squash);
    const auto withLeadIn = [&sound] (int silence)
    {
        Signals s;
        s.dry.assign ((size_t) silence, 0.0f);

        for (int i = 0; i < silence; ++i)
            s.wet.push_back (0.2f * std::exp (-(float) i / 900.0f));

        s.dry.insert (s.dry.end(), sound.dry.begin(), sound.dry.end());
        s.wet.insert (s.wet.end(), sound.wet.begin(), sound.wet.end());
        return s;
    };

    const auto reference = gainsOf (sound, 512);

    for (const auto silence : { 37, 1000, 44100 })
    {
        const auto gains = gainsOf (withLeadIn (silence), 512);
        EXPECT_EQ (std::vector<float> (gains.begin() + silence, gains.end()), reference)
            << silence << " samples of silence first";
    }
}

TEST (AutoGain, ACompressedFirstSoundStartsLowAndCatchesUpWithinHalfASecond)
{
    // tanh (16 x) on a 0.2 sine: its quiet gain is 16, and the first sound is
    // well into its compression. The first sound heard is usually louder than
    // what follows, so the start stays below the settled level, never above
    // it, and reaches it within half a second.
    const auto s = makeSignals (
        44100 * 2,
        [] (int) { return 0.2; },
        [] (float x) { return std::tanh (16.0f * x); });
    const auto gains = gainsOf (s, 512, rate, 16.0);
    const auto settled = outputOverInput (s, gains, 44100, 44100);
    EXPECT_NEAR (settled, 0.0, 0.05);

    for (int start = 0; start < 44100 / 2; start += 441)
        EXPECT_LT (outputOverInput (s, gains, start, 441), settled + 0.1) << "10 ms window at " << start;

    EXPECT_LT (outputOverInput (s, gains, 0, 2205), settled - 1.0) << "the first 50 ms";
    EXPECT_NEAR (outputOverInput (s, gains, 26460, 4410), settled, 0.1) << "at 0.6 s";
}

TEST (AutoGain, AGateOpeningOverTheFirstMillisecondsLeavesNoBurst)
{
    // The wet is muted at first and opens over 15 ms, as a noise gate
    // does: the silent start must not leave the gain high once it is open
    // (a plain running ratio since the first sample leaves it 8 dB high).
    const auto s = makeSignals (
        44100,
        [] (int) { return 0.05; },
        [] (float x) { return 2.0f * x; });
    auto gated = s;

    for (size_t i = 0; i < gated.wet.size(); ++i)
        gated.wet[i] *= (float) std::pow (std::min (1.0, (double) i / 661.0), 3.0);

    const auto gains = gainsOf (gated, 512, rate, 2.0);
    const auto settled = outputOverInput (gated, gains, 22050, 22050);

    for (int start = 0; start < 22050; start += 441)
        EXPECT_LT (outputOverInput (gated, gains, start, 441), settled + 3.0) << "10 ms window at " << start;
}

TEST (AutoGain, TheLongTermPowersMatchWhenTheInputVariesMoreThanTheWet)
{
    // Noise whose level jumps by up to 18 dB every quarter second into a
    // path that compresses it: the estimate of the ratio of the two sides'
    // powers is noisy, and a gain that followed the log of that estimate
    // would settle low. Over the long term the output's power must equal the
    // input's.
    Signals s;
    unsigned seed = 99;
    double level = 0.1;

    for (int i = 0; i < 44100 * 30; ++i)
    {
        seed = seed * 1664525u + 1013904223u;

        if (i % 11025 == 0)
            level = 0.02 * std::pow (8.0, (double) (seed >> 8) / 16777216.0);

        seed = seed * 1664525u + 1013904223u;
        const auto x = (float) (level * ((double) (seed >> 8) / 8388608.0 - 1.0));
        s.dry.push_back (x);
        s.wet.push_back (std::tanh (8.0f * x));
    }

    const auto gains = gainsOf (s, 512, rate, 8.0);
    EXPECT_NEAR (outputOverInput (s, gains, 44100 * 10, 44100 * 20), 0.0, 0.1) << "10 to 30 s";
}

TEST (AutoGain, ALoudFirstBeatGetsNoMoreGainThanWhenPlayedAgain)
{
    // Bars of a beat 10 dB over a steady level and decaying into it (50 ms),
    // played for two seconds and then again, through paths driven by 12 to
    // 48 dB. The harder a path squashes, the more the gain it needs follows
    // the input's level, so a start taken from the first beat would be a
    // burst. Every 10 ms window of the first half second may get at most
    // 1.5 dB more gain than the same window two seconds later, and the first
    // 100 ms as a whole are held back or pushed by no more than a decibel
    // against the same beat a second later.
    constexpr int bar = 22050, window = 441;
    const auto beat = [] (int i) { return 0.3 * std::exp (-(double) (i % bar) / (0.05 * rate)) + 0.1; };

    for (const auto drive : { 4.0, 8.0, 30.0, 100.0, 250.0 })
    {
        const auto s = makeSignals (bar * 8, beat, [drive] (float x) { return std::tanh ((float) drive * x); });
        const auto gains = gainsOf (s, 512, rate, drive);

        for (int start = 0; start < bar; start += window)
            EXPECT_LT (appliedGain (s, gains, start, window) - appliedGain (s, gains, start + 4 * bar, window), 1.5)
                << "tanh (" << drive << " x), 10 ms window at " << start;

        EXPECT_NEAR (appliedGain (s, gains, 0, 4410), appliedGain (s, gains, 2 * bar, 4410), 1.0)
            << "tanh (" << drive << " x), the first 100 ms";
    }
}
