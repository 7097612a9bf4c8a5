#pragma once

#include <array>
#include <cstddef>

/** A second-order filter for up to two channels, in transposed direct form II,
    with coefficients normalised so that a0 = 1. The designs compute in double
    and store single-precision coefficients; designing leaves the state alone. */
class StereoBiquad
{
public:
    /** One sample of channel 0 or 1. */
    inline float processSample (int channel, float x) noexcept
    {
        auto& c1 = s1[(size_t) channel];
        auto& c2 = s2[(size_t) channel];
        const auto y = b0 * x + c1;
        c1 = b1 * x - a1 * y + c2;
        c2 = b2 * x - a2 * y;
        return y;
    }

    /** Second-order Butterworth high-pass, corner in Hz. */
    void setHighPass (double sampleRate, double frequency) noexcept;

    /** Second-order Butterworth low-pass, corner in Hz. */
    void setLowPass (double sampleRate, double frequency) noexcept;

    /** Cookbook high shelf with slope 1, corner in Hz, gain in dB. */
    void setHighShelf (double sampleRate, double frequency, double gainDecibels) noexcept;

    /** Clears the memory of both channels. */
    void reset() noexcept;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<float, 2> s1 {}, s2 {};
};
