/*
 * Checks a two-row level meter tick by tick, without a window or a running timer. The fixture
 * raises one peak per channel on the feed's write side and calls advance(), which takes the peaks
 * through the read side, moves level and hold, and tells whether a repaint is due. The tests then
 * query values in dB, or render the meter and compare pixels at places taken from its own
 * geometry. State carries over between ticks, so their order within a test matters.
 */
#include "widgets/LevelMeter.h"
#include "editor/EditorTestHelpers.h"
#include "editor/EmbraxLookAndFeel.h"

#include <gtest/gtest.h>

#include <array>

using embrax::Palette;
using namespace embrax::testing;

namespace
{

class LevelMeterTest : public ::testing::Test
{
protected:
    AnalysisFeed feed;
    // Declared after feed because it is built from the feed's read side; it is also destroyed
    // before the feed.
    embrax::LevelMeter meter { feed.readSide(), AnalysisFeed::Peaks::input, "in" };

    void SetUp() override
    {
        meter.stopTimer(); // the test drives the ticks
        meter.setSize (330, 24); // as in the editor
    }

    // Raises both peaks before the one advance(), so a single tick sees the pair, and returns
    // whether the meter asks for a repaint.
    bool tick (float left, float right)
    {
        auto writer = feed.writeSide();
        writer.raiseInputPeak (0, left);
        writer.raiseInputPeak (1, right);
        return meter.advance();
    }

    /** A pixel well inside segment j of row c. */
    juce::Point<int> segmentPixel (int j, int c) const
    {
        // Rounding the left edge up and stepping one pixel further avoids a partly covered edge
        // column, whose blended colour would match neither lit nor unlit. An edge at 40.3 gives x
        // = 42.
        const auto segment = meter.segmentBounds (c, j);
        return { (int) std::ceil (segment.getX()) + 1, (int) segment.getCentreY() };
    }
};

} // namespace

TEST_F (LevelMeterTest, PeaksAreReadAndClearedEachTick)
{
    tick (0.5f, 0.25f);
    auto reader = feed.readSide();
    EXPECT_EQ (reader.takePeak (AnalysisFeed::Peaks::input, 0), 0.0f) << "the tick clears what it read";
    EXPECT_EQ (reader.takePeak (AnalysisFeed::Peaks::input, 1), 0.0f);
    EXPECT_NEAR (meter.getLevelDb (0), 20.0f * std::log10 (0.5f), 1.0e-4f);
    EXPECT_NEAR (meter.getLevelDb (1), 20.0f * std::log10 (0.25f), 1.0e-4f);
}

TEST_F (LevelMeterTest, FullScalePeakFallsAndItsHoldWaitsThirtyTicks)
{
    tick (1.0f, 1.0f);
    EXPECT_FLOAT_EQ (meter.getLevelDb (0), 0.0f);
    EXPECT_FLOAT_EQ (meter.getHoldDb (0), 0.0f);

    for (int t = 1; t <= 30; ++t)
    {
        EXPECT_TRUE (tick (0.0f, 0.0f)) << "tick " << t << ": a falling level repaints";
        EXPECT_NEAR (meter.getLevelDb (0), -0.8666667f * (float) t, 1.0e-4f) << "level after " << t << " ticks";
        EXPECT_FLOAT_EQ (meter.getHoldDb (0), 0.0f) << "hold still in place after " << t << " ticks";
    }

    tick (0.0f, 0.0f);
    EXPECT_NEAR (meter.getHoldDb (0), -0.8666667f, 1.0e-5f) << "the hold starts falling on the 31st tick";
    tick (0.0f, 0.0f);
    EXPECT_NEAR (meter.getHoldDb (0), -2.0f * 0.8666667f, 1.0e-5f);

    // A peak below the falling hold leaves it alone; one above lifts it and
    // restarts the countdown.
    tick (0.5f, 0.0f);
    // 0.5 is about -6.02 dB, under the hold at -1.73 dB, so the hold takes its third step to -2.6
    // dB. The next peak, 0.9 or about -0.92 dB, lies above that and lifts it.
    EXPECT_NEAR (meter.getHoldDb (0), -3.0f * 0.8666667f, 1.0e-5f);
    tick (0.9f, 0.0f);
    EXPECT_NEAR (meter.getHoldDb (0), 20.0f * std::log10 (0.9f), 1.0e-4f);
    tick (0.0f, 0.0f);
    EXPECT_NEAR (meter.getHoldDb (0), 20.0f * std::log10 (0.9f), 1.0e-4f) << "held again";
}

TEST_F (LevelMeterTest, SilenceStopsRepaintingOnceSettled)
{
    EXPECT_FALSE (tick (0.0f, 0.0f)) << "a new, silent meter does not repaint";
    EXPECT_FALSE (tick (-1.0f, 0.0f)) << "a negative peak counts as silence";
    EXPECT_FLOAT_EQ (meter.getLevelDb (0), -100.0f);

    tick (0.5f, 0.5f);
    int ticks = 0;
    // The count is a guard: a meter that kept asking for repaints would end the loop at 1000 and
    // fail below instead of hanging. From -6.02 dB the hold waits 30 ticks and falls for 63.
    while (tick (0.0f, 0.0f) && ticks < 1000)
        ++ticks;

    EXPECT_LT (ticks, 1000) << "the meter must come to rest";
    EXPECT_LE (meter.getHoldDb (0), -60.0f) << "it rests once the hold is at the bottom of the scale";
    // Repaints go on until the level too is within one fall step of its -100 dB floor, although it
    // has left the scale long before. That takes about 108 ticks, more than the hold's 93.
    EXPECT_LE (meter.getLevelDb (0) - (-100.0f), 0.8666667f);
    EXPECT_FALSE (tick (0.0f, 0.0f));
}

TEST_F (LevelMeterTest, RepaintsOnlyTheSegmentsThatChanged)
{
    tick (1.0f, 0.0f); // 0 dB: 47 segments lit, the hold on the 48th
    // Taking the area here empties it, so the loop below sees what each falling tick adds, without
    // the segments lit at the start.
    const auto first = meter.takeChangedArea (0);
    EXPECT_FALSE (first.isEmpty()) << "a row that lights up repaints";
    EXPECT_TRUE (meter.takeChangedArea (1).isEmpty()) << "a silent row stays as it was";

    // Falling 0.87 dB a tick through segments 1.27 dB wide, the row changes on some ticks only,
    // and then only at its end.
    int unchangedTicks = 0, changedTicks = 0;

    for (int t = 0; t < 12; ++t)
    {
        tick (0.0f, 0.0f);
        const auto area = meter.takeChangedArea (0);

        if (area.isEmpty())
        {
            ++unchangedTicks;
            continue;
        }

        ++changedTicks;
        EXPECT_LE (area.getWidth(), 16) << "tick " << t << ": only the segment the level left, " << area.toString();
        // Twelve ticks bring the level down to -10.4 dB, about segment 39, so the limit at x = 184
        // leaves a margin. The hold adds no change of its own, as it waits 30 ticks.
        EXPECT_GT (area.getX(), 34 + 30 * 5) << "tick " << t << ": nothing near the left end, " << area.toString();
        EXPECT_LE (area.getBottom(), 9) << "tick " << t << ": nothing of the other row";
    }

    EXPECT_GT (unchangedTicks, 0);
    EXPECT_GT (changedTicks, 0);
}

TEST_F (LevelMeterTest, SegmentsZonesAndHoldMark)
{
    // The scale spans -60 to +6 dB in 52 segments. 0 dB falls at 60 / 66 * 52 = 47.3, so segments
    // 0 to 46 are lit and 47 carries the hold mark. A peak of 2.0 is 6.02 dB and fills its row.
    tick (1.0f, 2.0f); // 0 dB on the top row, +6 dB on the bottom row
    const auto image = render (meter, juce::Colours::black);
    savePicture (image, "level-meter.png");

    {
        // For people to look at: the same at twice the size.
        auto large = makeCanvas (660, 48, juce::Colours::black);
        juce::Graphics g (large);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        meter.paintEntireComponent (g, true);
        savePicture (large, "level-meter@2x.png");
    }

    // A segment's colour depends on its place, not on the level: segment 38 starts near -11.8 dB,
    // segment 47 near -0.3 dB.
    const auto zone = [] (int j) { return j >= 47 ? Palette::hot : (j >= 38 ? Palette::accent : Palette::accentDeep); };
    const auto unlit = over (Palette::burnt.withAlpha ((juce::uint8) 0x2E), juce::Colours::black);

    for (int j = 0; j < 52; ++j)
    {
        const auto top = segmentPixel (j, 0);
        const auto bottom = segmentPixel (j, 1);

        // The mark on segment 47 is the zone colour at alpha 0xBF over black. On the +6 dB row
        // every segment must show its full colour, so a mark there may not dim it.
        const auto expectedTop =
            j <= 46 ? zone (j)
                    : (j == 47 ? over (zone (j).withAlpha ((juce::uint8) 0xBF), juce::Colours::black) : unlit);
        EXPECT_TRUE (pixelNear (image, top.x, top.y, expectedTop, 1)) << "0 dB row, segment " << j;
        EXPECT_TRUE (pixelNear (image, bottom.x, bottom.y, zone (j), 1)) << "+6 dB row, segment " << j;
    }

    const auto gapY = (int) std::floor (meter.segmentBounds (0, 0).getBottom()) + 1;
    EXPECT_LT (gapY, (int) meter.segmentBounds (1, 0).getY());
    EXPECT_TRUE (pixelNear (image, segmentPixel (0, 0).x, gapY, juce::Colours::black))
        << "the gap between the rows stays clear";
    EXPECT_GE (meter.segmentBounds (0, 0).getX(), 34.0f) << "segments start after the caption";
    EXPECT_LE (meter.segmentBounds (0, 51).getRight(), meter.clipLightBounds().getX() - 2.0f)
        << "segments end before the clip light";

    const auto caption = inkBounds (image, { 0, 0, 34, 18 }, juce::Colours::black);
    EXPECT_FALSE (caption.isEmpty()) << "the caption is drawn at the left";
    EXPECT_LT (caption.getX(), 4) << "caption left-aligned";
}

TEST_F (LevelMeterTest, HoldMarkDisappearsAtTheBottomOfTheScale)
{
    // The hold starts at -59 dB; 30 ticks of waiting and one fall leave it at -59.87 dB, still on
    // segment 0. The level is then near -86 dB, below the scale, so the pixel shows the mark by
    // itself.
    tick (std::pow (10.0f, -59.0f / 20.0f), 0.0f);
    for (int t = 0; t < 31; ++t)
        tick (0.0f, 0.0f);

    {
        // Just above -60 dB the mark still sits on segment 0.
        ASSERT_GT (meter.getHoldDb (0), -60.0f);
        const auto image = render (meter, juce::Colours::black);
        const auto first = segmentPixel (0, 0);
        EXPECT_TRUE (pixelNear (image,
                                first.x,
                                first.y,
                                over (Palette::accentDeep.withAlpha ((juce::uint8) 0xBF), juce::Colours::black),
                                1));
    }

    tick (0.0f, 0.0f);

    EXPECT_LE (meter.getHoldDb (0), -60.0f);
    const auto image = render (meter, juce::Colours::black);
    const auto first = segmentPixel (0, 0);
    EXPECT_TRUE (pixelNear (image,
                            first.x,
                            first.y,
                            over (Palette::burnt.withAlpha ((juce::uint8) 0x2E), juce::Colours::black),
                            1))
        << "no hold mark once the hold is at -60 dB";
}

TEST_F (LevelMeterTest, ClipLightHoldsUntilClickedAndOnlyItTakesClicks)
{
    const auto light = meter.clipLightBounds().getCentre().roundToInt();
    const auto unlit = over (Palette::burnt.withAlpha ((juce::uint8) 0x2E), juce::Colours::black);

    tick (0.99f, 0.5f);
    EXPECT_FALSE (meter.isClipped()) << "a peak below 0 dBFS";
    EXPECT_TRUE (pixelNear (render (meter, juce::Colours::black), light.x, light.y, unlit, 1));

    tick (0.2f, 1.0f);
    EXPECT_TRUE (meter.isClipped()) << "a peak of 0 dBFS on either channel";

    for (int t = 0; t < 300; ++t)
        tick (0.0f, 0.0f);

    EXPECT_TRUE (meter.isClipped()) << "held through ten seconds of silence";
    EXPECT_TRUE (pixelNear (render (meter, juce::Colours::black), light.x, light.y, Palette::hot))
        << "the light is lit";

    // Clicks reach the meter only on the light; elsewhere they pass through to the view.
    EXPECT_TRUE (meter.hitTest (light.x, light.y));
    EXPECT_FALSE (meter.hitTest (segmentPixel (20, 0).x, segmentPixel (20, 0).y)) << "on the segments";
    EXPECT_FALSE (meter.hitTest (10, 6)) << "on the caption";
    EXPECT_FALSE (meter.hitTest (light.x, 20)) << "under the light, on the scale";

    // mouseUp is called directly, so this checks the handler itself; the hitTest calls above cover
    // which points reach it.
    meter.mouseUp (mouseAt (meter, meter.clipLightBounds().getCentre()));
    EXPECT_FALSE (meter.isClipped()) << "a click on the light clears it";
    EXPECT_TRUE (pixelNear (render (meter, juce::Colours::black), light.x, light.y, unlit, 1));
}

TEST_F (LevelMeterTest, ScaleMarksItsFiguresUnderTheRows)
{
    const auto image = render (meter, juce::Colours::black);
    const auto rowsBottom = (int) std::ceil (meter.segmentBounds (1, 0).getBottom());
    const juce::Rectangle<int> scale (34, rowsBottom, 330 - 34, 24 - rowsBottom);

    // One figure for each mark, centred on the mark's place along the rows (the last one ends
    // there): ink near every mark, and none halfway between -48 and -36.
    const auto span = meter.segmentBounds (0, 51).getRight() - meter.segmentBounds (0, 0).getX() + 1.5f;
    const auto xOf = [&] (float db)
    { return (int) (meter.segmentBounds (0, 0).getX() + embrax::LevelMeter::fractionOf (db) * span); };

    for (const auto db : embrax::LevelMeter::scaleMarksDb)
    {
        const auto x = xOf (db);
        // The window runs from x - 6 to x + 1. It reaches further left because the last figure
        // ends at its mark instead of being centred there.
        const auto ink = inkBounds (image, scale.withX (x - 6).withWidth (8), juce::Colours::black);
        EXPECT_FALSE (ink.isEmpty()) << "no mark or figure at " << db << " dB (x " << x << ")";
    }

    EXPECT_TRUE (inkBounds (image, scale.withX (xOf (-42.0f) - 1).withWidth (3), juce::Colours::black).isEmpty())
        << "nothing between the marks at -48 and -36 dB";

    // A meter too short for a scale keeps its rows and draws none.
    meter.setSize (330, 18);
    EXPECT_GE (meter.segmentBounds (1, 0).getBottom(), 15.0f) << "the rows take the whole height";
}
