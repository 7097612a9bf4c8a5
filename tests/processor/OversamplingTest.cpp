// Oversampling factors, the latency they report, the dry path that follows
// it, and how a switch during playback reaches the host.

#include "ProcessorTestSupport.h"

#include "compat/JuceCompat.h"

using embrax::compat::exactlyEqual;
using embrax::test::makeNoise;
using embrax::test::makePrepared;
using embrax::test::setParameter;
using Access = EmbraxAudioProcessorTestAccess;

namespace
{
// Indexed by the value of the "oversampling" parameter, which stands for a factor of 1 << index:
// index 2 is 4x and expects 77 samples. The counts are in samples at the host rate, so the same
// table serves every sample rate tested below.
constexpr int expectedLatency[] = { 0, 66, 77, 81 };

// Records what a host would see at the moment of a notification. The test raises
// insideProcessBlock around its call to processBlock, and the callback copies that flag, which
// tells a synchronous notification from one delivered later.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            ++latencyChanges;
            // Read inside the callback, so a processor that notified first and updated its latency
            // afterwards would be caught with the old value. The initial -1 matches no real
            // latency.
            latencySeen = processor->getLatencySamples();
            toldDuringProcessBlock = insideProcessBlock;
        }
    }

    bool insideProcessBlock = false, toldDuringProcessBlock = false;
    int latencyChanges = 0, latencySeen = -1;
};

/** Index of the first non-zero sample of channel 0, or -1. */
int firstNonZero (const juce::AudioBuffer<float>& buffer, int channel = 0)
{
    // Compares exactly, without a tolerance, so even a tiny residue ahead of the impulse counts as
    // its arrival and fails the position checks.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (! exactlyEqual (buffer.getSample (channel, i), 0.0f))
            return i;

    return -1;
}

class OversamplingAtRate : public ::testing::TestWithParam<std::tuple<double, int>>
{
};
} // namespace

TEST_P (OversamplingAtRate, ReportsLatencyAndDelaysTheDryPathByIt)
{
    const auto [rate, index] = GetParam();
    // The parameter takes the index, not the factor.
    const auto processor = makePrepared ({ { "oversampling", (float) index }, { "mix", 0.0f } }, rate);
    Access access (*processor);

    EXPECT_EQ (access.oversamplingIndex(), index);
    EXPECT_EQ (processor->getLatencySamples(), expectedLatency[index]);
    EXPECT_EQ (access.dryDelay().getDelay(), (float) expectedLatency[index]);
    // The saturator runs at the oversampled rate: index 3 at 48000 Hz gives 48000 * 8 = 384000 Hz.
    EXPECT_DOUBLE_EQ (access.saturator().getSampleRate(), rate * (1 << index));

    // With mix at 0 the output is the dry path alone: a unit impulse comes out
    // exactly the reported latency later, unscaled, and nothing else does.
    juce::AudioBuffer<float> buffer (2, 600);
    // A buffer constructed from sizes alone has undefined contents, so it must be cleared before
    // the impulses go in.
    buffer.clear();
    // Opposite signs on the two channels would reveal swapped or mixed channels. Even the longest
    // delay puts the impulse at 7 + 81 = 88, well within the 600 samples.
    buffer.setSample (0, 7, 1.0f);
    buffer.setSample (1, 7, -1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    const auto expectedAt = 7 + expectedLatency[index];
    EXPECT_EQ (firstNonZero (buffer, 0), expectedAt) << "left impulse position";
    EXPECT_EQ (firstNonZero (buffer, 1), expectedAt) << "right impulse position";
    EXPECT_EQ (buffer.getSample (0, expectedAt), 1.0f);
    EXPECT_EQ (buffer.getSample (1, expectedAt), -1.0f);

    // The samples before the impulse were already proven zero by firstNonZero, so only those after
    // it remain.
    for (int c = 0; c < 2; ++c)
        for (int i = expectedAt + 1; i < 600; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "channel " << c << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (FactorsAndRates,
                          OversamplingAtRate,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (0, 1, 2, 3)));

TEST (Oversampling, ASwitchWhilePlayingIsToldToTheHostWithinTheSameBlock)
{
    auto processor = makePrepared ({ { "mix", 0.0f } });
    LatencyListener listener;
    processor->addListener (&listener);
    Access access (*processor);

    struct Step
    {
        int index;
        int latency;
    };

    // Each step must change the latency left by the one before, since exactly one notification is
    // expected per step. The order covers both a rise and a fall.
    for (const auto& step : { Step { 3, 81 }, Step { 0, 0 }, Step { 1, 66 }, Step { 2, 77 } })
    {
        SCOPED_TRACE (step.index);
        const auto latencyBefore = processor->getLatencySamples();
        setParameter (*processor, "oversampling", (float) step.index);
        EXPECT_EQ (processor->getLatencySamples(), latencyBefore) << "the latency moved before the next block";

        const auto changesBefore = listener.latencyChanges;
        juce::AudioBuffer<float> buffer (2, 300);
        buffer.clear();
        // With the impulse at sample 0, its output position equals the latency. It leaves the
        // delay long before the 300 samples end, so none is left over to be found first in the
        // next step's block.
        buffer.setSample (0, 0, 0.5f);
        buffer.setSample (1, 0, 0.5f);

        juce::MidiBuffer midi;
        listener.insideProcessBlock = true;
        processor->processBlock (buffer, midi);
        listener.insideProcessBlock = false;

        EXPECT_EQ (listener.latencyChanges, changesBefore + 1) << "one latency notification per switch";
        EXPECT_TRUE (listener.toldDuringProcessBlock);
        EXPECT_EQ (listener.latencySeen, step.latency) << "latency when the host was told";
        EXPECT_EQ (access.oversamplingIndex(), step.index);

        // The first sample of the switching block already takes the new delay.
        EXPECT_EQ (firstNonZero (buffer), step.latency) << "dry impulse position in the switching block";
    }

    // No switch, no notification.
    const auto changes = listener.latencyChanges;
    auto quiet = makeNoise (2, 256, 0.1f);
    juce::MidiBuffer midi;
    processor->processBlock (quiet, midi);
    EXPECT_EQ (listener.latencyChanges, changes);

    // The listener is declared after the processor and so destroyed before it; removing it keeps
    // the processor from holding a dangling pointer.
    processor->removeListener (&listener);
}

TEST (Oversampling, PrepareRecomputesTheLatencyOfTheChosenFactor)
{
    // Built directly rather than through makePrepared, so that the latency can be read before
    // prepareToPlay has run.
    EmbraxAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), 77) << "at construction, 4x";

    setParameter (processor, "oversampling", 3.0f);
    EXPECT_EQ (processor.getLatencySamples(), 77) << "not before the chain is prepared or run";

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 81);
    EXPECT_EQ (EmbraxAudioProcessorTestAccess (processor).oversamplingIndex(), 3);
}

TEST (Oversampling, SaturatorRampsKeepTheirDurationAtEveryFactor)
{
    auto processor = makePrepared ({});
    Access access (*processor);
    juce::MidiBuffer midi;

    for (int index : { 0, 1, 2, 3 })
    {
        setParameter (*processor, "oversampling", (float) index);
        // The new factor is taken up in processBlock, not when the parameter is set, so a block of
        // a single sample is enough to apply it.
        auto one = makeNoise (2, 1, 0.1f);
        processor->processBlock (one, midi);

        const auto rate = 44100.0 * (1 << index);
        EXPECT_DOUBLE_EQ (access.saturator().getSampleRate(), rate);
        // The cast truncates: at 44100 Hz, 529.2 becomes 529, and at 8x, 4233.6 becomes 4233. The
        // length in samples grows with the factor so that the duration stays the same.
        EXPECT_EQ (access.saturator().getCrossfadeLength(), (int) (rate * 0.012)) << "12 ms crossfade at " << rate;
    }
}

TEST (Oversampling, SwitchingBackStartsTheOversamplerFromClearedState)
{
    // Loud noise fills the 4x oversampler's filters; two seconds of silence at
    // 8x let every other part of the chain fall silent. Switching back to 4x
    // must then stay silent (the DC blockers' tails are far below 1e-20 by then):
    // anything audible left over from before would
    // mean the oversampler kept its old state.
    auto processor = makePrepared ({ { "autoGain", 0.0f } });
    auto loud = makeNoise (2, 4096, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (loud, midi);

    setParameter (*processor, "oversampling", 3.0f);
    juce::AudioBuffer<float> silence (2, 88200);
    silence.clear();
    processor->processBlock (silence, midi);
    // Looks at the last 100 of the 88200 samples. It is an assertion because the check after the
    // switch back means nothing unless the rest of the chain is silent by now.
    ASSERT_LT (silence.getMagnitude (0, 88100, 100), 1e-20f) << "the chain did not fall silent at 8x";

    setParameter (*processor, "oversampling", 2.0f);
    juce::AudioBuffer<float> after (2, 1024);
    after.clear();
    processor->processBlock (after, midi);
    // Measured from the very first sample, since old filter state would come out at the start of
    // the switching block.
    EXPECT_LT (after.getMagnitude (0, 0, 1024), 1e-20f) << "left-over output after switching back to 4x";
    EXPECT_LT (after.getMagnitude (1, 0, 1024), 1e-20f);
}
