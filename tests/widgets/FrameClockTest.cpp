// The display's frame clock: ticks on the message thread, none after it is
// stopped, and no backlog while the message thread is busy.

#include "widgets/FrameClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
struct CountingClock : FrameClock
{
    ~CountingClock() override { stopTimer(); }

    void timerCallback() override
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        times.push_back (juce::Time::getMillisecondCounterHiRes());

        if (onTick)
            onTick();
    }

    std::function<void()> onTick;
    std::vector<double> times;
    bool onMessageThread = true;
};

void stopLoop() { juce::MessageManager::getInstance()->stopDispatchLoop(); }
} // namespace

// One test, since JUCE's message loop runs only once in a process.
TEST (FrameClock, TicksOnTheMessageThreadNeverAfterItStopsAndWithNoBacklogAfterABusySpell)
{
    // First five ticks, then a stop, then long enough for several more ticks
    // had the clock kept going. Then a clock whose first tick holds the
    // message thread for 30 intervals: one that queued a tick per interval
    // would deliver them back to back afterwards.
    CountingClock stopping, busy;
    stopping.onTick = [&]
    {
        if (stopping.times.size() == 5)
        {
            stopping.stopTimer();
            juce::Timer::callAfterDelay (150, [&] { busy.startTimer (5); });
        }
    };
    busy.onTick = [&]
    {
        if (busy.times.size() == 1)
            juce::Thread::sleep (150);

        if (busy.times.size() == 6)
        {
            busy.stopTimer();
            stopLoop();
        }
    };

    stopping.startTimer (10);
    EXPECT_TRUE (stopping.isTimerRunning());
    EXPECT_EQ (stopping.getTimerInterval(), 10);

    // In case the ticks never come; a timer of the test's own, gone with it.
    struct Watchdog : juce::Timer
    {
        void timerCallback() override { stopLoop(); }
    } watchdog;

    watchdog.startTimer (10000);
    juce::MessageManager::getInstance()->runDispatchLoop();
    watchdog.stopTimer();

    EXPECT_EQ (stopping.times.size(), 5u) << "ticks, with a stop after the fifth";
    EXPECT_FALSE (stopping.isTimerRunning());
    EXPECT_TRUE (stopping.onMessageThread && busy.onMessageThread);
    ASSERT_EQ (busy.times.size(), 6u);

    // The tick that waited comes at once, and the clock's next one up to an
    // interval later: no more than two within an interval.
    int soonAfter = 0;

    for (size_t i = 1; i < busy.times.size(); ++i)
        if (busy.times[i] - busy.times[1] < 3.0)
            ++soonAfter;

    EXPECT_LE (soonAfter, 2) << "ticks within 3 ms of the first after the busy one";
}
