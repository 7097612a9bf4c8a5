// Auto gain, dry/wet mix, output gain and bypass, measured at the output.

#include "ProcessorTestSupport.h"

#include "compat/JuceCompat.h"
#include "dsp/Decibels.h"
#include "tools/embrax-render/DemoMaterial.h"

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

TEST (AutoGainChain, StartsAtTheSettledGainForAWetPathTwiceAsLoud)
{
    auto processor = nearLinearProcessor (6.02f); // x 1.9999
    Access access (*processor);
    const auto latency = processor->getLatencySamples();

    const auto input = makeSine (2, 44100 * 3, 1000.0, 0.01f);
    auto buffer = input;
    processInBlocks (*processor, buffer, 512);

    EXPECT_NEAR (access.autoGain().getTargetGain(), 0.5, 0.005) << "auto gain after 3 s of a wet path at +6 dB";
    EXPECT_NEAR (access.autoGain().getCurrentGain(), 0.5, 0.005);

    const auto inputLevel = rms (input, 44100 * 2, 44100);
    EXPECT_NEAR (rms (buffer, 44100 * 2, 44100) / inputLevel, 1.0, 0.01) << "output over input RMS, last second";

    // No burst at the start: every 10 ms from the first sound on is within
    // half a decibel of the settled level (not +6 dB, as from unity).
    for (int start = latency; start + 441 <= latency + 44100 / 2; start += 441)
        EXPECT_NEAR (20.0 * std::log10 (rms (buffer, start, 441) / inputLevel), 0.0, 0.5)
            << "10 ms window at sample " << start;
}

TEST (AutoGainChain, IsLimitedToFourForAVeryQuietWetPath)
{
    // A 30 Hz tone under a 500 Hz low cut leaves the wet path some 50 dB down.
    auto processor = makePrepared (nearLinear);
    setParameter (*processor, "drive", 0.0f);
    setParameter (*processor, "lowCut", 500.0f);
    processor->prepareToPlay (44100.0, 512);
    Access access (*processor);

    auto buffer = makeSine (2, 44100 * 2, 30.0, 0.5f);
    processInBlocks (*processor, buffer, 1024);

    EXPECT_NEAR (access.autoGain().getTargetGain(), 4.0, 1e-9) << "the ceiling is +12 dB";
    EXPECT_NEAR (access.autoGain().getCurrentGain(), 4.0, 1e-9);
}

TEST (AutoGainChain, SilenceHoldsTheGainAndSwitchingOffGlidesBackToUnity)
{
    auto processor = nearLinearProcessor (6.02f);
    Access access (*processor);

    auto loud = makeSine (2, 44100 * 2, 1000.0, 0.01f);
    processInBlocks (*processor, loud, 512);
    const auto settled = access.autoGain().getCurrentGain();
    ASSERT_NEAR (settled, 0.5, 0.01);

    juce::AudioBuffer<float> silence (2, 44100 * 4);
    silence.clear();
    processInBlocks (*processor, silence, 512);
    EXPECT_NEAR (access.autoGain().getCurrentGain(), settled, 0.002) << "gain after 4 s of silence";

    const auto held = access.autoGain().getCurrentGain();
    silence.clear();
    processInBlocks (*processor, silence, 512);
    EXPECT_EQ (access.autoGain().getCurrentGain(), held) << "silence must leave the gain where it was";

    // Off: back to 1.0 along a linear 80 ms glide (3528 samples at 44.1 kHz),
    // and the gain it left stays for when it comes back on.
    setParameter (*processor, "autoGain", 0.0f);
    auto half = makeSine (2, 1764, 1000.0, 0.01f);
    processInBlocks (*processor, half, 1764);
    EXPECT_NEAR (access.autoGain().getCurrentGain(), 0.5 * (1.0 + held), 1e-3) << "halfway";

    processInBlocks (*processor, half, 1764);
    EXPECT_EQ (access.autoGain().getCurrentGain(), 1.0);

    setParameter (*processor, "autoGain", 1.0f);
    auto more = makeSine (2, 3528, 1000.0, 0.01f);
    processInBlocks (*processor, more, 512);
    EXPECT_NEAR (access.autoGain().getCurrentGain(), held, 0.01) << "back on: the estimate it had";
}

TEST (AutoGainChain, SameOutputAtEveryBlockSize)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const std::initializer_list<std::pair<const char*, float>> settings = { { "model", (float) model },
                                                                                { "drive", 30.0f },
                                                                                { "oversampling",
                                                                                  (float) (model % 4) } };
        const auto input = makeNoise (2, 20000, 0.3f, model);
        auto reference = input;
        processInBlocks (*makePrepared (settings), reference, 512);

        for (const auto blockSize : { 1, 13, 100, 256, 4096 })
        {
            auto buffer = input;
            processInBlocks (*makePrepared (settings), buffer, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (c, i), reference.getSample (c, i))
                        << "block size " << blockSize << ", channel " << c << " sample " << i;
        }
    }
}

TEST (AutoGainChain, EveryModelStartsAnAbruptToneWithoutABurst)
{
    // Default settings but the model and the drive; tones that start at full
    // level on the first sample. No 10 ms window of the first half second may
    // be louder than the settled output by more than 2 dB (from unity the
    // start was 10 to 20 dB hot; a gate opening or a click the low cut takes
    // off must not mislead the first estimate either).
    const std::pair<double, float> tones[] = { { 100.0, 0.1f }, { 1000.0, 0.03f } };

    for (int model = 0; model < 5; ++model)
    {
        for (const auto drive : { 0.0f, 24.0f, 48.0f })
        {
            for (const auto& [frequency, amplitude] : tones)
            {
                SCOPED_TRACE (testing::Message() << "model " << model << ", drive " << drive << ", " << frequency
                                                 << " Hz at " << amplitude);
                auto processor = makePrepared ({ { "model", (float) model }, { "drive", drive } });
                const auto latency = processor->getLatencySamples();
                auto buffer = makeSine (2, latency + 66150, frequency, amplitude);
                processInBlocks (*processor, buffer, 512);
                const auto settled = rms (buffer, latency + 44100, 22050);

                for (int start = latency; start + 441 <= latency + 22050; start += 441)
                    EXPECT_LT (20.0 * std::log10 (rms (buffer, start, 441) / settled), 2.0)
                        << "10 ms window at " << start - latency;
            }
        }
    }
}

TEST (AutoGainChain, TheDemosFirstDownbeatSoundsAsItDoesABarLater)
{
    // Each factory preset on the demo material, from a fresh start. The first
    // downbeat is louder than the material's average and, driven hard, asks
    // for more gain than the material as a whole will: from the downbeat
    // alone the start was 2 to 7 dB hot. Its 100 ms must sound within 1 dB
    // of the same downbeat a bar later.
    const auto demo = embrax::render::makeDemoMaterial (44100.0);
    const auto bar = 88200; // 120 BPM

    for (int program = 0; program < 5; ++program)
    {
        auto processor = std::make_unique<EmbraxAudioProcessor>();
        processor->setCurrentProgram (program);
        processor->prepareToPlay (44100.0, 512);
        SCOPED_TRACE (processor->getProgramName (program));
        ASSERT_EQ (rawValue (*processor, "model"), (float) program) << "the preset is in effect";
        const auto latency = processor->getLatencySamples();
        juce::AudioBuffer<float> buffer (2, demo.getNumSamples() + latency);
        buffer.clear();

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, demo, c, 0, demo.getNumSamples());

        processInBlocks (*processor, buffer, 512);
        const auto first = rms (buffer, latency, 4410), later = rms (buffer, latency + bar, 4410);
        EXPECT_NEAR (20.0 * std::log10 (first / later), 0.0, 1.0) << "first downbeat over the same a bar later";
    }
}

TEST (AutoGainChain, TheDemosFirstMillisecondsGetTheGainTheyGetWhenPlayedAgain)
{
    // The demo played twice from a fresh start, driven into the smooth models:
    // the gain each 10 ms of the first half second gets (output with auto gain
    // over output without) against what the same 10 ms get in the second play.
    // Taking DC off the wet as well as the dry counted the first half period of
    // the kick as an offset and left the first windows 3 to 4.5 dB hot.
    const auto demo = embrax::render::makeDemoMaterial (44100.0);
    const auto length = demo.getNumSamples();

    for (const auto model : { 0.0f, 1.0f, 2.0f })
    {
        for (const auto drive : { 0.0f, 24.0f, 48.0f })
        {
            SCOPED_TRACE (juce::String ("model ") + juce::String (model) + ", drive " + juce::String (drive));
            const auto render = [&] (bool autoGain)
            {
                auto processor = makePrepared ({ { "model", model }, { "drive", drive } });
                setParameter (*processor, "autoGain", autoGain ? 1.0f : 0.0f);
                processor->prepareToPlay (44100.0, 512);
                const auto latency = processor->getLatencySamples();
                juce::AudioBuffer<float> buffer (2, 2 * length + latency);
                buffer.clear();

                for (int c = 0; c < 2; ++c)
                {
                    buffer.copyFrom (c, 0, demo, c, 0, length);
                    buffer.copyFrom (c, length, demo, c, 0, length);
                }

                processInBlocks (*processor, buffer, 512);
                juce::AudioBuffer<float> aligned (2, 2 * length);

                for (int c = 0; c < 2; ++c)
                    aligned.copyFrom (c, 0, buffer, c, latency, 2 * length);

                return aligned;
            };

            const auto on = render (true), off = render (false);

            for (int start = 0; start + 441 <= 22050; start += 441)
            {
                const auto first = rms (on, start, 441) / rms (off, start, 441);
                const auto again = rms (on, start + length, 441) / rms (off, start + length, 441);
                EXPECT_LT (20.0 * std::log10 (first / again), 2.5) << "10 ms window at " << start;
            }
        }
    }
}

TEST (FirstBlock, SettingsMadeAfterPreparationDoNotGlideIn)
{
    // Every parameter away from its default, with the auto gain off: set
    // before the first block, they must sound exactly as if set before
    // preparation.
    const std::initializer_list<std::pair<const char*, float>> settings = {
        { "autoGain", 0.0f }, { "model", 4.0f },      { "oversampling", 3.0f }, { "drive", 30.0f },
        { "lowCut", 200.0f }, { "highCut", 6000.0f }, { "mix", 70.0f },         { "output", -6.0f },
        { "crunch", 50.0f },  { "tone", 4.0f },       { "heat", 80.0f },        { "bias", 20.0f },
    };

    const auto input = makeNoise (2, 8192, 0.4f, 5);
    auto before = input;
    processInBlocks (*makePrepared (settings), before, 512);

    for (const bool viaReset : { false, true })
    {
        SCOPED_TRACE (viaReset ? "after reset" : "after prepareToPlay");
        auto processor = makePrepared ({});

        if (viaReset)
        {
            auto warmUp = makeNoise (2, 2048, 0.4f, 9);
            processInBlocks (*processor, warmUp, 512);
            processor->reset();
        }

        for (const auto& [id, value] : settings)
            setParameter (*processor, id, value);

        auto after = input;
        processInBlocks (*processor, after, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < after.getNumSamples(); ++i)
                ASSERT_EQ (after.getSample (c, i), before.getSample (c, i)) << "channel " << c << " sample " << i;
    }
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
        const auto gain = Decibels::toGain (rawValue (*processor, "output"));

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
