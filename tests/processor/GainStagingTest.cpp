// Auto gain, dry/wet mix, output gain and bypass, measured at the output.

#include "ProcessorTestSupport.h"

#include "compat/JuceCompat.h"

using embrax::compat::exactlyEqual;
using embrax::test::makeNoise;
using embrax::test::makePrepared;
using embrax::test::makeSine;
using embrax::test::processInBlocks;
using embrax::test::rawValue;
using embrax::test::rms;
using embrax::test::setParameter;
using Access = EmbraxAudioProcessorTestAccess;

namespace
{
// Tube at heat 0 with a quiet input is tanh in its linear region: the wet
// path is then the drive gain, to well within a hundredth of a percent.
const std::initializer_list<std::pair<const char*, float>> nearLinear = {
    { "model", 0.0f }, { "heat", 0.0f }, { "bias", 0.0f }, { "crunch", 0.0f }, { "tone", 0.0f }, { "mix", 100.0f },
};

std::unique_ptr<EmbraxAudioProcessor> nearLinearProcessor (float driveDecibels)
{
    auto processor = makePrepared (nearLinear);
    setParameter (*processor, "drive", driveDecibels);
    processor->prepareToPlay (44100.0, 512);
    return processor;
}

/** Delayed copy of the input, as the dry path delivers it. */
float delayedInput (const juce::AudioBuffer<float>& input, int channel, int index, int latency)
{
    return index >= latency ? input.getSample (channel, index - latency) : 0.0f;
}
} // namespace

TEST (AutoGain, SettlesAtHalfForAWetPathTwiceAsLoud)
{
    auto processor = nearLinearProcessor (6.02f); // x 1.9999
    Access access (*processor);

    const auto input = makeSine (2, 44100 * 3, 1000.0, 0.01f);
    auto buffer = input;
    processInBlocks (*processor, buffer, 512);

    EXPECT_NEAR (access.autoGainTarget(), 0.5f, 0.005f) << "auto gain after 3 s of a wet path at +6 dB";
    EXPECT_NEAR (access.autoGainSmoothed().getCurrentValue(), 0.5f, 0.005f);

    const auto inputLevel = rms (input, 44100 * 2, 44100);
    const auto outputLevel = rms (buffer, 44100 * 2, 44100);
    EXPECT_NEAR (outputLevel / inputLevel, 1.0, 0.01) << "output RMS relative to input RMS in the last second";
}

TEST (AutoGain, IsLimitedToFourForAVeryQuietWetPath)
{
    // A 30 Hz tone under a 500 Hz low cut leaves the wet path some 50 dB down.
    auto processor = makePrepared (nearLinear);
    setParameter (*processor, "drive", 0.0f);
    setParameter (*processor, "lowCut", 500.0f);
    processor->prepareToPlay (44100.0, 512);
    Access access (*processor);

    auto buffer = makeSine (2, 44100 * 2, 30.0, 0.5f);
    processInBlocks (*processor, buffer, 1024);

    EXPECT_GT (std::sqrt (access.inputMeanSquare() / access.wetMeanSquare()), 10.0) << "the wet path is not quiet";
    EXPECT_EQ (access.autoGainTarget(), 4.0f) << "the ceiling is +12 dB";
    EXPECT_FLOAT_EQ (access.autoGainSmoothed().getCurrentValue(), 4.0f);
}

TEST (AutoGain, SilenceHoldsTheGainAndSwitchingOffRampsBackToUnity)
{
    auto processor = nearLinearProcessor (6.02f);
    Access access (*processor);

    auto loud = makeSine (2, 44100 * 2, 1000.0, 0.01f);
    processInBlocks (*processor, loud, 512);
    const auto settled = access.autoGainTarget();
    ASSERT_NEAR (settled, 0.5f, 0.01f);

    // Long enough for the input mean square to fall below 1e-7.
    juce::AudioBuffer<float> silence (2, 44100 * 4);
    silence.clear();
    processInBlocks (*processor, silence, 512);
    EXPECT_LE (access.inputMeanSquare(), 1e-7);
    EXPECT_NEAR (access.autoGainTarget(), settled, 0.002f) << "gain after 4 s of silence";

    const auto held = access.autoGainTarget();
    silence.clear();
    processInBlocks (*processor, silence, 512);
    EXPECT_EQ (access.autoGainTarget(), held) << "silence must leave the gain where it was";

    // Off: back to 1.0 along an 80 ms geometric ramp (3528 steps at 44.1 kHz).
    const auto start = access.autoGainSmoothed().getCurrentValue();
    const auto frozenInput = access.inputMeanSquare();
    setParameter (*processor, "autoGain", 0.0f);
    auto half = makeSine (2, 1764, 1000.0, 0.01f);
    processInBlocks (*processor, half, 1764);
    EXPECT_NEAR (access.autoGainSmoothed().getCurrentValue(), std::sqrt (start), 1e-3f) << "halfway, geometric mean";
    EXPECT_EQ (access.inputMeanSquare(), frozenInput) << "statistics freeze while off";

    processInBlocks (*processor, half, 1764);
    EXPECT_EQ (access.autoGainSmoothed().getCurrentValue(), 1.0f);
}

TEST (Mix, ZeroGivesTheExactlyDelayedDryTimesTheOutputGain)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const auto processor = makePrepared ({ { "mix", 0.0f },
                                               { "output", -7.5f },
                                               { "model", (float) model },
                                               { "drive", 40.0f },
                                               { "oversampling", (float) (model % 4) } });
        const auto latency = processor->getLatencySamples();
        const auto gain = ParameterConversions::decibelsToGain (rawValue (*processor, "output"));

        const auto input = makeNoise (2, 3000, 0.9f, model + 10);
        auto buffer = input;
        processInBlocks (*processor, buffer, 700);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (buffer.getSample (c, i), delayedInput (input, c, i, latency) * gain)
                    << "channel " << c << " sample " << i;
    }
}

TEST (Bypass, AfterTwentyMillisecondsTheOutputIsExactlyTheDelayedDry)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const std::initializer_list<std::pair<const char*, float>> hot = {
            { "model", (float) model }, { "drive", 48.0f },   { "mix", 50.0f }, { "output", 12.0f },
            { "bias", 60.0f },          { "crunch", 100.0f }, { "tone", 6.0f },
        };

        auto bypassed = makePrepared (hot);
        auto twin = makePrepared (hot);
        const auto latency = bypassed->getLatencySamples();

        const auto input = makeNoise (2, 6000, 0.7f, model);
        auto bypassedOut = input;
        auto twinOut = input;

        // 1000 samples running, then bypass on for 3000, then off again.
        juce::AudioBuffer<float> head (bypassedOut.getArrayOfWritePointers(), 2, 0, 1000);
        processInBlocks (*bypassed, head, 1000);
        setParameter (*bypassed, "bypass", 1.0f);
        juce::AudioBuffer<float> middle (bypassedOut.getArrayOfWritePointers(), 2, 1000, 3000);
        processInBlocks (*bypassed, middle, 1000);
        setParameter (*bypassed, "bypass", 0.0f);
        juce::AudioBuffer<float> tail (bypassedOut.getArrayOfWritePointers(), 2, 4000, 2000);
        processInBlocks (*bypassed, tail, 1000);

        processInBlocks (*twin, twinOut, 1000);

        const int crossfade = 882; // floor (44100 * 0.02)

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 1000 + crossfade; i < 4000; ++i)
                ASSERT_EQ (bypassedOut.getSample (c, i), delayedInput (input, c, i, latency))
                    << "bypassed output differs from the delayed input at channel " << c << " sample " << i;

            // The chain kept running while bypassed, so once the way back is
            // over the output is exactly what it would have been anyway.
            for (int i = 4000 + crossfade; i < 6000; ++i)
                ASSERT_EQ (bypassedOut.getSample (c, i), twinOut.getSample (c, i))
                    << "after bypass off, channel " << c << " sample " << i;

            int differing = 0;

            for (int i = 1000; i < 1000 + crossfade; ++i)
                differing += exactlyEqual (bypassedOut.getSample (c, i), delayedInput (input, c, i, latency)) ? 0 : 1;

            EXPECT_GT (differing, crossfade / 2) << "bypass must fade in, not switch";
        }
    }
}

TEST (Mix, NonFiniteInputIsTakenAsSilence)
{
    // Two processors, one fed NaN and infinities, the other zeros in their
    // place: the outputs must be identical and finite throughout.
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const std::initializer_list<std::pair<const char*, float>> settings = { { "model", (float) model },
                                                                                { "mix", 60.0f },
                                                                                { "drive", 24.0f } };
        auto broken = makePrepared (settings);
        auto clean = makePrepared (settings);

        auto brokenIn = makeNoise (2, 4096, 0.5f, 3);
        auto cleanIn = brokenIn;
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

        for (int i = 0; i < 4096; i += 97)
        {
            brokenIn.setSample (i % 2, i, bad[(i / 97) % 3]);
            cleanIn.setSample (i % 2, i, 0.0f);
        }

        for (int i = 1024; i < 1536; ++i) // a whole stretch of NaN on both channels
            for (int c = 0; c < 2; ++c)
            {
                brokenIn.setSample (c, i, bad[0]);
                cleanIn.setSample (c, i, 0.0f);
            }

        processInBlocks (*broken, brokenIn, 512);
        processInBlocks (*clean, cleanIn, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
            {
                ASSERT_TRUE (std::isfinite (brokenIn.getSample (c, i))) << "channel " << c << " sample " << i;
                ASSERT_EQ (brokenIn.getSample (c, i), cleanIn.getSample (c, i)) << "channel " << c << " sample " << i;
            }

        EXPECT_TRUE (std::isfinite (broken->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 0)));
        EXPECT_TRUE (std::isfinite (broken->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, 1)));
    }
}
