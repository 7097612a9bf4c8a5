#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace embrax::render
{

struct CapturedPixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb; // row by row, opaque
    std::string error; // empty on success
};

/** Makes X protocol errors non-fatal for the rest of the run, as JUCE's own
    handler does. The plug-in's copy of JUCE installs and removes handlers of
    its own, and can leave Xlib's default in place, which ends the process on
    harmless errors (window-manager hints set on a display with no window
    manager, as under Xvfb). */
void ignoreXErrors();

/** Reads what an X window shows on the screen, child windows included: a
    hosted plug-in draws its editor into a window of its own inside the host's
    window, so only the screen holds the combined picture. Kept apart from
    JUCE's headers, whose names clash with Xlib's macros. */
CapturedPixels captureWindowFromScreen (unsigned long window);

} // namespace embrax::render
