#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace embrax
{

class PixelVisualizer;

/** The tag under the pixel display: a "PIXEL" badge, one dot per view with the
    current one lit, and the current view's name. A click switches the view. */
class PixelTagButton : public juce::Button
{
public:
    explicit PixelTagButton (PixelVisualizer&);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    PixelVisualizer& visualizer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PixelTagButton)
};

} // namespace embrax
