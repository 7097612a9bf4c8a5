// The editor's right-click menu and typed values in programs nobody here
// wrote the windows of: the standalone program (JUCE's standalone window) and
// jalv.gtk3 (GTK, embedding the plug-in's X11 editor through suil), each on a
// JACK server of its own. The pointer and keyboard go through the X server
// (XTest), and what the screen shows is read back. Needs a display (the test
// script runs the suite under Xvfb); skipped without one.

#include "formats/OutsideHosts.h"

#include <csignal>
#include <functional>
#include <optional>

using namespace embrax::test;

namespace
{

// Where the controls are in the editor at its design size (the main view's
// layout, which its own tests pin down): the drive knob's face, the high cut
// knob's value row.
constexpr int driveFaceX = 140, driveFaceY = 682;
constexpr int highCutValueX = 320, highCutValueY = 854;

/** With the editor's top left corner on the screen at `origin`: a right-click
    on the drive knob opens one pop-up window at the pointer, which Escape
    closes; a value typed into the high cut knob shows in its value row. */
void checkMenuAndTyping (int originX, int originY, const std::function<juce::String()>& log)
{
    const auto before = xdriver::topLevelWindows();
    const auto x = originX + driveFaceX, y = originY + driveFaceY;
    xdriver::clickAt (x, y, 3);
    juce::Thread::sleep (600);

    const auto opened = xdriver::newTopLevelWindows (before);
    ASSERT_EQ (opened.size(), 1u) << "one menu window after the right-click\n" << log();
    EXPECT_TRUE (opened[0].overrideRedirect) << "a pop-up";
    EXPECT_LE (std::abs (opened[0].x - x), 4) << "at the pointer";
    EXPECT_LE (std::abs (opened[0].y - y), 4) << "at the pointer";
    EXPECT_GT (opened[0].height, 60) << "our four items";

    xdriver::pressKey ("Escape");
    juce::Thread::sleep (500);
    EXPECT_TRUE (xdriver::newTopLevelWindows (before).empty()) << "Escape closes the menu";

    // "20.0 kHz" becomes "8.00 kHz" in the value row, and typing "20k" brings
    // back the very pixels of "20.0 kHz" at rest: the keys reached the field,
    // Return applied them and closed it. (The pointer waits on the meters.)
    const auto rowX = originX + highCutValueX - 50, rowY = originY + highCutValueY - 9;
    // Types into the field and waits (a few seconds at most, on a loaded machine) for the row to show what is wanted.
    const auto typeValue = [&] (const std::string& text, const std::function<bool (const xdriver::Pixels&)>& shown)
    {
        xdriver::clickAt (originX + highCutValueX, originY + highCutValueY);
        juce::Thread::sleep (400);
        xdriver::type (text);
        xdriver::pressKey ("Return");
        xdriver::moveTo (originX + 380, originY + 898);
        auto pixels = xdriver::capture (rowX, rowY, 100, 19);

        for (int attempt = 0; attempt < 30 && ! shown (pixels); ++attempt)
        {
            juce::Thread::sleep (100);
            pixels = xdriver::capture (rowX, rowY, 100, 19);
        }

        return pixels;
    };

    xdriver::moveTo (originX + 380, originY + 898);
    juce::Thread::sleep (300);
    const auto atRest = xdriver::capture (rowX, rowY, 100, 19);
    const auto typed = typeValue ("8k", [&] (const xdriver::Pixels& p) { return differingPixels (atRest, p) > 20; });
    EXPECT_GT (differingPixels (atRest, typed), 20) << "8k shows in the row\n" << log();
    const auto typedBack =
        typeValue ("20k", [&] (const xdriver::Pixels& p) { return differingPixels (atRest, p) == 0; });
    EXPECT_EQ (differingPixels (atRest, typedBack), 0) << "20k shows 20.0 kHz again, the field closed\n" << log();
}

} // namespace

TEST (EditorControlsOutside, RightClickAndTypingInTheStandaloneWindow)
{
    if (! canDriveWindows())
        GTEST_SKIP() << "no DISPLAY with XTest: a real window needs an X server (run under xvfb-run)";

    const auto folder = scratchFolder ("standalone-controls");
    const auto home = folder.getChildFile ("home");
    writeStandaloneJackSettings (home);

    DummyJackServer server (folder, 1024);
    JackLoop loop (server.getName(), 2, 48000); // ready once the server answers
    ASSERT_TRUE (loop.getError().isEmpty()) << loop.getError() << "\n" << server.getLog();
    Process standalone ({ EMBRAX_STANDALONE_PATH },
                        standaloneEnvironment (home, server.getName()),
                        folder.getChildFile ("standalone.log"));

    const auto editor = waitForStandaloneEditor (15000);
    ASSERT_TRUE (editor.has_value()) << "the standalone's window did not appear\n" << standalone.getLog();
    juce::Thread::sleep (1000);
    ASSERT_TRUE (closeNoDeviceNotice (standalone)) << standalone.getLog();

    checkMenuAndTyping (editor->x, editor->y, [&standalone] { return standalone.getLog(); });

    EXPECT_NE (standalone.stop (SIGINT, 10000), -1) << standalone.getLog();
}

TEST (EditorControlsOutside, RightClickAndTypingInJalv)
{
    if (! canDriveWindows())
        GTEST_SKIP() << "no DISPLAY with XTest: a real window needs an X server (run under xvfb-run)";

    if (! juce::File ("/usr/bin/jalv.gtk3").existsAsFile())
        GTEST_SKIP() << "jalv.gtk3 is not installed";

    const auto folder = scratchFolder ("jalv-controls");
    DummyJackServer server (folder, 1024);
    JackLoop loop (server.getName(), 2, 48000);
    ASSERT_TRUE (loop.getError().isEmpty()) << loop.getError() << "\n" << server.getLog();
    Process jalv ({ "jalv.gtk3", "-n", "embrax-controls", "urn:quorvel:embrax" },
                  hostEnvironment (server.getName()),
                  folder.getChildFile ("jalv.log"));

    // jalv embeds the plug-in's own X window of the editor's size.
    const auto editor =
        waitForWindow ([] (const xdriver::Window& w) { return w.width == editorWidth && w.height == editorHeight; },
                       20000);
    ASSERT_TRUE (editor.has_value()) << "jalv showed no editor\n" << jalv.getLog();
    juce::Thread::sleep (1000);

    checkMenuAndTyping (editor->x, editor->y, [&jalv] { return jalv.getLog(); });
}
