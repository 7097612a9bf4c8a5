#include "dsp/VectorVariant.h"

namespace
{
VectorVariant::Kind best() noexcept
{
#if EMBRAX_HAS_AVX2_VARIANT
    // This may run before the compiler's own start-up code has looked at the
    // processor, so it looks first. The check includes the system's support
    // for the wider registers.
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2"))
        return VectorVariant::Kind::avx2;
#endif

    return VectorVariant::Kind::sse2;
}
} // namespace

std::atomic<VectorVariant::Kind> VectorVariant::chosen { best() };

bool VectorVariant::isAvailable (Kind kind) noexcept { return kind == Kind::sse2 || best() == Kind::avx2; }

bool VectorVariant::force (Kind kind) noexcept
{
    if (! isAvailable (kind))
        return false;

    chosen.store (kind, std::memory_order_relaxed);
    return true;
}

void VectorVariant::useBest() noexcept { chosen.store (best(), std::memory_order_relaxed); }
