// The fast functions of the saturator's inner loops against the library's,
// over dense grids of the arguments the models give them.

#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fm = embrax::fastmath;

TEST (FastMath, TanhIsWithinOneMillionthOfTheLibraryEverywhere)
{
    // Tube gives tanh k u with k from 0.7 to 1.8; Fuzz 2 w and 2 w / 0.45. With
    // drive up to 48 dB either reaches far beyond the range where tanh is 1.
    float worst = 0.0f, worstAt = 0.0f;

    const auto check = [&] (float x)
    {
        const auto error = std::abs (fm::tanh (x) - std::tanh (x));
        if (! (error <= worst))
        {
            worst = error;
            worstAt = x;
        }
    };

    for (float x = -12.0f; x <= 12.0f; x += 1.0f / 8192.0f)
        check (x);

    for (float x = 1.0e-30f; x < 1.0e-2f; x *= 1.05f)
    {
        check (x);
        check (-x);
    }

    for (auto x : { 0.0f, -0.0f, 9.1f, 20.0f, -20.0f, 1.0e4f, -3.0e38f, std::numeric_limits<float>::infinity() })
        check (x);

    EXPECT_LT (worst, 1.0e-6f) << "largest |fast tanh - tanhf| " << worst << " at x = " << worstAt;
    EXPECT_TRUE (std::isnan (fm::tanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastMath, PowerRatioCurveIsWithinOneMillionthOfTheLibraryOverTheTransistorRange)
{
    // Transistor: u / (|u|^p + 1)^(1/p) for |u| <= 40 (beyond, the model is
    // +-1 without evaluating it) and p = 2 + 8 heat.
    float worst = 0.0f, worstU = 0.0f, worstP = 0.0f;

    for (float heat = 0.0f; heat <= 1.0f; heat += 1.0f / 32.0f)
    {
        const auto p = 2.0f + 8.0f * heat;
        const auto inverseP = 1.0f / p;

        const auto check = [&] (float u)
        {
            const auto library = u / std::pow (std::pow (std::abs (u), p) + 1.0f, inverseP);
            const auto error = std::abs (fm::powerRatioCurve (u, p, inverseP) - library);
            if (! (error <= worst))
            {
                worst = error;
                worstU = u;
                worstP = p;
            }
        };

        for (float u = -40.0f; u <= 40.0f; u += 1.0f / 1024.0f)
            check (u);

        for (float u = 1.0e-30f; u < 1.0e-2f; u *= 1.1f)
            check (u);

        check (0.0f);
        check (40.0f);
        check (-40.0f);
    }

    EXPECT_LT (worst, 1.0e-6f) << "largest difference " << worst << " at u = " << worstU << ", p = " << worstP;
}

TEST (FastMath, FloorAndRoundAreBitIdenticalToTheLibrary)
{
    const auto same = [] (float a, float b) { return fm::floatToBits (a) == fm::floatToBits (b); };

    const auto check = [&] (float x)
    {
        ASSERT_TRUE (same (fm::floor (x), std::floor (x))) << "floor (" << x << ") gave " << fm::floor (x);
        ASSERT_TRUE (same (fm::round (x), std::round (x))) << "round (" << x << ") gave " << fm::round (x);
    };

    // Fry floors ((1 + 3 heat) u + 1) / 4 and rounds a fold times up to 2^15.
    for (float x = -40000.0f; x <= 40000.0f; x += 0.123f)
        check (x);

    for (float x = -8.0f; x <= 8.0f; x += 1.0f / 4096.0f)
        check (x);

    for (float half = -20.5f; half <= 20.5f; half += 1.0f)
        check (half);

    for (auto x : { 0.0f,
                    -0.0f,
                    0.49999997f,
                    -0.49999997f,
                    0.5f,
                    -0.5f,
                    1.0e-30f,
                    -1.0e-30f,
                    8388607.5f,
                    -8388607.5f,
                    8388608.0f,
                    1.0e20f,
                    -1.0e20f,
                    std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity() })
        check (x);

    EXPECT_TRUE (std::isnan (fm::floor (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (fm::round (std::numeric_limits<float>::quiet_NaN())));
}
