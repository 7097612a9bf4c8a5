#pragma once

// The builds of the vectorised loops this processor can run, and a guard
// that runs one of them for a scope.

#include "dsp/VectorVariant.h"

#include <string>
#include <vector>

namespace embrax::test
{

inline std::vector<VectorVariant::Kind> availableVectorVariants()
{
    std::vector<VectorVariant::Kind> kinds;

    for (const auto kind : { VectorVariant::Kind::sse2, VectorVariant::Kind::avx2 })
        if (VectorVariant::isAvailable (kind))
            kinds.push_back (kind);

    return kinds;
}

inline std::string vectorVariantName (VectorVariant::Kind kind)
{
    return kind == VectorVariant::Kind::avx2 ? "AVX2" : "SSE2";
}

/** Runs the given build of the loops until the end of the scope, then the best one again. */
class ScopedVectorVariant
{
public:
    explicit ScopedVectorVariant (VectorVariant::Kind kind) { forced = VectorVariant::force (kind); }
    ~ScopedVectorVariant() { VectorVariant::useBest(); }

    bool isForced() const noexcept { return forced; }

private:
    bool forced = false;
};

} // namespace embrax::test
