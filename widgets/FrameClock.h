#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Calls timerCallback() on the message thread at a steady interval, as
    juce::Timer does, with the same names, for a display's frames.

    juce::Timer's shared thread posts each callback and then waits for it to
    have run before it sleeps again, so every tick wakes that thread twice
    besides the message thread. This clock's thread wakes once a tick, posts,
    and sleeps to the next tick; while a tick waits to be delivered (a busy
    message thread) it posts no second one, so ticks never pile up. */
class FrameClock : private juce::AsyncUpdater
{
public:
    FrameClock();

    /** A class that derives from this stops the clock in its own destructor,
        as with juce::Timer, so that no tick reaches a half-destroyed object. */
    ~FrameClock() override;

    /** Called on the message thread every interval while the clock runs. */
    virtual void timerCallback() = 0;

    /** Starts the clock (or changes its interval), in milliseconds, at least 1. */
    void startTimer (int intervalMilliseconds);

    /** Stops the clock; no tick arrives after it returns. Message thread only. */
    void stopTimer();

    bool isTimerRunning() const noexcept { return interval.load() > 0; }
    int getTimerInterval() const noexcept { return interval.load(); }

private:
    class Ticker;

    void handleAsyncUpdate() override;

    std::atomic<int> interval { 0 }; // ms, 0 while stopped
    std::unique_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
