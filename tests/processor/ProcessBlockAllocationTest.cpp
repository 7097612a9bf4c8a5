// processBlock runs on the host's audio thread and must never touch the heap:
// not on the first block after prepareToPlay, not in steady state, and not
// when the model, the oversampling factor or any other parameter changes.

#include "ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

using embrax::test::makeNoise;
using embrax::test::ScopedAllocationCounter;
using embrax::test::setParameter;

namespace
{
/** A host-like listener that only notes what it is told. */
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }

    int latencyChanges = 0;
};

class ProcessBlockAllocation : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            processor.addListener (&listener);
    }

    void TearDown() override { processor.removeListener (&listener); }

    /** Allocations made by one processBlock on this thread. */
    std::size_t allocationsOfOneBlock (juce::AudioBuffer<float>& buffer)
    {
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        lastFirstSize = counter.getFirstAllocationSize();
        return counter.getNumAllocations();
    }

    EmbraxAudioProcessor processor;
    LatencyListener listener;
    juce::MidiBuffer midi;
    std::size_t lastFirstSize = 0;
};
} // namespace

TEST_P (ProcessBlockAllocation, NoneOnFirstBlockSteadyStateAndAcrossEverySwitch)
{
    // Every audio buffer is made here, outside the counted regions.
    auto block = makeNoise (2, 1000, 0.8f);
    auto longBlock = makeNoise (2, 4096, 0.8f);
    auto tiny = makeNoise (2, 1, 0.8f);
    auto broken = makeNoise (2, 300, 0.8f);
    broken.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    broken.setSample (1, 20, std::numeric_limits<float>::infinity());

    {
        // The control: preparing sizes the dry buffer and the delay line on
        // the heap, and the counter must see that.
        ScopedAllocationCounter preparing;
        processor.prepareToPlay (44100.0, 1000);
        EXPECT_GT (preparing.getNumAllocations(), 0u) << "the first prepareToPlay should have allocated";
    }

    EXPECT_EQ (allocationsOfOneBlock (block), 0u) << "first block after prepareToPlay, first size " << lastFirstSize;

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (allocationsOfOneBlock (block), 0u) << "steady-state block " << i;

    struct Change
    {
        const char* id;
        float value;
    };

    // Model changes start crossfades; oversampling changes switch the
    // oversampler and re-report the latency from inside processBlock.
    const Change changes[] = {
        { "model", 1.0f },    { "oversampling", 3.0f }, { "model", 3.0f },      { "oversampling", 0.0f },
        { "model", 4.0f },    { "oversampling", 1.0f }, { "model", 2.0f },      { "oversampling", 3.0f },
        { "drive", 48.0f },   { "heat", 100.0f },       { "bias", -100.0f },    { "crunch", 100.0f },
        { "tone", -6.0f },    { "lowCut", 500.0f },     { "highCut", 2000.0f }, { "mix", 30.0f },
        { "output", -24.0f }, { "autoGain", 0.0f },     { "bypass", 1.0f },     { "autoGain", 1.0f },
        { "bypass", 0.0f },   { "oversampling", 2.0f }, { "model", 0.0f },
    };

    for (const auto& change : changes)
    {
        setParameter (processor, change.id, change.value);
        EXPECT_EQ (allocationsOfOneBlock (block), 0u) << "block after setting " << change.id << " to " << change.value;
        EXPECT_EQ (allocationsOfOneBlock (tiny), 0u) << "one-sample block after " << change.id;
    }

    setParameter (processor, "oversampling", 3.0f);
    EXPECT_EQ (allocationsOfOneBlock (longBlock), 0u) << "4096 samples at 8x";
    EXPECT_EQ (allocationsOfOneBlock (broken), 0u) << "a block with NaN and infinity";

    // A new rate, then the first block at it.
    processor.prepareToPlay (96000.0, 4096);
    EXPECT_EQ (allocationsOfOneBlock (longBlock), 0u) << "first block after preparing for 96 kHz";

    if (GetParam())
    {
        EXPECT_GE (listener.latencyChanges, 6) << "the listener should have been told of the latency switches";
    }
}

TEST_P (ProcessBlockAllocation, NoneInMono)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));

    auto block = makeNoise (1, 777, 0.8f);
    processor.prepareToPlay (48000.0, 777);
    EXPECT_EQ (allocationsOfOneBlock (block), 0u) << "first mono block";

    setParameter (processor, "oversampling", 0.0f);
    setParameter (processor, "model", 1.0f);
    EXPECT_EQ (allocationsOfOneBlock (block), 0u) << "mono block after a switch";
}

// Without a listener JUCE's latency notification has no one to call; with one
// it calls audioProcessorChanged under its listener lock. Neither allocates in
// JUCE 7.0.5 or 8, so nothing is excluded from the counts above.
INSTANTIATE_TEST_SUITE_P (WithAndWithoutHostListener,
                          ProcessBlockAllocation,
                          ::testing::Bool(),
                          [] (const auto& testInfo) { return testInfo.param ? "Listener" : "NoListener"; });
