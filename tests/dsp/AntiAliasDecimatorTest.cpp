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

/** The taps' response at a frequency given as a fraction of the doubled rate. */
std::complex<double> response (const AntiAliasDecimator& decimator, double frequency)
{
    std::complex<double> sum;
    const auto& taps = decimator.getTaps();

    for (int n = 0; n < AntiAliasDecimator::numTaps; ++n)
        sum += (double) taps[(size_t) n] * std::polar (1.0, -2.0 * pi * frequency * n);

    return sum;
}
} // namespace

TEST (AntiAliasDecimator, FlatTo20kHzInPhaseWithItsDelayAndAHundredDecibelsDownFromTheNyquistAt44100)
{
    for (const auto extraDelay : { 0.0, -0.5, -1.0, -1.5 })
    {
        SCOPED_TRACE (extraDelay);
        AntiAliasDecimator decimator;
        decimator.prepare (extraDelay);
        EXPECT_DOUBLE_EQ (decimator.getDelay(), AntiAliasDecimator::longestDelay + extraDelay);

        double passLow = 0.0, passHigh = -1000.0, phaseError = 0.0, stopHigh = -1000.0;

        for (int i = 0; i <= 4000; ++i)
        {
            // The passband against a pure delay of the filter's own: what the
            // dry path is delayed by, so a mix of the two does not comb.
            const auto pass = 20000.0 / 88200.0 * i / 4000.0;
            const auto h = response (decimator, pass);
            passLow = std::min (passLow, 20.0 * std::log10 (std::abs (h)));
            passHigh = std::max (passHigh, 20.0 * std::log10 (std::abs (h)));
            phaseError = std::max (phaseError,
                                   std::abs (std::arg (h * std::polar (1.0, 2.0 * pi * pass * decimator.getDelay()))));

            const auto stop = 0.25 + 0.25 * i / 4000.0;
            stopHigh = std::max (stopHigh, 20.0 * std::log10 (std::abs (response (decimator, stop))));
        }

        EXPECT_GT (passLow, -0.05) << "passband, lowest (dB)";
        EXPECT_LT (passHigh, 0.05) << "passband, highest (dB)";
        EXPECT_LT (phaseError, 0.006) << "passband, largest phase away from the delay (rad)";
        EXPECT_LT (stopHigh, -100.0) << "from the host's Nyquist up, highest (dB)";
        std::printf ("delay %.1f: passband %.4f..%.4f dB, phase within %.4f rad, stopband up to %.1f dB\n",
                     decimator.getDelay(),
                     passLow,
                     passHigh,
                     phaseError,
                     stopHigh);
    }
}
