#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

    Vertical drags change the value relative to where they start (220 pixels
    for the whole range, 1400 with shift), the wheel steps it, and a
    double-click returns it to the default. A caption sits under the face and,
    while hovered or dragged, a readout with the parameter's text above it. */
class Knob : public juce::Component
{
public:
    Knob (juce::RangedAudioParameter&, juce::String caption);

    /** The face's rectangle: 64 x 64, centred horizontally, 24 pixels from the top. */
    juce::Rectangle<float> getKnobBounds() const;

    /** Sets the parameter from a normalised value (clamped to 0..1), either as a
        step inside an open gesture or as a complete gesture of its own. */
    void setNormalisedValue (float normalisedValue, bool asPartOfGesture);

    /** The value the face shows, normalised 0..1. */
    float getDisplayValue() const noexcept { return displayValue; }
    bool isBipolar() const noexcept { return bipolar; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Pixels of vertical travel for the whole range, without and with shift. */
    static constexpr float dragPixelsForRange = 220.0f;
    static constexpr float fineDragPixelsForRange = 1400.0f;

private:
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::String caption;
    bool bipolar = false; // range straddles 0: the arc grows from the top
    float displayValue = 0.0f; // normalised 0..1, follows the parameter
    float dragValue = 0.0f; // normalised 0..1, only meaningful while dragging
    float lastDragY = 0.0f; // y of the previous event of the drag, component pixels
    bool dragging = false;

    float toLegalValue (float normalisedValue) const;

    /** Repaints what a new value changes: the face and, while it shows, the readout. */
    void repaintValue();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace embrax
