#pragma once

#include <array>
#include <cstddef>

/** A first-order DC-removing high-pass for up to two channels:
    y = x - x1 + R * y1, computed in double (with its pole this close to 1,
    single precision would turn rounding into audible low-frequency noise). */
class DcBlocker
{
public:
    inline float processSample (int channel, float input) noexcept
    {
        auto& xm = x1[(size_t) channel];
        auto& ym = y1[(size_t) channel];
        const auto x = (double) input;
        const auto y = x - xm + coefficient * ym;
        xm = x;
        ym = y;
        return (float) y;
    }

    /** Sets the pole for the given corner (Hz) at the given rate and clears the memory. */
    void prepare (double sampleRate, double cornerHz = 8.0) noexcept;

    void reset() noexcept;

    /** Sets a channel's memory to where a constant input leaves it: that input
        remembered, the output 0. */
    void setSteadyState (int channel, float input) noexcept
    {
        x1[(size_t) channel] = (double) input;
        y1[(size_t) channel] = 0.0;
    }

    double coefficient = 0.999; // pole radius R, just below 1
    std::array<double, 2> x1 {}, y1 {}; // previous input and output per channel
};
