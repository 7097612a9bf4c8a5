/*
 * Tests the two small filters, by measured gain in decibels where a frequency response is wanted
 * and by exact float comparison where a design must be an identity, hit a limit or keep its state.
 * For a gain, a filter is wrapped in a per-sample function and driven with a sine, and the power
 * out is compared with the power in. The biquad goes into that measurement as a fresh copy, while
 * the DC blocker goes in by reference and carries its state from one measurement to the next. The
 * last test runs both in series and looks at rounding noise alone.
 */
#include "compat/JuceCompat.h"
#include "dsp/DcBlocker.h"
#include "dsp/StereoBiquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Gain in dB of a single-channel process at a frequency, measured with a
    sine of a second: the first half lets the filter settle, the RMS of the
    second half against that of the input gives the gain. */
double measureGainDecibels (double sampleRate, double frequency, const std::function<float (float)>& process)
{
    // One second of samples. Frequencies in whole hertz put a whole number of half periods into
    // the measured half: 5 Hz gives 2.5 periods, so the squared sine still averages evenly.
    const auto length = (int) sampleRate;
    double inSum = 0.0, outSum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto x = (float) std::sin (2.0 * pi * frequency * (double) i / sampleRate);
        const auto y = process (x);

        // The filter runs on every sample; only the sums skip the first half.
        if (i >= length / 2)
        {
            inSum += (double) x * x;
            outSum += (double) y * y;
        }
    }

    // The sums hold squares over the same samples, so the count cancels and the factor is 10, not
    // 20: a ratio of 0.5 gives -3.01 dB. The input must not be silent, or the ratio has no
    // meaning.
    return 10.0 * std::log10 (outSum / inSum);
}

// Takes the filter by value, so that resetting and running it leaves the caller's design and state
// alone and one design can be measured at several frequencies in turn.
double gainOf (StereoBiquad filter, double sampleRate, double frequency)
{
    filter.reset();
    return measureGainDecibels (sampleRate, frequency, [&filter] (float x) { return filter.processSample (0, x); });
}

// Compares the designs only, without tolerance; the state in s1 and s2 does not count.
bool sameCoefficients (const StereoBiquad& a, const StereoBiquad& b)
{
    using embrax::compat::exactlyEqual;
    return exactlyEqual (a.b0, b.b0) && exactlyEqual (a.b1, b.b1) && exactlyEqual (a.b2, b.b2)
           && exactlyEqual (a.a1, b.a1) && exactlyEqual (a.a2, b.a2);
}
} // namespace

TEST (StereoBiquad, StartsAsAnExactPassThrough)
{
    StereoBiquad filter;
    // All values go through one filter, so exact results also need the earlier ones to leave
    // nothing behind: 3.0e-20 would be lost beside any ordinary remainder.
    for (auto x : { 0.5f, -1.0f, 0.123f, 3.0e-20f })
        EXPECT_EQ (filter.processSample (1, x), x);
}

TEST (StereoBiquad, ShelvesOfZeroDecibelsAreExactPassThroughs)
{
    // Crunch 0 designs both crunch shelves at 0 dB, tone 0 the tone shelf.
    juce::Random random (7);

    for (auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (auto corner : { 900.0, 1800.0 })
        {
            StereoBiquad shelf;
            shelf.setHighShelf (sampleRate, corner, 0.0);
            // With b0 at 1 and the other two pairs equal, numerator and denominator are the same
            // polynomial, whatever the corner.
            EXPECT_EQ (shelf.b0, 1.0f) << sampleRate << " Hz, corner " << corner;
            EXPECT_EQ (shelf.b1, shelf.a1) << sampleRate << " Hz, corner " << corner;
            EXPECT_EQ (shelf.b2, shelf.a2) << sampleRate << " Hz, corner " << corner;

            for (int i = 0; i < 4096; ++i)
            {
                // Noise from -1 up to but not including 1, sent to the two channels in turn. The
                // assertion ends the test at the first mismatch instead of reporting thousands.
                const auto x = random.nextFloat() * 2.0f - 1.0f;
                ASSERT_EQ (shelf.processSample (i & 1, x), x) << "sample " << i << " at " << sampleRate << " Hz";
            }
        }
    }
}

TEST (StereoBiquad, PassFiltersAreButterworthWithTwelveDecibelsPerOctave)
{
    struct Case
    {
        double sampleRate, corner;
    };

    for (const auto& c : { Case { 44100.0, 20.0 }, Case { 48000.0, 150.0 }, Case { 44100.0, 500.0 } })
    {
        StereoBiquad highPass;
        highPass.setHighPass (c.sampleRate, c.corner);
        EXPECT_NEAR (gainOf (highPass, c.sampleRate, c.corner), -3.01, 0.05) << "high-pass at its corner " << c.corner;
        // A second-order Butterworth high-pass at a quarter of its corner passes 1/257 of the
        // power, which is -24.1 dB.
        EXPECT_NEAR (gainOf (highPass, c.sampleRate, c.corner / 4.0), -24.1, 0.3) << "two octaves below " << c.corner;
        EXPECT_NEAR (gainOf (highPass, c.sampleRate, c.corner * 20.0), 0.0, 0.02) << "far above " << c.corner;
    }

    for (const auto& c : { Case { 44100.0, 2000.0 }, Case { 48000.0, 8000.0 }, Case { 96000.0, 16000.0 } })
    {
        StereoBiquad lowPass;
        lowPass.setLowPass (c.sampleRate, c.corner);
        EXPECT_NEAR (gainOf (lowPass, c.sampleRate, c.corner), -3.01, 0.05) << "low-pass at its corner " << c.corner;
        EXPECT_NEAR (gainOf (lowPass, c.sampleRate, c.corner / 20.0), 0.0, 0.02) << "far below " << c.corner;
        // The analogue curve gives 1/17 of the power here, -12.3 dB. This is a bound and not a
        // value because frequency warping can deepen the fall by a different amount in each case.
        EXPECT_LT (gainOf (lowPass, c.sampleRate, c.corner * 2.0), -12.0) << "an octave above " << c.corner;
    }
}

TEST (StereoBiquad, CornersAreLimitedToFiveHertzAndFortyNinePercentOfTheRate)
{
    for (auto sampleRate : { 44100.0, 96000.0 })
    {
        StereoBiquad a, b;

        a.setHighPass (sampleRate, 1.0);
        b.setHighPass (sampleRate, 5.0);
        EXPECT_TRUE (sameCoefficients (a, b)) << "high-pass below 5 Hz at " << sampleRate;

        // b still holds the 5 Hz design from above.
        a.setHighPass (sampleRate, -100.0);
        EXPECT_TRUE (sameCoefficients (a, b)) << "high-pass at a negative corner at " << sampleRate;

        // At 44100 Hz this asks for 26460 Hz and must give exactly the design for 21609 Hz.
        a.setLowPass (sampleRate, 0.6 * sampleRate);
        b.setLowPass (sampleRate, 0.49 * sampleRate);
        EXPECT_TRUE (sameCoefficients (a, b)) << "low-pass above 0.49 fs at " << sampleRate;

        a.setHighShelf (sampleRate, 2.0 * sampleRate, 6.0);
        b.setHighShelf (sampleRate, 0.49 * sampleRate, 6.0);
        EXPECT_TRUE (sameCoefficients (a, b)) << "shelf above 0.49 fs at " << sampleRate;

        a.setHighShelf (sampleRate, 0.0, 6.0);
        b.setHighShelf (sampleRate, 5.0, 6.0);
        EXPECT_TRUE (sameCoefficients (a, b)) << "shelf at 0 Hz at " << sampleRate;

        // A limited design is still a stable filter with unity gain where it passes.
        StereoBiquad limited;
        limited.setLowPass (sampleRate, 10.0 * sampleRate);
        EXPECT_NEAR (gainOf (limited, sampleRate, 100.0), 0.0, 0.01);
    }
}

TEST (StereoBiquad, ChannelsKeepSeparateStateAndDesignsLeaveItAlone)
{
    StereoBiquad filter;
    filter.setLowPass (48000.0, 1000.0);

    for (int i = 0; i < 100; ++i)
        filter.processSample (0, 1.0f);

    EXPECT_NE (filter.s1[0], 0.0f);
    EXPECT_EQ (filter.s1[1], 0.0f) << "channel 1 untouched by channel 0";
    EXPECT_EQ (filter.s2[1], 0.0f);

    const auto s1 = filter.s1[0], s2 = filter.s2[0];
    // A redesign between samples must go on from the same history, so the values copied above have
    // to survive it.
    filter.setHighShelf (48000.0, 900.0, 4.0);
    EXPECT_EQ (filter.s1[0], s1);
    EXPECT_EQ (filter.s2[0], s2);

    filter.reset();
    EXPECT_EQ (filter.s1[0], 0.0f);
    EXPECT_EQ (filter.s2[0], 0.0f);
}

//==============================================================================
TEST (DcBlocker, RemovesAConstantAndPassesTheAudioBand)
{
    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        DcBlocker blocker;
        EXPECT_EQ (blocker.coefficient, 0.999);

        blocker.prepare (sampleRate, 8.0);
        // Exact, so the formula must be evaluated in double: at 48000 Hz the coefficient is about
        // 0.99895.
        EXPECT_EQ (blocker.coefficient, std::exp (-2.0 * pi * 8.0 / sampleRate));

        // An 8 Hz pole has a 20 ms time constant: after a second of DC nothing is left.
        float y = 0.0f;
        for (int i = 0; i < (int) sampleRate; ++i)
            y = blocker.processSample (0, 0.5f);

        EXPECT_LT (std::abs (y), 1.0e-5f) << "output after 1 s of DC 0.5 at " << sampleRate << " Hz";
        EXPECT_EQ (blocker.x1[1], 0.0f) << "channel 1 untouched";

        blocker.reset();
        EXPECT_NEAR (measureGainDecibels (sampleRate, 1000.0, [&] (float x) { return blocker.processSample (1, x); }),
                     0.0,
                     0.01)
            << "gain at 1 kHz";
        // There is no reset after the 1 kHz run; the unmeasured half second, some 25 time
        // constants, lets its remains die away.
        EXPECT_NEAR (measureGainDecibels (sampleRate, 8.0, [&] (float x) { return blocker.processSample (1, x); }),
                     -3.0,
                     0.2)
            << "gain at its 8 Hz corner";
    }
}

TEST (DcBlocker, RemovesTheOffsetOfABiasedSignal)
{
    DcBlocker blocker;
    blocker.prepare (48000.0);

    double sum = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        // The second second holds 220 whole periods, whose mean is zero, so any mean left in the
        // output comes from the 0.3 offset.
        const auto x = 0.3f + 0.5f * (float) std::sin (2.0 * pi * 220.0 * i / 48000.0);
        const auto y = blocker.processSample (0, x);
        if (i >= 48000)
            sum += y;
    }

    EXPECT_NEAR (sum / 48000.0, 0.0, 1.0e-4) << "mean of the second second";
}

//==============================================================================
TEST (FilterNoise, LowCutAndDcBlockerAddNoNoiseAbove140DecibelsDown)
{
    // A sine repeating exactly every 441 samples through a 20 Hz low cut and
    // the DC blocker: whatever differs between one period and the average of
    // all is the filters' rounding. Single-precision state made this about
    // -90 dBFS; double precision leaves only the output's own float rounding.
    StereoBiquad lowCut;
    lowCut.setHighPass (44100.0, 20.0);
    DcBlocker blocker;
    blocker.prepare (44100.0, 8.0);

    // 441 samples at 44100 Hz make a 100 Hz sine; one second settles and two are measured.
    constexpr int period = 441, periods = 200, settle = 100;
    std::vector<float> output;

    for (int i = 0; i < period * (settle + periods); ++i)
    {
        // Taking i modulo the period feeds the sine the same arguments each time, so the input
        // repeats bit for bit and adds no variation of its own.
        const auto x = 0.47f * (float) std::sin (2.0 * pi * (double) (i % period) / period);
        const auto y = blocker.processSample (0, lowCut.processSample (0, x));

        if (i >= period * settle)
            output.push_back (y);
    }

    std::vector<double> average (period, 0.0);

    // Errors that recur identically in each period end up in this average and are not counted as
    // noise.
    for (int p = 0; p < periods; ++p)
        for (int i = 0; i < period; ++i)
            average[(size_t) i] += output[(size_t) (p * period + i)] / periods;

    double sum = 0.0;

    for (int p = 0; p < periods; ++p)
        for (int i = 0; i < period; ++i)
        {
            const auto d = output[(size_t) (p * period + i)] - average[(size_t) i];
            sum += d * d;
        }

    // The tiny constant keeps the logarithm finite when all periods are identical, giving -3000
    // dB. The limit of -140 dB is an RMS of 1e-7.
    const auto residualDecibels = 10.0 * std::log10 (sum / (period * periods) + 1e-300);
    EXPECT_LT (residualDecibels, -140.0) << "residual of a 100 Hz sine through the low cut and the DC blocker";
}
