#pragma once

#include <cmath>

/** Level conversions shared by the chain, the processor and the editor. */
namespace Decibels
{
/** 10^(dB * 0.05) in single precision, 0 at or below -100 dB. */
inline float toGain (float decibels) noexcept { return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f; }
} // namespace Decibels
