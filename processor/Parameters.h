#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The one definition of the plug-in's parameter IDs, names and texts. The IDs
    are also the keys of the saved state, so they never change. */
namespace ParameterIds
{
inline constexpr const char* drive = "drive";
inline constexpr const char* tone = "tone";
inline constexpr const char* heat = "heat";
inline constexpr const char* crunch = "crunch";
inline constexpr const char* bias = "bias";
inline constexpr const char* lowCut = "lowCut";
inline constexpr const char* highCut = "highCut";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* autoGain = "autoGain";
inline constexpr const char* model = "model";
inline constexpr const char* oversampling = "oversampling";
inline constexpr const char* bypass = "bypass";

/** All thirteen, in the order hosts list them. */
inline constexpr std::array<const char*, 13> all { drive, tone,   heat,     crunch, bias,         lowCut, highCut,
                                                   mix,   output, autoGain, model,  oversampling, bypass };
} // namespace ParameterIds

/** "Tube", "Tape", "Transistor", "Fuzz", "Fry". */
extern const juce::StringArray modelChoices;

/** "1x", "2x", "4x", "8x". */
extern const juce::StringArray oversamplingChoices;

/** The value-to-text and text-to-value rules of the float parameters. */
namespace ParameterText
{
juce::String decibelsUnsigned (float value);
juce::String decibelsSigned (float value);
juce::String percent (float value);
juce::String percentSigned (float value);
juce::String frequency (float value);

float number (const juce::String& text);
float frequencyFromText (const juce::String& text);

/** The text with every decimal exponent of more than four significant digits
    cut to 9999 (so "1e123456789012" reads as 1e9999, infinity). JUCE's number
    reader collects exponent digits in an int, which such text overflows. */
juce::String withBoundedExponents (const juce::String& text);
} // namespace ParameterText

/** Conversions shared by every subsystem. */
namespace ParameterConversions
{
/** 10^(dB * 0.05) in single precision, 0 at or below -100 dB. */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

inline bool isOn (float switchValue) noexcept { return switchValue > 0.5f; }

/** Truncated and clamped; a value that is no number (which a host can send) gives 0. */
inline int choiceIndex (float value, int numChoices) noexcept
{
    if (! (value >= 0.0f))
        return 0;

    return value >= (float) numChoices ? numChoices - 1 : (int) value;
}
} // namespace ParameterConversions
