#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

/** The four oversamplers of the chain (factors 1, 2, 4 and 8), all built up
    front so that switching between them never allocates, and which one is in
    use. Half-band equiripple FIR stages at maximum quality with integer
    latency: 0, 49, 61 and 65 samples at any rate. */
class OversamplerBank
{
public:
    static constexpr int numFactors = 4;

    /** The factors' names, in the order of their indices. */
    static constexpr std::array<const char*, numFactors> factorNames { "1x", "2x", "4x", "8x" };

    /** Builds the four for two channels and blocks of up to maxBlockSize samples. */
    explicit OversamplerBank (int maxBlockSize);

    /** Sets up every oversampler for blocks of up to maxBlockSize samples of
        numChannels channels (1 or 2) and clears its state. JUCE's oversampler
        keeps its filter state, and the delay line of its integer latency, for a
        fixed number of channels, and that delay line asserts on a block of any
        other width: a change of width builds all four anew. Each channel is
        filtered on its own, so the output is the same either way. */
    void prepare (int maxBlockSize, int numChannels);

    /** The channels the oversamplers are built for, 1 or 2. */
    int getNumChannels() const noexcept { return channels; }

    /** Makes index 0..3 (clamped) the one in use; one newly chosen starts
        from cleared state. Returns whether the choice changed. */
    bool select (int index) noexcept;

    int getIndex() const noexcept { return index; }
    int getFactor() const noexcept { return 1 << index; }

    /** The latency of the one in use, in samples at the host's rate. */
    int getLatencySamples() const noexcept;

    juce::dsp::Oversampling<float>& current() noexcept { return *oversamplers[(size_t) index]; }

private:
    void build (int numChannels, int maxBlockSize);

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numFactors> oversamplers;
    int index = 2;
    int channels = 0;
};
