// The shell and the audio-thread entry: identity, buses, the chunk loop, the
// channel rules, and where the smoothers sit and how they move.

#include "ProcessorTestSupport.h"

#include "compat/JuceCompat.h"

using embrax::compat::exactlyEqual;
using embrax::test::makeNoise;
using embrax::test::makePrepared;
using embrax::test::processInBlocks;
using embrax::test::rawValue;
using embrax::test::setParameter;
using Access = EmbraxAudioProcessorTestAccess;

// Drives the processor through the calls a host makes and reads its inner state through a test
// access object. Most tests share one order: prepare, run a first block so the smoothers start at
// the current settings, change parameters, run more blocks, then compare. Skipping that first
// block would make a later change take effect at once instead of ramping. Expected values come
// from a second processor run, a separately designed filter or a formula, so they do not depend on
// the state under test.
TEST (Shell, IdentityAndFixedAnswers)
{
    EmbraxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "EMBRAX");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
    EXPECT_EQ (processor.getLatencySamples(), 77) << "the 4x oversampler's latency, before any prepareToPlay";

    // These two stop the test on failure, because the lines below dereference bus 0 of each
    // direction and getBus gives a null pointer for an index that does not exist.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

TEST (Shell, AcceptsOnlyMonoMonoAndStereoStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set input, output;
        bool accepted;
    };

    // A layout passes only if both sides have the same set and that set is mono or stereo.
    // Matching alone is not enough (quad to quad is refused), and neither is a supported set on
    // each side (mono to stereo is refused).
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    EmbraxAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " in, " << c.output.getDescription() << " out";
    }

    // Differs from the disabled pair in the table: there each direction has one bus without
    // channels, here the bus lists themselves are empty.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noBuses)) << "no buses at all";
}

TEST (BlockDriver, ALongBlockGivesWhatItsChunksGiveAsSeparateBlocks)
{
    // With filters moving and auto gain working, where the chunk boundaries
    // fall changes the output. A 1000-sample block must therefore equal host
    // blocks of 256, 256, 256 and 232, and differ from two blocks of 500.
    const std::initializer_list<std::pair<const char*, float>> settings = { { "lowCut", 20.0f },
                                                                            { "tone", 0.0f },
                                                                            { "crunch", 0.0f },
                                                                            { "drive", 18.0f } };

    // Each call builds its own processor, so no filter, gain or smoother state carries over from
    // one way of splitting to the next. The splits can then only differ through their block
    // boundaries.
    const auto run = [&settings] (std::initializer_list<int> blockLengths)
    {
        auto processor = makePrepared (settings);
        juce::MidiBuffer midi;

        // The first block after preparation starts at the current settings;
        // only changes made after it ramp, and so move the filters.
        juce::AudioBuffer<float> first (2, 64);
        first.clear();
        processor->processBlock (first, midi);

        setParameter (*processor, "lowCut", 400.0f);
        setParameter (*processor, "tone", 5.0f);
        setParameter (*processor, "crunch", 80.0f);

        // The comparison relies on makeNoise giving identical samples for identical arguments, as
        // every run generates its input anew.
        auto buffer = makeNoise (2, 1000, 0.5f);
        int start = 0;

        for (auto length : blockLengths)
        {
            // A view into buffer, not a copy, so processing writes the result back in place. For
            // the 256, 256, 256, 232 split the views start at 0, 256, 512 and 768, and the last
            // one ends exactly at 1000.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
            processor->processBlock (block, midi);
            start += length;
        }

        return buffer;
    };

    const auto whole = run ({ 1000 });
    const auto asChunks = run ({ 256, 256, 256, 232 });
    // With chunks of at most 256, each block of 500 splits into 256 and 244. The boundaries then
    // fall at 256, 500 and 756 instead of 256, 512 and 768, which is what should make this output
    // differ.
    const auto halves = run ({ 500, 500 });

    // Differences are counted over both channels rather than asserted one by one, so a failure
    // reports how widespread the mismatch is.
    int differencesFromChunks = 0, differencesFromHalves = 0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
        {
            differencesFromChunks += exactlyEqual (whole.getSample (c, i), asChunks.getSample (c, i)) ? 0 : 1;
            differencesFromHalves += exactlyEqual (whole.getSample (c, i), halves.getSample (c, i)) ? 0 : 1;
        }

    EXPECT_EQ (differencesFromChunks, 0) << "samples differing from blocks of 256, 256, 256, 232";
    EXPECT_GT (differencesFromHalves, 0) << "blocks of 500 should have differed (the check would prove nothing)";
}

TEST (BlockDriver, AnEmptyBlockDoesNothingAtAll)
{
    auto processor = makePrepared ({});
    Access access (*processor);

    // These are set after preparation and differ from the prepared state, so each value still
    // found unchanged below shows that the empty block returned before reading that parameter.
    setParameter (*processor, "oversampling", 3.0f);
    setParameter (*processor, "mix", 0.0f);
    setParameter (*processor, "model", 2.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    // The text after each check is printed only on failure, so it names what went wrong, not what
    // is expected.
    EXPECT_EQ (access.oversamplingIndex(), 2) << "the oversampling parameter was read";
    EXPECT_EQ (processor->getLatencySamples(), 77);
    EXPECT_EQ (access.mixSmoothed().getTargetValue(), 1.0f) << "the mix parameter was read";
    EXPECT_EQ (access.saturator().getModel(), 0) << "the model parameter was read";
    EXPECT_EQ (processor->analysisFeed.readSide().numReady(), 0);
}

TEST (BlockDriver, ProcessesTwoChannelsAtMostAndLeavesTheRest)
{
    auto processor = makePrepared ({});
    auto buffer = makeNoise (3, 512, 0.5f);
    // A second buffer made with the same arguments stands in for a copy of the untouched input.
    const auto third = makeNoise (3, 512, 0.5f);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (2, i), third.getSample (2, i)) << "channel 3 was touched at sample " << i;

    // The feed counts sample frames, not samples per channel added up: two processed channels of
    // 512 give 512.
    EXPECT_EQ (processor->analysisFeed.readSide().numReady(), 512);
}

TEST (BlockDriver, MonoProcessesOneChannelAndMirrorsThePeaks)
{
    // Built by hand because the mono layout has to be in place before prepareToPlay.
    EmbraxAudioProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (44100.0, 512);

    auto buffer = makeNoise (1, 700, 0.25f);
    // Far above the 0.25 noise and negative, so the expected input peak of 0.9 also shows that
    // peaks are taken as absolute values. The 700-sample block is longer than the 512 announced to
    // prepareToPlay.
    buffer.setSample (0, 100, -0.9f);
    processInBlocks (processor, buffer, 700);

    const auto in0 = processor.analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 0);
    const auto in1 = processor.analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 1);
    const auto out0 = processor.analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, 0);
    const auto out1 = processor.analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, 1);

    EXPECT_FLOAT_EQ (in0, 0.9f);
    EXPECT_EQ (in1, in0) << "second input entry mirrors channel 0";
    // Without this, two entries of zero would satisfy the mirror check that follows.
    EXPECT_GT (out0, 0.0f);
    EXPECT_EQ (out1, out0) << "second output entry mirrors channel 0";
}

TEST (Smoothers, AfterPrepareEverySmootherSitsAtItsParameter)
{
    const auto processor = makePrepared ({ { "drive", 30.0f },
                                           { "heat", 70.0f },
                                           { "bias", -20.0f },
                                           { "lowCut", 200.0f },
                                           { "highCut", 5000.0f },
                                           { "crunch", 60.0f },
                                           { "tone", -3.0f },
                                           { "mix", 25.0f },
                                           { "output", -6.0f },
                                           { "bypass", 1.0f },
                                           { "model", 3.0f } },
                                         48000.0);
    Access access (*processor);

    // Generic over the smoother's type, so one check serves them all. The tolerance is relative:
    // 0.005 for a value of 5000, and the absolute value keeps it positive for settings such as -3.
    const auto expectSettled = [] (const auto& smoother, float value, const char* name)
    {
        EXPECT_FALSE (smoother.isSmoothing()) << name << " is still ramping";
        EXPECT_NEAR (smoother.getCurrentValue(), value, std::abs (value) * 1e-6f) << name;
        EXPECT_EQ (smoother.getTargetValue(), smoother.getCurrentValue()) << name;
    };

    expectSettled (access.lowCutSmoothed(), 200.0f, "low cut");
    expectSettled (access.highCutSmoothed(), 5000.0f, "high cut");
    expectSettled (access.crunchSmoothed(), 0.6f, "crunch");
    expectSettled (access.toneSmoothed(), -3.0f, "tone");
    expectSettled (access.mixSmoothed(), 0.25f, "mix");
    // Smoothers hold what the signal path uses, not the parameter's own units: -6 dB becomes a
    // gain of about 0.501, 30 dB of drive about 31.6, and percentages become fractions, so 25 is
    // 0.25.
    expectSettled (access.outputGainSmoothed(), std::pow (10.0f, -6.0f * 0.05f), "output gain");
    expectSettled (access.bypassSmoothed(), 1.0f, "bypass");
    expectSettled (access.saturator().driveGain, std::pow (10.0f, 30.0f * 0.05f), "drive gain");
    expectSettled (access.saturator().heat, 0.7f, "heat");
    expectSettled (access.saturator().bias, -0.2f, "bias");

    EXPECT_EQ (access.autoGain().getCurrentGain(), 1.0) << "no estimate before any sound";
    EXPECT_EQ (access.saturator().getModel(), 3);
    EXPECT_EQ (access.saturator().getCrossfadeRemaining(), 0) << "a model crossfade is pending after prepare";
    EXPECT_EQ (access.baseSampleRate(), 48000.0);

    // The low cut is designed from its settled value at once.
    StereoBiquad reference;
    // Exact equality is fair here, since the same design function gets the same rate and corner. A
    // filter still designed for another corner would not match.
    reference.setHighPass (48000.0, 200.0);
    EXPECT_EQ (access.lowCutFilter().b0, reference.b0);
    EXPECT_EQ (access.lowCutFilter().a1, reference.a1);
}

TEST (Smoothers, MixFrom100To0IsA30msLinearRamp)
{
    auto processor = makePrepared ({});
    Access access (*processor);
    // One-sample blocks make each processBlock call advance the ramp by exactly one step, so every
    // step can be observed.
    auto buffer = makeNoise (2, 1, 0.1f);
    juce::MidiBuffer midi;

    // The first block starts every smoother at its parameter; changes after
    // it ramp.
    processor->processBlock (buffer, midi);
    setParameter (*processor, "mix", 0.0f);

    const int rampLength = 1323; // floor (44100 * 0.03)
    float previous = access.mixSmoothed().getCurrentValue();
    EXPECT_EQ (previous, 1.0f);

    // Runs ten samples past the end to show that the value stays at zero and does not overshoot.
    for (int i = 1; i <= rampLength + 10; ++i)
    {
        processor->processBlock (buffer, midi);
        const auto now = access.mixSmoothed().getCurrentValue();
        // For example, after 441 of 1323 samples a third of the ramp is done and the mix should be
        // about 0.6667.
        const auto expected = i >= rampLength ? 0.0f : 1.0f - (float) i / (float) rampLength;
        ASSERT_NEAR (now, expected, 2e-5f) << "mix after " << i << " samples";
        // Checks the slope as well as the position. A step is about 0.000756, so the tolerance is
        // under 3 % of it. The step at i == rampLength still counts as part of the ramp.
        ASSERT_NEAR (previous - now, i > rampLength ? 0.0f : 1.0f / rampLength, 2e-5f) << "step " << i;
        previous = now;
    }

    EXPECT_EQ (access.mixSmoothed().getCurrentValue(), 0.0f);
}

TEST (Smoothers, LowCutMovesGeometricallyOncePerChunk)
{
    auto processor = makePrepared ({});
    Access access (*processor);
    auto buffer = makeNoise (2, 1000, 0.1f);
    juce::MidiBuffer midi;
    // A one-sample view is enough to start the smoothers. It overwrites the first sample of
    // buffer, which does not matter because no audio is compared here.
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 1);
    processor->processBlock (first, midi);
    setParameter (*processor, "lowCut", 500.0f);

    const int rampLength = 2205; // floor (44100 * 0.05)

    // One block of 1000 samples is four chunks: the corner moves 1000 steps
    // and the filter is designed at the value reached by the last chunk.
    processor->processBlock (buffer, midi);
    // From 20 to 500 Hz is a factor of 25. After 1000 of 2205 samples the corner has moved by 25
    // to the power 0.4535, about 4.305, which gives roughly 86.1 Hz.
    const auto expected = 20.0f * std::pow (25.0f, 1000.0f / rampLength);
    EXPECT_NEAR (access.lowCutSmoothed().getCurrentValue(), expected, expected * 1e-4f);

    StereoBiquad reference;
    // Uses the smoother's actual value rather than the computed one, because the coefficients are
    // compared exactly and the formula only agrees to within its tolerance.
    reference.setHighPass (44100.0, access.lowCutSmoothed().getCurrentValue());
    EXPECT_EQ (access.lowCutFilter().b0, reference.b0);
    EXPECT_EQ (access.lowCutFilter().a2, reference.a2);

    // Equal ratios per sample: successive chunks of 256 multiply the corner
    // by the same factor until the ramp ends on 500 Hz.
    const auto ratioPerChunk = std::pow (25.0f, 256.0f / rampLength);
    auto chunk = makeNoise (2, 256, 0.1f);
    auto before = access.lowCutSmoothed().getCurrentValue();
    int done = 1000;

    // Covers only chunks that lie wholly inside the ramp: done goes 1000, 1256, 1512, 1768, 2024,
    // each multiplying the corner by about 1.453. Another full chunk would pass 2205 and no longer
    // show the full ratio.
    while (done + 256 <= rampLength)
    {
        processor->processBlock (chunk, midi);
        done += 256;
        const auto now = access.lowCutSmoothed().getCurrentValue();
        EXPECT_NEAR (now / before, ratioPerChunk, 1e-4f) << "after " << done << " samples";
        before = now;
    }

    // The ramp has 181 samples left, so it ends inside this chunk and the corner must stop at the
    // target for the rest of it.
    processor->processBlock (chunk, midi);
    EXPECT_FLOAT_EQ (access.lowCutSmoothed().getCurrentValue(), 500.0f);
    EXPECT_FALSE (access.lowCutSmoothed().isSmoothing());
}

TEST (Smoothers, ANewSampleRateGivesNewRampsAndDcBlocker)
{
    auto processor = makePrepared ({});
    Access access (*processor);

    // The same processor is prepared twice, so anything kept from 44.1 kHz would show up in the 96
    // kHz pass.
    for (const double rate : { 44100.0, 96000.0 })
    {
        processor->prepareToPlay (rate, 512);
        EXPECT_NEAR (access.dcBlocker().coefficient,
                     (float) std::exp (-juce::MathConstants<double>::twoPi * 8.0 / rate),
                     1e-7f)
            << rate;
        // The crossfade is counted in oversampled samples, hence the factor of 4. The cast
        // truncates: 44100 * 4 * 0.012 is 2116.8, giving 2116.
        EXPECT_EQ (access.saturator().getCrossfadeLength(), (int) (rate * 4 * 0.012)) << rate;

        auto one = makeNoise (2, 1, 0.1f);
        juce::MidiBuffer midi;
        processor->processBlock (one, midi);
        setParameter (*processor, "mix", 0.0f);
        processor->processBlock (one, midi);
        // At 44.1 kHz the ramp has 1323 steps, so one sample after the change the mix is about
        // 0.99924. A ramp length left over from the other rate would give a different first step.
        EXPECT_NEAR (access.mixSmoothed().getCurrentValue(), 1.0f - 1.0f / std::floor ((float) rate * 0.03f), 1e-6f)
            << "first mix step at " << rate;
        // Puts the mix back so that the next pass prepares at 1.0 again. Left at zero, the
        // smoother would settle there and the next change to zero would produce no step.
        setParameter (*processor, "mix", 100.0f);
    }
}
