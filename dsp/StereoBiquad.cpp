#include "dsp/StereoBiquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** The corner every design is limited to: 5 Hz up to 0.49 of the rate, so
    that no control setting can put a pole on the unit circle. */
double limitFrequency (double sampleRate, double frequency) noexcept
{
    if (frequency > 0.49 * sampleRate)
        frequency = 0.49 * sampleRate;

    return std::max (frequency, 5.0);
}
} // namespace

void StereoBiquad::setHighPass (double sampleRate, double frequency) noexcept
{
    const auto w = twoPi * limitFrequency (sampleRate, frequency) / sampleRate;
    const auto c = std::cos (w);
    const auto alpha = std::sin (w) / 1.41421356;
    const auto n = 1.0 / (1.0 + alpha);

    b0 = (1.0 + c) * 0.5 * n;
    b1 = -(1.0 + c) * n;
    b2 = b0;
    a1 = -2.0 * c * n;
    a2 = (1.0 - alpha) * n;
}

void StereoBiquad::setLowPass (double sampleRate, double frequency) noexcept
{
    const auto w = twoPi * limitFrequency (sampleRate, frequency) / sampleRate;
    const auto c = std::cos (w);
    const auto alpha = std::sin (w) / 1.41421356;
    const auto n = 1.0 / (1.0 + alpha);

    b0 = (1.0 - c) * 0.5 * n;
    b1 = (1.0 - c) * n;
    b2 = b0;
    a1 = -2.0 * c * n;
    a2 = (1.0 - alpha) * n;
}

void StereoBiquad::setHighShelf (double sampleRate, double frequency, double gainDecibels) noexcept
{
    // With a gain of 0 dB, A is exactly 1, which makes b0 = 1, b1 = a1 and
    // b2 = a2: an exact pass-through, bit for bit.
    const auto w = twoPi * limitFrequency (sampleRate, frequency) / sampleRate;
    const auto c = std::cos (w);
    const auto s = std::sin (w);
    const auto A = std::pow (10.0, gainDecibels / 40.0);
    const auto beta = s * 0.5 * std::sqrt (2.0) * 2.0 * std::sqrt (A);
    const auto a0 = (A + 1.0) - (A - 1.0) * c + beta;

    b0 = A * ((A + 1.0) + (A - 1.0) * c + beta) / a0;
    b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
    b2 = A * ((A + 1.0) + (A - 1.0) * c - beta) / a0;
    a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
    a2 = ((A + 1.0) - (A - 1.0) * c - beta) / a0;
}

float StereoBiquad::setSteadyState (int channel, float input) noexcept
{
    const auto x = (double) input;
    const auto denominator = 1.0 + a1 + a2;
    const auto y = std::abs (denominator) > 0.0 ? x * (b0 + b1 + b2) / denominator : 0.0;
    s2[(size_t) channel] = b2 * x - a2 * y;
    s1[(size_t) channel] = y - b0 * x;
    return (float) y;
}

void StereoBiquad::reset() noexcept
{
    s1 = {};
    s2 = {};
}
