// The transfer curve view: the model's curve on its axes, kept centred when
// biased, with the input trail and the drive markers only while signal arrives.

#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using Access = embrax::PixelVisualizerTestAccess;
using Kind = PixelVisualizer::CellKind;
using namespace embrax::visualizer_test;

constexpr auto curveMode = PixelVisualizer::Mode::curve;

// Joins a processor, its display settings and a visualizer that reads the processor's feed. The
// grid has 64 by 64 cells with row 0 at the top, so a higher output has a lower row number. Tests
// set parameters, render directly or through frames fed with samples, and then look up cells by
// kind.
struct TransferCurveView : ::testing::Test
{
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };

    void SetUp() override { Access::selectMode (visualizer, curveMode); }

    // Takes the value in the parameter's own units, such as 48 for a drive of 48 dB, and converts
    // it to the 0 to 1 range that setValueNotifyingHost expects. The id must name an existing
    // parameter, since the pointer is used as it comes.
    void setParameter (const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // Clears first, so that cells lit for an earlier model or setting don't count in the next
    // check. It advances no frame, so a test needs no signal to see the curve.
    void renderFresh()
    {
        Access::clearCells (visualizer);
        Access::renderView (visualizer);
    }

    // Rows come out from top to bottom. A cell showing another kind is missing from the list.
    std::vector<int> litRows (int column, Kind kind) const
    {
        std::vector<int> rows;

        for (int row = 0; row < 64; ++row)
            if (Access::isLit (visualizer, column, row, kind))
                rows.push_back (row);

        return rows;
    }

    int countLit (Kind kind) const
    {
        int count = 0;

        for (int index = 0; index < 4096; ++index)
            count += Access::isLit (visualizer, index % 64, index / 64, kind) ? 1 : 0;

        return count;
    }
};

TEST_F (TransferCurveView, AxesMapTheInputAndOutputRanges)
{
    // Inputs from -1 to +1 cover columns 9 to 54, 22.5 per unit: column = 9 + round ((input + 1) *
    // 22.5).
    EXPECT_EQ (Access::curveColumn (-1.0f), 9);
    EXPECT_EQ (Access::curveColumn (0.0f), 31) << "22.5 rounds to 22";
    EXPECT_EQ (Access::curveColumn (1.0f), 54);
    EXPECT_EQ (Access::curveColumn (5.0f), 63) << "clamped to the grid";

    // Outputs from 1.5 down to -1.5 cover rows 9 to 54, 15 per unit. Output 0 gives 22.5, rounded
    // to 22, hence row 31.
    EXPECT_EQ (Access::curveRow (1.5f), 9);
    EXPECT_EQ (Access::curveRow (0.0f), 31);
    EXPECT_EQ (Access::curveRow (-1.5f), 54);
    EXPECT_EQ (Access::curveRow (-9.0f), 63) << "clamped to the grid";
}

TEST_F (TransferCurveView, CurveEndsSitOnTheRowsOfTheModelsReferenceValues)
{
    // Heat 40 %, bias 0, drive 0 dB: columns 9 and 54 are inputs -1 and +1, where the
    // models give (to four decimals) the outputs in the comments.
    struct Case
    {
        int model;
        const char* name;
        int rowAtMinusOne, rowAtPlusOne;
    };

    // The rows follow from 9 + round ((1.5 - output) * 15). For Tube at input -1, (1.5 + 0.8097) *
    // 15 = 34.6 rounds to 35, which gives row 44.
    const Case cases[] = {
        { 0, "Tube", 44, 21 }, // -0.8097, 0.6877
        { 1, "Tape", 43, 20 }, // -0.7682, 0.7682
        { 2, "Transistor", 45, 18 }, // -0.8752, 0.8752
        { 3, "Fuzz", 38, 17 }, // -0.4489, 0.9985
        { 4, "Fry", 29, 34 }, // 0.1998, -0.1998: the fold turns the ends over
    };

    setParameter ("drive", 0.0f);
    setParameter ("heat", 40.0f);
    setParameter ("bias", 0.0f);

    for (const auto& c : cases)
    {
        setParameter ("model", static_cast<float> (c.model));
        renderFresh();

        // Column 9 is the first: a single cell. Column 54 joins column 53's row to its own.
        EXPECT_EQ (litRows (9, Kind::main), std::vector<int> { c.rowAtMinusOne }) << c.name << " at input -1";
        const auto end = litRows (54, Kind::main);
        EXPECT_TRUE (std::find (end.begin(), end.end(), c.rowAtPlusOne) != end.end())
            << c.name << " at input +1: row " << c.rowAtPlusOne << " not lit in column 54";
        EXPECT_EQ (litRows (8, Kind::main).size() + litRows (55, Kind::main).size(), 0u)
            << c.name << ": the curve must span exactly columns 9 to 54";
    }
}

TEST_F (TransferCurveView, FullDriveFlattensTheSaturatingModelsOverAlmostTheWholeWidth)
{
    // At 48 dB (gain 251) every column but the middle ones is driven into the model's limit.
    setParameter ("drive", 48.0f);

    for (const auto model : { 0, 1, 2 })
    {
        setParameter ("model", static_cast<float> (model));
        renderFresh();

        const auto rowsOver = [this] (int firstColumn, int lastColumn)
        {
            int top = 64, bottom = -1;

            for (int column = firstColumn; column <= lastColumn; ++column)
                for (const auto row : litRows (column, Kind::main))
                    top = std::min (top, row), bottom = std::max (bottom, row);

            return std::pair { top, bottom };
        };

        // Columns 31 and 32 are left out because the curve crosses from one limit to the other
        // there. Column 33 is input 0.067, which a gain of 251 takes to about 16.7.
        const auto [negativeTop, negativeBottom] = rowsOver (10, 30);
        const auto [positiveTop, positiveBottom] = rowsOver (33, 53);
        EXPECT_LE (negativeBottom - negativeTop, 1) << "model " << model << ": rows of the negative limit";
        EXPECT_LE (positiveBottom - positiveTop, 1) << "model " << model << ": rows of the positive limit";
        // Row numbers grow downwards, so the negative limit has the larger ones. A flat line would
        // pass the two checks above but fails here.
        EXPECT_GT (negativeTop, positiveBottom + 10) << "model " << model << ": the limits must lie far apart";
    }
}

TEST_F (TransferCurveView, BiasDoesNotMoveTheCurveOffCentre)
{
    // Column 32 is the input just right of zero; the curve crosses the centre row 31 there
    // whatever the bias, because the output at zero input is subtracted.
    for (const auto model : { 0, 1, 2, 3 })
    {
        for (const auto bias : { -100.0f, -40.0f, 0.0f, 55.0f, 100.0f })
        {
            setParameter ("model", static_cast<float> (model));
            setParameter ("bias", bias);
            // 6 dB roughly doubles the input, so column 32 stands for about 0.044, close enough to
            // zero for the curve to touch row 31 still.
            setParameter ("drive", 6.0f);
            renderFresh();

            const auto rows = litRows (32, Kind::main);
            EXPECT_TRUE (std::find (rows.begin(), rows.end(), 31) != rows.end())
                << "model " << model << ", bias " << bias << ": centre row 31 not on the curve at column 32";
        }
    }
}

TEST_F (TransferCurveView, SilenceShowsOnlyTheCrosshairAndTheCurveAt0Point6)
{
    // Even with a drive peak waiting in the feed, silence must keep the markers hidden.
    processor.analysisFeed.writeSide().raiseDrivePeak (0.7f);
    pushFeed (processor, 0, 2000, [] (int) { return 0.0f; });

    for (int tick = 0; tick < 3; ++tick)
        Access::advanceFrame (visualizer);

    EXPECT_EQ (Access::activity (visualizer), 0.0f);
    EXPECT_EQ (countLit (Kind::amber), 0) << "trail cells in silence";
    EXPECT_EQ (countLit (Kind::spark), 0) << "marker cells in silence";
    // Columns 9 to 54 make 46, each with at least one cell.
    EXPECT_GE (countLit (Kind::main), 46) << "curve cells";

    for (int index = 0; index < 4096; ++index)
    {
        const auto column = index % 64, row = index / 64;
        const auto level = Access::level (visualizer, column, row);

        if (Access::isLit (visualizer, column, row, Kind::main))
        {
            EXPECT_FLOAT_EQ (level, 0.6f) << "curve cell (" << column << ", " << row << ")";
        }

        if (Access::isLit (visualizer, column, row, Kind::grid))
        {
            EXPECT_TRUE ((row == 31 && column % 2 == 0) || (column == 31 && row % 2 == 0))
                << "grid dot off the crosshair at (" << column << ", " << row << ")";
        }
    }

    // The loop above would also pass without a single grid dot, so two dots clear of the curve are
    // checked by position: one far above the centre row, one left of the first curve column.
    EXPECT_TRUE (Access::isLit (visualizer, 31, 2, Kind::grid)) << "crosshair dot";
    EXPECT_TRUE (Access::isLit (visualizer, 2, 31, Kind::grid)) << "crosshair dot";
}

TEST_F (TransferCurveView, TrailRidesOnTheCurveAndMarkersSitAtTheDrivePeak)
{
    setParameter ("model", 1.0f); // Tape: symmetric and monotonic
    setParameter ("drive", 0.0f);
    setParameter ("heat", 40.0f);
    setParameter ("bias", 0.0f);

    const auto signal = sine (0.5f, 211.0);

    for (int tick = 0; tick < 6; ++tick)
    {
        // Starting each push at tick * 735 carries the sine on without a jump. The drive peak is
        // raised again before each frame, so that driveGlow ends at 0.5.
        pushFeed (processor, tick * 735, 735, signal);
        processor.analysisFeed.writeSide().raiseDrivePeak (0.5f);
        Access::advanceFrame (visualizer);
    }

    ASSERT_FLOAT_EQ (Access::activity (visualizer), 1.0f);
    ASSERT_FLOAT_EQ (Access::driveGlow (visualizer), 0.5f);

    // Every trail cell lies on the curve of its column: the row of the shaped sample of that column.
    EXPECT_GT (countLit (Kind::amber) + countLit (Kind::spark), 0) << "trail cells with signal";

    for (int index = 0; index < 4096; ++index)
    {
        const auto column = index % 64, row = index / 64;

        if (! Access::isLit (visualizer, column, row, Kind::amber))
            continue;

        EXPECT_GE (column, Access::curveColumn (-0.5f)) << "trail beyond the signal's peak";
        EXPECT_LE (column, Access::curveColumn (0.5f)) << "trail beyond the signal's peak";
        const auto curveRows = litRows (column, Kind::main);
        const auto rowsNear = std::any_of (curveRows.begin(),
                                           curveRows.end(),
                                           [row] (int curveRow) { return std::abs (curveRow - row) <= 1; });
        // Other kinds may have replaced the curve cells of a column, which leaves nothing to
        // compare with; the column limits above still apply to it.
        EXPECT_TRUE (rowsNear || curveRows.empty())
            << "trail cell (" << column << ", " << row << ") not next to the curve";
    }

    // Markers: 2 x 2 blocks at +0.5 (columns 43, 44) and, shifted one left, at -0.5 (columns 18, 19).
    const auto rowPlus = Access::curveRow (Saturator::shape (1, 0.5f, 0.4f, 0.0f));
    // 0.4 is the heat of 40 % as a fraction. Drive at 0 dB leaves the input unchanged, so shape()
    // gets it directly.
    const auto rowMinus = Access::curveRow (Saturator::shape (1, -0.5f, 0.4f, 0.0f));
    // 9 + round (1.5 * 22.5) = 43 and 9 + round (0.5 * 22.5) = 20. The blocks checked below cover
    // columns 43 and 44, and 19 and 20, mirrored about the centre. Their fixed column numbers rest
    // on these two asserts.
    ASSERT_EQ (Access::curveColumn (0.5f), 43);
    ASSERT_EQ (Access::curveColumn (-0.5f), 20);

    for (const auto& [column, row] :
         { std::pair { 43, rowPlus - 1 }, { 43, rowPlus }, { 44, rowPlus - 1 }, { 44, rowPlus } })
        EXPECT_TRUE (Access::isLit (visualizer, column, row, Kind::spark))
            << "positive marker cell (" << column << ", " << row << ") at full activity";

    // The negative marker is dimmer (0.6) than the curve (1.0), so it shows only off the curve.
    for (const auto& [column, row] :
         { std::pair { 19, rowMinus - 1 }, { 19, rowMinus }, { 20, rowMinus - 1 }, { 20, rowMinus } })
        EXPECT_TRUE (Access::isLit (visualizer, column, row, Kind::spark)
                     || Access::level (visualizer, column, row) >= 0.6f)
            << "negative marker cell (" << column << ", " << row << ")";

    EXPECT_GE (countLit (Kind::spark), 5) << "marker cells";
}

TEST_F (TransferCurveView, MarkersMeetInTheMiddleWithoutDrivePeak)
{
    (void) processor.analysisFeed.readSide().takeDrivePeak();

    for (int tick = 0; tick < 5; ++tick)
    {
        // The first signal is silent and the second is a sine: some signal has to arrive, or the
        // markers would stay hidden.
        pushFeed (
            processor,
            tick * 735,
            735,
            [] (int) { return 0.0f; },
            sine (0.3f, 150.0));
        Access::advanceFrame (visualizer);
    }

    // Drive glow 0: both markers fall on columns 31 and 32 around the centre row of the curve.
    const auto centreRow = Access::curveRow (0.0f);
    int markerCells = 0;

    for (int index = 0; index < 4096; ++index)
    {
        const auto column = index % 64, row = index / 64;

        if (Access::isLit (visualizer, column, row, Kind::spark))
        {
            ++markerCells;
            // A marker block is two cells high: the row of the curve and the one above it.
            EXPECT_TRUE ((column == 31 || column == 32) && (row == centreRow || row == centreRow - 1))
                << "marker cell at (" << column << ", " << row << ")";
        }
    }

    // With no marker lit the loop would check nothing and pass, hence the count.
    EXPECT_GT (markerCells, 0) << "marker cells at the centre";
}

} // namespace
