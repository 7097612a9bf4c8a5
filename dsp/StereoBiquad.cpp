#include "dsp/StereoBiquad.h"

void StereoBiquad::setHighPass (double, double) noexcept {}
void StereoBiquad::setLowPass (double, double) noexcept {}
void StereoBiquad::setHighShelf (double, double, double) noexcept {}

void StereoBiquad::reset() noexcept
{
    s1 = {};
    s2 = {};
}
