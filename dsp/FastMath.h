#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** Branch-free single-precision replacements for the library functions the
    saturator's loops call, so that those loops vectorise (glibc's tanhf and
    powf do not). Within 1e-6 absolute of the library over the saturator's
    inputs; arguments outside the documented ranges are clamped. See
    docs/design-notes.md. */
#if defined(__GNUC__) || defined(__clang__)
    // Inlined into every loop, also into the loops' AVX2 copies.
    #define EMBRAX_FAST_INLINE inline __attribute__ ((always_inline))
#else
    #define EMBRAX_FAST_INLINE inline
#endif

namespace embrax::fastmath
{
EMBRAX_FAST_INLINE float bitsToFloat (std::int32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

EMBRAX_FAST_INLINE std::int32_t floatToBits (float value) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** condition ? a : b, as a bit mask. The compiler turns a conditional
    expression of floats into a vector select only in some cases (depending on
    the target and on the arithmetic around it); a select of bits it always
    vectorises. */
EMBRAX_FAST_INLINE float select (bool condition, float a, float b) noexcept
{
    const auto mask = -(std::int32_t) condition;
    return bitsToFloat ((floatToBits (a) & mask) | (floatToBits (b) & ~mask));
}

/** Clamps to lower..upper; NaN becomes lower, so that it never reaches an
    integer conversion. */
EMBRAX_FAST_INLINE float clampForConversion (float x, float lower, float upper) noexcept
{
    x = select (x > lower, x, lower);
    return select (x < upper, x, upper);
}

/** e^r for |r| <= 0.35 (a minimax polynomial, as in Cephes' expf). */
EMBRAX_FAST_INLINE float expReduced (float r) noexcept
{
    const auto p = ((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
                    + 1.6666665459e-1f)
                       * r
                   + 5.0000001201e-1f;
    return p * (r * r) + r + 1.0f;
}

/** 2^n for an integer n in -126..127. */
EMBRAX_FAST_INLINE float powerOfTwo (std::int32_t n) noexcept { return bitsToFloat ((n + 127) * (1 << 23)); }

/** Round to nearest for |x| < 2^31, as an integer (ties away from zero). */
EMBRAX_FAST_INLINE std::int32_t roundToInteger (float x) noexcept
{
    return (std::int32_t) (x + select (x >= 0.0f, 0.5f, -0.5f));
}

/** e^x, relative error about 1e-7; x is clamped to -87..88. */
EMBRAX_FAST_INLINE float exp (float x) noexcept
{
    x = clampForConversion (x, -87.0f, 88.0f);
    const auto n = roundToInteger (x * 1.44269504088896341f);
    const auto fn = (float) n;

    // Cody and Waite's two-part ln 2 keeps the reduction exact enough.
    const auto r = (x - fn * 0.693359375f) - fn * -2.12194440e-4f;
    return expReduced (r) * powerOfTwo (n);
}

/** 2^x, relative error about 1e-7; x is clamped to -126..126. */
EMBRAX_FAST_INLINE float exp2 (float x) noexcept
{
    x = clampForConversion (x, -126.0f, 126.0f);
    const auto n = roundToInteger (x);
    const auto r = (x - (float) n) * 0.693147180559945309f;
    return expReduced (r) * powerOfTwo (n);
}

/** log2 (x) for positive normal x, absolute error about 1e-7. Zero and
    denormals count as 2^-127; the sign bit is ignored. */
EMBRAX_FAST_INLINE float log2 (float x) noexcept
{
    const auto bits = floatToBits (x) & 0x7fffffff;
    auto exponent = (float) ((bits >> 23) - 127);
    auto mantissa = bitsToFloat ((bits & 0x007fffff) | 0x3f800000); // 1..2

    // Centre the mantissa on 1 (sqrt (1/2) .. sqrt (2)) for the polynomial.
    const auto high = mantissa > 1.41421356237f;
    mantissa *= select (high, 0.5f, 1.0f);
    exponent += select (high, 1.0f, 0.0f);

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
EMBRAX_FAST_INLINE float tanh (float x) noexcept
{
    // Beyond 9.1 the float result is 1 within an ulp.
    const auto a = select (std::abs (x) < 9.1f, std::abs (x), 9.1f);
    const auto e = fastmath::exp (-2.0f * a);
    const auto t = (1.0f - e) / (1.0f + e);
    return select (std::isnan (x), x, std::copysign (t, x));
}

/** u / (|u|^p + 1)^(1/p), the transistor model's curve, for |u| <= 40 and p
    in 2..10, given 1/p. Computed in a form whose powers never exceed 1, so
    their rounding does not reach the result (see docs/design-notes.md). */
EMBRAX_FAST_INLINE float powerRatioCurve (float u, float p, float inverseP) noexcept
{
    const auto logOfMagnitude = fastmath::log2 (u);
    const auto w = fastmath::exp2 (-p * std::abs (logOfMagnitude));
    const auto g = fastmath::exp2 (-inverseP * fastmath::log2 (1.0f + w));
    return select (logOfMagnitude >= 0.0f, std::copysign (1.0f, u), u) * g;
}

/** std::floor, bit for bit, for every float (integer conversion where the
    float may have a fraction, the value itself beyond 2^23). */
EMBRAX_FAST_INLINE float floor (float x) noexcept
{
    constexpr auto integral = 8388608.0f; // 2^23: every float from here on is an integer
    const auto clamped = clampForConversion (x, -integral, integral);
    auto t = (float) (std::int32_t) clamped;
    t -= select (t > clamped, 1.0f, 0.0f);
    return select (std::abs (x) < integral, std::copysign (t, x), x);
}

/** std::round (halves away from zero), bit for bit, for every float. */
EMBRAX_FAST_INLINE float round (float x) noexcept
{
    constexpr auto integral = 8388608.0f;
    const auto clamped = clampForConversion (x, -integral, integral);
    auto t = (float) (std::int32_t) clamped; // toward zero
    const auto fraction = clamped - t; // exact
    t += select (fraction >= 0.5f, 1.0f, select (fraction <= -0.5f, -1.0f, 0.0f));
    return select (std::abs (x) < integral, std::copysign (t, x), x);
}
} // namespace embrax::fastmath
