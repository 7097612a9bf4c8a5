#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Calls timerCallback() on the message thread at a steady interval, as
    juce::Timer does, with the same names, for a display's frames.

    juce::Timer's shared thread posts each callback and then waits for it to
    have run before it sleeps again, so every tick wakes that thread twice
    besides the message thread. On Linux this clock is a timer descriptor that
    the message thread's own event loop watches (the host's, once it hands the
    plug-in its run loop), so a tick wakes the message thread once and no other
    thread at all. A tick that comes while the message thread is busy is
    delivered once when it is free, however many intervals it missed: ticks
    never pile up. Elsewhere it is a juce::Timer. */
class FrameClock
{
public:
    FrameClock();

    /** A class that derives from this stops the clock in its own destructor,
        as with juce::Timer, so that no tick reaches a half-destroyed object. */
    virtual ~FrameClock();

    /** Called on the message thread every interval while the clock runs. */
    virtual void timerCallback() = 0;

    /** Starts the clock (or changes its interval), in milliseconds, at least 1.
        Message thread only. */
    void startTimer (int intervalMilliseconds);

    /** Stops the clock; no tick arrives after it returns. Message thread only. */
    void stopTimer();

    bool isTimerRunning() const noexcept { return interval.load() > 0; }
    int getTimerInterval() const noexcept { return interval.load(); }

private:
    struct Descriptor;
    struct Fallback;

    void tick();

    std::atomic<int> interval { 0 }; // ms, 0 while stopped
    std::shared_ptr<Descriptor> descriptor;
    std::unique_ptr<Fallback> fallback;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
