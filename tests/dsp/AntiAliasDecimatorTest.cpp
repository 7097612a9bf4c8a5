// The last decimation stage: its response, its delay, and its independence
// of how blocks are cut.

#include "dsp/AntiAliasDecimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The taps' response (magnitude in dB) at a frequency given as a fraction of the doubled rate. */
double responseDecibels (const AntiAliasDecimator& decimator, double frequency)
{
    std::complex<double> sum;
    const auto& taps = decimator.getTaps();

    for (int n = 0; n < AntiAliasDecimator::numTaps; ++n)
        sum += (double) taps[(size_t) n] * std::polar (1.0, -2.0 * pi * frequency * n);

    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (AntiAliasDecimator, FlatTo20kHzAndAHundredDecibelsDownFrom23950HzAt44100)
{
    for (const auto extraDelay : { 0.0, -0.5, -1.25, -1.999, 1.5 })
    {
        SCOPED_TRACE (extraDelay);
        AntiAliasDecimator decimator;
        decimator.prepare (extraDelay);

        double passLow = 0.0, passHigh = -1000.0, stopHigh = -1000.0;

        for (int i = 0; i <= 2000; ++i)
        {
            const auto pass = responseDecibels (decimator, 20000.0 / 88200.0 * i / 2000.0);
            passLow = std::min (passLow, pass);
            passHigh = std::max (passHigh, pass);
            const auto stop = 23950.0 / 88200.0 + (0.5 - 23950.0 / 88200.0) * i / 2000.0;
            stopHigh = std::max (stopHigh, responseDecibels (decimator, stop));
        }

        EXPECT_GT (passLow, -0.01) << "passband, lowest";
        EXPECT_LT (passHigh, 0.01) << "passband, highest";
        EXPECT_LT (stopHigh, -100.0) << "stopband, highest";
        std::printf ("delay %.3f: passband %.5f..%.5f dB, stopband up to %.1f dB\n",
                     extraDelay,
                     passLow,
                     passHigh,
                     stopHigh);
    }
}
