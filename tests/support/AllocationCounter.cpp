// Replaces the global allocation functions of the test program with counting
// forwarders. Everything here must itself be allocation-free and safe to run
// before main and on any thread.

#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define EMBRAX_TEST_UNDER_SANITIZER 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // GCC announces its sanitizers through these macros, Clang through __has_feature. Defining the
    // name twice with the same value is allowed.
    #define EMBRAX_TEST_UNDER_SANITIZER 1
#endif

// The C functions are taken over only where glibc exports its own allocator
// under a second name to forward to; sanitizers bring an allocator of their
// own, which must stay in charge.
#if defined(__GLIBC__) && ! defined(EMBRAX_TEST_UNDER_SANITIZER)
    #define EMBRAX_TEST_HOOK_MALLOC 1
// Forwarding to these names bypasses the replacements below. Calling malloc from inside the
// replaced malloc would recurse without end.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);
}
#else
    #define EMBRAX_TEST_HOOK_MALLOC 0
#endif

namespace
{
// The size logs are rings of this length: allocation number n goes into slot n % 64, so number 70
// overwrites slot 6.
constexpr std::size_t sizeLogLength = 64;

// Plain thread_local integers of the executable live in static TLS: touching
// them never allocates, not even on a thread's first access.
thread_local int threadArmed = 0;
// Armed and paused are depths, not flags, so counters and pauses can be nested.
thread_local int threadPaused = 0;
// The totals are never reset; each counter remembers where they stood when it began and reports
// the difference.
thread_local std::size_t threadCount = 0;
thread_local std::size_t threadBytes = 0;
thread_local std::size_t threadSizes[sizeLogLength];

// The same state for the whole process. It is constant-initialised, so allocations made before
// main find it ready.
std::atomic<int> allArmed { 0 };
std::atomic<std::size_t> allCount { 0 };
std::atomic<std::size_t> allBytes { 0 };
std::atomic<std::size_t> allSizes[sizeLogLength];

// Called once per request, before the memory is obtained, so requests that then fail are counted
// too. The two halves are independent: one allocation can enter both the thread's totals and the
// process's.
inline void record (std::size_t size) noexcept
{
    if (threadArmed > 0 && threadPaused == 0)
    {
        threadSizes[threadCount % sizeLogLength] = size;
        ++threadCount;
        threadBytes += size;
    }

    if (allArmed.load (std::memory_order_relaxed) > 0)
    {
        // fetch_add hands each thread its own index, so simultaneous allocations log to different
        // slots until the ring wraps. The count rises before the size is stored, so the log should
        // be read when the watched threads are idle.
        const auto index = allCount.fetch_add (1, std::memory_order_relaxed);
        allSizes[index % sizeLogLength].store (size, std::memory_order_relaxed);
        allBytes.fetch_add (size, std::memory_order_relaxed);
    }
}

// The raw functions do not count; their callers record first. Going past the hooked malloc keeps
// one operator new from being counted twice.
inline void* rawMalloc (std::size_t size) noexcept
{
#if EMBRAX_TEST_HOOK_MALLOC
    return __libc_malloc (size);
#else
    return std::malloc (size);
#endif
}

inline void* rawAligned (std::size_t alignment, std::size_t size) noexcept
{
#if EMBRAX_TEST_HOOK_MALLOC
    return __libc_memalign (alignment, size);
#else
    void* result = nullptr;
    return posix_memalign (&result, alignment, size) == 0 ? result : nullptr;
#endif
}

// Releases plain and aligned memory alike, since both come from the same C allocator. This lets
// every operator delete below forward here.
inline void rawFree (void* pointer) noexcept
{
#if EMBRAX_TEST_HOOK_MALLOC
    __libc_free (pointer);
#else
    std::free (pointer);
#endif
}

// Follows the standard's protocol for operator new: on failure the new-handler is called and the
// request tried again, until memory is found or no handler is installed. Recording outside the
// loop counts a retried request once.
void* countedNew (std::size_t size, bool throwing)
{
    record (size);

    for (;;)
    {
        // operator new must return a non-null pointer even for size 0, which malloc need not do.
        // One byte is requested, while 0 bytes are recorded.
        if (auto* pointer = rawMalloc (size == 0 ? 1 : size))
            return pointer;

        auto handler = std::get_new_handler();

        if (handler == nullptr)
        {
            if (throwing)
                throw std::bad_alloc();

            return nullptr;
        }

        // The handler has to free memory, install another handler, throw or end the program; if it
        // merely returns, the loop goes round again.
        handler();
    }
}

void* countedAlignedNew (std::size_t size, std::align_val_t alignment, bool throwing)
{
    record (size);

    // memalign and posix_memalign want at least the alignment of a pointer.
    auto align = static_cast<std::size_t> (alignment);

    // With 8-byte pointers an alignment of 4 becomes 8, while 64 stays as it is.
    if (align < sizeof (void*))
        align = sizeof (void*);

    for (;;)
    {
        if (auto* pointer = rawAligned (align, size == 0 ? 1 : size))
            return pointer;

        auto handler = std::get_new_handler();

        if (handler == nullptr)
        {
            if (throwing)
                throw std::bad_alloc();

            return nullptr;
        }

        handler();
    }
}
} // namespace

//==============================================================================
void* operator new (std::size_t size) { return countedNew (size, true); }
void* operator new[] (std::size_t size) { return countedNew (size, true); }
// The nothrow forms report failure as a null pointer, which is why they pass false.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedNew (size, false); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedNew (size, false); }
void* operator new (std::size_t size, std::align_val_t alignment) { return countedAlignedNew (size, alignment, true); }
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return countedAlignedNew (size, alignment, true);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedNew (size, alignment, false);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedNew (size, alignment, false);
}

// Deallocations are not counted, and the size and alignment arguments are not needed to free the
// memory.
void operator delete (void* pointer) noexcept { rawFree (pointer); }
void operator delete[] (void* pointer) noexcept { rawFree (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { rawFree (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { rawFree (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { rawFree (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { rawFree (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { rawFree (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { rawFree (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { rawFree (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { rawFree (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { rawFree (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { rawFree (pointer); }

//==============================================================================
#if EMBRAX_TEST_HOOK_MALLOC
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        record (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        // Four elements of 16 bytes count as one allocation of 64 bytes.
        record (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // With glibc, size 0 frees the block, so it is no allocation. Otherwise the full new size
        // is recorded, not the growth: going from 100 to 150 bytes adds 150, even if the block
        // stays in place.
        if (size > 0)
            record (size);

        return __libc_realloc (pointer, size);
    }

    // Replaced together with the allocating functions so that the whole family ends in the same
    // allocator.
    void free (void* pointer) noexcept { __libc_free (pointer); }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        record (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        record (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // The alignment must be a power of two no smaller than a pointer: 24 fails because 24 & 23
        // is 16, while 32 & 31 is 0. Rejected calls return before they are recorded.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        record (size);
        auto* pointer = __libc_memalign (alignment, size);

        // Failure is reported by the return value, and *result is left untouched.
        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        record (size);
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        // pvalloc rounds up to whole pages, but the size asked for is what counts: with 4096-byte
        // pages, 5000 is recorded although 8192 are reserved.
        record (size);
        return __libc_pvalloc (size);
    }
}
#endif

//==============================================================================
namespace embrax::test
{

// Takes the starting totals first and arms afterwards. Counters may overlap: if an outer one has
// seen 3 allocations when an inner one starts and 2 more follow, the outer reports 5 and the inner
// 2.
ScopedAllocationCounter::ScopedAllocationCounter (Threads threadsToWatch) noexcept :
    threads (threadsToWatch)
{
    if (threads == Threads::all)
    {
        startCount = allCount.load();
        startBytes = allBytes.load();
        allArmed.fetch_add (1);
    }
    else
    {
        startCount = threadCount;
        startBytes = threadBytes;
        ++threadArmed;
    }
}

// A counter for this thread must be read and destroyed on the thread that made it, since the
// thread_local values are those of whichever thread runs the code.
ScopedAllocationCounter::~ScopedAllocationCounter()
{
    if (threads == Threads::all)
        allArmed.fetch_sub (1);
    else
        --threadArmed;
}

std::size_t ScopedAllocationCounter::getNumAllocations() const noexcept
{
    return (threads == Threads::all ? allCount.load() : threadCount) - startCount;
}

std::size_t ScopedAllocationCounter::getNumBytes() const noexcept
{
    return (threads == Threads::all ? allBytes.load() : threadBytes) - startBytes;
}

std::size_t ScopedAllocationCounter::getFirstAllocationSize() const noexcept
{
    const auto count = getNumAllocations();

    // The log keeps the most recent sizes only.
    if (count == 0 || count > sizeLogLength)
        return 0;

    // The first counted allocation took the slot of the starting total. With a start of 70 that is
    // slot 6, which survives until the 65th allocation since then overwrites it.
    return threads == Threads::all ? allSizes[startCount % sizeLogLength].load()
                                   : threadSizes[startCount % sizeLogLength];
}

// Leaves the totals and the armed depth alone, so running counters simply carry on when the last
// pause on this thread ends.
ScopedAllocationPause::ScopedAllocationPause() noexcept { ++threadPaused; }

ScopedAllocationPause::~ScopedAllocationPause() { --threadPaused; }

// Lets a test that depends on malloc being counted find out whether it is.
bool countsCAllocations() noexcept { return EMBRAX_TEST_HOOK_MALLOC != 0; }

} // namespace embrax::test
