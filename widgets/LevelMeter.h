#pragma once

#include "dsp/AnalysisFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace embrax
{

/** A two-row horizontal peak meter with 52 segments per row from -60 to +6 dB,
    fall-back and peak hold, a dB scale under the rows (where the meter is tall
    enough for one) and a clip light at their right end that lights at a peak
    of 0 dBFS or more and holds until it is clicked. It reads and clears a pair
    of peaks the audio thread publishes, on a 33 ms timer of its own or on the
    ticks its owner gives it through timerCallback(). Only the clip light takes
    clicks; elsewhere they reach what lies behind the meter. */
class LevelMeter : public juce::Component, public juce::Timer, public juce::SettableTooltipClient
{
public:
    /** Shows one pair of the feed's peaks (left or mono, then right); the
        feed must outlive the meter. */
    LevelMeter (AnalysisFeed::ReadSide feed, AnalysisFeed::Peaks which, juce::String caption);

    void timerCallback() override;

    /** One tick of the ballistics: reads and clears the peaks, moves the levels
        and holds, and says whether the picture changed enough to repaint. */
    bool advance();

    /** The segments of one row whose look differs from when the row was last
        asked to repaint, as a rectangle of the component (empty for none); and
        remembers the row as it is now. */
    juce::Rectangle<int> takeChangedArea (int channel);
    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** True from a peak of 0 dBFS or more until clearClip(). */
    bool isClipped() const noexcept { return clipped; }
    void clearClip();

    /** Where segment 0..51 of row 0 (top) or 1 is drawn, and the clip light. */
    juce::Rectangle<float> segmentBounds (int channel, int segment) const noexcept;
    juce::Rectangle<float> clipLightBounds() const noexcept;

    /** The scale's marks, in dB, labelled under the rows. */
    static constexpr float scaleMarksDb[] { -48.0f, -36.0f, -24.0f, -12.0f, -6.0f, 0.0f, 6.0f };

    static constexpr int numSegments = 52;
    static constexpr float floorDb = -60.0f; // empty row
    static constexpr float ceilingDb = 6.0f; // full row
    static constexpr float silenceDb = -100.0f;
    static constexpr float fallPerTickDb = 0.8666667f; // 26 dB/s at 30 ticks per second
    static constexpr int holdTicks = 30;

    /** The fraction of a row a level fills: (dB + 60) / 66, clamped to 0..1. */
    static float fractionOf (float decibels) noexcept;

    float getLevelDb (int channel) const noexcept { return levelDb[channel]; }
    float getHoldDb (int channel) const noexcept { return holdDb[channel]; }

private:
    AnalysisFeed::ReadSide feed;
    AnalysisFeed::Peaks which;
    juce::String caption;
    float levelDb[2] { silenceDb, silenceDb };
    float holdDb[2] { silenceDb, silenceDb };
    int holdCountdown[2] {};
    bool clipped = false;
    bool clipLightChanged = false; // since the light was last repainted

    /** The meter's parts: the caption's width, the rows' height (the scale takes the rest), and
        the span the segments fill. */
    struct Layout
    {
        float labelW = 0, rowsH = 0, barH = 0, rowPitch = 0, segX = 0, segPitch = 0, scaleH = 0;
    };

    Layout layout() const noexcept;

    /** What a row shows: how many segments are lit from the left, and the hold
        segment beyond them (-1 for none). */
    struct RowLook
    {
        int lit = 0, hold = -1;
    };

    RowLook lookOf (int channel) const noexcept;
    juce::Rectangle<float> segmentArea (int channel, int first, int last) const noexcept;
    RowLook lastLook[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace embrax
