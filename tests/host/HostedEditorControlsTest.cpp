// The editor of the built EMBRAX.vst3 in a JUCE VST3 host's window, used with
// the mouse and the keyboard through the X server (XTest), as a person at the
// host would: a right-click on a knob opens the plug-in's parameter menu at
// the pointer (JUCE's host adds no items of its own), a value typed into a
// knob's field reaches the host, and the arrow keys step a clicked knob, each
// as a gesture the host sees. Needs a display (the test script runs the suite
// under Xvfb); skipped without one.

#include "editor/BareXServer.h"
#include "support/HostedPlugin.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

using embrax::test::closeEditor;
using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;
using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;
namespace xdriver = embrax::test::xdriver;

namespace
{

struct HostWindow : juce::DocumentWindow
{
    HostWindow() :
        juce::DocumentWindow ("EMBRAX controls", juce::Colours::black, juce::DocumentWindow::closeButton, true)
    {
    }
    void closeButtonPressed() override { setVisible (false); }
};

struct HostSideGestures : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

// Where the controls are in the editor at its design size (the main view's
// layout, which its own tests pin down): the drive knob's face, the high cut
// knob's value row.
constexpr int driveFaceX = 140, driveFaceY = 682;
constexpr int highCutValueX = 320, highCutValueY = 854;

} // namespace

TEST (HostedEditorControls, MenuTypingAndKeysInAVst3HostsWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";
    ASSERT_TRUE (xdriver::available()) << "the X server has no XTest extension";

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (48000.0, 512, 2));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    HostWindow window;
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (30, 30);
    window.setVisible (true);
    pumpMessages (400);

    // The plug-in draws into an X window of its own inside the host's.
    const auto screen = editor->getScreenBounds();
    const auto pluginWindow = xdriver::findWindow (
        [&screen] (const xdriver::Window& w)
        { return w.width == 760 && w.height == 920 && w.x == screen.getX() && w.y == screen.getY(); });
    ASSERT_TRUE (pluginWindow.has_value()) << "no 760 x 920 window at the editor's place " << screen.toString();

    auto* drive = plugin.findParameter ("drive");
    auto* highCut = plugin.findParameter ("highCut");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (highCut, nullptr);

    // A right-click on a knob: the plug-in's menu, at the pointer.
    {
        const auto before = xdriver::topLevelWindows();
        const auto x = pluginWindow->x + driveFaceX, y = pluginWindow->y + driveFaceY;
        xdriver::clickAt (x, y, 3);
        pumpMessages (300);

        const auto opened = xdriver::newTopLevelWindows (before);
        ASSERT_EQ (opened.size(), 1u) << "one menu window";
        EXPECT_TRUE (opened[0].overrideRedirect);
        EXPECT_LE (std::abs (opened[0].x - x), 4) << "at the pointer";
        EXPECT_LE (std::abs (opened[0].y - y), 4) << "at the pointer";
        EXPECT_GT (opened[0].height, 60) << "our four items: the host added none, and ours are all there";

        xdriver::pressKey ("Escape");
        pumpMessages (300);
        EXPECT_TRUE (xdriver::newTopLevelWindows (before).empty()) << "Escape closes the menu";
        EXPECT_FLOAT_EQ (drive->getValue(), 0.25f) << "the right button changed nothing";
    }

    // A value typed into the high cut knob reaches the host.
    xdriver::clickAt (pluginWindow->x + highCutValueX, pluginWindow->y + highCutValueY);
    pumpMessages (300);
    xdriver::type ("8k");
    xdriver::pressKey ("Return");
    pumpMessages (300);
    EXPECT_EQ (highCut->getCurrentValueAsText(), "8.00 kHz") << "typed into the plug-in's window";

    // A clicked knob takes the arrow keys, each key a gesture the host sees.
    HostSideGestures gestures;
    xdriver::clickAt (pluginWindow->x + driveFaceX, pluginWindow->y + driveFaceY);
    pumpMessages (200);
    drive->addListener (&gestures);
    xdriver::pressKey ("Up");
    pumpMessages (200);
    xdriver::pressKey ("Up");
    pumpMessages (300);
    drive->removeListener (&gestures);
    EXPECT_NEAR (drive->getValue(), 0.27f, 1.0e-3f) << "two steps of a hundredth";
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);

    pumpMessages (250);
    closeEditor (editor);
    pumpMessages (50);
    window.clearContentComponent();
    window.setVisible (false);
    pumpMessages (20);
}
