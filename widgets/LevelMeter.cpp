#include "widgets/LevelMeter.h"

#include "widgets/Palette.h"

#include <cmath>

namespace embrax
{

LevelMeter::LevelMeter (AnalysisFeed::ReadSide feedToRead, AnalysisFeed::Peaks peaksToShow, juce::String captionText) :
    feed (feedToRead),
    which (peaksToShow),
    caption (std::move (captionText))
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

float LevelMeter::fractionOf (float decibels) noexcept
{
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
}

LevelMeter::RowLook LevelMeter::lookOf (int c) const noexcept
{
    RowLook look;
    const auto levelFrac = fractionOf (levelDb[c]);

    while (look.lit < numSegments && levelFrac >= ((float) look.lit + 0.5f) / (float) numSegments)
        ++look.lit;

    const auto holdSeg =
        juce::jmin (numSegments - 1, (int) std::ceil (fractionOf (holdDb[c]) * (float) numSegments) - 1);
    look.hold = holdSeg >= look.lit ? holdSeg : -1;
    return look;
}

juce::Rectangle<float> LevelMeter::segmentArea (int c, int first, int last) const noexcept
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto labelW = juce::jmin (w, 34.0f);
    const auto barH = (h - 3.0f) / 2.0f;
    const auto segPitch = (w - labelW) / (float) numSegments;
    return { labelW + (float) first * segPitch,
             (float) c * (barH + 3.0f),
             (float) (last - first + 1) * segPitch,
             barH };
}

juce::Rectangle<int> LevelMeter::takeChangedArea (int c)
{
    const auto now = lookOf (c);
    const auto was = lastLook[c];
    lastLook[c] = now;

    auto first = numSegments, last = -1;
    const auto include = [&] (int segment)
    {
        if (segment >= 0 && segment < numSegments)
        {
            first = juce::jmin (first, segment);
            last = juce::jmax (last, segment);
        }
    };

    if (now.lit != was.lit)
    {
        include (juce::jmin (now.lit, was.lit));
        include (juce::jmax (now.lit, was.lit) - 1);
    }

    if (now.hold != was.hold)
    {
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
        const auto db = peak > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (peak)) : silenceDb;
        const auto newLevel = juce::jmax (levelDb[c] - fallPerTickDb, db);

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
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto labelW = juce::jmin (w, 34.0f);

    g.setFont (makeFont (11.0f, 0.06f));
    g.setColour (Palette::text);
    g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, labelW, h), juce::Justification::centredLeft, false);

    const auto barH = (h - 3.0f) / 2.0f;
    const auto rowPitch = barH + 3.0f;
    const auto segPitch = (w - labelW) / (float) numSegments;
    const auto segW = segPitch - 1.5f;

    for (int c = 0; c < 2; ++c)
    {
        const auto y = (float) c * rowPitch;
        const auto levelFrac = fractionOf (levelDb[c]);
        const auto holdFrac = fractionOf (holdDb[c]);
        const auto holdSeg = juce::jmin (numSegments - 1, (int) std::ceil (holdFrac * (float) numSegments) - 1);

        for (int j = 0; j < numSegments; ++j)
        {
            const auto centre = ((float) j + 0.5f) / (float) numSegments;
            // Zones: above 0 dB hot, above -12 dB accent, below that deep orange.
            const auto zone =
                centre > 0.90909094f ? Palette::hot : (centre > 0.72727275f ? Palette::accent : Palette::accentDeep);

            if (levelFrac >= centre)
                g.setColour (zone);
            else if (j == holdSeg)
                g.setColour (zone.withAlpha ((juce::uint8) 0xBF));
            else
                g.setColour (Palette::burnt.withAlpha ((juce::uint8) 0x2E));

            g.fillRect (labelW + (float) j * segPitch, y, segW, barH);
        }
    }
}

} // namespace embrax
