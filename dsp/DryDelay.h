#pragma once

#include <array>

/** The dry path's delay, a whole number of samples (the oversampler's
    latency) on up to two channels: out[n] = in[n - delay], with silence
    before the first sample after a reset. A change of delay takes effect at
    once, reading further back into the samples already kept or nearer.

    The chain calls it once per chunk; each call copies the chunk into the
    kept history and the delayed samples out of it, instead of a modulo and
    a call per sample. */
class DryDelay
{
public:
    /** The longest delay, in samples. */
    static constexpr int maxDelay = 255;

    /** Longest run of samples per call. */
    static constexpr int maxRun = 256;

    /** 0..maxDelay samples (clamped). */
    void setDelay (int samples) noexcept;
    int getDelay() const noexcept { return delay; }

    /** Clears the history. */
    void reset() noexcept;

    /** Takes numSamples (up to maxRun) new samples of a channel (0 or 1)
        and writes the same number, delayed. */
    void process (int channel, const float* input, float* output, int numSamples) noexcept;

private:
    int delay = 0;

    // Per channel: the last maxDelay samples, then room for a run.
    std::array<std::array<float, maxDelay + maxRun>, 2> history {};
};
