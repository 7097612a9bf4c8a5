#include "processor/Parameters.h"

#include "dsp/OversamplerBank.h"
#include "dsp/Saturator.h"

#include <string>
#include <vector>

const juce::StringArray modelChoices (Saturator::modelNames.data(), (int) Saturator::modelNames.size());
const juce::StringArray oversamplingChoices (OversamplerBank::factorNames.data(),
                                             (int) OversamplerBank::factorNames.size());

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
    // JUCE's number reader decodes the exponent's "e" and its sign, but looks
    // at digits byte by byte. In text holding overlong UTF-8 sequences (an "E"
    // spelt in two bytes, which a byte-wise look does not see) the two views
    // differ, so the text is first written again as the characters it decodes
    // to: valid UTF-8 comes out unchanged, and every character the reader
    // looks at is then a plain byte. A decoded zero ends the text, as it ends
    // what the reader reads.
    std::vector<juce::juce_wchar> characters;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        characters.push_back (c);
    }

    characters.push_back (0);
    const juce::String clean (juce::CharPointer_UTF32 (characters.data()));

    // Then byte by byte, as the reader looks at digits.
    const std::string bytes (clean.toRawUTF8());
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

juce::AudioParameterFloat& Parameters::addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                                 const char* id,
                                                 const char* name,
                                                 Range range,
                                                 float defaultValue,
                                                 juce::String (*toText) (float),
                                                 float (*fromText) (const juce::String&))
{
    juce::NormalisableRange<float> normalisable (range.start, range.end, 0.01f);

    if (range.centre > 0.0f)
        normalisable.setSkewForCentre (range.centre);

    const auto attributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
            .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });

    return add<juce::AudioParameterFloat> (layout, idOf (id), name, normalisable, defaultValue, attributes);
}
