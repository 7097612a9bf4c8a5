/*
 * Turns the feed's peaks into two rows of segments, a held peak and a latched clip light. On each
 * tick timerCallback() runs advance(), which moves the levels and holds; takeChangedArea() then
 * compares each row's look with the remembered one, so that only segments that differ are
 * repainted. paint() works out the same look again from the same levels, so its rules and those of
 * lookOf() must stay in step. Drawing, clicks and repaints all take their rectangles from
 * layout().
 */
#include "widgets/LevelMeter.h"

#include "widgets/Palette.h"

#include <cmath>
#include <utility>

namespace embrax
{

LevelMeter::LevelMeter (AnalysisFeed::ReadSide feedToRead, AnalysisFeed::Peaks peaksToShow, juce::String captionText) :
    feed (feedToRead),
    which (peaksToShow),
    caption (std::move (captionText))
{
    // Clicks reach the meter only on its clip light (hitTest), and pass through it elsewhere.
    setInterceptsMouseClicks (true, false);
    setTooltip ("Peak level in dB, with the highest peak held. The light at the right stays lit after a clip "
                "(a peak at 0 dBFS or above) until you click it.");
    // 33 ms gives about 30 ticks a second, the unit in which fallPerTickDb and holdTicks are
    // counted: another interval changes the fall and hold times too.
    startTimer (33);
}

LevelMeter::Layout LevelMeter::layout() const noexcept
{
    // A meter tall enough shows its scale under the rows; the clip light ends them at the right.
    constexpr float lightW = 10.0f, lightGap = 4.0f, rowGap = 2.0f, minScaleHeight = 20.0f;
    const auto w = (float) getWidth(), h = (float) getHeight();

    // For 400 x 30 pixels: the scale takes 10, the rows 20, each bar (20 - 2) / 2 = 9 at a pitch
    // of 11, and each segment (400 - 34 - 14) / 52, about 6.77.
    Layout l;
    l.labelW = juce::jmin (w, 34.0f);
    l.scaleH = h >= minScaleHeight ? juce::jmin (10.0f, h * 0.42f) : 0.0f;
    l.rowsH = h - l.scaleH;
    l.barH = juce::jmax (0.0f, (l.rowsH - rowGap) / 2.0f);
    l.rowPitch = l.barH + rowGap;
    l.segX = l.labelW;
    l.segPitch = juce::jmax (0.0f, w - l.labelW - lightW - lightGap) / (float) numSegments;
    return l;
}

juce::Rectangle<float> LevelMeter::segmentBounds (int c, int segment) const noexcept
{
    const auto l = layout();
    // The 1.5 pixels taken off the pitch are the gap to the next segment.
    return { l.segX + (float) segment * l.segPitch, (float) c * l.rowPitch, l.segPitch - 1.5f, l.barH };
}

juce::Rectangle<float> LevelMeter::clipLightBounds() const noexcept
{
    const auto l = layout();
    const auto w = (float) getWidth();
    // One bar pitch plus one bar reaches from the top of the first row to the bottom of the
    // second: 11 + 9 = 20 in a meter 30 pixels high.
    return { w - 10.0f, 0.0f, juce::jmin (10.0f, w), l.rowPitch + l.barH };
}

bool LevelMeter::hitTest (int x, int y) { return clipLightBounds().contains ((float) x, (float) y); }

void LevelMeter::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, even when the mouse has left it,
    // so a press dragged off the light clears nothing.
    if (clipLightBounds().contains (e.position))
        clearClip();
}

void LevelMeter::clearClip()
{
    if (clipped)
    {
        clipped = false;
        repaint (clipLightBounds().getSmallestIntegerContainer().expanded (1));
    }
}

float LevelMeter::fractionOf (float decibels) noexcept
{
    // 0 dB gives 60 / 66 = 0.909 and -12 dB gives 48 / 66 = 0.727, the two zone limits in paint();
    // a change of floorDb or ceilingDb moves them.
    return juce::jlimit (0.0f, 1.0f, (decibels - floorDb) / (ceilingDb - floorDb));
}

void LevelMeter::timerCallback()
{
    // Only the segments that changed are repainted: while a level falls through a segment the
    // picture stays as it is.
    if (advance())
        for (int c = 0; c < 2; ++c)
            if (const auto area = takeChangedArea (c); ! area.isEmpty())
                repaint (area);

    // The light lies outside the segments' areas, so it needs a repaint of its own; the exchange
    // makes each change ask for it once.
    if (std::exchange (clipLightChanged, false))
        repaint (clipLightBounds().getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds()));
}

LevelMeter::RowLook LevelMeter::lookOf (int c) const noexcept
{
    RowLook look;
    const auto levelFrac = fractionOf (levelDb[c]);

    // A segment lights when the level reaches its centre, the test paint() uses. At 0 dB the level
    // stands at 0.909 * 52 = 47.3 segments, so segments 0 to 46 are lit and the count is 47.
    while (look.lit < numSegments && levelFrac >= ((float) look.lit + 0.5f) / (float) numSegments)
        ++look.lit;

    // The hold marks the segment it falls in: 47.3 rounds up to 48, less one is segment 47. At the
    // floor or below, the result is -1.
    const auto holdSeg =
        juce::jmin (numSegments - 1, (int) std::ceil (fractionOf (holdDb[c]) * (float) numSegments) - 1);
    // A hold inside the lit part can't be seen, as paint() tests for lit segments first; as -1 its
    // moves there cause no repaint.
    look.hold = holdSeg >= look.lit ? holdSeg : -1;
    return look;
}

juce::Rectangle<float> LevelMeter::segmentArea (int c, int first, int last) const noexcept
{
    return segmentBounds (c, first).getUnion (segmentBounds (c, last));
}

juce::Rectangle<int> LevelMeter::takeChangedArea (int c)
{
    const auto now = lookOf (c);
    const auto was = lastLook[c];
    // The new look counts as drawn from here on, so a caller must repaint the returned area or
    // those segments stay stale.
    lastLook[c] = now;

    // Starting with first above last means that nothing has been included yet.
    auto first = numSegments, last = -1;
    const auto include = [&] (int segment)
    {
        // Drops the -1 that stands for no hold.
        if (segment >= 0 && segment < numSegments)
        {
            first = juce::jmin (first, segment);
            last = juce::jmax (last, segment);
        }
    };

    if (now.lit != was.lit)
    {
        // Only the segments between the two counts differ: a fall from 47 lit to 44 changes
        // segments 44 to 46.
        include (juce::jmin (now.lit, was.lit));
        include (juce::jmax (now.lit, was.lit) - 1);
    }

    if (now.hold != was.hold)
    {
        // Both places are needed, the new one to draw the mark and the old one to remove it.
        include (now.hold);
        include (was.hold);
    }

    if (last < first)
        return {};

    // A pixel more all round for the anti-aliased edges of the segments at either end.
    return segmentArea (c, first, last).getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());
}

bool LevelMeter::advance()
{
    auto needsRepaint = false;

    for (int c = 0; c < 2; ++c)
    {
        // Read and clear: each tick sees the largest sample since the last one.
        const auto peak = feed.takePeak (which, c);

        // The light latches: later clips neither set it again nor ask for another repaint until
        // clearClip().
        if (peak >= 1.0f && ! clipped)
        {
            clipped = true;
            clipLightChanged = true;
        }

        // The logarithm of zero is minus infinity, so a zero peak takes silenceDb instead. A peak
        // of 0.5 gives about -6 dB.
        const auto db = peak > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (peak)) : silenceDb;
        // A louder peak shows at once, while a fall is limited to one step per tick: from -6 dB
        // into silence the next level is about -6.87.
        const auto newLevel = juce::jmax (levelDb[c] - fallPerTickDb, db);

        // Reaching the hold restarts its countdown. Otherwise it stays for 30 ticks and from the
        // 31st falls as fast as the level, until the level meets it again.
        if (newLevel >= holdDb[c])
        {
            holdDb[c] = newLevel;
            holdCountdown[c] = holdTicks;
        }
        else if (--holdCountdown[c] < 0)
        {
            holdDb[c] -= fallPerTickDb;
        }

        if (std::abs (newLevel - levelDb[c]) > 0.05f || holdDb[c] > floorDb)
            needsRepaint = true;

        levelDb[c] = newLevel;
    }

    return needsRepaint;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto l = layout();

    g.setFont (makeFont (11.0f, 0.06f));
    g.setColour (Palette::text);
    g.drawText (caption,
                juce::Rectangle<float> (0.0f, 0.0f, l.labelW, l.rowsH),
                juce::Justification::centredLeft,
                false);

    const auto unlit = Palette::burnt.withAlpha ((juce::uint8) 0x2E);

    for (int c = 0; c < 2; ++c)
    {
        const auto levelFrac = fractionOf (levelDb[c]);
        const auto holdFrac = fractionOf (holdDb[c]);
        const auto holdSeg = juce::jmin (numSegments - 1, (int) std::ceil (holdFrac * (float) numSegments) - 1);

        for (int j = 0; j < numSegments; ++j)
        {
            // The centre decides both the zone and whether the segment is lit, so a segment never
            // changes colour partway.
            const auto centre = ((float) j + 0.5f) / (float) numSegments;
            // Zones: above 0 dB hot, above -12 dB accent, below that deep orange.
            const auto zone =
                centre > 0.90909094f ? Palette::hot : (centre > 0.72727275f ? Palette::accent : Palette::accentDeep);

            if (levelFrac >= centre)
                g.setColour (zone);
            else if (j == holdSeg)
                g.setColour (zone.withAlpha ((juce::uint8) 0xBF));
            else
                g.setColour (unlit);

            g.fillRect (segmentBounds (c, j));
        }
    }

    const auto light = clipLightBounds();
    g.setColour (clipped ? Palette::hot : unlit);
    g.fillRoundedRectangle (light, 2.0f);

    // Meters lower than 20 pixels have no scale and are finished here.
    if (l.scaleH <= 0.0f)
        return;

    // The scale: a tick under each mark and its figure below, the last one kept inside the rows' end.
    const auto span = l.segPitch * (float) numSegments;
    const auto tickTop = l.rowsH, labelTop = l.rowsH + 2.0f, labelH = (float) getHeight() - labelTop;
    g.setFont (makeFont (juce::jmin (9.0f, labelH), 0.0f));

    for (const auto db : scaleMarksDb)
    {
        // Half the gap is taken off, so that the tick at +6 dB stands in the middle of the gap
        // after the last segment.
        const auto x = l.segX + fractionOf (db) * span - 0.75f;
        const auto last = db >= ceilingDb;
        g.setColour (Palette::textMuted);
        g.fillRect (x - 0.5f, tickTop, 1.0f, 2.0f);

        // The conversion writes a minus sign but no plus, so the plus is added here; zero stays
        // bare.
        const auto text = db > 0.0f ? "+" + juce::String ((int) db) : juce::String ((int) db);
        // The last figure ends at its tick's right edge instead of being centred under it.
        const auto area = last ? juce::Rectangle<float> (x - 24.0f, labelTop, 24.5f, labelH)
                               : juce::Rectangle<float> (x - 12.0f, labelTop, 24.0f, labelH);
        g.drawText (text, area, last ? juce::Justification::centredRight : juce::Justification::centred, false);
    }
}

} // namespace embrax
