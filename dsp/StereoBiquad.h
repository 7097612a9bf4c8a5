#pragma once

#include <array>
#include <cstddef>

/** A second-order filter for up to two channels, in transposed direct form II,
    with coefficients normalised so that a0 = 1. Coefficients and state are
    double: in single precision a low corner at the host's rate (a 20 Hz high-pass
    at 44.1 kHz has its poles within 0.003 of the unit circle) amplifies the
    rounding of every sample into noise some 80 dB below the signal. Designing
    leaves the state alone. */
class StereoBiquad
{
public:
    /** One sample of channel 0 or 1. */
    inline float processSample (int channel, float input) noexcept
    {
        auto& c1 = s1[(size_t) channel];
        auto& c2 = s2[(size_t) channel];
        const auto x = (double) input;
        const auto y = b0 * x + c1;
        c1 = b1 * x - a1 * y + c2;
        c2 = b2 * x - a2 * y;
        return (float) y;
    }

    /** Second-order Butterworth high-pass, corner in Hz. */
    void setHighPass (double sampleRate, double frequency) noexcept;

    /** Second-order Butterworth low-pass, corner in Hz. */
    void setLowPass (double sampleRate, double frequency) noexcept;

    /** Cookbook high shelf with slope 1, corner in Hz, gain in dB. */
    void setHighShelf (double sampleRate, double frequency, double gainDecibels) noexcept;

    /** Sets a channel's memory to where a constant input leaves it, and
        returns the constant output (the input times the gain at 0 Hz). */
    float setSteadyState (int channel, float input) noexcept;

    /** Clears the memory of both channels. */
    void reset() noexcept;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    std::array<double, 2> s1 {}, s2 {};
};
