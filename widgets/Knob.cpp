#include "widgets/Knob.h"

#include "compat/JuceCompat.h"
#include "widgets/Palette.h"

namespace embrax
{

namespace
{
constexpr float startAngle = -2.3561945f; // -135 degrees: the value 0
constexpr float sweepAngle = 4.712389f; // 270 degrees of travel

juce::Point<float> pointAt (juce::Point<float> centre, float angle, float distance)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}
} // namespace

void strokeArc (juce::Graphics& g,
                juce::Point<float> centre,
                float radius,
                float fromAngle,
                float toAngle,
                float thickness)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawKnobFace (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool bipolar, bool active)
{
    const auto centre = bounds.getCentre();
    const auto cx = centre.x;
    const auto cy = centre.y;
    const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f - 3.0f;
    const auto ri = r - 6.0f;
    const auto diameter = 2.0f * ri;
    const auto bx = cx - ri;
    const auto by = cy - ri;

    const auto angle = value * sweepAngle + startAngle;
    const auto origin = bipolar ? 0.0f : startAngle;

    g.setColour (Palette::burnt.withAlpha ((juce::uint8) 0xA6));
    strokeArc (g, centre, r, startAngle, -startAngle, 2.0f);

    if (std::abs (angle - origin) > 0.001f)
    {
        const auto from = juce::jmin (angle, origin);
        const auto to = juce::jmax (angle, origin);

        g.setColour (Palette::accent.withAlpha ((juce::uint8) (active ? 89 : 56)));
        strokeArc (g, centre, r, from, to, 6.0f);

        g.setColour (active ? Palette::accent.brighter (0.25f) : Palette::accent);
        strokeArc (g, centre, r, from, to, 2.2f);
    }

    {
        const auto s = 0.3f * ri;
        const auto size = juce::jmax (0.0f, diameter + 2.0f * s);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0xCC),
                                                 cx,
                                                 cy + 0.25f * ri,
                                                 juce::Colours::transparentBlack,
                                                 cx,
                                                 cy + 1.45f * ri,
                                                 true));
        g.fillEllipse (bx - s, by - s + 0.22f * ri, size, size);
    }

    g.setGradientFill (juce::ColourGradient (Palette::knobBody,
                                             bx + 0.6f * ri,
                                             by + 0.35f * ri,
                                             Palette::knobShade,
                                             bx + diameter,
                                             by + diameter,
                                             true));
    g.fillEllipse (bx, by, diameter, diameter);

    g.setColour (juce::Colours::black);
    g.drawEllipse (bx, by, diameter, diameter, 1.2f);

    {
        const auto rimSize = juce::jmax (diameter - 2.4f, 0.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x38),
                                                 cx,
                                                 by,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0),
                                                 cx,
                                                 cy + 0.3f * ri,
                                                 false));
        g.drawEllipse (bx + 1.2f, by + 1.2f, rimSize, rimSize, 1.0f);
    }

    {
        const auto capW = 1.25f * ri;
        const auto capH = 0.75f * ri;
        const auto capY = by + 0.48f * ri - capH / 2.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x29),
                                                 cx,
                                                 capY,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0),
                                                 cx,
                                                 capY + capH,
                                                 false));
        g.fillEllipse (cx - capW / 2.0f, capY, capW, capH);
    }

    const juce::Line<float> pointer { pointAt (centre, angle, 0.42f * ri), pointAt (centre, angle, 0.86f * ri) };
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 89));
    g.drawLine (pointer, 4.0f);
    g.setColour (active ? Palette::accent.brighter (0.3f) : Palette::accent);
    g.drawLine (pointer, 2.0f);
}

Knob::Knob (juce::RangedAudioParameter& p, juce::String captionText) :
    parameter (p),
    attachment (
        p,
        [this] (float newValue)
        {
            const auto& range = parameter.getNormalisableRange();
            const auto value = range.convertTo0to1 (range.snapToLegalValue (newValue));

            if (! compat::exactlyEqual (value, displayValue))
            {
                displayValue = value;
                repaintValue();
            }
        },
        nullptr),
    caption (std::move (captionText))
{
    const auto& range = parameter.getNormalisableRange();
    bipolar = range.start < 0.0f && range.end > 0.0f;

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTitle (parameter.getName (64));
    attachment.sendInitialUpdate();
}

void Knob::repaintValue()
{
    // The value arc, its glow and the pointer stay inside the face's square; the caption never
    // changes with the value.
    repaint (getKnobBounds().expanded (2.0f).getSmallestIntegerContainer());

    if (dragging || isMouseOver (true))
        repaint (0, 0, getWidth(), 22);
}

juce::Rectangle<float> Knob::getKnobBounds() const
{
    return { ((float) getWidth() - 64.0f) / 2.0f, 24.0f, 64.0f, 64.0f };
}

float Knob::toLegalValue (float normalisedValue) const
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (normalisedValue));
}

void Knob::setNormalisedValue (float normalisedValue, bool asPartOfGesture)
{
    const auto value = toLegalValue (juce::jlimit (0.0f, 1.0f, normalisedValue));

    if (asPartOfGesture)
        attachment.setValueAsPartOfGesture (value);
    else
        attachment.setValueAsCompleteGesture (value);
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto active = dragging || isMouseOver (true);

    drawKnobFace (g, getKnobBounds(), displayValue, bipolar, active);

    g.setColour (active ? Palette::textBright : Palette::text);
    g.setFont (makeFont (12.0f, 0.05f));
    g.drawText (caption.toLowerCase(),
                juce::Rectangle<float> (0.0f, 90.0f, w, 16.0f),
                juce::Justification::centred,
                false);

    if (! active)
        return;

    const auto text = parameter.getCurrentValueAsText();
    const auto font = makeFont (11.5f, 0.03f);
    const auto boxW = juce::jmin (compat::stringWidth (font, text) + 16.0f, w - 2.0f);
    const auto boxX = w / 2.0f - boxW / 2.0f;
    const auto border = Palette::accentDeep.withAlpha ((juce::uint8) 0xCC);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (boxX, 2.0f, boxW, 17.0f, 4.0f);

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (boxX, 0.5f, boxW, 17.0f, 4.0f);

    g.setColour (border);
    g.drawRoundedRectangle (boxX + 0.5f, 1.0f, juce::jmax (boxW - 1.0f, 0.0f), 16.0f, 4.0f, 1.0f);

    const auto mx = boxX + boxW / 2.0f;
    juce::Path notch;
    notch.addTriangle (mx - 4.0f, 17.0f, mx + 4.0f, 17.0f, mx, 21.0f);
    g.fillPath (notch);

    g.setColour (Palette::textBright);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (boxX, 0.5f, boxW, 17.0f), juce::Justification::centred, false);
}

bool Knob::hitTest (int x, int y)
{
    // Only the face and the caption take the mouse; the readout area above the
    // face belongs to whatever lies behind the knob.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto left = (w - 64.0f) / 2.0f - 4.0f;
    const auto top = juce::jmin (h, 20.0f);
    const auto fx = (float) x;
    const auto fy = (float) y;

    return fx >= left && fx < left + 72.0f && fy >= top && fy < top + juce::jmax (h - 20.0f, 0.0f);
}

void Knob::mouseEnter (const juce::MouseEvent&) { repaint(); }

void Knob::mouseExit (const juce::MouseEvent&) { repaint(); }

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    dragging = true;
    lastDragY = e.position.y;
    dragValue = displayValue;
    attachment.beginGesture();
    repaint();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Relative and clamped at every step: the value never jumps on a press, and
    // after overshooting an end the first pixel back moves it again.
    const auto delta = lastDragY - e.position.y;
    lastDragY = e.position.y;

    const auto pixelsForRange = e.mods.isShiftDown() ? fineDragPixelsForRange : dragPixelsForRange;
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + delta / pixelsForRange);
    attachment.setValueAsPartOfGesture (toLegalValue (dragValue));
}

void Knob::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;
    attachment.endGesture();
    repaint();
}

void Knob::mouseDoubleClick (const juce::MouseEvent&)
{
    // JUCE delivers the double-click after the second release, so the press's
    // own gesture is already closed and the reset is a gesture of its own.
    setNormalisedValue (parameter.getDefaultValue(), false);
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (dragging)
        return;

    auto delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;

    if (wheel.isReversed)
        delta = -delta;

    const auto step = delta * 0.1f * (e.mods.isShiftDown() ? 0.08f : 0.5f) * (wheel.isSmooth ? 1.0f : 1.5f);
    setNormalisedValue (displayValue + step, false);
}

} // namespace embrax
