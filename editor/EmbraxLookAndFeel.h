#pragma once

#include "compat/JuceCompat.h"
#include "widgets/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace embrax
{

/** Styles JUCE's stock controls (combo boxes, their pop-up menus, toggle
    buttons) in the editor's dark, warm look. Installed once on the editor. */
class EmbraxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EmbraxLookAndFeel();

    void drawToggleButton (juce::Graphics&,
                           juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Tooltips: one line, tooltipFontHeight high (9 physical pixels at 0.6x). */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    static constexpr float tooltipFontHeight = 15.0f;

    EMBRAX_COMPAT_LEGACY_METRICS_OVERRIDE

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbraxLookAndFeel)
};

} // namespace embrax
