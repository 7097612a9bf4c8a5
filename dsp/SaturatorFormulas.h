#pragma once

#include "dsp/FastMath.h"

#include <cmath>

/** The formula of each saturation model, written once and used two ways:
    the display curve (Saturator::shape) instantiates it with LibraryMath,
    the vectorised block loops with FastMath. Every conditional is a select,
    so that the same text vectorises.

    Each formula takes u, the driven sample with its bias already added, and
    heat 0..1. The two models with memory add to these and nothing else: Tape
    pulls its input toward its previous output first and low-passes after,
    Fuzz multiplies by its gate. */
struct SaturatorFormulas
{
    /** The C library's functions: exact to the last bit or two. */
    struct LibraryMath
    {
        static float select (bool condition, float a, float b) noexcept { return condition ? a : b; }
        static float tanh (float x) noexcept { return std::tanh (x); }
        static float floor (float x) noexcept { return std::floor (x); }
        static float round (float x) noexcept { return std::round (x); }

        /** u / (|u|^p + 1)^(1/p), given 1/p. */
        static float powerRatioCurve (float u, float p, float inverseP) noexcept
        {
            return u / std::pow (std::pow (std::abs (u), p) + 1.0f, inverseP);
        }
    };

    /** Branch-free approximations that vectorise. tanh is within 3e-7 and the
        transistor's curve within 1e-6 of LibraryMath (absolute); floor and
        round are exact. */
    struct FastMath
    {
        EMBRAX_FAST_INLINE static float select (bool condition, float a, float b) noexcept
        {
            return embrax::fastmath::select (condition, a, b);
        }
        EMBRAX_FAST_INLINE static float tanh (float x) noexcept { return embrax::fastmath::tanh (x); }
        EMBRAX_FAST_INLINE static float floor (float x) noexcept { return embrax::fastmath::floor (x); }
        EMBRAX_FAST_INLINE static float round (float x) noexcept { return embrax::fastmath::round (x); }
        EMBRAX_FAST_INLINE static float powerRatioCurve (float u, float p, float inverseP) noexcept
        {
            return embrax::fastmath::powerRatioCurve (u, p, inverseP);
        }
    };

    /** Positive half-waves compress harder as heat rises; the t^2 term adds an
        even-order component. */
    template <typename Math>
    EMBRAX_FAST_INLINE static float tube (float u, float heat) noexcept
    {
        const auto k = Math::select (u >= 0.0f, 1.0f + 0.8f * heat, 0.7f);
        const auto t = Math::tanh (k * u) / k;
        return t + 0.18f * heat * t * t;
    }

    /** The memoryless curve of Tape. */
    EMBRAX_FAST_INLINE static float tape (float u, float heat) noexcept
    {
        const auto v = (1.0f + 0.5f * heat) * u;
        return v / std::sqrt (v * v + 1.0f);
    }

    /** Tape's input pulled toward its previous shaped output by a fraction that
        grows with heat: a simple hysteresis. x is the driven sample, before bias. */
    EMBRAX_FAST_INLINE static float tapePull (float x, float previousOutput, float heat) noexcept
    {
        return (previousOutput - x) * (0.05f + 0.2f * heat) + x;
    }

    /** u / (|u|^p + 1)^(1/p) with p from 2 to 10; far out the power overflows,
        so there the curve is its limit, +-1. */
    template <typename Math>
    EMBRAX_FAST_INLINE static float transistor (float u, float heat) noexcept
    {
        const auto p = 2.0f + 8.0f * heat;
        const auto y = Math::powerRatioCurve (u, p, 1.0f / p);
        return Math::select (std::abs (u) > 40.0f, Math::select (u > 0.0f, 1.0f, -1.0f), y);
    }

    /** Rectified more as heat rises; negative half-waves clip at 0.45. */
    template <typename Math>
    EMBRAX_FAST_INLINE static float fuzz (float u, float heat) noexcept
    {
        const auto v = (1.0f + 2.0f * heat) * u;
        const auto m = 0.15f + 0.35f * heat;
        const auto w = m * std::abs (v) + (1.0f - m) * v;
        const auto positive = w >= 0.0f;
        const auto twoW = 2.0f * w;
        const auto negativeArgument = twoW / 0.45f;
        const auto y = Math::tanh (Math::select (positive, twoW, negativeArgument));
        return Math::select (positive, y, 0.45f * y);
    }

    /** The gain Fuzz's gate moves toward for the envelope of its driven
        input: open above the threshold, closing along a cubic law below it. */
    EMBRAX_FAST_INLINE static float fuzzGateTarget (float envelope, float heat) noexcept
    {
        const auto r = envelope / (0.02f + 0.06f * heat);
        return r < 1.0f ? r * r * r : 1.0f;
    }

    /** Fry's number of quantisation steps per unit, 2^15 at heat 0 down to 8 at heat 1. */
    static float fryLevels (float heat) noexcept { return std::exp2 (15.0f - 12.0f * heat); }

    /** A triangle fold of period 4 in the driven input (0 at 0), then
        quantised in steps of 1 / levels. */
    template <typename Math>
    EMBRAX_FAST_INLINE static float fry (float u, float heat, float levels) noexcept
    {
        const auto f = ((1.0f + 3.0f * heat) * u + 1.0f) * 0.25f;
        const auto tri = 1.0f - 4.0f * std::abs (f - Math::floor (f) - 0.5f);
        return Math::round (tri * levels) / levels;
    }
};
