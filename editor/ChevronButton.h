#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace embrax
{

/** The small square arrow buttons that step through the factory presets. */
class ChevronButton : public juce::Button
{
public:
    /** isPrevious: true for the button that steps backwards (left arrow). */
    explicit ChevronButton (bool isPrevious);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool isPrevious;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChevronButton)
};

} // namespace embrax
