#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** Branch-free single-precision replacements for the library functions the
    saturator's inner loops call, written so that the compiler can vectorise
    loops that use them (only arithmetic, comparisons, selects, integer
    conversions and bit operations; no calls, no tables).

    glibc's tanhf goes through expm1f and powf through a table-driven log and
    exp; neither vectorises, and at 4x and 8x oversampling they were a third
    of the whole chain's time. These functions stay within 1e-6 absolute of the
    library's results over the inputs the saturator gives them (see the tests),
    far below the 24-bit noise floor. Arguments outside the ranges documented
    below are clamped, never undefined.

    Conditional parts select between values computed on both sides (x += c ? 1
    : 0 rather than c ? x + 1 : x): with floating-point traps taken into
    account, the compiler may not turn a branch with arithmetic in it into a
    vector select, so such a branch keeps the whole loop scalar. */
namespace embrax::fastmath
{
inline float bitsToFloat (std::int32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

inline std::int32_t floatToBits (float value) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** Clamps to lower..upper; NaN becomes lower, so that it never reaches an
    integer conversion. */
inline float clampForConversion (float x, float lower, float upper) noexcept
{
    x = x > lower ? x : lower;
    return x < upper ? x : upper;
}

/** e^r for |r| <= 0.35 (a minimax polynomial, as in Cephes' expf). */
inline float expReduced (float r) noexcept
{
    const auto p = ((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
                    + 1.6666665459e-1f)
                       * r
                   + 5.0000001201e-1f;
    return p * (r * r) + r + 1.0f;
}

/** 2^n for an integer n in -126..127. */
inline float powerOfTwo (std::int32_t n) noexcept { return bitsToFloat ((n + 127) * (1 << 23)); }

/** Round to nearest for |x| < 2^31, as an integer (ties away from zero). */
inline std::int32_t roundToInteger (float x) noexcept { return (std::int32_t) (x + (x >= 0.0f ? 0.5f : -0.5f)); }

/** e^x, relative error about 1e-7; x is clamped to -87..88. */
inline float exp (float x) noexcept
{
    x = clampForConversion (x, -87.0f, 88.0f);
    const auto n = roundToInteger (x * 1.44269504088896341f);
    const auto fn = (float) n;

    // Cody and Waite's two-part ln 2 keeps the reduction exact enough.
    const auto r = (x - fn * 0.693359375f) - fn * -2.12194440e-4f;
    return expReduced (r) * powerOfTwo (n);
}

/** 2^x, relative error about 1e-7; x is clamped to -126..126. */
inline float exp2 (float x) noexcept
{
    x = clampForConversion (x, -126.0f, 126.0f);
    const auto n = roundToInteger (x);
    const auto r = (x - (float) n) * 0.693147180559945309f;
    return expReduced (r) * powerOfTwo (n);
}

/** log2 (x) for positive normal x, absolute error about 1e-7. Zero and
    denormals count as 2^-127; the sign bit is ignored. */
inline float log2 (float x) noexcept
{
    const auto bits = floatToBits (x) & 0x7fffffff;
    auto exponent = (float) ((bits >> 23) - 127);
    auto mantissa = bitsToFloat ((bits & 0x007fffff) | 0x3f800000); // 1..2

    // Centre the mantissa on 1 (sqrt (1/2) .. sqrt (2)) for the polynomial.
    const auto high = mantissa > 1.41421356237f;
    mantissa *= high ? 0.5f : 1.0f;
    exponent += high ? 1.0f : 0.0f;

    // ln (1 + f), as in Cephes' logf.
    const auto f = mantissa - 1.0f;
    const auto z = f * f;
    const auto p = ((((((((7.0376836292e-2f * f - 1.1514610310e-1f) * f + 1.1676998740e-1f) * f - 1.2420140846e-1f) * f
                        + 1.4249322787e-1f)
                           * f
                       - 1.6668057665e-1f)
                          * f
                      + 2.0000714765e-1f)
                         * f
                     - 2.4999993993e-1f)
                        * f
                    + 3.3333331174e-1f)
                   * f * z;
    const auto logOfMantissa = f + (p - 0.5f * z);
    return exponent + logOfMantissa * 1.44269504088896341f;
}

/** tanh (x), absolute error below 3e-7 for every x; NaN gives NaN. */
inline float tanh (float x) noexcept
{
    // Beyond 9.1 the float result is 1 within an ulp.
    const auto a = std::abs (x) < 9.1f ? std::abs (x) : 9.1f;
    const auto e = fastmath::exp (-2.0f * a);
    const auto t = (1.0f - e) / (1.0f + e);
    return std::isnan (x) ? x : std::copysign (t, x);
}

/** u / (|u|^p + 1)^(1/p), the transistor model's curve, for |u| <= 40 and p
    in 2..10, given 1/p as computed by the caller.

    Written as s (1 + w)^(-1/p) with w = |u|^(-p) and s = sign (u) when
    |u| >= 1, or w = |u|^p and s = u below, so that w never exceeds 1 and the
    last exponent stays between -1/2 and 0: the rounding of the large
    intermediate powers then never reaches the result. */
inline float powerRatioCurve (float u, float p, float inverseP) noexcept
{
    const auto logOfMagnitude = fastmath::log2 (u);
    const auto w = fastmath::exp2 (-p * std::abs (logOfMagnitude));
    const auto g = fastmath::exp2 (-inverseP * fastmath::log2 (1.0f + w));
    return (logOfMagnitude >= 0.0f ? std::copysign (1.0f, u) : u) * g;
}

/** std::floor, bit for bit, for every float (integer conversion where the
    float may have a fraction, the value itself beyond 2^23). */
inline float floor (float x) noexcept
{
    constexpr auto integral = 8388608.0f; // 2^23: every float from here on is an integer
    const auto clamped = clampForConversion (x, -integral, integral);
    auto t = (float) (std::int32_t) clamped;
    t -= t > clamped ? 1.0f : 0.0f;
    return std::abs (x) < integral ? std::copysign (t, x) : x;
}

/** std::round (halves away from zero), bit for bit, for every float. */
inline float round (float x) noexcept
{
    constexpr auto integral = 8388608.0f;
    const auto clamped = clampForConversion (x, -integral, integral);
    auto t = (float) (std::int32_t) clamped; // toward zero
    const auto fraction = clamped - t; // exact
    t += fraction >= 0.5f ? 1.0f : (fraction <= -0.5f ? -1.0f : 0.0f);
    return std::abs (x) < integral ? std::copysign (t, x) : x;
}
} // namespace embrax::fastmath
