#include "widgets/FrameClock.h"

#include <cmath>

class FrameClock::Ticker : public juce::Thread
{
public:
    explicit Ticker (FrameClock& clockToTick) :
        juce::Thread ("EMBRAX frames"),
        clock (clockToTick)
    {
    }

    ~Ticker() override { stopThread (2000); }

    void run() override
    {
        // Due times on a fixed grid, so that the rate holds however late a
        // wake-up comes; after a long stall (a suspended machine) the grid
        // starts again from now instead of catching up in a burst.
        auto due = juce::Time::getMillisecondCounterHiRes() + clock.interval.load();

        while (! threadShouldExit())
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now < due)
            {
                wait ((int) std::ceil (due - now));
                continue;
            }

            clock.triggerAsyncUpdate();
            // 0 once a stop has begun: the thread is about to be told to end.
            const auto step = (double) juce::jmax (1, clock.interval.load());
            due += step;

            if (due < now)
                due = now + step;
        }
    }

private:
    FrameClock& clock;
};

FrameClock::FrameClock() = default;

FrameClock::~FrameClock() { stopTimer(); }

void FrameClock::startTimer (int intervalMilliseconds)
{
    interval.store (juce::jmax (1, intervalMilliseconds));

    if (ticker == nullptr)
    {
        ticker = std::make_unique<Ticker> (*this);
        ticker->startThread();
    }
}

void FrameClock::stopTimer()
{
    interval.store (0);

    if (ticker != nullptr)
    {
        ticker->signalThreadShouldExit();
        ticker->notify();
        ticker.reset();
    }

    cancelPendingUpdate();
}

void FrameClock::handleAsyncUpdate()
{
    if (isTimerRunning())
        timerCallback();
}
