#pragma once

#include <array>
#include <vector>

/** The last halving of the rate on the way down from the oversampled rate: a
    steep linear-phase low-pass at twice the host's rate, computed only at the
    samples kept.

    It passes up to 0.4535 of the host's rate (20 kHz at 44.1 kHz) within a
    hundredth of a decibel and is at least 100 dB down from 0.5431 of it
    (23.95 kHz) up, so that whatever the saturator leaves between the host's
    Nyquist and that edge folds back above the audible band, and nothing from
    further up folds back at all. A half-band filter cannot do this: its
    transition band is centred on the host's Nyquist, so half of it always
    folds back.

    Its delay can carry a fraction of a sample (at the doubled rate), so that
    the whole oversampling path has a latency of whole host samples and the dry
    path lines up with it exactly. */
class AntiAliasDecimator
{
public:
    /** Taps of the filter, at twice the host's rate. */
    static constexpr int numTaps = 151;

    /** Designs the filter with a delay of (numTaps - 1) / 2 + extraDelay
        samples at the doubled rate (extraDelay -2..2), and clears the memory. */
    void prepare (double extraDelay);

    void reset() noexcept;

    /** Takes 2 * numOutputSamples samples per channel (one or two channels) at
        the doubled rate and writes numOutputSamples at the host's rate; input
        and output may be the same memory. */
    void process (const float* const* input, float* const* output, int numChannels, int numOutputSamples) noexcept;

    /** The filter's delay in samples at the doubled rate. */
    double getDelay() const noexcept { return delay; }

    /** The taps, first to last (for inspection by tests). */
    const std::array<float, numTaps>& getTaps() const noexcept { return taps; }

private:
    std::array<float, numTaps> taps {}; // first to last
    std::array<float, numTaps> reversedTaps {}; // last to first, as the window below is ordered
    double delay = 0.0;

    // The last numTaps input samples of each channel, held twice over so that
    // they can always be read as one contiguous run ending at position + numTaps.
    std::array<std::array<float, 2 * numTaps>, 2> history {};
    int position = 0;
};
