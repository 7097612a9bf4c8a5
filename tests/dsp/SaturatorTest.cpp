/*
 * Checks Saturator against numbers worked out by hand: the static curve of each model, then the
 * ramps, channel memory and crossfades that process() adds around it. The stateful tests start
 * from a settled saturator, where setParameters without force starts ramps and setModel starts a
 * crossfade, and then push constant or synthetic signals through process(). Memory, smoothers and
 * the crossfade count live in the saturator and carry over from one run to the next, so the order
 * of runs within a test matters. No saturator is shared between tests. Models are given by index:
 * 0 Tube, 1 Tape, 2 Transistor, 3 Fuzz, 4 Fry.
 */
#include "dsp/Saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int numModels = Saturator::numModels;
const auto& modelNames = Saturator::modelNames;

/** A saturator prepared at a rate with settled parameters (drive in dB). */
Saturator makeSaturator (double rate, float driveDecibels, float heat, float bias, int model = 0)
{
    Saturator saturator;
    // prepare comes first because ramp and crossfade lengths are derived from the rate. reset
    // comes last because setModel to another model starts a crossfade, which reset drops; without
    // it a test would begin with the default model still fading out.
    saturator.prepare (rate);
    saturator.setModel (model);
    saturator.setParameters (driveDecibels, heat, bias, true);
    saturator.reset();
    return saturator;
}

/** Runs one channel of samples through process() in blocks of the given length. */
std::vector<float> processMono (Saturator& saturator, std::vector<float> samples, size_t blockLength = 512)
{
    // The vector is this function's own copy and is processed in place, so the caller's input
    // survives for comparison. The last block is cut to what is left: 2166 samples in blocks of
    // 300 end with one of 66. A blockLength of 0 would never advance.
    for (size_t start = 0; start < samples.size(); start += blockLength)
    {
        float* channels[] = { samples.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 1, juce::jmin (blockLength, samples.size() - start));
        saturator.process (block);
    }

    return samples;
}
} // namespace

TEST (SaturatorShape, MatchesTheReferenceValuesOfEveryModel)
{
    const float inputs[] = { -2.0f, -1.0f, -0.5f, 0.5f, 1.0f, 2.0f };
    // One row per model in index order, one column per input. The values are rounded to four
    // decimals, up to 5e-5 off, which the tolerance of 1e-4 covers.
    const float expected[numModels][6] = {
        { -1.1496f, -0.8097f, -0.4639f, 0.4520f, 0.6877f, 0.7904f },
        { -0.9231f, -0.7682f, -0.5145f, 0.5145f, 0.7682f, 0.9231f },
        { -0.9949f, -0.8752f, -0.4974f, 0.4974f, 0.8752f, 0.9949f },
        { -0.4500f, -0.4489f, -0.4198f, 0.9468f, 0.9985f, 1.0000f },
        { -0.4004f, 0.1998f, -0.9003f, 0.9003f, -0.1998f, 0.4004f },
    };

    for (int model = 0; model < numModels; ++model)
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (Saturator::shape (model, inputs[i], 0.4f, 0.0f), expected[model][i], 1.0e-4f)
                << modelNames[(size_t) model] << " at x = " << inputs[i] << ", heat 0.4, bias 0";
}

TEST (SaturatorShape, ZeroInGivesZeroOutForEveryModelAndHeat)
{
    // Compared exactly, not within a tolerance: the two-channel test further down relies on a
    // silent channel staying at precisely 0.
    for (int model = 0; model < numModels; ++model)
        for (auto heat : { 0.0f, 0.25f, 0.4f, 0.8f, 1.0f })
            EXPECT_EQ (Saturator::shape (model, 0.0f, heat, 0.0f), 0.0f)
                << modelNames[(size_t) model] << " at heat " << heat;
}

TEST (SaturatorShape, ModelsOutsideTheRangeReturnTheBiasedInput)
{
    // 5 is the first index past the last model. Half the bias is added to the input and nothing
    // else happens, so x = -1.5 with bias 0.6 gives -1.2.
    for (auto model : { -1, 5, 6, 1000 })
        for (auto [x, bias] : { std::pair { 0.3f, 0.0f }, { -1.5f, 0.6f }, { 7.0f, -1.0f } })
            EXPECT_EQ (Saturator::shape (model, x, 0.5f, bias), x + 0.5f * bias)
                << "model " << model << ", x " << x << ", bias " << bias;
}

TEST (SaturatorShape, TransistorIsExactlyPlusMinusOneBeyondForty)
{
    // At heat 0 (p = 2) the formula at |u| = 40 is 40 / sqrt (1601), clearly short of 1.
    const auto atForty = 40.0f / std::sqrt (1601.0f);
    // 40 / sqrt (1601) is about 0.99969, some 3e-4 short of 1 and far outside the tolerance, so
    // this proves that the formula still applies at exactly 40 and the limit only takes over above
    // it.
    EXPECT_NEAR (Saturator::shape (2, 40.0f, 0.0f, 0.0f), atForty, 1.0e-6f);
    EXPECT_NEAR (Saturator::shape (2, -40.0f, 0.0f, 0.0f), -atForty, 1.0e-6f);

    for (auto heat : { 0.0f, 0.5f, 1.0f })
    {
        EXPECT_EQ (Saturator::shape (2, 40.001f, heat, 0.0f), 1.0f) << "heat " << heat;
        EXPECT_EQ (Saturator::shape (2, -40.001f, heat, 0.0f), -1.0f) << "heat " << heat;
        // The square of 1e30 does not fit in a float, so an input like this needs the limit to
        // come out as a finite 1.
        EXPECT_EQ (Saturator::shape (2, 1.0e30f, heat, 0.0f), 1.0f) << "heat " << heat;
        EXPECT_EQ (Saturator::shape (2, -1.0e30f, heat, 0.0f), -1.0f) << "heat " << heat;
    }

    // The limit applies to the biased input.
    EXPECT_EQ (Saturator::shape (2, 39.9f, 0.0f, 0.4f), 1.0f);
    EXPECT_LT (Saturator::shape (2, 39.9f, 0.0f, 0.0f), 1.0f);
}

TEST (SaturatorShape, TubeAtHeatZeroIsTanhAboveAndASofterTanhBelow)
{
    for (auto u : { 0.1f, 0.5f, 1.0f, 3.0f })
    {
        // Both halves have slope 1 at zero, since the 0.7 inside the tanh cancels the division, so
        // they join without a kink. Further out they part: 0.5 gives 0.462, but -0.5 gives -0.481.
        EXPECT_FLOAT_EQ (Saturator::shape (0, u, 0.0f, 0.0f), std::tanh (u)) << "u = " << u;
        EXPECT_FLOAT_EQ (Saturator::shape (0, -u, 0.0f, 0.0f), std::tanh (-0.7f * u) / 0.7f) << "u = " << -u;
    }

    // The negative side reaches 1 / 0.7 in magnitude, beyond full scale.
    EXPECT_NEAR (Saturator::shape (0, -50.0f, 0.0f, 0.0f), -1.0f / 0.7f, 1.0e-5f);
}

TEST (SaturatorShape, FryQuantisesInStepsOfOneOverL)
{
    // At heat 1, L = 2^3: every output is a multiple of 1/8 within the triangle's range.
    for (float x = -3.0f; x <= 3.0f; x += 0.01f)
    {
        const auto y = Saturator::shape (4, x, 1.0f, 0.0f);
        // Multiplying by 8 only changes a float's exponent, so the comparison can be exact. The
        // rounding that builds up in x over the loop does no harm, because the property has to
        // hold for whatever x comes out.
        EXPECT_EQ (y * 8.0f, std::round (y * 8.0f)) << "x = " << x << " gave " << y;
        EXPECT_LE (std::abs (y), 1.0f) << "x = " << x;
    }

    // The fold has period 4 in the driven input: at heat 0, u and u + 4 agree.
    for (auto u : { -1.3f, 0.2f, 0.7f })
        EXPECT_NEAR (Saturator::shape (4, u, 0.0f, 0.0f), Saturator::shape (4, u + 4.0f, 0.0f, 0.0f), 1.0e-4f);
}

//==============================================================================
TEST (SaturatorPrepare, SetsCrossfadeLengthsAndRampsForTheRate)
{
    // The expected lengths, in samples, for one sample rate. The heat count also serves for bias,
    // which ramps over the same time.
    struct Case
    {
        double rate;
        int crossfade, driveSteps, heatSteps;
    };

    // Crossfade 12 ms, drive 30 ms, heat and bias 50 ms, with fractions cut off: 352800 Hz x 0.012
    // is 4233.6 and gives 4233. The 50 Hz row covers the lower bound, where 0.6 of a sample still
    // becomes a crossfade of 1, and 1.5 and 2.5 become ramps of 1 and 2.
    const Case cases[] = {
        { 44100.0, 529, 1323, 2205 },
        { 88200.0, 1058, 2646, 4410 },
        { 176400.0, 2116, 5292, 8820 },
        { 352800.0, 4233, 10584, 17640 },
        { 48000.0, 576, 1440, 2400 },
        { 384000.0, 4608, 11520, 19200 },
        { 50.0, 1, 1, 2 },
    };

    // Runs the saturator's own smoother to its end, so a ramp can be counted only once; each case
    // therefore builds a new saturator.
    const auto countSteps = [] (auto& smoother)
    {
        int steps = 0;
        while (smoother.isSmoothing())
        {
            smoother.getNextValue();
            ++steps;
        }
        return steps;
    };

    for (const auto& c : cases)
    {
        auto saturator = makeSaturator (c.rate, 0.0f, 0.4f, 0.0f);
        EXPECT_EQ (saturator.getCrossfadeLength(), c.crossfade) << "at " << c.rate << " Hz";

        // All three values differ from the settled ones, so that every smoother has a ramp to
        // count.
        saturator.setParameters (12.0f, 0.9f, 0.5f, false);
        EXPECT_EQ (countSteps (saturator.driveGain), c.driveSteps) << "drive ramp at " << c.rate << " Hz";
        EXPECT_EQ (countSteps (saturator.heat), c.heatSteps) << "heat ramp at " << c.rate << " Hz";
        EXPECT_EQ (countSteps (saturator.bias), c.heatSteps) << "bias ramp at " << c.rate << " Hz";
    }
}

TEST (SaturatorPrepare, JumpsTheSmoothersAndKeepsACrossfadeWithinTheNewLength)
{
    auto saturator = makeSaturator (352800.0, 0.0f, 0.4f, 0.0f);
    // Leaves three ramps and a whole crossfade pending, so that prepare has something to jump and
    // something to cut. No sample is processed in between, hence the full 4233 below.
    saturator.setParameters (20.0f, 0.8f, -0.5f, false);
    saturator.setModel (3);
    ASSERT_EQ (saturator.getCrossfadeRemaining(), 4233);

    saturator.channelState[0].tapeMemory = 0.25f;
    saturator.prepare (44100.0);

    // 20 dB is a gain of 10. prepare jumps to the target of the interrupted ramp, not back to the
    // 0 dB it started from.
    EXPECT_FLOAT_EQ (saturator.driveGain.getCurrentValue(), std::pow (10.0f, 1.0f));
    EXPECT_FLOAT_EQ (saturator.heat.getCurrentValue(), 0.8f);
    EXPECT_FLOAT_EQ (saturator.bias.getCurrentValue(), -0.5f);
    EXPECT_FALSE (saturator.driveGain.isSmoothing());
    EXPECT_EQ (saturator.getCrossfadeRemaining(), 529) << "a pending crossfade is cut to the new length";
    EXPECT_EQ (saturator.channelState[0].tapeMemory, 0.25f) << "prepare leaves the channel memory alone";
}

TEST (SaturatorParameters, ConvertsDriveAndJumpsOnlyWhenForced)
{
    Saturator saturator;
    saturator.prepare (176400.0);

    saturator.setParameters (6.0f, 0.2f, 0.3f, true);
    // The expected value repeats the conversion, 10^(dB x 0.05), in float, which is what allows an
    // exact comparison. 6 dB gives about 1.995.
    EXPECT_EQ (saturator.driveGain.getCurrentValue(), std::pow (10.0f, 6.0f * 0.05f));
    EXPECT_EQ (saturator.heat.getCurrentValue(), 0.2f);
    EXPECT_EQ (saturator.bias.getCurrentValue(), 0.3f);

    saturator.setParameters (12.0f, 0.6f, -0.3f, false);
    EXPECT_EQ (saturator.driveGain.getCurrentValue(), std::pow (10.0f, 6.0f * 0.05f)) << "no jump without force";
    EXPECT_EQ (saturator.driveGain.getTargetValue(), std::pow (10.0f, 12.0f * 0.05f));
    EXPECT_TRUE (saturator.heat.isSmoothing());

    saturator.setParameters (-100.0f, 0.6f, -0.3f, true);
    // The conversion formula alone would give 1e-5 here, so an exact 0 shows that the floor is a
    // case of its own.
    EXPECT_EQ (saturator.driveGain.getCurrentValue(), 0.0f) << "-100 dB and below is silence";

    // From a muted drive a geometric ramp is impossible; the gain must not turn into NaN.
    saturator.setParameters (0.0f, 0.6f, -0.3f, false);
    // The very first step lands on the target, 0 dB or a gain of 1, instead of ramping.
    EXPECT_EQ (saturator.driveGain.getNextValue(), 1.0f);
}

TEST (SaturatorReset, ClearsMemoryAndAnyPendingCrossfade)
{
    auto saturator = makeSaturator (176400.0, 24.0f, 0.5f, 0.0f, 1);
    saturator.setModel (3);
    // 300 samples are well inside the 2116 of the crossfade, so Tape and Fuzz both run and both
    // leave something in the memory. The assertions below make sure of that; otherwise the zeros
    // after reset would prove nothing.
    processMono (saturator, std::vector<float> (300, 0.7f));

    ASSERT_GT (saturator.getCrossfadeRemaining(), 0);
    ASSERT_NE (saturator.channelState[0].tapeMemory, 0.0f);
    ASSERT_NE (saturator.channelState[0].fuzzGate, 0.0f);

    saturator.reset();

    EXPECT_EQ (saturator.getCrossfadeRemaining(), 0);
    // The model fading out is forgotten as well: previous and current are the same after a reset.
    EXPECT_EQ (saturator.getPreviousModel(), 3);
    EXPECT_EQ (saturator.getModel(), 3);

    for (const auto& state : saturator.channelState)
    {
        EXPECT_EQ (state.tapeMemory, 0.0f);
        EXPECT_EQ (state.tapeLowpass, 0.0f);
        EXPECT_EQ (state.fuzzEnvelope, 0.0f);
        EXPECT_EQ (state.fuzzGate, 0.0f);
    }
}

//==============================================================================
TEST (SaturatorTape, PullsTowardItsLastOutputAndLowPassesIt)
{
    // At 0 dB of drive the block path shapes the input itself.
    auto saturator = makeSaturator (176400.0, 0.0f, 0.0f, 0.0f, 1);
    // A reference, so it shows the memory as it stands after each later process call.
    const auto& state = saturator.channelState[0];
    // Blocks of a single sample, so that the memory can be looked at between samples.
    const auto one = [&saturator] (float x) { return processMono (saturator, { x }, 1)[0]; };

    // An empty block updates the coefficient without advancing the memory, so the next sample
    // still starts from rest.
    saturator.process (juce::dsp::AudioBlock<float>()); // sets the low-pass coefficient for heat 0
    const auto coefficient = saturator.getTapeLowpassCoefficient();
    ASSERT_FLOAT_EQ (coefficient,
                     (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 18000.0 / 176400.0)));

    // From rest, the first sample is pulled 5 % of the way toward 0.
    const auto first = one (0.8f);
    EXPECT_NEAR (state.tapeMemory, Saturator::shape (1, 0.95f * 0.8f, 0.0f, 0.0f), 1.0e-6f);
    // The low-pass also starts at 0, so its first output is just the coefficient, about 0.473
    // here, times the shaped sample.
    EXPECT_NEAR (first, state.tapeMemory * coefficient, 1.0e-6f);

    // Then toward that output.
    const auto memory = state.tapeMemory;
    // The previous output was copied into memory above because this call overwrites it in state.
    one (0.8f);
    EXPECT_NEAR (state.tapeMemory, Saturator::shape (1, 0.8f + (memory - 0.8f) * 0.05f, 0.0f, 0.0f), 1.0e-6f);

    // A constant input settles on the fixed point of the pulled shaper.
    processMono (saturator, std::vector<float> (2000, 0.8f));
    // A one-pole low-pass passes a constant unchanged, so once settled its output equals the
    // shaper's and can stand on both sides of the equation.
    const auto settled = state.tapeLowpass;
    EXPECT_NEAR (settled, Saturator::shape (1, 0.8f + (settled - 0.8f) * 0.05f, 0.0f, 0.0f), 1.0e-5f);
}

TEST (SaturatorTape, LowPassCornerFollowsTheHeatTargetBelowTheNyquistLimit)
{
    struct Case
    {
        double rate;
        float heatTarget;
        double expectedCorner;
    };

    // The corner falls in a straight line from 18 kHz at heat 0 to 10 kHz at heat 1, so heat 0.5
    // gives 14 kHz. It is capped at 0.45 times the rate: at 44100 Hz that is 19845 and has no
    // effect, at 32000 Hz it is 14400 and wins over 18000.
    const Case cases[] = {
        { 44100.0, 1.0f, 10000.0 },  { 88200.0, 1.0f, 10000.0 }, { 176400.0, 1.0f, 10000.0 },
        { 352800.0, 1.0f, 10000.0 }, { 44100.0, 0.0f, 18000.0 }, { 176400.0, 0.5f, 14000.0 },
        { 32000.0, 0.0f, 14400.0 }, // 0.45 x rate
    };

    for (const auto& c : cases)
    {
        auto saturator = makeSaturator (c.rate, 0.0f, 0.0f, 0.0f, 1);
        saturator.setParameters (0.0f, c.heatTarget, 0.0f, false); // the target, not the current value, counts
        // No samples pass, so the heat smoother still stands at 0. A corner taken from the current
        // value would come out at 18 kHz, or at the cap, in every row.
        saturator.process (juce::dsp::AudioBlock<float>());

        EXPECT_FLOAT_EQ (saturator.getTapeLowpassCoefficient(),
                         Saturator::coefficientFromFrequency (c.rate, c.expectedCorner))
            << "at " << c.rate << " Hz with heat target " << c.heatTarget;
    }
}

TEST (SaturatorFuzz, GateOpensFastOnSignalAndClosesSlowlyOnSilence)
{
    constexpr double rate = 176400.0;
    auto saturator = makeSaturator (rate, 0.0f, 0.4f, 0.0f, 3);

    // A loud sine opens the gate within a few milliseconds.
    std::vector<float> loud (size_t (rate * 0.2));
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / rate);

    // The input is passed by copy and stays available for the sample-by-sample comparison below.
    const auto out = processMono (saturator, loud);
    EXPECT_GT (saturator.channelState[0].fuzzGate, 0.999f) << "gate after 200 ms of a loud sine";

    // With the gate open, Fuzz is its memoryless shape.
    for (size_t i = loud.size() - 100; i < loud.size(); ++i)
        EXPECT_NEAR (out[i], Saturator::shape (3, loud[i], 0.4f, 0.0f), 2.0e-3f) << "sample " << i;

    // Quiet noise far below the threshold (0.044 at heat 0.4) fades out: the
    // gate falls with a 120 ms time constant.
    juce::Random random (1);
    std::vector<float> quiet (size_t (rate * 0.7));
    for (auto& x : quiet)
        x = 0.002f * (random.nextFloat() * 2.0f - 1.0f);

    // Runs on the same saturator, so the noise begins with the gate open and the envelope still
    // high from the sine.
    const auto faded = processMono (saturator, quiet);
    // Root mean square of the faded noise between two times in seconds. Only ratios to the first
    // 10 ms are used for the fade, so the model's gain on quiet input cancels out.
    const auto rms = [&faded] (double from, double to)
    {
        double sum = 0.0;
        const auto a = size_t (from * rate), b = size_t (to * rate);
        for (auto i = a; i < b; ++i)
            sum += (double) faded[i] * faded[i];
        return std::sqrt (sum / double (b - a));
    };

    // The envelope first falls below the threshold (about 75 ms with its 30 ms
    // release), then the gate closes with its 120 ms time constant.
    const auto early = rms (0.0, 0.01);
    EXPECT_GT (early, 0.001) << "just after the loud passage the noise still passes";
    EXPECT_GT (rms (0.09, 0.1) / early, 0.5) << "level ratio at 90 ms: the gate closes slowly, not at once";
    // With the gate closing from about 75 ms on, some e^-1.8 or 0.17 of it is left at 290 ms and
    // e^-4.8 or 0.008 at 650 ms, so both limits leave room for the random signal and for the
    // gate's target sinking gradually.
    EXPECT_LT (rms (0.29, 0.3) / early, 0.3) << "level ratio at 300 ms";
    EXPECT_LT (rms (0.65, 0.7) / early, 0.03) << "level ratio at 650 ms";
    // The envelope follows the absolute input, which never exceeds 0.002 at 0 dB of drive, so it
    // must have come down to that level.
    EXPECT_LT (saturator.channelState[0].fuzzEnvelope, 0.003f);

    // Opening: from a closed gate, a loud signal gets the gate past 0.6 within 2.5 ms.
    saturator.reset();
    // 441 samples. The envelope passes the threshold after roughly 0.05 ms, and the gate's 2 ms
    // time constant then takes it to about 0.7 by the end.
    const auto onset = processMono (saturator, std::vector<float> (size_t (rate * 0.0025), 0.5f));
    EXPECT_GT (saturator.channelState[0].fuzzGate, 0.6f) << "gate 2.5 ms after a loud onset";
    EXPECT_LT (onset.front(), 0.01f) << "the very first sample is still gated";
}

//==============================================================================
TEST (SaturatorFuzz, GateOpensWithATwoAndClosesWithAHundredAndTwentyMillisecondTimeConstant)
{
    // Once its target has settled (1 under a loud input, next to nothing in
    // silence) the gate is a one-pole: one time constant takes it e^-1 of the
    // way that is left.
    constexpr double rate = 96000.0;
    auto saturator = makeSaturator (rate, 0.0f, 0.4f, 0.0f, 3);
    const auto& gate = saturator.channelState[0].fuzzGate;
    // Feeds a constant for a time in seconds, carrying on from the state the last run left.
    // Rounding to the nearest sample keeps a product just below a whole number from losing one,
    // which would shift the measured ratio.
    const auto run = [&saturator] (float x, double seconds)
    { processMono (saturator, std::vector<float> ((size_t) std::lround (seconds * rate), x)); };

    // After two attack times the envelope is near 0.43, far above the threshold of 0.044, so the
    // gate's target has settled at 1 before the measurement starts.
    run (0.5f, 0.001);
    const auto openingBefore = 1.0f - gate;
    run (0.5f, 0.002);
    EXPECT_NEAR ((1.0f - gate) / openingBefore, std::exp (-1.0f), 1.0e-3f) << "opening over 2 ms";

    run (0.5f, 0.1);
    // After 200 ms the envelope is down to about 6e-4, or 0.015 of the threshold. Cubed, that puts
    // the target near 3e-6, negligible beside the gate, which is still around a third open.
    run (0.0f, 0.2); // the envelope falls below the threshold, and the gate's target with it
    // auto drops the reference, so this is a snapshot, while gate itself goes on following the
    // saturator.
    const auto closingBefore = gate;
    run (0.0f, 0.12);
    EXPECT_NEAR (gate / closingBefore, std::exp (-1.0f), 1.0e-3f) << "closing over 120 ms";
}

TEST (SaturatorCrossfade, FadesFromTheOldModelToTheNewOverTwelveMilliseconds)
{
    // Tube to Transistor: both memoryless, so every output sample can be predicted.
    auto saturator = makeSaturator (176400.0, 0.0f, 0.4f, 0.0f, 0);
    // Called after the reset inside makeSaturator, so the crossfade is still whole when the first
    // sample arrives.
    saturator.setModel (2);

    const auto length = saturator.getCrossfadeLength();
    ASSERT_EQ (length, 2116);
    ASSERT_EQ (saturator.getCrossfadeRemaining(), length);
    ASSERT_EQ (saturator.getPreviousModel(), 0);

    const auto x = 0.6f;
    // Blocks of 300 put the end of the crossfade inside a block: seven blocks make 2100 samples,
    // and the last 16 fall in the eighth. The 50 extra samples show the new model alone.
    const auto out = processMono (saturator, std::vector<float> ((size_t) length + 50, x), 300);
    const auto oldY = Saturator::shape (0, x, 0.4f, 0.0f), newY = Saturator::shape (2, x, 0.4f, 0.0f);

    EXPECT_NEAR (out[0], oldY, 2.0e-6f) << "the first sample of a crossfade is all old model";

    for (int i = 0; i < length; ++i)
    {
        // The weight is i / length: 0 on the first sample, so the old model is heard alone, and
        // 2115 / 2116 on the last. It reaches 1 only on the sample after the crossfade.
        const auto w = 1.0f - (float) (length - i) / (float) length;
        ASSERT_NEAR (out[(size_t) i], newY * w + oldY * (1.0f - w), 2.0e-6f) << "crossfade sample " << i;
    }

    for (auto i = (size_t) length; i < out.size(); ++i)
        ASSERT_NEAR (out[i], newY, 2.0e-6f) << "after the crossfade, sample " << i;

    EXPECT_EQ (saturator.getCrossfadeRemaining(), 0);
}

TEST (SaturatorCrossfade, AChangeDuringACrossfadeRestartsFromTheModelFadingIn)
{
    auto saturator = makeSaturator (176400.0, 0.0f, 0.4f, 0.0f, 0);
    saturator.setModel (3);
    processMono (saturator, std::vector<float> (1000, 0.3f));
    ASSERT_EQ (saturator.getCrossfadeRemaining(), 2116 - 1000);

    // Going back to the model that is fading out does not reverse the running crossfade; it starts
    // a new one at full length.
    saturator.setModel (0);
    EXPECT_EQ (saturator.getModel(), 0);
    EXPECT_EQ (saturator.getPreviousModel(), 3) << "Fuzz was fading in, so it is what fades out";
    EXPECT_EQ (saturator.getCrossfadeRemaining(), 2116);

    saturator.setModel (0);
    EXPECT_EQ (saturator.getCrossfadeRemaining(), 2116) << "setting the same model changes nothing";
}

TEST (SaturatorCrossfade, BothModelsShareTheChannelMemoryNewModelFirst)
{
    // Tape fading in over Fuzz: Tape's memory moves during the crossfade and
    // Fuzz's gate keeps following the envelope, both from the one ChannelState.
    auto saturator = makeSaturator (176400.0, 6.0f, 0.4f, 0.0f, 3);
    saturator.setModel (1);
    // 200 samples end well before the crossfade's 2116, so both models are run on every one of
    // them.
    processMono (saturator, std::vector<float> (200, 0.5f));

    EXPECT_NE (saturator.channelState[0].tapeMemory, 0.0f);
    EXPECT_NE (saturator.channelState[0].fuzzGate, 0.0f);
}

TEST (SaturatorProcess, HandlesAtMostTwoChannelsWithIndependentMemory)
{
    // Tape, because it feeds its last output back into the next sample: memory shared with the
    // left would pull the right channel away from 0.
    auto saturator = makeSaturator (176400.0, 12.0f, 0.4f, 0.0f, 1);

    std::vector<float> left (64, 0.5f), right (64, 0.0f), third (64, 0.5f);
    float* channels[] = { left.data(), right.data(), third.data() };
    saturator.process (juce::dsp::AudioBlock<float> (channels, 3, 64));

    EXPECT_NE (left.back(), 0.5f);
    EXPECT_EQ (right.back(), 0.0f) << "silence on the right stays silent: no memory shared with the left";
    EXPECT_EQ (saturator.channelState[1].tapeMemory, 0.0f);
    EXPECT_EQ (third.back(), 0.5f) << "a third channel is left as it was";
}

TEST (SaturatorProcess, AppliesTheSmoothedDriveBeforeTheModel)
{
    // At 0 dB drive the output is shape (x); a drive ramp reaches its target
    // after 30 ms and then shapes the driven sample.
    auto saturator = makeSaturator (44100.0, 0.0f, 0.4f, 0.0f, 0);
    saturator.setParameters (12.0f, 0.4f, 0.0f, false);

    const auto out = processMono (saturator, std::vector<float> (2000, 0.1f));
    const auto gain = std::pow (10.0f, 0.6f);

    // The smoother steps before the first sample is shaped, so even out[0] has a little drive: 12
    // dB over 1323 geometric steps is a gain of about 1.001, which puts the driven sample at
    // 0.1001, between the two bounds.
    EXPECT_GT (out[0], Saturator::shape (0, 0.1f, 0.4f, 0.0f));
    EXPECT_LT (out[0], Saturator::shape (0, 0.11f, 0.4f, 0.0f)) << "the ramp starts near unity gain";
    // 30 ms at 44100 Hz is 1323 steps, so index 1322 is the first sample at the full gain of about
    // 3.98.
    EXPECT_NEAR (out[1322], Saturator::shape (0, gain * 0.1f, 0.4f, 0.0f), 1.0e-6f) << "last ramp step";
    EXPECT_NEAR (out.back(), Saturator::shape (0, gain * 0.1f, 0.4f, 0.0f), 1.0e-6f);
}
