#pragma once

// Counts heap allocations made while a ScopedAllocationCounter is alive.
//
// The test programs replace the global operator new / delete (every form) and,
// on glibc without sanitizers, the C allocation functions as well (malloc,
// calloc, realloc, memalign, posix_memalign, aligned_alloc, valloc). JUCE's
// HeapBlock, and so AudioBuffer, allocate through malloc, so counting only
// operator new would miss them. Counting is cheap and off unless armed.
//
//     {
//         embrax::test::ScopedAllocationCounter counter;
//         processor.processBlock (buffer, midi);
//         EXPECT_EQ (counter.getNumAllocations(), 0u);
//     }
//
// By default only the thread that created the counter is watched, so message
// thread timers or a host's worker threads cannot produce false positives.
// Pass Threads::all to count every thread of the process (for example while a
// hosted plug-in processes on a thread of its own).

#include <cstddef>

namespace embrax::test
{

class ScopedAllocationCounter
{
public:
    enum class Threads
    {
        thisThread,
        all
    };

    explicit ScopedAllocationCounter (Threads threadsToWatch = Threads::thisThread) noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations (operator new, malloc, calloc, realloc, aligned forms) since construction. */
    std::size_t getNumAllocations() const noexcept;

    /** Bytes requested by those allocations. */
    std::size_t getNumBytes() const noexcept;

    /** Size in bytes of the first allocation counted, or 0 if there was none
        (a hint for finding the culprit in a debugger). */
    std::size_t getFirstAllocationSize() const noexcept;

private:
    Threads threads;
    std::size_t startCount, startBytes;
};

/** Stops counting on this thread while alive, for work a test deliberately
    leaves out of a measurement. Counters of Threads::all still count. */
class ScopedAllocationPause
{
public:
    ScopedAllocationPause() noexcept;
    ~ScopedAllocationPause();

    ScopedAllocationPause (const ScopedAllocationPause&) = delete;
    ScopedAllocationPause& operator= (const ScopedAllocationPause&) = delete;
};

/** True when the C allocation functions are counted too (glibc, no sanitizer);
    otherwise only operator new is. */
bool countsCAllocations() noexcept;

} // namespace embrax::test
