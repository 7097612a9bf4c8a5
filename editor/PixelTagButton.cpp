/*
 * Paints the tag at fixed horizontal positions and forwards a click to the visualizer. The mode
 * itself is kept there and read afresh on every paint, so the tag holds no copy that could fall
 * out of step.
 */
#include "editor/PixelTagButton.h"

#include "editor/EmbraxLookAndFeel.h"
#include "widgets/PixelVisualizer.h"

namespace embrax
{

PixelTagButton::PixelTagButton (PixelVisualizer& v) :
    juce::Button ("Visualizer mode"),
    visualizer (v)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { visualizer.cycleMode(); };
}

void PixelTagButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // One pixel in from the edges, so the outline is not clipped.
    const juce::Rectangle<float> badge { 1.0f, 1.0f, 46.0f, h - 2.0f };

    g.setColour (Palette::accentDeep.withAlpha (shouldDrawButtonAsHighlighted ? 0.3f : 0.15f));
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (Palette::accentDeep);
    g.drawRoundedRectangle (badge, 3.0f, 1.0f);

    g.setColour (Palette::accent.brighter (0.2f));
    g.setFont (makeFont (10.0f, 0.3f));
    g.drawText ("PIXEL", badge, juce::Justification::centred, false);

    const auto mode = static_cast<int> (visualizer.getMode());

    for (int i = 0; i < PixelVisualizer::numModes; ++i)
    {
        g.setColour (i == mode ? Palette::accent : Palette::outline.brighter (0.2f));
        // Dots start at 55, 63, 71 and so on. A fourth would end at 84, just before the name at
        // 85; a fifth would overlap it.
        g.fillRect (55.0f + 8.0f * (float) i, h / 2.0f - 2.5f, 5.0f, 5.0f);
    }

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::textBright : Palette::text);
    g.setFont (makeFont (11.5f, 0.05f));
    // A button narrower than 85 gives the name zero width, never a negative one.
    g.drawText (visualizer.getModeName(),
                juce::Rectangle<float> (85.0f, 0.0f, juce::jmax (0.0f, w - 85.0f), h),
                juce::Justification::centredLeft,
                false);
}

} // namespace embrax
