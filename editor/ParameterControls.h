#pragma once

#include "processor/Parameters.h"
#include "widgets/ParameterMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace embrax
{

/** The tooltip of a control bound to a parameter, from its table entry: what
    it does, then its range in its own texts. */
juce::String tooltipFor (const ParameterInfo&);

/** The same for the parameter with this ID. */
juce::String tooltipFor (const char* parameterId);

/** A toggle bound to a switch parameter (by a JUCE button attachment). The
    right button opens the parameter's menu instead of toggling it; Space and
    Return toggle it, Delete or Backspace return it to its default. */
class ParameterToggle : public juce::ToggleButton
{
public:
    ParameterToggle (juce::RangedAudioParameter&, const juce::String& buttonText);

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }
    ParameterMenu& getMenu() noexcept { return menu; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::RangedAudioParameter& parameter;
    ParameterMenu menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterToggle)
};

/** A selector bound to a choice parameter (by a JUCE combo-box attachment).
    The right button opens the parameter's menu, whose "Enter a value" opens
    the list; with the focus, Space and Return open the list, the arrow keys
    choose the neighbouring item, Home and End the first and last, Delete or
    Backspace the default. */
class ParameterComboBox : public juce::ComboBox
{
public:
    explicit ParameterComboBox (juce::RangedAudioParameter&);

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }
    ParameterMenu& getMenu() noexcept { return menu; }

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::RangedAudioParameter& parameter;
    ParameterMenu menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterComboBox)
};

} // namespace embrax
