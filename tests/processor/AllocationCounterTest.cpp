// The allocation counter is what every "no allocation on the audio thread"
// check relies on, so it must see each way a heap block can be requested, and
// only on the threads it is asked to watch.

#include "support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using embrax::test::ScopedAllocationCounter;

namespace
{
// Keeps the optimiser from removing a new/delete pair.
void* volatile sink = nullptr;
} // namespace

TEST (AllocationCounter, SeesOperatorNewAndJuceHeapBlocks)
{
    ScopedAllocationCounter counter;

    auto* single = new int (3);
    sink = single;
    delete single;
    EXPECT_EQ (counter.getNumAllocations(), 1u) << "after one operator new";
    EXPECT_EQ (counter.getFirstAllocationSize(), sizeof (int));

    std::vector<float> vector (100);
    sink = vector.data();
    EXPECT_EQ (counter.getNumAllocations(), 2u) << "after a std::vector of 100 floats";

    // AudioBuffer allocates through HeapBlock, i.e. malloc; only visible when
    // the C functions are counted too.
    juce::AudioBuffer<float> buffer (2, 512);
    sink = buffer.getWritePointer (0);

    if (embrax::test::countsCAllocations())
    {
        EXPECT_EQ (counter.getNumAllocations(), 3u) << "after an AudioBuffer of 2 x 512";
        EXPECT_GE (counter.getNumBytes(), 2u * 512u * sizeof (float) + 100u * sizeof (float));
    }
}

TEST (AllocationCounter, CountsNothingOutsideItsScopeOrWhilePaused)
{
    std::size_t measured = 0;

    {
        ScopedAllocationCounter counter;
        {
            embrax::test::ScopedAllocationPause pause;
            std::vector<int> ignored (10);
            sink = ignored.data();
        }
        measured = counter.getNumAllocations();
    }

    EXPECT_EQ (measured, 0u) << "allocations counted while paused";

    ScopedAllocationCounter outer;
    {
        ScopedAllocationCounter inner;
        sink = std::malloc (8);
        std::free (sink);
        EXPECT_EQ (inner.getNumAllocations(), embrax::test::countsCAllocations() ? 1u : 0u);
    }
    EXPECT_EQ (outer.getNumAllocations(), embrax::test::countsCAllocations() ? 1u : 0u)
        << "nested counters both see the allocation";
}

TEST (AllocationCounter, WatchesOtherThreadsOnlyWhenAsked)
{
    const auto allocateOnAnotherThread = []
    {
        std::thread worker ([] { delete new std::vector<int> (50); });
        worker.join();
    };

    {
        // std::thread itself allocates its state on this thread, so start
        // the thread outside the measurement window by pausing around it.
        ScopedAllocationCounter thisThreadOnly;
        {
            embrax::test::ScopedAllocationPause pause;
            allocateOnAnotherThread();
        }
        EXPECT_EQ (thisThreadOnly.getNumAllocations(), 0u) << "a worker's allocations leaked into this thread's count";
    }

    ScopedAllocationCounter everyThread (ScopedAllocationCounter::Threads::all);
    allocateOnAnotherThread();
    EXPECT_GE (everyThread.getNumAllocations(), 2u) << "the worker's vector and its data";
}
