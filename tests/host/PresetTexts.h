#pragma once

// What a host shows for each factory preset, parameter by parameter in the
// order the host lists them. Host-level tests do not link the plug-in, so
// the expectations are written out as a person would read them in a host.

#include <array>

namespace embrax::test
{

inline constexpr std::array<const char*, 12> presetParameterNames { "Drive",  "Tone",      "Heat",     "Crunch",
                                                                    "Bias",   "Low Cut",   "High Cut", "Mix",
                                                                    "Output", "Auto Gain", "Model",    "Oversampling" };

struct PresetTexts
{
    const char* name;
    std::array<const char*, 12> texts;
};

// clang-format off
inline constexpr std::array<PresetTexts, 5> presetTexts { {
    { "Warm Toast",  { "9.0 dB",  "+1.0 dB", "35 %", "10 %", "+15 %", "30 Hz", "16.0 kHz", "100 %", "0.0 dB",  "On", "Tube",       "4x" } },
    { "Crispy Tape", { "15.0 dB", "+2.0 dB", "55 %", "35 %", "0 %",   "40 Hz", "14.0 kHz", "85 %",  "0.0 dB",  "On", "Tape",       "4x" } },
    { "Deep Fry",    { "30.0 dB", "-1.5 dB", "70 %", "20 %", "+10 %", "60 Hz", "11.0 kHz", "100 %", "-1.0 dB", "On", "Transistor", "4x" } },
    { "Fuzz Pedal",  { "36.0 dB", "+2.5 dB", "60 %", "40 %", "+30 %", "90 Hz", "8.00 kHz", "100 %", "-2.0 dB", "On", "Fuzz",       "4x" } },
    { "Bit Burn",    { "18.0 dB", "0.0 dB",  "75 %", "0 %",  "0 %",   "20 Hz", "20.0 kHz", "70 %",  "-3.0 dB", "On", "Fry",        "4x" } },
} };
// clang-format on

} // namespace embrax::test
