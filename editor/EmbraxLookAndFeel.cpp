#include "editor/EmbraxLookAndFeel.h"

namespace embrax
{

juce::Font makeFont (float height, float kerningFactor) { return compat::makeFont (height, "Regular", kerningFactor); }

EmbraxLookAndFeel::EmbraxLookAndFeel() {}

void EmbraxLookAndFeel::drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) {}

void EmbraxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int) { g.fillAll (Palette::panel); }

juce::Font EmbraxLookAndFeel::getPopupMenuFont() { return makeFont (14.0f, 0.03f); }

void EmbraxLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font EmbraxLookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeFont (13.0f, 0.04f); }

void EmbraxLookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label&) {}

} // namespace embrax
