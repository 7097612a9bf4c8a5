#include "processor/Parameters.h"

#include "dsp/OversamplerBank.h"
#include "dsp/Saturator.h"

#include <cstring>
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

juce::String ParameterInfo::rangeText() const
{
    switch (kind)
    {
        case Kind::floating:
            return text.toText (start) + " to " + text.toText (end);
        case Kind::choice:
            return choices->joinIntoString (", ");
        case Kind::toggle:
            break;
    }

    return "Off or On";
}

const ParameterInfo* findParameterInfo (const char* id) noexcept
{
    for (const auto& info : parameterTable)
        if (std::strcmp (info.id, id) == 0)
            return &info;

    return nullptr;
}

void ParameterInfo::setIn (ChainSettings& settings, float value) const noexcept
{
    switch (kind)
    {
        case Kind::floating:
            settings.*floatSetting = value;
            break;
        case Kind::toggle:
            settings.*toggleSetting = value > 0.5f;
            break;
        case Kind::choice:
            settings.*choiceSetting = ParameterConversions::choiceIndex (value, choices->size());
            break;
    }
}

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterInfo& info)
{
    const juce::ParameterID id { info.id, 1 };

    switch (info.kind)
    {
        case ParameterInfo::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue > 0.5f);

        case ParameterInfo::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, info.name, *info.choices, (int) info.defaultValue);

        case ParameterInfo::Kind::floating:
            break;
    }

    juce::NormalisableRange<float> range (info.start, info.end, 0.01f);

    if (info.centre > 0.0f)
        range.setSkewForCentre (info.centre);

    const auto toText = info.text.toText;
    const auto fromText = info.text.fromText;
    const auto attributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
            .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });

    return std::make_unique<juce::AudioParameterFloat> (id, info.name, range, info.defaultValue, attributes);
}

/** The choice's index, read so that a stored value that is no number (which
    a host can send) gives 0. */
int indexOf (const juce::RangedAudioParameter& choice, int numChoices) noexcept
{
    return ParameterConversions::choiceIndex (choice.convertFrom0to1 (choice.getValue()), numChoices);
}
} // namespace

Parameters::Parameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    for (size_t i = 0; i < numParameters; ++i)
    {
        auto parameter = makeParameter (parameterTable[i]);
        objects[i] = parameter.get();
        layout.add (std::move (parameter));
    }
}

ChainSettings Parameters::toChainSettings() const noexcept
{
    ChainSettings settings;

    for (size_t i = 0; i < numParameters; ++i)
    {
        const auto& info = parameterTable[i];
        const auto& parameter = *objects[i];

        switch (info.kind)
        {
            case ParameterInfo::Kind::floating:
                settings.*info.floatSetting = static_cast<const juce::AudioParameterFloat&> (parameter).get();
                break;
            case ParameterInfo::Kind::toggle:
                settings.*info.toggleSetting = static_cast<const juce::AudioParameterBool&> (parameter).get();
                break;
            case ParameterInfo::Kind::choice:
                settings.*info.choiceSetting = indexOf (parameter, info.choices->size());
                break;
        }
    }

    return settings;
}
