#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace embrax
{

/** Whether the parameter can read `text` as a value: for a choice or a switch,
    one of its names (in any case); for a number, text that starts with one
    (an optional sign, digits or a decimal point; a unit may follow). Text the
    parameter's own conversion would read as 0 for want of a number is not. */
bool isReadableValueText (const juce::RangedAudioParameter&, const juce::String& text);

/** The normalised value of text that isReadableValueText accepts, through the
    parameter's own text-to-value conversion (its units, its grid, its range). */
float normalisedValueForText (const juce::RangedAudioParameter&, const juce::String& text);

/** The right-click menu of a control bound to one parameter: our own items
    (enter a value, reset to the default, copy and paste the value), then
    whatever the host adds for that parameter (automation, controller
    mapping...), which the editor's host context provides. */
class ParameterMenu
{
public:
    /** Sets the parameter from a normalised value as one complete gesture. */
    using Setter = std::function<void (float normalisedValue)>;

    /** `control` is the component the menu belongs to (it finds the editor's
        host context through its parents); `enterValue`, when given, opens the
        control's own way of entering a value (a text field, a list). */
    ParameterMenu (juce::Component& control,
                   juce::RangedAudioParameter&,
                   Setter setter,
                   std::function<void()> enterValue = {});

    /** The menu as it shows now: the clipboard and the host are asked afresh. */
    juce::PopupMenu build();

    /** Shows the menu with its top left corner at `screenPosition`. */
    void showAt (juce::Point<int> screenPosition);

    enum ItemIds
    {
        enterValueId = 1,
        resetId,
        copyId,
        pasteId
    };

    /** What one of our items does (the host's items act by themselves). */
    void perform (int itemId);

    /** Sets the parameter as one complete gesture, seen by the host as
        begin, value, end. For controls without an attachment of their own. */
    static void setAsCompleteGesture (juce::RangedAudioParameter&, float normalisedValue);

private:
    juce::Component& control;
    juce::RangedAudioParameter& parameter;
    Setter setter;
    std::function<void()> enterValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterMenu)
};

} // namespace embrax
