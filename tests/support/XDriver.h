#pragma once

// Drives a real X display as a person at the machine does: the pointer, its
// buttons and the keyboard through the XTest extension, windows found in the
// server's tree, and what the screen shows read back. For tests of windows
// under Xvfb, whoever made them (this process, a hosted plug-in's own copy of
// JUCE, or another program). Kept apart from JUCE's headers, whose names clash
// with Xlib's macros.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace embrax::test::xdriver
{

/** Whether the display named by DISPLAY can be opened and has XTest. */
bool available();

struct Window
{
    unsigned long id = 0;
    int x = 0, y = 0; // top left, in root (screen) coordinates
    int width = 0, height = 0;
    bool overrideRedirect = false; // pop-up menus and tooltips
};

/** The mapped children of the root window, bottom to top. */
std::vector<Window> topLevelWindows();

/** The first mapped window anywhere in the tree (below `under`, or the root)
    for which the predicate holds, searched depth first. */
std::optional<Window> findWindow (const std::function<bool (const Window&)>& predicate, unsigned long under = 0);

/** Mapped top-level windows now that were not among `before`. */
std::vector<Window> newTopLevelWindows (const std::vector<Window>& before);

/** A plain mapped top-level window of this process's own, for a plug-in to
    embed its editor in, as a host gives it one; and its end. */
unsigned long createWindow (int x, int y, int width, int height);
void destroyWindow (unsigned long window);

void moveTo (int x, int y);

/** Presses and releases a button (1 left, 3 right) where the pointer is. */
void click (int button);

/** Presses and releases the left button at once, as a touchpad's tap does. */
void tap();
void clickAt (int x, int y, int button = 1);

/** Types plain characters (letters, digits, '.', '-', '+', ' '). */
void type (const std::string& text);

/** Presses and releases a key by its X name ("Tab", "Return", "Escape", "Up"...). */
void pressKey (const std::string& keyName, bool withShift = false);

struct Pixels
{
    int x = 0, y = 0, width = 0, height = 0; // the area read, in root coordinates
    std::vector<std::uint32_t> argb; // row by row, opaque

    std::uint32_t at (int rootX, int rootY) const;
};

/** What the screen shows in the area (clipped to the screen). */
Pixels capture (int x, int y, int width, int height);

} // namespace embrax::test::xdriver
