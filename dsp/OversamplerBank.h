#pragma once

#include "dsp/Oversampler.h"

#include <array>
#include <memory>

/** The four oversamplers of the chain (factors 1, 2, 4 and 8), all built up
    front so that switching between them never allocates, and which one is in
    use. Each has a latency of a whole number of host samples. */
class OversamplerBank
{
public:
    static constexpr int numFactors = 4;

    /** The factors' names, in the order of their indices. */
    static constexpr std::array<const char*, numFactors> factorNames { "1x", "2x", "4x", "8x" };

    /** Builds the four for blocks of up to maxBlockSize samples. */
    explicit OversamplerBank (int maxBlockSize);

    /** Sets up every oversampler for blocks of up to maxBlockSize samples and clears its state. */
    void prepare (int maxBlockSize);

    /** Clears the state of all four. */
    void reset() noexcept;

    /** Makes index 0..3 (clamped) the one in use; one newly chosen starts
        from cleared state. Returns whether the choice changed. */
    bool select (int index) noexcept;

    int getIndex() const noexcept { return index; }
    int getFactor() const noexcept { return 1 << index; }

    /** The latency of the one in use, in samples at the host's rate. */
    int getLatencySamples() const noexcept { return oversamplers[(size_t) index]->getLatencyInSamples(); }

    Oversampler& current() noexcept { return *oversamplers[(size_t) index]; }

private:
    std::array<std::unique_ptr<Oversampler>, numFactors> oversamplers;
    int index = 2;
};
