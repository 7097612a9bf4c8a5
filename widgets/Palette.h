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
    static inline const juce::Colour knobBody { 0xFF2C2C30 }; // lit side of a knob's shaded body
    static inline const juce::Colour knobShade { 0xFF040405 }; // far side of a knob's shaded body
};

/** The one way text fonts are made: the default sans-serif typeface, style
    "Regular", at the given height in logical pixels with the given kerning
    factor (extra space between letters, as a fraction of the height). */
inline juce::Font makeFont (float height, float kerningFactor)
{
    return compat::makeFont (height, "Regular", kerningFactor);
}

} // namespace embrax
