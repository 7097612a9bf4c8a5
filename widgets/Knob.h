#pragma once

#include "widgets/ParameterMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace embrax
{

/** Strokes the arc of radius `radius` around `centre` from angle `startAngle`
    to `endAngle` (radians, 0 at twelve o'clock, clockwise) with rounded ends,
    in the current colour. */
void strokeArc (juce::Graphics&,
                juce::Point<float> centre,
                float radius,
                float startAngle,
                float endAngle,
                float thickness);

/** Draws a knob face into `bounds`: the track, the value arc with its glow
    (from the left end, or from the top when `bipolar`), the shaded body and
    the pointer. `value` is normalised 0..1; `active` brightens arc and pointer. */
void drawKnobFace (juce::Graphics&, juce::Rectangle<float> bounds, float value, bool bipolar, bool active);

/** The rotary control of the editor, bound to one parameter.

    The face sits at the top, the caption under it and the parameter's value
    text under that, always in sight. Vertical drags change the value relative
    to where they start (220 pixels for the whole range, 1400 with shift), the
    wheel steps it and a double-click returns it to the default. A click on the
    value opens a text field for typing one; a right-click opens the
    parameter's menu; with the keyboard focus, the arrow keys step it. */
class Knob : public juce::Component, public juce::SettableTooltipClient
{
public:
    Knob (juce::RangedAudioParameter&, juce::String caption);
    ~Knob() override;

    /** The cell the editor gives each knob, in logical pixels. */
    static constexpr int preferredWidth = 104;
    static constexpr int preferredHeight = 102;

    /** Rows of the cell, from its top: the face (64 x 64, centred), the caption, the value. */
    static constexpr float faceTop = 2.0f;
    static constexpr float captionTop = 67.0f, captionHeight = 15.0f;
    static constexpr float valueTop = 83.0f, valueHeight = 19.0f;

    /** Font heights of the caption and of the value (15 logical pixels: 9 physical at 0.6x). */
    static constexpr float captionFontHeight = 12.0f;
    static constexpr float valueFontHeight = 15.0f;

    /** The face's rectangle: 64 x 64, centred horizontally, faceTop from the top. */
    juce::Rectangle<float> getKnobBounds() const;

    /** The row that shows the value and takes clicks to type one: the knob's whole width. */
    juce::Rectangle<int> getValueBounds() const;

    /** Sets the parameter from a normalised value (clamped to 0..1), either as a
        step inside an open gesture or as a complete gesture of its own. */
    void setNormalisedValue (float normalisedValue, bool asPartOfGesture);

    /** The value the face shows, normalised 0..1. */
    float getDisplayValue() const noexcept { return displayValue; }
    bool isBipolar() const noexcept { return bipolar; }
    bool isDragging() const noexcept { return dragging; }
    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    //==========================================================================
    /** Opens the text field over the value row, holding the value's text, selected. */
    void showTextEntry();

    /** The open text field, or null. */
    juce::TextEditor* getTextEntry() const noexcept { return textEntry.get(); }

    /** Applies typed text through the parameter's own conversion as one
        complete gesture and closes the field. Text the parameter cannot read
        (no leading number) changes nothing: the field stays open and the
        caption row says why. Returns whether the text was applied. */
    bool applyText (const juce::String&);

    /** Closes the field without changing the value. */
    void cancelTextEntry();

    /** What the knob says in place of its caption after refused text; empty otherwise. */
    const juce::String& getNote() const noexcept { return note; }

    /** The right-click menu (enter, reset, copy, paste, then the host's items). */
    ParameterMenu& getMenu() noexcept { return menu; }

    //==========================================================================
    /** Steps of the normalised value for the arrow keys, with shift, and for Page Up/Down. */
    static constexpr float keyStep = 0.01f, fineKeyStep = 0.002f, coarseKeyStep = 0.1f;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Pixels of vertical travel for the whole range, without and with shift. */
    static constexpr float dragPixelsForRange = 220.0f;
    static constexpr float fineDragPixelsForRange = 1400.0f;

    /** A press on the value row becomes a drag after this many pixels; before, it is a click. */
    static constexpr float valueClickSlop = 3.0f;

private:
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::String caption;
    bool bipolar = false; // range straddles 0: the arc grows from the top
    float displayValue = 0.0f; // normalised 0..1, follows the parameter
    float dragValue = 0.0f; // normalised 0..1, only meaningful while dragging
    float lastDragY = 0.0f; // y of the previous event of the drag, component pixels
    bool dragging = false;
    bool pressedOnValue = false; // a left press on the value row, not yet a drag
    juce::Point<float> pressPosition; // where that press was
    bool valueHovered = false;
    juce::String valueText; // the parameter's text for displayValue
    juce::String note; // shown in the caption row after refused text
    juce::String refusedText; // the text the note is about
    std::unique_ptr<juce::TextEditor> textEntry;
    std::unique_ptr<juce::TextEditor> closedTextEntry; // kept until the next one opens: it may be in its own callback
    ParameterMenu menu;

    float toLegalValue (float normalisedValue) const;
    void startDrag (float y);
    void setValueHovered (bool);

    /** Repaints what a new value changes: the face and the value row. */
    void repaintValue();

    /** Return and Escape in the text field, taken before the field sees them. */
    struct EntryKeys : juce::KeyListener
    {
        explicit EntryKeys (Knob& k) :
            knob (k)
        {
        }
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        Knob& knob;
    };
    EntryKeys entryKeys { *this };

    void closeTextEntry();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace embrax
