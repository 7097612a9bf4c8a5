// The pixel display's frame: the cell grid and its plotting rules, the drain
// of the analysis feed, the fade, the repaint rule, view switching and clicks.

#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using Access = embrax::PixelVisualizerTestAccess;
using Kind = PixelVisualizer::CellKind;
using namespace embrax::visualizer_test;

// Drives the pixel display by hand, with no timer, window or audio callback. Test samples and
// drive peaks go into the processor's analysis feed, one call to advanceFrame stands for one
// display tick, and the tests then read cells, activity, glow and history back through the access
// helper. Several tests switch all views off first, so that only the cells they plot themselves
// are on the grid. Frames carry state forward, as levels fade, activity decays and still frames
// are counted, so the order and number of ticks in a test are part of what it checks.
struct PixelVisualizerFrame : ::testing::Test
{
    // Keep this order of members: the visualizer is built from the processor's feed and the
    // settings object, and being declared last it is also destroyed first.
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };

    void SetUp() override { visualizer.setSize (456, 456); }

    // Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. The id must exist, since the pointer is used without a check.
    void setParameter (const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // Scans all 64 x 64 cells, including the corners outside the disc, and ignores the kind, so a
    // stray plot anywhere on the grid changes the count.
    int countLitCells() const
    {
        int lit = 0;

        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column)
                lit += Access::level (visualizer, column, row) > 0.0f ? 1 : 0;

        return lit;
    }

    // Press and release share one position and one time, so the dragged flag alone tells a drag
    // from a click.
    juce::MouseEvent mouseEvent (juce::Point<float> position, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 {},
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &visualizer,
                 &visualizer,
                 now,
                 position,
                 now,
                 1,
                 dragged };
    }
};

TEST_F (PixelVisualizerFrame, DiscTestKeepsCellsWithinRadius31Point6)
{
    // Distances are measured from the middle of the grid at 31.5. Cell (0, 29) lies 31.5 across
    // and 2.5 up, a squared distance of 998.5 against 31.6 squared = 998.56, so it is just inside;
    // (0, 28) gives 1004.5 and is out. On the diagonal, (9, 9) gives 1012.5 and (10, 10) gives
    // 924.5.
    struct Case
    {
        int column, row;
        bool inside;
    };

    // The boundary cells of column 0: rows 29..34 are inside, 28 and 35 not.
    const Case cases[] = { { 31, 31, true }, { 0, 31, true },  { 63, 32, true }, { 31, 0, true }, { 0, 29, true },
                           { 0, 34, true },  { 0, 28, false }, { 0, 35, false }, { 0, 0, false }, { 63, 63, false },
                           { 5, 5, false },  { 9, 9, false },  { 10, 10, true } };

    for (const auto& c : cases)
        EXPECT_EQ (PixelVisualizer::isInsideDisc (c.column, c.row), c.inside)
            << "cell (" << c.column << ", " << c.row << ")";
}

TEST_F (PixelVisualizerFrame, PlotCellKeepsTheBrighterPlotAndChecksBoundsAndDisc)
{
    Access::plotCell (visualizer, 20, 20, 0.5f, Kind::main);
    Access::plotCell (visualizer, 20, 20, 0.4f, Kind::amber);
    EXPECT_FLOAT_EQ (Access::level (visualizer, 20, 20), 0.5f) << "a dimmer plot must not overwrite";
    EXPECT_EQ (Access::kind (visualizer, 20, 20), Kind::main);

    Access::plotCell (visualizer, 20, 20, 0.5f, Kind::spark);
    EXPECT_EQ (Access::kind (visualizer, 20, 20), Kind::spark) << "an equal plot must take over the kind";

    Access::plotCell (visualizer, 20, 20, 3.0f, Kind::amber);
    EXPECT_FLOAT_EQ (Access::level (visualizer, 20, 20), 1.0f) << "levels are clamped to 1";
    EXPECT_EQ (Access::kind (visualizer, 20, 20), Kind::amber);

    // Without this the cell at (20, 20) would still be lit and spoil the count of zero below.
    Access::clearCells (visualizer);

    // Nothing outside the grid, outside the disc, or without brightness is lit.
    for (const auto& [column, row] : { std::pair { -1, 31 }, { 64, 31 }, { 31, -1 }, { 31, 64 }, { 0, 0 }, { 63, 63 } })
        Access::plotCell (visualizer, column, row, 1.0f, Kind::main);

    // Cell (31, 31) is inside both grid and disc, so brightness is the only ground for refusing
    // these three plots.
    Access::plotCell (visualizer, 31, 31, 0.0f, Kind::main);
    Access::plotCell (visualizer, 31, 31, -0.5f, Kind::main);
    // NaN makes every ordered comparison false, so a guard written as brightness <= 0 would let it
    // through, while one that demands brightness > 0 stops it.
    Access::plotCell (visualizer, 31, 31, std::numeric_limits<float>::quiet_NaN(), Kind::main);

    EXPECT_EQ (countLitCells(), 0) << "plots outside the grid or disc, or with brightness <= 0, lit cells";
}

TEST_F (PixelVisualizerFrame, PlotColumnFillsInclusiveRunInEitherOrder)
{
    // The ends come in falling order here and in rising order for column 12; both must light the
    // same rows, 36 to 40.
    Access::plotColumn (visualizer, 10, 40, 36, 0.7f, Kind::main);
    Access::plotColumn (visualizer, 12, 36, 40, 0.7f, Kind::main);
    Access::plotColumn (visualizer, -1, 30, 33, 0.7f, Kind::main);

    for (int row = 30; row <= 45; ++row)
    {
        const auto wanted = row >= 36 && row <= 40;
        EXPECT_EQ (Access::isLit (visualizer, 10, row, Kind::main), wanted) << "column 10 row " << row;
        EXPECT_EQ (Access::isLit (visualizer, 12, row, Kind::main), wanted) << "column 12 row " << row;
    }

    // The count covers the whole grid, so it also catches cells lit outside the two columns
    // checked above.
    EXPECT_EQ (countLitCells(), 10) << "lit cells after two runs of 5 and one at column -1";
}

TEST_F (PixelVisualizerFrame, DrainsMoreThanOneScratchOfFeedIntoTheRingsInOneTick)
{
    Access::showNoView (visualizer);
    // The two ramps have opposite signs and a different value for each sample, so swapped streams
    // or an offset of a single sample would show.
    const auto input = [] (int i) { return static_cast<float> (i) * 1.0e-4f; };
    const auto output = [] (int i) { return -static_cast<float> (i) * 1.0e-4f; };
    pushFeed (processor, 0, 5000, input, output);

    Access::advanceFrame (visualizer);

    EXPECT_EQ (processor.analysisFeed.readSide().numReady(), 0) << "samples left in the FIFO after one tick";

    // The newest sample is number 4999, so age a must return sample 4999 - a; ages 0 and 4999 are
    // the two ends of the push.
    for (const auto age : { 0, 1, 2047, 2048, 4999 })
    {
        EXPECT_FLOAT_EQ (Access::inputHistorySample (visualizer, age), input (4999 - age)) << "input age " << age;
        EXPECT_FLOAT_EQ (Access::outputHistorySample (visualizer, age), output (4999 - age)) << "output age " << age;
    }

    // The ring holds 8192 samples; ages wrap round it.
    pushFeed (processor, 5000, 5000, input, output);
    Access::advanceFrame (visualizer);
    // Age 8191 is sample 1808, the oldest one still held, and it comes from the first push, so the
    // history has to run on across both pushes.
    EXPECT_FLOAT_EQ (Access::inputHistorySample (visualizer, 8191), input (9999 - 8191));
    EXPECT_FLOAT_EQ (Access::inputHistorySample (visualizer, 8192), input (9999)) << "age 8192 is the newest again";
}

TEST_F (PixelVisualizerFrame, FadeScalesLevelsBy0Point6AndDropsThemBelow0Point02)
{
    // A view that draws would plot its own cells each frame and could hide the fade.
    Access::showNoView (visualizer);
    Access::plotCell (visualizer, 30, 30, 1.0f, Kind::amber);
    Access::plotCell (visualizer, 33, 33, 0.019f, Kind::main);

    Access::advanceFrame (visualizer);
    EXPECT_FLOAT_EQ (Access::level (visualizer, 30, 30), 0.6f);
    EXPECT_EQ (Access::level (visualizer, 33, 33), 0.0f) << "a level below 0.02 goes dark";

    auto expected = 0.6f;

    for (int frame = 0; frame < 6; ++frame)
    {
        Access::advanceFrame (visualizer);
        // Seven frames from 1 leave 0.6 to the power of 7, about 0.028, so the cut at 0.02 is not
        // reached inside this loop; the three frames further down bring it.
        expected = expected < 0.02f ? 0.0f : expected * 0.6f;
        EXPECT_FLOAT_EQ (Access::level (visualizer, 30, 30), expected) << "after frame " << frame + 2;
    }

    EXPECT_EQ (Access::kind (visualizer, 30, 30), Kind::amber) << "the fade must not change kinds";

    for (int frame = 0; frame < 3; ++frame)
        Access::advanceFrame (visualizer);

    EXPECT_EQ (Access::level (visualizer, 30, 30), 0.0f) << "level after ten frames of fading from 1";
}

TEST_F (PixelVisualizerFrame, ActivityRisesWithSignalAndDecaysInSilence)
{
    Access::showNoView (visualizer);

    // Each tick with a sample above 0.001 on either stream adds 0.2, up to 1.
    const float rising[] = { 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f };

    for (size_t tick = 0; tick < std::size (rising); ++tick)
    {
        // A single negative sample on the output, with a silent input, is enough: the threshold
        // applies to the magnitude, and one stream above it suffices.
        pushFeed (processor, 0, 100, silence, [] (int i) { return i == 50 ? -0.0011f : 0.0f; });
        Access::advanceFrame (visualizer);
        EXPECT_NEAR (Access::activity (visualizer), rising[tick], 1.0e-6f) << "activity after signal tick " << tick;
    }

    pushFeed (processor, 0, 100, [] (int) { return 0.001f; }); // not above the threshold
    Access::advanceFrame (visualizer);
    EXPECT_NEAR (Access::activity (visualizer), 0.94f, 1.0e-6f) << "activity after one quiet tick";

    // Starts at 1 because the quiet tick above already counts as the first decay.
    int ticks = 1;

    // The limit of 200 ends the loop if activity never reaches 0. No samples are pushed here, so
    // an empty feed has to count as silence too.
    while (Access::activity (visualizer) > 0.0f && ticks < 200)
    {
        Access::advanceFrame (visualizer);
        ++ticks;
    }

    // From 1 it takes 94 decays of 0.94 to fall below 0.003, then one tick to reach 0.
    EXPECT_EQ (ticks, 95) << "quiet ticks until activity reached 0";
}

TEST_F (PixelVisualizerFrame, DriveGlowTakesAndClearsTheDrivePeakAndDecays)
{
    Access::showNoView (visualizer);
    processor.analysisFeed.writeSide().raiseDrivePeak (0.8f);
    Access::advanceFrame (visualizer);
    EXPECT_FLOAT_EQ (Access::driveGlow (visualizer), 0.8f);
    // If the frame left the peak in place, the next frame would take 0.8 again and the glow could
    // not decay.
    EXPECT_EQ (processor.analysisFeed.readSide().takeDrivePeak(), 0.0f) << "the drive peak must be cleared by the read";

    processor.analysisFeed.writeSide().raiseDrivePeak (0.1f);
    Access::advanceFrame (visualizer);
    // The decayed glow, 0.8 * 0.85 = 0.68, still beats the new peak of 0.1.
    EXPECT_FLOAT_EQ (Access::driveGlow (visualizer), 0.8f * 0.85f) << "a smaller peak lets the glow decay";

    processor.analysisFeed.writeSide().raiseDrivePeak (0.9f);
    Access::advanceFrame (visualizer);
    EXPECT_FLOAT_EQ (Access::driveGlow (visualizer), 0.9f) << "a larger peak lifts the glow at once";
}

TEST_F (PixelVisualizerFrame, StillDisplayStopsRepainting45FramesAfterTheLastChange)
{
    // The curve redraws itself every frame, so only activity and parameters count.
    Access::selectMode (visualizer, PixelVisualizer::Mode::curve);

    // Advances the display and counts the frames that asked for a repaint. It changes state, so
    // each call continues from where the last one stopped.
    const auto repaintsOver = [this] (int frames)
    {
        int repaints = 0;

        for (int i = 0; i < frames; ++i)
            repaints += Access::advanceFrame (visualizer) ? 1 : 0;

        return repaints;
    };

    // The first frame sees a new parameter fingerprint, then 44 unchanged frames still repaint.
    EXPECT_EQ (repaintsOver (100), 45) << "repaints in 100 still frames";
    // The counter runs on after repainting has stopped: of 100 frames, all but the first were
    // unchanged.
    EXPECT_EQ (Access::unchangedFrames (visualizer), 99);

    setParameter ("drive", 30.0f);
    EXPECT_EQ (repaintsOver (100), 45) << "repaints in 100 frames after a drive change";

    for (const auto* id : { "model", "heat", "bias" })
    {
        // Gives 3 to model and 25 to heat and bias. Each value must differ from the current one,
        // or there is no change to notice.
        setParameter (id, id[0] == 'm' ? 3.0f : 25.0f);
        EXPECT_TRUE (Access::advanceFrame (visualizer)) << "a change of " << id << " must wake the display";
        // Runs past the 45 repainting frames so that the display is still again; otherwise the
        // next check would pass without a new change.
        repaintsOver (50);
    }

    setParameter ("mix", 10.0f);
    EXPECT_FALSE (Access::advanceFrame (visualizer)) << "mix is not drawn, so it must not wake the display";
}

TEST_F (PixelVisualizerFrame, TraceViewsRepaintUntilTheirLastCellsHaveFaded)
{
    Access::selectMode (visualizer, PixelVisualizer::Mode::scope);

    for (int tick = 0; tick < 5; ++tick)
    {
        // Starting each push at tick * 800 keeps the sine continuous from one push to the next.
        pushFeed (processor, tick * 800, 800, sine (0.5f, 100.0));
        EXPECT_TRUE (Access::advanceFrame (visualizer)) << "a scope with signal must repaint";
    }

    int quietFramesRepainted = 0;

    for (int frame = 0; frame < 400; ++frame)
    {
        // Silence has to be pushed, not merely left out: the history keeps old samples until new
        // ones replace them, which takes 11 pushes of 800 for a ring of 8192.
        pushFeed (processor, 0, 800, silence);
        quietFramesRepainted += Access::advanceFrame (visualizer) ? 1 : 0;
    }

    // Activity fades for 94 frames to 0 (and the traces with it); after that the
    // zero line alone does not count as movement, so 45 more frames repaint.
    EXPECT_GE (quietFramesRepainted, 94 + 44) << "frames repainted after the signal stopped";
    // The bounds are 138 and 154 around the expected 94 + 45 = 139, which leaves room for cells
    // that are still fading when activity reaches 0.
    EXPECT_LE (quietFramesRepainted, 94 + 60) << "frames repainted after the signal stopped";
    EXPECT_FALSE (Access::advanceFrame (visualizer));
}

TEST_F (PixelVisualizerFrame, ModesCycleWithNamesAndClearTheOldView)
{
    int changes = 0;
    // The callback refers to a local variable while the visualizer outlives the test body, so no
    // view may be switched after the body ends.
    visualizer.onModeChanged = [&] { ++changes; };

    EXPECT_EQ (static_cast<int> (visualizer.getMode()), 0);
    EXPECT_EQ (visualizer.getModeName(), "spectrum");

    Access::advanceFrame (visualizer); // the spectrum draws its hub circle and base ring
    EXPECT_TRUE (Access::isLit (visualizer, 32, 26, Kind::main)) << "base dot of the first spoke";

    const std::pair<int, const char*> sequence[] = { { 1, "curve" }, { 2, "scope" }, { 0, "spectrum" } };

    for (const auto& [wantedMode, wantedName] : sequence)
    {
        // Level 1 would only drop to 0.6 in an ordinary fade, so the exact 0 below shows that the
        // switch clears the grid. The cell must be one that none of the views lights in silence.
        Access::plotCell (visualizer, 40, 50, 1.0f, Kind::spark); // a stray cell of the old view
        visualizer.cycleMode();
        EXPECT_EQ (static_cast<int> (visualizer.getMode()), wantedMode);
        EXPECT_EQ (visualizer.getModeName(), wantedName);
        EXPECT_EQ (Access::level (visualizer, 40, 50), 0.0f) << "the old view's cells must go dark at once";
    }

    EXPECT_EQ (changes, 3) << "onModeChanged calls for three switches";

    // The new view shows at once: the curve's crosshair after a switch to it.
    visualizer.cycleMode();
    // No frame is advanced between the switch and this check, so the switch itself must have drawn
    // the view.
    EXPECT_TRUE (Access::isLit (visualizer, 31, 0, Kind::grid)) << "crosshair dot right after the switch";

    visualizer.setMode (PixelVisualizer::Mode::spectrum);
    // Three switches in the loop, one more cycle to the curve, and this direct jump make five.
    EXPECT_EQ (changes, 5) << "setMode announces its change too";
    EXPECT_TRUE (Access::isLit (visualizer, 32, 26, Kind::main)) << "the spectrum's base dot right after setMode";
}

TEST_F (PixelVisualizerFrame, OnlyTheRoundDisplayTakesClicksAndOnlyUndraggedOnesSwitch)
{
    visualizer.setSize (456, 400); // the disc is the circle of diameter 400 in the middle

    EXPECT_TRUE (visualizer.hitTest (228, 200));
    // The circle's centre is (228, 200) and its radius 200, so its left edge is at x = 228 - 200 =
    // 28.
    EXPECT_TRUE (visualizer.hitTest (28, 200)) << "left edge of the circle";
    EXPECT_FALSE (visualizer.hitTest (27, 200)) << "just outside the circle";
    EXPECT_FALSE (visualizer.hitTest (5, 5)) << "corner";
    EXPECT_FALSE (visualizer.hitTest (450, 395)) << "corner";

    // A parent finds the visualizer under a point only inside the circle.
    juce::Component parent;
    parent.setSize (456, 400);
    parent.setVisible (true);
    parent.addAndMakeVisible (visualizer);
    EXPECT_EQ (parent.getComponentAt (228, 200), &visualizer);
    // The point is within the child's rectangle but outside its circle, so the parent gets it.
    EXPECT_EQ (parent.getComponentAt (3, 3), &parent);

    visualizer.mouseUp (mouseEvent ({ 228.0f, 200.0f }, true));
    EXPECT_EQ (static_cast<int> (visualizer.getMode()), 0) << "a press-drag-release must not switch the view";

    // The third click wraps from the scope back to the spectrum.
    for (const auto wanted : { 1, 2, 0 })
    {
        visualizer.mouseUp (mouseEvent ({ 228.0f, 200.0f }, false));
        EXPECT_EQ (static_cast<int> (visualizer.getMode()), wanted) << "mode after a click";
    }

    // The parent is a local that does not own the visualizer and dies before it, so the two are
    // separated first.
    parent.removeChildComponent (&visualizer);
}

} // namespace
