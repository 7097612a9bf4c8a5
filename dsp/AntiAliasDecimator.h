#pragma once

#include <array>

/** The design of the last halving of the rate on the way down: a steep
    low-pass at twice the host's rate, flat to 0.4535 of the host's rate and
    100 dB down from its Nyquist, so nothing folds back. One design per half
    sample of delay, so that the oversampling path's latency can be made
    whole (docs/design-notes.md has the reasoning). */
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
