#include "widgets/FrameClock.h"

#if JUCE_LINUX
    #include <sys/timerfd.h>
    #include <unistd.h>

    #include <cstdint>
#endif

/** The timer descriptor and the clock it ticks. The event loop's entry holds
    this, not the clock: a round of the loop that collected the entry before a
    stop still runs it afterwards, and then finds no clock to tick (and reads
    nothing from a descriptor number that may by then be another's). */
struct FrameClock::Descriptor
{
    FrameClock* clock = nullptr;
    int fd = -1;
};

/** Where there is no timer descriptor: JUCE's timer. */
struct FrameClock::Fallback : juce::Timer
{
    explicit Fallback (FrameClock& c) :
        clock (c)
    {
    }

    void timerCallback() override { clock.tick(); }

    FrameClock& clock;
};

FrameClock::FrameClock() = default;

FrameClock::~FrameClock() { stopTimer(); }

void FrameClock::startTimer (int intervalMilliseconds)
{
    const auto ms = juce::jmax (1, intervalMilliseconds);
    interval.store (ms);

#if JUCE_LINUX
    if (descriptor == nullptr && fallback == nullptr)
    {
        if (const auto fd = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC); fd >= 0)
        {
            descriptor = std::make_shared<Descriptor>();
            descriptor->clock = this;
            descriptor->fd = fd;
            juce::LinuxEventLoop::registerFdCallback (fd,
                                                      [d = descriptor] (int)
                                                      {
                                                          if (d->clock == nullptr)
                                                              return;

                                                          // The number of intervals since the last read; one
                                                          // tick stands for them all.
                                                          std::uint64_t expirations = 0;
                                                          [[maybe_unused]] const auto got =
                                                              read (d->fd, &expirations, sizeof (expirations));
                                                          d->clock->tick();
                                                      });
        }
    }

    if (descriptor != nullptr)
    {
        // Due times on the kernel's fixed grid, so that the rate holds however
        // late a wake-up comes.
        itimerspec period {};
        period.it_interval.tv_sec = ms / 1000;
        period.it_interval.tv_nsec = (long) (ms % 1000) * 1000000L;
        period.it_value = period.it_interval;

        if (timerfd_settime (descriptor->fd, 0, &period, nullptr) == 0)
            return;

        stopTimer(); // the descriptor does not work: JUCE's timer takes over
        interval.store (ms);
    }
#endif

    if (fallback == nullptr)
        fallback = std::make_unique<Fallback> (*this);

    fallback->startTimer (ms);
}

void FrameClock::stopTimer()
{
    interval.store (0);

#if JUCE_LINUX
    if (descriptor != nullptr)
    {
        descriptor->clock = nullptr;
        juce::LinuxEventLoop::unregisterFdCallback (descriptor->fd);
        close (descriptor->fd);
        descriptor.reset();
    }
#endif

    if (fallback != nullptr)
        fallback->stopTimer();
}

void FrameClock::tick()
{
    if (isTimerRunning())
        timerCallback();
}
