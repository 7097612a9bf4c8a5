// The scope view: trigger on the newest rising crossing at least 512 samples
// old, auto zoom between 1 and 8, the zero line, and min/max envelope traces.

#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using Access = embrax::PixelVisualizerTestAccess;
using Kind = PixelVisualizer::CellKind;
using namespace embrax::visualizer_test;

constexpr auto scopeMode = PixelVisualizer::Mode::scope;
constexpr int feedLength = 4096;

/** A signal given by sample age (0 = newest) within one push of feedLength samples. */
using SignalByAge = std::function<float (int age)>;

struct ScopeView : ::testing::Test
{
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };

    void SetUp() override { Access::selectMode (visualizer, scopeMode); }

    void pushByAge (const SignalByAge& input, const SignalByAge& output)
    {
        pushFeed (
            processor,
            0,
            feedLength,
            [&] (int i) { return input (feedLength - 1 - i); },
            [&] (int i) { return output (feedLength - 1 - i); });
    }

    /** Rows of the cells of a kind in a column, top to bottom. */
    std::vector<int> litRows (int column, Kind kind) const
    {
        std::vector<int> rows;

        for (int row = 0; row < 64; ++row)
            if (Access::isLit (visualizer, column, row, kind))
                rows.push_back (row);

        return rows;
    }

    static int expectedRow (float zoom, float value)
    {
        return juce::jlimit (0, 63, static_cast<int> (std::nearbyint (31.5f - zoom * value * 22.0f)));
    }
};

TEST_F (ScopeView, ZeroLineAloneInSilence)
{
    for (int tick = 0; tick < 3; ++tick)
    {
        pushFeed (processor, 0, 800, silence);
        Access::advanceFrame (visualizer);
    }

    for (int row = 0; row < 64; ++row)
    {
        for (int column = 0; column < 64; ++column)
        {
            const auto wanted = row == 32 && column % 2 == 0;
            EXPECT_EQ (Access::isLit (visualizer, column, row, Kind::grid), wanted)
                << "grid dot at (" << column << ", " << row << ")";

            if (wanted)
                EXPECT_FLOAT_EQ (Access::level (visualizer, column, row), 0.5f);
            else
                EXPECT_EQ (Access::level (visualizer, column, row), 0.0f) << "cell (" << column << ", " << row << ")";
        }
    }
}

TEST_F (ScopeView, TriggersOnTheNewestRisingCrossingAtLeast512SamplesOld)
{
    struct Case
    {
        const char* name;
        std::vector<int> edges; // ages where the ±0.5 square flips, newest first, rising first
        int wantedTrigger;
    };

    // The signal is +0.5 from age 0 back to the first edge, then flips sign at every edge going back in time,
    // so the odd-numbered flips seen from the past are rising crossings.
    const Case cases[] = {
        { "older crossing chosen over a young one", { 300, 400, 700 }, 700 },
        { "only a crossing younger than 512", { 300 }, 512 },
        { "newest of two old crossings", { 600, 1000, 1500 }, 600 },
        { "a crossing at exactly 512", { 512 }, 512 },
        { "the oldest crossing searched", { 300, 1000, 2559 }, 2559 },
        { "a crossing just beyond the search", { 300, 1000, 2560 }, 512 },
    };

    for (const auto& c : cases)
    {
        const SignalByAge signal = [&c] (int age)
        {
            auto value = 0.5f;

            for (const auto edge : c.edges)
                if (age > edge)
                    value = -value;

            return value;
        };

        pushByAge (signal, signal);
        Access::activity (visualizer) = 1.0f;
        Access::clearCells (visualizer);
        Access::advanceFrame (visualizer);

        // Column c shows ages trigger - 8c down to trigger - 8c - 7.
        for (int column = 8; column <= 55; ++column)
        {
            bool wantAbove = false, wantBelow = false;

            for (int i = 0; i < 8; ++i)
                (signal (c.wantedTrigger - 8 * column - i) > 0.0f ? wantAbove : wantBelow) = true;

            const auto rows = litRows (column, Kind::main);
            const auto above = ! rows.empty() && rows.front() < 32;
            const auto below = ! rows.empty() && rows.back() > 32;
            EXPECT_EQ (above, wantAbove) << c.name << ": trace above the zero line in column " << column;
            EXPECT_EQ (below, wantBelow) << c.name << ": trace below the zero line in column " << column;
        }
    }
}

TEST_F (ScopeView, SteadySineStandsStillFromTheUpwardCrossing)
{
    // 1 kHz at 48 kHz: 48 samples per period, about 10.7 periods across the 512-sample window.
    const auto signal = [] (int i)
    { return std::sin (juce::MathConstants<float>::twoPi * (static_cast<float> (i) + 0.25f) / 48.0f); };

    std::set<int> previousPattern;

    for (int tick = 0; tick < 12; ++tick)
    {
        pushFeed (processor, tick * 800, 800, signal); // 800 is no multiple of the period
        Access::advanceFrame (visualizer);

        std::set<int> pattern; // cells plotted this frame at the full trace brightness

        for (int index = 0; index < 4096; ++index)
            if (Access::isLit (visualizer, index % 64, index / 64, Kind::main)
                && Access::level (visualizer, index % 64, index / 64) >= Access::activity (visualizer))
                pattern.insert (index);

        if (tick >= 8) // activity and zoom have settled
        {
            EXPECT_EQ (pattern, previousPattern) << "the trace moved between frames " << tick - 1 << " and " << tick;
        }

        previousPattern = pattern;
    }

    // Column 0 starts at the rising crossing: its 8 samples rise from 0.03 to 0.81 (rows 31 up to 14),
    // of which the disc shows rows 29 to 31. Half a period off, it would show rows 32 to 34.
    EXPECT_EQ (litRows (0, Kind::main), (std::vector<int> { 29, 30, 31 })) << "rows of column 0";
}

TEST_F (ScopeView, NoisyWavesTriggerAtTheirTrueRisingCrossingEveryFrame)
{
    // Noise rides on the waves; the trigger must land near where the clean wave crosses zero
    // upwards, frame after frame, and never on a falling part: there noise makes rising crossings of
    // its own, which the hysteresis has to pass over. For the sine, within half a column (the
    // noise alone moves a raw crossing by up to 3.5 samples); the slow triangle crosses zero 25
    // times more gently, so its noise moves even a smoothed crossing by several columns' worth.
    struct Case
    {
        const char* name;
        std::function<float (int)> clean;
        float noise; // peak of the uniform noise
        float slopePerSample; // of the clean wave at its crossing
        float maxStraySamples; // how far the trigger may land from the clean crossing
    };

    const auto triangle = [] (int i)
    {
        const auto phase = (float) (i % 1200) / 1200.0f; // 40 Hz at 48 kHz, rising through 0 at phase 0
        return 0.5f * (phase < 0.25f ? 4.0f * phase : (phase < 0.75f ? 2.0f - 4.0f * phase : 4.0f * phase - 4.0f));
    };

    const Case cases[] = {
        { "110 Hz sine of peak 0.5 with noise of 0.025", sine (0.5f, 48000.0 / 110.0), 0.025f, 0.0072f, 4.0f },
        { "40 Hz triangle of peak 0.5 with noise of 0.05", triangle, 0.05f, 0.5f / 300.0f, 32.0f },
    };

    std::vector<float> noise (30 * 800); // -1..1, the same for every case
    juce::Random random (5);

    for (auto& n : noise)
        n = 2.0f * random.nextFloat() - 1.0f;

    for (const auto& c : cases)
    {
        const auto noisy = [&c, &noise] (int i) { return c.clean (i) + c.noise * noise[(size_t) i]; };
        auto worstSamples = 0.0f;
        int fallingTriggers = 0;

        for (int tick = 0; tick < 30; ++tick)
        {
            pushFeed (processor, tick * 800, 800, noisy);
            Access::advanceFrame (visualizer);

            if (tick < 4) // until the ring holds the whole search
                continue;

            const auto newest = tick * 800 + 799;
            const auto at = newest - Access::scopeTrigger (visualizer);
            worstSamples = std::max (worstSamples, std::abs (c.clean (at)) / c.slopePerSample);
            fallingTriggers += c.clean (at + 2) < c.clean (at - 2) ? 1 : 0;
        }

        EXPECT_EQ (fallingTriggers, 0) << c.name << ": triggers on a falling part of the wave";
        EXPECT_LE (worstSamples, c.maxStraySamples)
            << c.name << ": the trigger strayed from the clean crossing by up to " << worstSamples << " samples";
    }
}

TEST_F (ScopeView, AutoZoomSettlesWithinItsLimits)
{
    struct Case
    {
        const char* name;
        std::function<float (int)> signal;
        float wantedZoom;
    };

    const auto square = [] (int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; };
    const Case cases[] = {
        { "sine of peak 0.5", sine (0.5f, 97.0), 1.7f },
        { "sine of peak 0.1 reaches the upper limit", sine (0.1f, 97.0), 8.0f },
        { "sine of peak 0.05 stays at the upper limit", sine (0.05f, 97.0), 8.0f },
        { "full-scale square is never shrunk", square, 1.0f },
    };

    for (const auto& c : cases)
    {
        Access::scopeZoom (visualizer) = 1.0f;

        for (int tick = 0; tick < 120; ++tick)
        {
            pushFeed (processor, tick * 735, 735, c.signal);
            Access::advanceFrame (visualizer);
        }

        EXPECT_NEAR (Access::scopeZoom (visualizer), c.wantedZoom, 0.01f) << c.name;
    }
}

TEST_F (ScopeView, FullScaleSquareSpansRows10To54AndSineOf0Point05Rows23To40)
{
    const auto square = [] (int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; };
    const std::tuple<const char*, std::function<float (int)>, int, int> cases[] = {
        { "full-scale square", square, 10, 54 },
        { "sine of peak 0.05", sine (0.05f, 97.0), 23, 40 },
    };

    for (const auto& [name, signal, wantedTop, wantedBottom] : cases)
    {
        EmbraxAudioProcessor freshProcessor;
        ProcessorDisplaySettings scopeSettings { freshProcessor };
        PixelVisualizer scope { freshProcessor.analysisFeed.readSide(), scopeSettings };
        Access::selectMode (scope, scopeMode);

        for (int tick = 0; tick < 120; ++tick)
        {
            pushFeed (freshProcessor, tick * 735, 735, signal);
            Access::advanceFrame (scope);
        }

        int top = 64, bottom = -1;

        for (int column = 10; column <= 53; ++column)
            for (int row = 0; row < 64; ++row)
                if (Access::isLit (scope, column, row, Kind::main)
                    && Access::level (scope, column, row) >= Access::activity (scope))
                    top = std::min (top, row), bottom = std::max (bottom, row);

        EXPECT_EQ (top, wantedTop) << name << ": top row of the trace";
        EXPECT_EQ (bottom, wantedBottom) << name << ": bottom row of the trace";
    }
}

TEST_F (ScopeView, TracesAreMinMaxEnvelopesWithTheOutputOnTop)
{
    // Input: a sine of peak 0.6; output: the same sine clipped at 0.3.
    const auto input = [] (int age) { return 0.6f * std::sin (static_cast<float> (age) * 0.071f + 0.3f); };
    const auto output = [&input] (int age) { return juce::jlimit (-0.3f, 0.3f, input (age)); };
    pushByAge (input, output);
    Access::activity (visualizer) = 1.0f;
    Access::advanceFrame (visualizer);

    const auto zoom = Access::scopeZoom (visualizer);
    int trigger = 512;

    for (int k = 512; k < 2560; ++k)
        if (input (k + 1) < 0.0f && input (k) >= 0.0f)
        {
            trigger = k;
            break;
        }

    for (int column = 8; column <= 55; ++column)
    {
        float inMin = 1.0f, inMax = -1.0f, outMin = 1.0f, outMax = -1.0f;

        for (int i = 0; i < 8; ++i)
        {
            const auto age = trigger - 8 * column - i;
            inMin = std::min (inMin, input (age)), inMax = std::max (inMax, input (age));
            outMin = std::min (outMin, output (age)), outMax = std::max (outMax, output (age));
        }

        std::vector<int> wantedMain, wantedSecondary;

        for (int row = expectedRow (zoom, outMax); row <= expectedRow (zoom, outMin); ++row)
            if (PixelVisualizer::isInsideDisc (column, row))
                wantedMain.push_back (row);

        for (int row = expectedRow (zoom, inMax); row <= expectedRow (zoom, inMin); ++row)
            if (PixelVisualizer::isInsideDisc (column, row)
                && std::find (wantedMain.begin(), wantedMain.end(), row) == wantedMain.end())
                wantedSecondary.push_back (row);

        EXPECT_EQ (litRows (column, Kind::main), wantedMain) << "output envelope rows in column " << column;
        EXPECT_EQ (litRows (column, Kind::secondary), wantedSecondary) << "input envelope rows in column " << column;
    }
}

TEST_F (ScopeView, IdenticalStreamsShowOnlyTheOutputTrace)
{
    // As with bypass on, when both streams carry the same signal.
    for (int tick = 0; tick < 10; ++tick)
    {
        pushFeed (processor, tick * 735, 735, sine (0.7f, 123.0));
        Access::advanceFrame (visualizer);
    }

    int main = 0, secondary = 0;

    for (int index = 0; index < 4096; ++index)
    {
        main += Access::isLit (visualizer, index % 64, index / 64, Kind::main) ? 1 : 0;
        secondary += Access::isLit (visualizer, index % 64, index / 64, Kind::secondary) ? 1 : 0;
    }

    EXPECT_GT (main, 64) << "cells of the output trace";
    EXPECT_EQ (secondary, 0) << "cells of the input trace left visible";
}

} // namespace
