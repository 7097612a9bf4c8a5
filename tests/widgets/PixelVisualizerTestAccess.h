/*
 * Lets tests look into a visualizer's cell grid, histories, levels and frame geometry, and feeds a
 * processor with generated signals. The accessors keep no state of their own: each works on the
 * visualizer it is handed, so what one call changes there the next one sees. Samples go in through
 * pushFeed, which writes to the processor's analysis feed, and reach a visualizer built on the
 * read side of that feed. advanceFrame and renderView then run the visualizer's own code, after
 * which the cell readers show what it left in the grid.
 */
#pragma once

#include "editor/ProcessorDisplaySettings.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/PixelVisualizer.h"

#include <cmath>
#include <functional>
#include <vector>

namespace embrax
{

/** Reaches into the visualizer's cell grid and feed state for tests. */
struct PixelVisualizerTestAccess
{
    using Kind = PixelVisualizer::CellKind;

    // Cells lie row by row, 64 to a row, so column 3 of row 2 is at 2 * 64 + 3 = 131. The column
    // must stay within 0..63, since 64 would land on column 0 of the next row.
    static float level (const PixelVisualizer& v, int column, int row)
    {
        return v.cellLevel[static_cast<size_t> (row * 64 + column)];
    }

    static Kind kind (const PixelVisualizer& v, int column, int row)
    {
        return static_cast<Kind> (v.cellKind[static_cast<size_t> (row * 64 + column)]);
    }

    // Both tests are needed: a dark cell still holds a kind, and after clearCells that is the kind
    // with value zero, which alone would match across an empty grid.
    static bool isLit (const PixelVisualizer& v, int column, int row, Kind k)
    {
        return level (v, column, row) > 0.0f && kind (v, column, row) == k;
    }

    static void plotCell (PixelVisualizer& v, int column, int row, float brightness, Kind k)
    {
        v.plotCell (column, row, brightness, k);
    }

    static void plotColumn (PixelVisualizer& v, int column, int rowA, int rowB, float brightness, Kind k)
    {
        v.plotColumn (column, rowA, rowB, brightness, k);
    }

    static void clearCells (PixelVisualizer& v)
    {
        std::fill (v.cellLevel.begin(), v.cellLevel.end(), 0.0f);
        std::fill (v.cellKind.begin(), v.cellKind.end(), std::uint8_t {});
    }

    static float inputHistorySample (const PixelVisualizer& v, int age)
    {
        return v.historySample (v.inputHistory, age);
    }
    static float outputHistorySample (const PixelVisualizer& v, int age)
    {
        return v.historySample (v.outputHistory, age);
    }

    /** Chooses a view without drawing it or touching any state, unlike setMode. */
    static void selectMode (PixelVisualizer& v, PixelVisualizer::Mode mode)
    {
        v.mode = mode;
        // Undoes an earlier showNoView, whose flag would otherwise stay set in the new mode.
        v.showsNoView = false;
    }

    /** Leaves the view's drawing out, so that a test watches the frame alone. */
    static void showNoView (PixelVisualizer& v)
    {
        v.showsNoView = true;
        // Setting the flag does not touch cells that are already lit, so they are cleared here.
        clearCells (v);
    }

    static bool advanceFrame (PixelVisualizer& v) { return v.advanceFrame(); }
    static void renderView (PixelVisualizer& v) { v.renderView(); }

    // Returned by reference, so a test can set the value as well as read it; unchangedFrames below
    // gives a copy.
    static float& activity (PixelVisualizer& v) { return v.activity; }
    static float& driveGlow (PixelVisualizer& v) { return v.driveGlow; }
    static float& scopeZoom (PixelVisualizer& v) { return v.scopeZoom; }
    static int unchangedFrames (const PixelVisualizer& v) { return v.unchangedFrames; }
    static std::vector<float>& bandLevel (PixelVisualizer& v) { return v.bandLevel; }
    static std::vector<float>& bandPeak (PixelVisualizer& v) { return v.bandPeak; }

    /** The magnitudes of bins 0..1023 of the spectrum's transform of 2048 samples, unwindowed. */
    static std::vector<float> magnitudesOf (PixelVisualizer& v, const std::vector<float>& samples)
    {
        // The transform works in place: samples go in at the front of fftData and the magnitudes
        // are read back from there. Pass all 2048 samples, as a shorter vector leaves older
        // contents of fftData behind it. The result is a copy, which later transforms do not
        // alter.
        std::copy (samples.begin(), samples.end(), v.fftData.begin());
        v.transformToMagnitudes();
        return { v.fftData.begin(), v.fftData.begin() + 1024 };
    }

    static int cellPitch (const PixelVisualizer& v) { return v.frame.getCellPitch(); }
    static int cellGap (const PixelVisualizer& v) { return v.frame.getCellGap(); }
    static int gridMargin (const PixelVisualizer& v) { return v.frame.getGridMargin(); }
    static float imageScale (const PixelVisualizer& v) { return v.frame.getScale(); }
    static const juce::Image& frameImage (const PixelVisualizer& v) { return v.frame.getImage(); }
    static const juce::Image& backgroundImage (const PixelVisualizer& v) { return v.frame.getBackground(); }

    static int scopeRow (const PixelVisualizer& v, float value) { return v.scopeRow (value); }
    static int scopeTrigger (const PixelVisualizer& v) { return v.scopeTrigger(); }
    static int curveColumn (float input) { return PixelVisualizer::curveColumn (input); }
    static int curveRow (float output) { return PixelVisualizer::curveRow (output); }
};

namespace visualizer_test
{

/** Pushes samples into the processor's scope FIFO as the audio thread does:
    input(i) into stream 0 and output(i) into stream 1, for i = first .. first + count - 1. */
inline void pushFeed (EmbraxAudioProcessor& processor,
                      int first,
                      int count,
                      const std::function<float (int)>& input,
                      const std::function<float (int)>& output)
{
    std::vector<float> in ((size_t) count), out ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        // The generators get the absolute index, so pushes that follow on continue the signal
        // without a jump: first 480 with count 480 asks for 480 to 959.
        in[(size_t) i] = input (first + i);
        out[(size_t) i] = output (first + i);
    }

    processor.analysisFeed.writeSide().push (in.data(), out.data(), count);
}

/** Pushes the same signal into both streams. */
inline void pushFeed (EmbraxAudioProcessor& processor, int first, int count, const std::function<float (int)>& signal)
{
    // The signal is called twice for each index, once per stream, so the streams match when it
    // gives the same value for the same index.
    pushFeed (processor, first, count, signal, signal);
}

inline std::function<float (int)> sine (float amplitude, double periodSamples)
{
    return [amplitude, periodSamples] (int i)
    {
        // The phase is worked out in double and narrowed last, which keeps it exact enough at
        // large indices. With a period of 64, index 16 is a quarter turn and gives the full
        // amplitude.
        return amplitude
               * static_cast<float> (
                   std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (i) / periodSamples));
    };
}

inline float silence (int) { return 0.0f; }

} // namespace visualizer_test
} // namespace embrax
