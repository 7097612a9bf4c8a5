#pragma once

#include <atomic>

/** Which build of the vectorised loops runs: each of them is compiled twice
    on x86-64 with GCC or Clang, once for the baseline instruction set (SSE2)
    and once for AVX2, and called through a test of the variant chosen here.
    Both builds use the same operations in the same order and neither uses
    fused multiply-adds, so both give the same results bit for bit; the tests
    force each in turn to show it.

    The choice is made when the library is loaded (AVX2 where the processor
    and the system support it), and is one relaxed atomic read per loop call:
    no lock, no allocation. */
class VectorVariant
{
public:
    enum class Kind
    {
        sse2,
        avx2
    };

    /** Whether this build carries the variant and this processor can run it. */
    static bool isAvailable (Kind kind) noexcept;

    /** The variant the loops run. */
    static Kind current() noexcept { return chosen.load (std::memory_order_relaxed); }

    /** Makes the loops run the given variant from now on, if available
        (returns whether it is); for tests, never while audio is processed. */
    static bool force (Kind kind) noexcept;

    /** Goes back to the best variant available. */
    static void useBest() noexcept;

    /** Whether the AVX2 build runs: the one test every vectorised loop makes. */
    static bool useAvx2() noexcept { return current() == Kind::avx2; }

private:
    static std::atomic<Kind> chosen;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #define EMBRAX_HAS_AVX2_VARIANT 1
    // Compiles a function for AVX2 (without FMA, which AVX2 does not imply).
    #define EMBRAX_AVX2_TARGET __attribute__ ((target ("avx2")))
#else
    #define EMBRAX_HAS_AVX2_VARIANT 0
    #define EMBRAX_AVX2_TARGET
#endif
