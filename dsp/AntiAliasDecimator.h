#pragma once

#include <array>

/** The last halving of the rate on the way down from the oversampled rate: a
    steep low-pass at twice the host's rate, computed only at the samples
    kept.

    It passes up to 0.4535 of the host's rate (20 kHz at 44.1 kHz) within
    0.04 dB and is at least 100 dB down from the host's Nyquist up, so that
    nothing the saturator leaves above the Nyquist folds back. A half-band
    filter cannot do this: its transition band is centred on the host's
    Nyquist, so half of it always folds back.

    A linear-phase filter that steep would delay by some 87 samples (at the
    doubled rate). These designs (see scripts/design-anti-alias.py) delay by
    73.5 to 75 samples instead, with a phase within 0.004 rad of that pure
    delay over the passband, and pay with more taps. The delay is picked in
    half samples so that the whole oversampling path has a latency of whole
    host samples and the dry path lines up with it exactly. */
class AntiAliasDecimator
{
public:
    /** Taps of the filter, at twice the host's rate. */
    static constexpr int numTaps = 192;

    /** The longest delay there is a design for, in samples at the doubled rate. */
    static constexpr double longestDelay = 75.0;

    /** Sets up the design with a delay of longestDelay + extraDelay samples
        at the doubled rate (extraDelay -1.5, -1, -0.5 or 0; others are taken
        to the nearest of them). */
    void prepare (double extraDelay);

    /** The filter's delay in samples at the doubled rate. */
    double getDelay() const noexcept { return delay; }

    /** The taps, first to last, normalised to unity at DC. */
    const std::array<float, numTaps>& getTaps() const noexcept { return taps; }

private:
    std::array<float, numTaps> taps {};
    double delay = 0.0;
};
