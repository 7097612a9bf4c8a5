#pragma once

// What a user's pointer does, sent to the X server as real input (the XTEST
// extension), and the pixels the server shows, read back from it: for tests
// of real windows under Xvfb. A connection of its own, apart from JUCE's, so
// that nothing here reads or dispatches JUCE's events.

#include <juce_graphics/juce_graphics.h>

namespace embrax::testing::xserver
{

/** True when DISPLAY names a server with the XTEST extension. */
bool inputAvailable();

/** Moves the pointer to a point on the screen, in physical pixels. */
void movePointer (juce::Point<int> screenPosition);

/** Presses and releases the first button at once, as a touchpad's tap does. */
void quickClick();

/** The areas of the windows the server shows on the screen now (its root's mapped children),
    bottom to top. */
juce::Array<juce::Rectangle<int>> shownWindows();

/** The screen's pixels in an area (physical pixels), as the server shows them now. */
juce::Image readScreen (juce::Rectangle<int> screenArea);

} // namespace embrax::testing::xserver
