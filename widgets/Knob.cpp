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

namespace
{
/** The track round the face and, over it, the arc from the origin (the start, or the top for
    a bipolar knob) to the value, with a soft glow under it. */
void drawValueArc (juce::Graphics& g, juce::Point<float> centre, float r, float angle, bool bipolar, bool active)
{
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
}

/** The knob's body of radius ri, lit from the upper left: its shadow below it, the body, its
    black edge, the rim's highlight and the cap's sheen, back to front. */
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float ri)
{
    const auto cx = centre.x;
    const auto cy = centre.y;
    const auto diameter = 2.0f * ri;
    const auto bx = cx - ri;
    const auto by = cy - ri;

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
}

} // namespace

void drawKnobFace (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool bipolar, bool active)
{
    const auto centre = bounds.getCentre();
    const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f - 3.0f;
    const auto ri = r - 6.0f;
    const auto angle = value * sweepAngle + startAngle;

    drawValueArc (g, centre, r, angle, bipolar, active);
    drawKnobBody (g, centre, ri);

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
            auto text = parameter.getText (value, 64);

            if (! compat::exactlyEqual (value, displayValue) || text != valueText)
            {
                displayValue = value;
                valueText = std::move (text);
                repaintValue();
            }
        },
        nullptr),
    caption (std::move (captionText)),
    menu (
        *this,
        p,
        [this] (float normalised) { setNormalisedValue (normalised, false); },
        [this] { showTextEntry(); })
{
    const auto& range = parameter.getNormalisableRange();
    bipolar = range.start < 0.0f && range.end > 0.0f;
    valueText = parameter.getCurrentValueAsText();

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTitle (parameter.getName (64));
    setWantsKeyboardFocus (true);
    attachment.sendInitialUpdate();
}

Knob::~Knob()
{
    if (textEntry != nullptr)
        textEntry->removeKeyListener (&entryKeys);
}

void Knob::repaintValue()
{
    // The value arc, its glow and the pointer stay inside the face's square;
    // the text changes only in the value row.
    repaint (getKnobBounds().expanded (2.0f).getSmallestIntegerContainer());
    repaint (getValueBounds());
}

juce::Rectangle<float> Knob::getKnobBounds() const
{
    return { ((float) getWidth() - 64.0f) / 2.0f, faceTop, 64.0f, 64.0f };
}

juce::Rectangle<int> Knob::getValueBounds() const { return { 0, (int) valueTop, getWidth(), (int) valueHeight }; }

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
    const auto active = dragging || (isMouseOver (true) && ! valueHovered);

    drawKnobFace (g, getKnobBounds(), displayValue, bipolar, active);

    const juce::Rectangle<float> captionRow (0.0f, captionTop, w, captionHeight);
    g.setFont (makeFont (captionFontHeight, 0.05f));

    if (note.isNotEmpty())
    {
        g.setColour (Palette::hot);
        g.drawText (note, captionRow, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (active ? Palette::textBright : Palette::text);
        g.drawText (caption.toLowerCase(), captionRow, juce::Justification::centred, false);
    }

    if (textEntry != nullptr)
        return;

    const auto font = makeFont (valueFontHeight, 0.03f);
    const juce::Rectangle<float> valueRow (0.0f, valueTop, w, valueHeight);

    if (valueHovered)
    {
        // A box round the text says it takes a click.
        const auto boxW = juce::jmin (compat::stringWidth (font, valueText) + 14.0f, w - 2.0f);
        g.setColour (Palette::outline.brighter (0.3f));
        g.drawRoundedRectangle (valueRow.withSizeKeepingCentre (boxW, valueHeight - 1.0f), 4.0f, 1.0f);
    }

    g.setColour (active || valueHovered ? Palette::textBright : Palette::text);
    g.setFont (font);
    g.drawText (valueText, valueRow, juce::Justification::centred, false);
}

bool Knob::hitTest (int x, int y)
{
    // The face and the caption take the mouse across the face's columns, the
    // value row across the knob's whole width.
    const auto w = (float) getWidth();
    const auto left = (w - 64.0f) / 2.0f - 4.0f;
    const auto fx = (float) x;
    const auto fy = (float) y;

    if (fy >= valueTop && fy < valueTop + valueHeight)
        return fx >= 0.0f && fx < w;

    return fy >= 0.0f && fy < valueTop && fx >= left && fx < left + 72.0f;
}

void Knob::setValueHovered (bool hovered)
{
    if (hovered == valueHovered)
        return;

    valueHovered = hovered;
    setMouseCursor (hovered ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::UpDownResizeCursor);
    repaint();
}

void Knob::mouseEnter (const juce::MouseEvent& e)
{
    setValueHovered (getValueBounds().contains (e.getPosition()));
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    setValueHovered (false);
    repaint();
}

void Knob::mouseMove (const juce::MouseEvent& e) { setValueHovered (getValueBounds().contains (e.getPosition())); }

void Knob::startDrag (float y)
{
    cancelTextEntry();
    dragging = true;
    lastDragY = y;
    dragValue = displayValue;
    attachment.beginGesture();
    repaint();
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        menu.showAt (e.getScreenPosition());
        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    // A press on the value is a click (to type) until it moves; one on the face drags at once.
    if (getValueBounds().contains (e.getPosition()))
    {
        pressedOnValue = true;
        pressPosition = e.position;
        return;
    }

    startDrag (e.position.y);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedOnValue && ! dragging)
    {
        if (e.position.getDistanceFrom (pressPosition) <= valueClickSlop)
            return;

        pressedOnValue = false;
        startDrag (e.position.y);
        return;
    }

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
    if (pressedOnValue)
    {
        pressedOnValue = false;
        showTextEntry();
        return;
    }

    if (! dragging)
        return;

    dragging = false;
    attachment.endGesture();
    repaint();
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE delivers the double-click after the second release, so the press's
    // own gesture is already closed and the reset is a gesture of its own. On
    // the value row the first click has opened the text field already.
    if (e.mods.isPopupMenu() || e.position.y >= valueTop)
        return;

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

bool Knob::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto step = key.getModifiers().isShiftDown() ? fineKeyStep : keyStep;

    // Every key is a complete gesture of its own, as a host records a click.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        setNormalisedValue (displayValue + step, false);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        setNormalisedValue (displayValue - step, false);
    else if (code == juce::KeyPress::pageUpKey)
        setNormalisedValue (displayValue + coarseKeyStep, false);
    else if (code == juce::KeyPress::pageDownKey)
        setNormalisedValue (displayValue - coarseKeyStep, false);
    else if (code == juce::KeyPress::homeKey)
        setNormalisedValue (0.0f, false);
    else if (code == juce::KeyPress::endKey)
        setNormalisedValue (1.0f, false);
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        setNormalisedValue (parameter.getDefaultValue(), false);
    else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        showTextEntry();
    else
        return false;

    return true;
}

//==============================================================================
void Knob::showTextEntry()
{
    if (textEntry == nullptr)
    {
        closedTextEntry.reset();
        textEntry = std::make_unique<juce::TextEditor> ("value");
        auto& entry = *textEntry;

        entry.setColour (juce::TextEditor::backgroundColourId, Palette::panel);
        entry.setColour (juce::TextEditor::outlineColourId, Palette::accentDeep);
        entry.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
        entry.setColour (juce::TextEditor::textColourId, Palette::textBright);
        entry.setColour (juce::TextEditor::highlightColourId, Palette::accentDeep.withAlpha (0.5f));
        entry.setColour (juce::TextEditor::highlightedTextColourId, Palette::textBright);
        entry.setColour (juce::CaretComponent::caretColourId, Palette::accent);
        entry.setFont (makeFont (valueFontHeight, 0.03f));
        entry.setJustification (juce::Justification::centred);
        entry.setBorder (juce::BorderSize<int> (1));
        entry.setIndents (4, 0);
        entry.setSelectAllWhenFocused (true);
        entry.setTitle (parameter.getName (64));
        entry.setBounds (getValueBounds().reduced (6, 0));
        entry.setText (valueText, juce::dontSendNotification);

        entry.addKeyListener (&entryKeys);
        // The note goes once the refused text is edited (the field tells of
        // changes asynchronously, so the text itself is compared).
        entry.onTextChange = [this, &entry]
        {
            if (textEntry.get() == &entry && note.isNotEmpty() && entry.getText() != refusedText)
            {
                note.clear();
                repaint();
            }
        };
        // A click elsewhere (in the editor or the host) takes the focus and cancels.
        // A field that has closed already may still hear of its focus loss later.
        entry.onFocusLost = [this, &entry]
        {
            if (textEntry.get() == &entry)
                cancelTextEntry();
        };

        addAndMakeVisible (entry);
        repaint();
    }

    if (isShowing())
        textEntry->grabKeyboardFocus();

    textEntry->selectAll();
}

bool Knob::EntryKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        if (auto* entry = knob.getTextEntry())
            knob.applyText (entry->getText());

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        knob.cancelTextEntry();
        return true;
    }

    return false;
}

bool Knob::applyText (const juce::String& text)
{
    // Text the parameter would read as 0 for want of a number is refused
    // before its conversion ever sees it, and the value stays as it was.
    if (! isReadableValueText (parameter, text))
    {
        note = "type a number";
        refusedText = text;
        repaint();

        if (textEntry != nullptr)
            textEntry->selectAll();

        return false;
    }

    const auto normalised = normalisedValueForText (parameter, text);
    closeTextEntry();
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
    return true;
}

void Knob::cancelTextEntry() { closeTextEntry(); }

void Knob::closeTextEntry()
{
    note.clear();

    if (textEntry == nullptr)
        return;

    // The field may be closing from inside one of its own callbacks, so it is
    // hidden now and deleted when the next one opens (or with the knob).
    const auto hadFocus = textEntry->hasKeyboardFocus (true);
    textEntry->removeKeyListener (&entryKeys);
    removeChildComponent (textEntry.get());
    closedTextEntry = std::move (textEntry);

    // Closed by Return or Escape, the knob keeps the focus for the arrow keys.
    if (hadFocus && isShowing())
        grabKeyboardFocus();

    repaint();
}

} // namespace embrax
