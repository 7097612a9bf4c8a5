#pragma once

#include "compat/JuceCompat.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace embrax
{

/** The program-wide colours. Everything the editor and its widgets draw uses
    these, plain white, black and transparent black, and shades derived from
    them with Colour::brighter, darker and withAlpha. */
struct Palette
{
    static inline const juce::Colour textBright { 0xFFFFFFFF };
    static inline const juce::Colour panel { 0xFF141416 };
    static inline const juce::Colour outline { 0xFF2A2A2E };
    static inline const juce::Colour screen { 0xFF060606 };
    static inline const juce::Colour accent { 0xFFE8742A };
    static inline const juce::Colour glow { 0xFFFFE2B8 };
    static inline const juce::Colour accentDeep { 0xFFCC5500 };
    static inline const juce::Colour ember { 0xFF3A1A08 };
    static inline const juce::Colour background { 0xFF0A0A0B };
    static inline const juce::Colour amber { 0xFFFFB020 };
    static inline const juce::Colour textMuted { 0xFF7D746B };
    static inline const juce::Colour hot { 0xFFFF5A1F };
    static inline const juce::Colour text { 0xFFD9CFC4 };
    static inline const juce::Colour burnt { 0xFF8A3A08 };
};

/** The one way text fonts are made: the default sans-serif typeface, style
    "Regular", at the given height in logical pixels with the given kerning
    factor (extra space between letters, as a fraction of the height). */
juce::Font makeFont (float height, float kerningFactor);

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

    EMBRAX_COMPAT_LEGACY_METRICS_OVERRIDE

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbraxLookAndFeel)
};

} // namespace embrax
