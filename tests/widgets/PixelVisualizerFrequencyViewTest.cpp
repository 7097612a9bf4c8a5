// The spectrum view: 72 logarithmic bands over 30 Hz to 20 kHz (or half the
// rate), levels from a Hann-windowed 2048-point FFT, and the ballistics of the
// spokes and their peak dots.

#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using Access = embrax::PixelVisualizerTestAccess;
using Kind = PixelVisualizer::CellKind;
using namespace embrax::visualizer_test;

struct SpectrumView : ::testing::Test
{
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };

    /** Runs ticks of 735 samples each of the given streams; returns the next sample index. */
    int run (int ticks, int first, const std::function<float (int)>& input, const std::function<float (int)>& output)
    {
        for (int tick = 0; tick < ticks; ++tick, first += 735)
        {
            pushFeed (processor, first, 735, input, output);
            Access::advanceFrame (visualizer);
        }

        return first;
    }

    /** The band whose spoke the full-scale sine at FFT bin 46 (990.5 Hz at 44.1 kHz) drives hardest. */
    int loudestBand()
    {
        const auto& levels = Access::bandLevel (visualizer);
        return static_cast<int> (std::max_element (levels.begin(), levels.end()) - levels.begin());
    }

    static juce::Point<int> spokeCell (int band, float distance)
    {
        const auto theta = (static_cast<float> (band) + 0.5f) * juce::MathConstants<float>::twoPi / 72.0f;
        return { juce::roundToInt (distance * std::sin (theta) + 31.5f),
                 juce::roundToInt (31.5f - distance * std::cos (theta)) };
    }
};

constexpr double binPeriod46 = 2048.0 / 46.0; // a sine centred on FFT bin 46

TEST_F (SpectrumView, TransformGivesEveryBinsMagnitudeOfTheRealSignal)
{
    // Noise with a DC offset and sines on a bin, between bins and at the top bin: the half-size
    // transform and its split must match a plain transform of the 2048 samples in every bin,
    // the DC bin and the mirrored pairs included.
    juce::Random random (3);
    std::vector<float> samples (2048);

    for (size_t n = 0; n < samples.size(); ++n)
    {
        const auto t = static_cast<double> (n);
        samples[n] = 0.1f + 0.3f * (random.nextFloat() - 0.5f)
                     + static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * 46.0 * t / 2048.0)
                                           + 0.25 * std::cos (juce::MathConstants<double>::twoPi * 300.4 * t / 2048.0)
                                           + 0.1 * std::cos (juce::MathConstants<double>::twoPi * 1023.0 * t / 2048.0));
    }

    const auto got = Access::magnitudesOf (visualizer, samples);
    auto worst = 0.0;

    for (int k = 0; k < 1024; ++k)
    {
        std::complex<double> sum;

        for (size_t n = 0; n < samples.size(); ++n)
            sum += static_cast<double> (samples[n])
                   * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * static_cast<double> (n) / 2048.0);

        worst = std::max (worst, std::abs (std::abs (sum) - static_cast<double> (got[(size_t) k])));
    }

    // Against the largest bin's 512 (the sine on bin 46) and the DC bin's 205.
    EXPECT_LT (worst, 2.0e-3);
}

TEST_F (SpectrumView, BandEdgesAndBinRanges)
{
    struct Case
    {
        double sampleRate;
        int band;
        float lowHz, highHz;
        int firstBin, lastBin;
    };

    const Case cases[] = {
        { 44100.0, 0, 30.0f, 32.84f, 1, 1 },     { 44100.0, 1, 32.84f, 35.94f, 1, 1 },
        { 44100.0, 35, 707.7f, 774.6f, 32, 35 }, { 44100.0, 71, 18273.0f, 20000.0f, 848, 928 },
        { 48000.0, 35, 707.7f, 774.6f, 30, 33 }, { 48000.0, 71, 18273.0f, 20000.0f, 779, 853 },
        { 32000.0, 0, 30.0f, 32.73f, 1, 2 },     { 32000.0, 71, 14663.8f, 16000.0f, 938, 1023 }, // top at fs / 2
        { 96000.0, 0, 30.0f, 32.84f, 1, 1 },     { 96000.0, 35, 707.7f, 774.6f, 15, 16 }, // bin 0 never used
        { 0.0, 35, 707.7f, 774.6f, 32, 35 }, // a rate of 0 counts as 44.1 kHz
    };

    for (const auto& c : cases)
    {
        const auto range = PixelVisualizer::spectrumBand (c.band, c.sampleRate);
        const auto where = "band " + std::to_string (c.band) + " at " + std::to_string (c.sampleRate) + " Hz";
        EXPECT_NEAR (range.lowHz, c.lowHz, c.lowHz * 2.0e-4f) << where;
        EXPECT_NEAR (range.highHz, c.highHz, c.highHz * 2.0e-4f) << where;
        EXPECT_EQ (range.firstBin, c.firstBin) << where;
        EXPECT_EQ (range.lastBin, c.lastBin) << where;
    }

    // At every rate the bands tile the range without gaps, and read bins 1..1023 in order.
    for (const auto rate : { 0.0, 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        for (int band = 0; band < 72; ++band)
        {
            const auto range = PixelVisualizer::spectrumBand (band, rate);
            EXPECT_GE (range.firstBin, 1);
            EXPECT_LE (range.lastBin, 1023);
            EXPECT_LE (range.firstBin, range.lastBin);

            if (band > 0)
            {
                const auto previous = PixelVisualizer::spectrumBand (band - 1, rate);
                EXPECT_FLOAT_EQ (range.lowHz, previous.highHz) << "gap below band " << band << " at " << rate;
                EXPECT_GE (range.firstBin, previous.firstBin) << "bins out of order at band " << band;
            }
        }
    }
}

TEST_F (SpectrumView, FullScaleSineOnABinReachesFullLengthWithItsPeakDotBeyond)
{
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    run (6, 0, sine (1.0f, binPeriod46), sine (1.0f, binPeriod46));
    ASSERT_FLOAT_EQ (Access::activity (visualizer), 1.0f);

    const auto band = loudestBand();
    const auto range = PixelVisualizer::spectrumBand (band, 44100.0);
    EXPECT_TRUE (range.firstBin <= 46 && 46 <= range.lastBin) << "loudest band " << band << " does not read bin 46";
    EXPECT_GT (Access::bandLevel (visualizer)[static_cast<size_t> (band)], 0.999f) << "level of band " << band;

    // Bands whose bins all lie three or more bins from the sine show much less.
    for (int other = 0; other < 72; ++other)
    {
        const auto otherRange = PixelVisualizer::spectrumBand (other, 44100.0);

        if (otherRange.lastBin <= 43 || otherRange.firstBin >= 49)
        {
            EXPECT_LT (Access::bandLevel (visualizer)[static_cast<size_t> (other)], 0.75f) << "level of band " << other;
        }
    }

    // The spoke's tip at 29.5 cells from the centre is amber; its peak dot sits 0.8 cells beyond the tip.
    const auto tip = spokeCell (band, 6.0f + 23.5f);
    EXPECT_TRUE (Access::isLit (visualizer, tip.x, tip.y, Kind::amber)) << "tip of the spoke at " << tip.toString();

    const auto peak = Access::bandPeak (visualizer)[static_cast<size_t> (band)];
    const auto dot = spokeCell (band, peak * 24.0f + 6.0f + 0.8f);
    EXPECT_TRUE (Access::isLit (visualizer, dot.x, dot.y, Kind::spark)) << "peak dot at " << dot.toString();
    EXPECT_FLOAT_EQ (Access::level (visualizer, dot.x, dot.y), 1.0f);

    const auto hub = spokeCell (band, 6.0f);
    EXPECT_TRUE (Access::isLit (visualizer, hub.x, hub.y, Kind::main)) << "base of the spoke is orange";
}

TEST_F (SpectrumView, SpokesFallLinearlyAndPeaksHoldThenAccelerateInSilence)
{
    auto next = run (6, 0, sine (1.0f, binPeriod46), sine (1.0f, binPeriod46));
    const auto band = static_cast<size_t> (loudestBand());
    const auto startLevel = Access::bandLevel (visualizer)[band];
    const auto startPeak = Access::bandPeak (visualizer)[band];
    ASSERT_FLOAT_EQ (startPeak, startLevel);

    // Push enough silence in one tick to clear the FFT's 2048-sample window.
    pushFeed (processor, next, 2048, silence);
    Access::advanceFrame (visualizer);

    auto fall = 0.0f, expectedPeak = startPeak;

    for (int frame = 1; frame <= 60; ++frame)
    {
        if (frame > 1)
            run (1, 0, silence, silence);

        const auto expectedLevel = std::max (startLevel - 0.025f * static_cast<float> (frame), 0.0f);
        EXPECT_NEAR (Access::bandLevel (visualizer)[band], expectedLevel, 1.0e-5f)
            << "level after silent frame " << frame;

        if (frame > 24)
        {
            fall += 0.0008f;
            expectedPeak = std::max (expectedPeak - fall, 0.0f);
        }

        EXPECT_NEAR (Access::bandPeak (visualizer)[band], expectedPeak, 1.0e-5f) << "peak after silent frame " << frame;
    }

    EXPECT_EQ (Access::bandLevel (visualizer)[band], 0.0f) << "a full spoke is gone after 40 frames";

    // The hub circle and the base ring stay, and the ring keeps the display repainting.
    for (int frame = 0; frame < 200; ++frame)
        EXPECT_TRUE (Access::advanceFrame (visualizer)) << "the spectrum must repaint in silence, frame " << frame;

    for (int b = 0; b < 72; ++b)
    {
        const auto base = spokeCell (b, 6.0f);
        EXPECT_TRUE (Access::isLit (visualizer, base.x, base.y, Kind::main)) << "base dot of band " << b;
    }

    EXPECT_TRUE (Access::isLit (visualizer, 32, 27, Kind::grid)) << "hub circle dot at twelve o'clock";
}

TEST_F (SpectrumView, SignalBelowMinus84DecibelsDrawsNoSpoke)
{
    // A loud input keeps the display active; the output sine is at -86 dB.
    run (8, 0, sine (0.5f, 100.0), sine (0.00005f, binPeriod46));
    ASSERT_FLOAT_EQ (Access::activity (visualizer), 1.0f);

    for (int b = 0; b < 72; ++b)
        EXPECT_EQ (Access::bandLevel (visualizer)[static_cast<size_t> (b)], 0.0f) << "level of band " << b;

    for (int index = 0; index < 4096; ++index)
    {
        const auto column = index % 64, row = index / 64;

        if (Access::isLit (visualizer, column, row, Kind::main) || Access::isLit (visualizer, column, row, Kind::amber))
        {
            const auto distance = std::hypot (static_cast<float> (column) - 31.5f, static_cast<float> (row) - 31.5f);
            EXPECT_LT (distance, 6.8f) << "spoke cell beyond the base ring at (" << column << ", " << row << ")";
        }
    }
}

TEST_F (SpectrumView, UnpreparedProcessorIsShownAt44100Hz)
{
    EmbraxAudioProcessor prepared;
    prepared.setRateAndBufferSizeDetails (44100.0, 512);
    ProcessorDisplaySettings referenceSettings { prepared };
    PixelVisualizer reference { prepared.analysisFeed.readSide(), referenceSettings };

    ASSERT_EQ (processor.getSampleRate(), 0.0);
    const auto signal = sine (0.4f, 37.3);

    for (int tick = 0; tick < 4; ++tick)
    {
        pushFeed (processor, tick * 735, 735, signal);
        pushFeed (prepared, tick * 735, 735, signal);
        Access::advanceFrame (visualizer);
        Access::advanceFrame (reference);
    }

    EXPECT_EQ (Access::bandLevel (visualizer), Access::bandLevel (reference))
        << "band levels at rate 0 differ from those at 44.1 kHz";
    EXPECT_GT (*std::max_element (Access::bandLevel (visualizer).begin(), Access::bandLevel (visualizer).end()), 0.5f);
}

} // namespace
