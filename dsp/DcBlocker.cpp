/*
 * Derives the pole and restarts both channels from silence.
 */
#include "dsp/DcBlocker.h"

#include <cmath>

void DcBlocker::prepare (double sampleRate, double cornerHz) noexcept
{
    // 8 Hz at 48 kHz gives about 0.99895.
    coefficient = std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate);
    reset();
}

void DcBlocker::reset() noexcept
{
    x1 = {};
    y1 = {};
}
