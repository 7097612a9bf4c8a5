// The data the editor reads: peaks that are read and cleared, the drive
// peak, and the two mono scope streams in their FIFO.

#include "ProcessorTestSupport.h"

using embrax::test::makeNoise;
using embrax::test::makePrepared;
using embrax::test::makeSine;
using embrax::test::processInBlocks;
using embrax::test::setParameter;

namespace
{
/** Drains both scope streams as the pixel visualizer does. */
std::array<std::vector<float>, 2> drainScope (EmbraxAudioProcessor& processor)
{
    auto feed = processor.analysisFeed.readSide();
    std::array<std::vector<float>, 2> streams;
    const auto n = (size_t) feed.numReady();
    streams[0].resize (n);
    streams[1].resize (n);
    const auto read = feed.read (streams[0].data(), streams[1].data(), (int) n);
    streams[0].resize ((size_t) read);
    streams[1].resize ((size_t) read);
    return streams;
}
} // namespace

TEST (AnalysisFeed, PeaksAreReadAndClearedPerChannel)
{
    auto processor = makePrepared ({});
    auto buffer = makeSine (2, 4410, 1000.0, 1.0f);
    buffer.clear (1, 0, 4410);
    processInBlocks (*processor, buffer, 512);

    EXPECT_NEAR (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 0), 1.0f, 1e-3f)
        << "left input peak of a full-scale sine";
    EXPECT_EQ (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 1), 0.0f)
        << "right input peak of silence";
    EXPECT_GT (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, 0), 0.0f);
    EXPECT_GT (processor->analysisFeed.readSide().takeDrivePeak(), 0.0f);

    EXPECT_EQ (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 0), 0.0f)
        << "a second read with no audio in between";
    EXPECT_EQ (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, 0), 0.0f);
    EXPECT_EQ (processor->analysisFeed.readSide().takeDrivePeak(), 0.0f);

    // Peaks hold the maximum since the last read, not the latest chunk.
    auto loud = makeNoise (2, 256, 0.8f);
    auto quiet = makeNoise (2, 256, 0.1f);
    juce::MidiBuffer midi;
    processor->processBlock (loud, midi);
    processor->processBlock (quiet, midi);
    EXPECT_GT (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, 1), 0.5f);
}

TEST (AnalysisFeed, ScopeStreamsAreTheMeanOfDryAndOutput)
{
    // At 1x with mix 0 the latency is 0 and the output is the input, so both
    // streams must carry exactly (left + right) / 2 of the input.
    auto processor = makePrepared ({ { "oversampling", 0.0f }, { "mix", 0.0f } });
    const auto input = makeNoise (2, 1000, 0.9f);
    auto buffer = input;
    processInBlocks (*processor, buffer, 300);

    const auto streams = drainScope (*processor);
    ASSERT_EQ (streams[0].size(), 1000u);
    ASSERT_EQ (streams[1].size(), 1000u);

    for (size_t i = 0; i < 1000; ++i)
    {
        const auto mean = (input.getSample (0, (int) i) + input.getSample (1, (int) i)) * 0.5f;
        ASSERT_EQ (streams[0][i], mean) << "input stream at " << i;
        ASSERT_EQ (streams[1][i], mean) << "output stream at " << i;
    }
}

TEST (AnalysisFeed, BypassedOutputFollowsTheDelayedDry)
{
    auto processor = makePrepared ({ { "bypass", 1.0f }, { "drive", 48.0f }, { "model", 3.0f } });
    const auto input = makeNoise (2, 2048, 0.6f);
    auto buffer = input;
    processInBlocks (*processor, buffer, 512);

    const auto streams = drainScope (*processor);
    ASSERT_EQ (streams[0].size(), 2048u);
    EXPECT_EQ (streams[0], streams[1]) << "with bypass settled the scope's input and output streams must match";

    // The output carries the input delayed by the latency: its last samples never come out.
    const auto delayedPeak = input.getMagnitude (0, 0, 2048 - processor->getLatencySamples());
    EXPECT_EQ (processor->analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, 0), delayedPeak)
        << "output peak against the delayed input's peak";
}

TEST (AnalysisFeed, AFullFifoDropsNewSamplesAndKeepsTheOldOnes)
{
    // A ramp makes every sample's position visible in the stream.
    auto processor = makePrepared ({ { "oversampling", 0.0f }, { "mix", 0.0f }, { "autoGain", 0.0f } });
    juce::AudioBuffer<float> ramp (2, 40000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 40000; ++i)
            ramp.setSample (c, i, (float) i);

    // Blocks of 1000 are chunks of 256, 256, 256 and 232; 32767 free slots
    // end in the middle of a chunk, so that chunk is written in part.
    processInBlocks (*processor, ramp, 1000);
    EXPECT_EQ (processor->analysisFeed.readSide().numReady(), 32767) << "pending samples after 40000 with no reader";

    const auto streams = drainScope (*processor);
    ASSERT_EQ (streams[0].size(), 32767u);

    for (size_t i = 0; i < streams[0].size(); ++i)
        ASSERT_EQ (streams[0][i], (float) i) << "the FIFO was overwritten at " << i;

    // With room again, the next chunk goes in whole.
    juce::AudioBuffer<float> more (2, 256);
    more.clear();
    more.setSample (0, 0, 5.0f);
    more.setSample (1, 0, 5.0f);
    juce::MidiBuffer midi;
    processor->processBlock (more, midi);
    const auto next = drainScope (*processor);
    ASSERT_EQ (next[0].size(), 256u);
    EXPECT_EQ (next[0][0], 5.0f);
}

TEST (AnalysisFeed, DrivePeakRisesWithCrunchButNotWithDrive)
{
    const auto drivePeakFor = [] (float crunch, float drive)
    {
        auto processor = makePrepared ({ { "crunch", crunch }, { "drive", drive } });
        auto noise = makeNoise (2, 8192, 0.3f); // bright: white noise
        processInBlocks (*processor, noise, 512);
        return processor->analysisFeed.readSide().takeDrivePeak();
    };

    const auto plain = drivePeakFor (0.0f, 12.0f);
    EXPECT_GT (drivePeakFor (100.0f, 12.0f), plain * 2.0f) << "a 15 dB pre-emphasis on white noise";
    EXPECT_EQ (drivePeakFor (0.0f, 48.0f), plain) << "drive acts after the measurement";
}
