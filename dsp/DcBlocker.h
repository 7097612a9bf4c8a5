#pragma once

#include <array>
#include <cstddef>

/** A first-order DC-removing high-pass for up to two channels:
    y = x - x1 + R * y1. */
class DcBlocker
{
public:
    inline float processSample (int channel, float x) noexcept
    {
        auto& xm = x1[(size_t) channel];
        auto& ym = y1[(size_t) channel];
        const auto y = x - xm + coefficient * ym;
        xm = x;
        ym = y;
        return y;
    }

    /** Sets the pole for the given corner (Hz) at the given rate and clears the memory. */
    void prepare (double sampleRate, double cornerHz = 8.0) noexcept;

    void reset() noexcept;

    float coefficient = 0.999f; // pole radius R, just below 1
    std::array<float, 2> x1 {}, y1 {}; // previous input and output per channel
};
