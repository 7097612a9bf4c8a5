// Keyboard focus needs a component that is really on screen, so this test
// opens a window; it is skipped when there is no display.

#include "editor/BareXServer.h"
#include "editor/EditorTestHelpers.h"
#include "editor/EmbraxLookAndFeel.h"

#include <gtest/gtest.h>

using embrax::Palette;
using namespace embrax::testing;

// Renders the same combo box into an image before and after it takes the keyboard focus, then
// compares single pixels and the extent of its text. The window is on the desktop only so that the
// focus can be granted; the pixels come from the software renderer, not the screen.
TEST (FocusedComboBox, OutlineTurnsMutedAndNothingElseChanges)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: keyboard focus needs a window (run under xvfb-run)";
    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";

    // Declared before the window and the box, so it is destroyed after them even when a failed
    // ASSERT returns early.
    embrax::EmbraxLookAndFeel lnf;
    juce::Component window;
    juce::ComboBox box;
    window.setLookAndFeel (&lnf);
    window.setSize (240, 60);
    box.addItem ("Warm Toast", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (10, 10, 220, 32);
    window.addAndMakeVisible (box);
    window.addToDesktop (0);
    window.setVisible (true);

    const auto unfocused = render (box, Palette::background);
    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (true)) << "the box did not get the focus";
    const auto focused = render (box, Palette::background);

    // Coordinates are the box's own: in its 220 by 32 area, rows 0 and 31 are the top and bottom
    // edges.
    EXPECT_TRUE (pixelNear (unfocused, 110, 0, Palette::outline, 1)) << "unfocused outline";
    EXPECT_TRUE (pixelNear (focused, 110, 0, Palette::textMuted, 1)) << "focused outline";
    EXPECT_TRUE (pixelNear (focused, 110, 31, Palette::textMuted, 1)) << "focused outline, bottom";
    EXPECT_TRUE (pixelNear (focused, 10, 5, Palette::panel)) << "body unchanged";
    EXPECT_TRUE (pixelNear (focused, 206, 15, Palette::text, 1)) << "arrow unchanged";
    // The area spans x 22 to 197 and y 2 to 29, which leaves out the edge rows that change colour
    // and the arrow pixel at x 206.
    EXPECT_EQ (inkBounds (focused, { 22, 2, 176, 28 }, Palette::panel, 40),
               inkBounds (unfocused, { 22, 2, 176, 28 }, Palette::panel, 40))
        << "text unchanged";

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
