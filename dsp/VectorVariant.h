#pragma once

#include <atomic>

/** Which build of the vectorised loops runs: each is compiled for SSE2 and
    for AVX2 (x86-64, GCC or Clang), with the same operations in the same
    order, so both give the same bits. AVX2 is chosen at load where the
    machine has it; reading the choice is one relaxed atomic load. */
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
