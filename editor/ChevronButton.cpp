/*
 * Draws a rounded panel with a single stroked arrow whose direction is fixed at construction;
 * hover and press arrive as paint flags, so no state is kept here between paints.
 */
#include "editor/ChevronButton.h"

#include "editor/EmbraxLookAndFeel.h"

namespace embrax
{

ChevronButton::ChevronButton (bool previous) :
    juce::Button (previous ? "Previous preset" : "Next preset"),
    isPrevious (previous)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChevronButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset centres the 1-pixel outline on pixel middles: at width 24 the body
    // spans 0.5 to 23.5 and the stroke 0 to 24, unclipped. The clamp keeps an unsized button from
    // giving a negative size.
    const juce::Rectangle<float> body { 0.5f,
                                        0.5f,
                                        juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                        juce::jmax (0.0f, (float) getHeight() - 1.0f) };

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (body, 4.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::textMuted : Palette::outline);
    g.drawRoundedRectangle (body, 4.0f, 1.0f);

    // The arrow sinks by a pixel while held, which is the whole press feedback.
    const auto cx = body.getCentreX();
    const auto cy = body.getCentreY() + (shouldDrawButtonAsDown ? 1.0f : 0.0f);
    const auto tipDx = isPrevious ? -1.75f : 1.75f;

    juce::Path chevron;
    // The sign of tipDx mirrors the shape: for previous, the ends lie at cx + 1.75 and the tip at
    // cx - 1.75, pointing left.
    chevron.startNewSubPath (cx - tipDx, cy - 5.5f);
    chevron.lineTo (cx + tipDx, cy);
    chevron.lineTo (cx - tipDx, cy + 5.5f);

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::accent.brighter (0.3f) : Palette::accent);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

} // namespace embrax
