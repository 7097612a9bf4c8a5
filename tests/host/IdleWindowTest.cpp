// A window with nothing to repaint lets its refresh timer stop, so that a
// still editor does not wake the message thread: a repaint asked for
// afterwards, and a vertical-blank listener added afterwards, must still be
// served at once. The tests run alone, as other programs' windows on the
// display would wake the window's message thread. Needs a display (the test
// script runs the suite under Xvfb); skipped without one.

#include "compat/JuceCompat.h"
#include "editor/BareXServer.h"
#include "support/HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using embrax::test::pumpMessages;
using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;

namespace
{
struct CountingWindow : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }

    int paints = 0;
};

struct CountingListener : embrax::compat::VBlankListener
{
    void onVBlankTick() override { ++calls; }

    int calls = 0;
};

/** Runs the message loop until `done` or the timeout (ms); true if `done`. */
bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        pumpMessages (2);
    }

    return true;
}

/** How often the calling thread has gone to sleep of its own accord. */
long voluntarySwitchesOfThisThread()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/thread-self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("voluntary_ctxt_switches:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

/** Runs the blocking message loop a host runs (it sleeps until there is a message or an event)
    for about a second, stopped from another thread; how often the message thread woke meanwhile. */
long wakeUpsOfTheMessageLoopOverASecond()
{
    std::thread stopper (
        []
        {
            std::this_thread::sleep_for (std::chrono::seconds (1));
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    const auto before = voluntarySwitchesOfThisThread();
    juce::MessageManager::getInstance()->runDispatchLoop();
    const auto after = voluntarySwitchesOfThisThread();
    stopper.join();
    return after - before;
}

/** A small opaque window on the desktop that has painted once. */
class IdleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

        ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";

        window.setOpaque (true);
        window.setBounds (0, 0, 120, 80);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (runUntil ([&] { return window.paints > 0; }, 3000)) << "the first paint never came";
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    CountingWindow window;
};
} // namespace

TEST_F (IdleWindow, AStillWindowStillPaintsARepaintAndCallsANewListenerAtOnce)
{
    // Long past the last paint: the window has gone idle, though it still
    // holds the image it painted into.
    pumpMessages (400);
    const auto paintsBefore = window.paints;
    window.repaint();
    EXPECT_TRUE (runUntil ([&] { return window.paints > paintsBefore; }, 100))
        << "a repaint of an idle window waited longer than 100 ms";

    // Past the time the window lets that image go: its timer has stopped.
    pumpMessages (3300);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    CountingListener listener;
    peer->addVBlankListener (&listener);
    EXPECT_TRUE (runUntil ([&] { return listener.calls >= 3; }, 100))
        << "a listener added to an idle window got " << listener.calls << " calls in 100 ms";
    peer->removeVBlankListener (&listener);
}

TEST_F (IdleWindow, AStillWindowLetsTheMessageThreadSleep)
{
    pumpMessages (400);

    // A window's repaint timer ticking at the display's rate (100 Hz under Xvfb) wakes the
    // message thread a hundred times a second or more, however loaded the machine; a still
    // window, a few times at most.
    const auto paintsBefore = window.paints;
    const auto wakeUps = wakeUpsOfTheMessageLoopOverASecond();
    EXPECT_LT (wakeUps, 30) << "the message thread woke " << wakeUps << " times in a second for a still window";
    EXPECT_EQ (window.paints, paintsBefore) << "the still window painted again";
}
