#include "processor/EmbraxAudioProcessor.h"

#include <string>

const juce::StringArray modelChoices { "Tube", "Tape", "Transistor", "Fuzz", "Fry" };
const juce::StringArray oversamplingChoices { "1x", "2x", "4x", "8x" };

namespace ParameterText
{
juce::String decibelsUnsigned (float value) { return juce::String (value, 1) + " dB"; }

juce::String decibelsSigned (float value) { return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB"; }

juce::String percent (float value) { return juce::String (juce::roundToInt (value)) + " %"; }

juce::String percentSigned (float value)
{
    const auto rounded = juce::roundToInt (value);
    return (rounded > 0 ? "+" : "") + juce::String (rounded) + " %";
}

juce::String frequency (float value)
{
    if (value < 1000.0f)
        return juce::String (juce::roundToInt (value)) + " Hz";

    return juce::String (value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";
}

juce::String withBoundedExponents (const juce::String& text)
{
    // Byte by byte, as JUCE's number reader looks at digits: every other byte
    // is kept exactly as it was (re-encoding an overlong sequence would move
    // a digit or a zero next to the exponent).
    const std::string bytes (text.toRawUTF8());
    std::string result;
    result.reserve (bytes.size());

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = bytes[i++];
        result += c;

        if (c != 'e' && c != 'E')
            continue;

        if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
            result += bytes[i++];

        while (i + 1 < bytes.size() && bytes[i] == '0' && isDigit (bytes[i + 1]))
            ++i;

        const auto firstDigit = i;

        while (i < bytes.size() && isDigit (bytes[i]))
            ++i;

        result += i - firstDigit > 4 ? std::string ("9999") : bytes.substr (firstDigit, i - firstDigit);
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

// JUCE reads the text "nan" as a NaN, which no clamping removes; it is no
// number, so it gives 0 like any other text without one.
static float leadingNumber (const juce::String& text)
{
    const auto value = withBoundedExponents (text).getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

float number (const juce::String& text) { return leadingNumber (text.trim()); }

float frequencyFromText (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();
    const auto value = leadingNumber (lower);
    return lower.containsChar ('k') ? value * 1000.0f : value;
}
} // namespace ParameterText

namespace
{
using TextFromValue = juce::String (*) (float);
using ValueFromText = float (*) (const juce::String&);

struct FloatParameterSpec
{
    const char* id;
    const char* name;
    float start, end;
    float centre; // skew centre, or 0 for a linear range
    float defaultValue;
    TextFromValue toText;
    ValueFromText fromText;
};

constexpr int parameterVersion = 1;

const FloatParameterSpec floatParameters[] = {
    { ParameterIds::drive, "Drive", 0.0f, 48.0f, 0.0f, 12.0f, ParameterText::decibelsUnsigned, ParameterText::number },
    { ParameterIds::tone, "Tone", -6.0f, 6.0f, 0.0f, 0.0f, ParameterText::decibelsSigned, ParameterText::number },
    { ParameterIds::heat, "Heat", 0.0f, 100.0f, 0.0f, 40.0f, ParameterText::percent, ParameterText::number },
    { ParameterIds::crunch, "Crunch", 0.0f, 100.0f, 0.0f, 0.0f, ParameterText::percent, ParameterText::number },
    { ParameterIds::bias, "Bias", -100.0f, 100.0f, 0.0f, 0.0f, ParameterText::percentSigned, ParameterText::number },
    { ParameterIds::lowCut,
      "Low Cut",
      20.0f,
      500.0f,
      100.0f,
      20.0f,
      ParameterText::frequency,
      ParameterText::frequencyFromText },
    { ParameterIds::highCut,
      "High Cut",
      2000.0f,
      20000.0f,
      6500.0f,
      20000.0f,
      ParameterText::frequency,
      ParameterText::frequencyFromText },
    { ParameterIds::mix, "Mix", 0.0f, 100.0f, 0.0f, 100.0f, ParameterText::percent, ParameterText::number },
    { ParameterIds::output, "Output", -24.0f, 12.0f, 0.0f, 0.0f, ParameterText::decibelsSigned, ParameterText::number },
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout EmbraxAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : floatParameters)
    {
        juce::NormalisableRange<float> range (spec.start, spec.end, 0.01f);

        if (spec.centre > 0.0f)
            range.setSkewForCentre (spec.centre);

        const auto toText = spec.toText;
        const auto fromText = spec.fromText;

        auto attributes =
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
                .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, parameterVersion },
                                                                 spec.name,
                                                                 range,
                                                                 spec.defaultValue,
                                                                 attributes));
    }

    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::autoGain, parameterVersion },
                                                    "Auto Gain",
                                                    true));
    layout.add (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::model, parameterVersion },
                                                      "Model",
                                                      modelChoices,
                                                      0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIds::oversampling, parameterVersion },
        "Oversampling",
        oversamplingChoices,
        2));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, parameterVersion },
                                                    "Bypass",
                                                    false));

    return layout;
}
