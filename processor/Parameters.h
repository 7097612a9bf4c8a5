#pragma once

#include "dsp/ChainSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The one definition of the plug-in's parameter IDs. The IDs are also the
    keys of the saved state, so they never change. */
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
} // namespace ParameterIds

/** "Tube", "Tape", "Transistor", "Fuzz", "Fry": the saturator's model names. */
extern const juce::StringArray modelChoices;

/** "1x", "2x", "4x", "8x": the oversampler bank's factor names. */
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

/** A float parameter's pair of rules, and the unit its numbers are in (a
    host that carries no texts, as LV2's do not, is told it from here). */
struct Rule
{
    juce::String (*toText) (float);
    float (*fromText) (const juce::String&);
    const char* unit;
};

inline constexpr Rule decibelsUnsignedRule { decibelsUnsigned, number, "dB" };
inline constexpr Rule decibelsSignedRule { decibelsSigned, number, "dB" };
inline constexpr Rule percentRule { percent, number, "%" };
inline constexpr Rule percentSignedRule { percentSigned, number, "%" };
inline constexpr Rule frequencyRule { frequency, frequencyFromText, "Hz" };
} // namespace ParameterText

namespace ParameterConversions
{
/** Truncated and clamped; a value that is no number (which a host can send) gives 0. */
inline int choiceIndex (float value, int numChoices) noexcept
{
    if (! (value >= 0.0f))
        return 0;

    return value >= (float) numChoices ? numChoices - 1 : (int) value;
}
} // namespace ParameterConversions

/** One parameter: what hosts see, where the chain reads it, and where the
    editor shows it. */
struct ParameterInfo
{
    enum class Kind
    {
        floating,
        toggle,
        choice
    };

    /** The editor's row of knobs that shows the parameter; none for the
        switches and choices, which have controls of their own. */
    enum class KnobRow
    {
        none,
        upper,
        lower
    };

    const char* id = nullptr;
    const char* name = nullptr;
    Kind kind = Kind::floating;
    float start = 0.0f, end = 1.0f; // a float's range
    float centre = 0.0f; // a float's value at mid travel (skewed range), or 0 for a linear one
    float defaultValue = 0.0f; // in the parameter's unit; a switch's 0 or 1, a choice's index
    ParameterText::Rule text {}; // a float's
    const juce::StringArray* choices = nullptr; // a choice's
    float ChainSettings::*floatSetting = nullptr;
    bool ChainSettings::*toggleSetting = nullptr;
    int ChainSettings::*choiceSetting = nullptr;
    KnobRow knobRow = KnobRow::none;
    const char* description = nullptr; // what it does, in one line, for tooltips

    /** Its plain value as the settings hold it: a switch's 0 or 1, a choice's index. */
    float valueIn (const ChainSettings& settings) const noexcept
    {
        switch (kind)
        {
            case Kind::toggle:
                return settings.*toggleSetting ? 1.0f : 0.0f;
            case Kind::choice:
                return (float) (settings.*choiceSetting);
            case Kind::floating:
                break;
        }

        return settings.*floatSetting;
    }

    /** Puts a plain value into the settings: a switch is on above 0.5, a choice's
        index is truncated and clamped. Takes no locks and allocates nothing. */
    void setIn (ChainSettings& settings, float value) const noexcept;

    /** The range in the parameter's own texts ("0.0 dB to 48.0 dB", "Tube, Tape, ..."), for tooltips. */
    juce::String rangeText() const;

    /** The caption under its knob: the name in lower case. */
    juce::String knobCaption() const { return juce::String (name).toLowerCase(); }
};

namespace ParameterTable
{
/** A float in steps of 0.01, linear, or skewed so that centre sits at mid travel. */
constexpr ParameterInfo floating (const char* id,
                                  const char* name,
                                  float start,
                                  float end,
                                  float centre,
                                  float defaultValue,
                                  ParameterText::Rule text,
                                  float ChainSettings::*setting,
                                  ParameterInfo::KnobRow row,
                                  const char* description)
{
    ParameterInfo info;
    info.id = id;
    info.name = name;
    info.start = start;
    info.end = end;
    info.centre = centre;
    info.defaultValue = defaultValue;
    info.text = text;
    info.floatSetting = setting;
    info.knobRow = row;
    info.description = description;
    return info;
}

constexpr ParameterInfo
    toggle (const char* id, const char* name, bool defaultValue, bool ChainSettings::*setting, const char* description)
{
    ParameterInfo info;
    info.id = id;
    info.name = name;
    info.kind = ParameterInfo::Kind::toggle;
    info.defaultValue = defaultValue ? 1.0f : 0.0f;
    info.toggleSetting = setting;
    info.description = description;
    return info;
}

constexpr ParameterInfo choice (const char* id,
                                const char* name,
                                const juce::StringArray& choices,
                                int defaultIndex,
                                int ChainSettings::*setting,
                                const char* description)
{
    ParameterInfo info;
    info.id = id;
    info.name = name;
    info.kind = ParameterInfo::Kind::choice;
    info.defaultValue = (float) defaultIndex;
    info.choices = &choices;
    info.choiceSetting = setting;
    info.description = description;
    return info;
}
} // namespace ParameterTable

/** Every parameter, in the order hosts list and index them. A new parameter
    is one line here, a field of ChainSettings and its use in the chain. */
// clang-format off
inline constexpr ParameterInfo parameterTable[] {
    ParameterTable::floating (ParameterIds::drive, "Drive", 0.0f, 48.0f, 0.0f, 12.0f,
        ParameterText::decibelsUnsignedRule, &ChainSettings::drive, ParameterInfo::KnobRow::upper,
        "Gain into the saturator: more drive, more distortion"),
    ParameterTable::floating (ParameterIds::tone, "Tone", -6.0f, 6.0f, 0.0f, 0.0f,
        ParameterText::decibelsSignedRule, &ChainSettings::tone, ParameterInfo::KnobRow::upper,
        "Tilts the distorted sound darker (down) or brighter (up)"),
    ParameterTable::floating (ParameterIds::heat, "Heat", 0.0f, 100.0f, 0.0f, 40.0f,
        ParameterText::percentRule, &ChainSettings::heat, ParameterInfo::KnobRow::upper,
        "Shapes the model's curve: harder clipping and more harmonics as it rises"),
    ParameterTable::floating (ParameterIds::crunch, "Crunch", 0.0f, 100.0f, 0.0f, 0.0f,
        ParameterText::percentRule, &ChainSettings::crunch, ParameterInfo::KnobRow::upper,
        "Boosts the highs into the saturator and cuts them after: grit without extra brightness"),
    ParameterTable::floating (ParameterIds::bias, "Bias", -100.0f, 100.0f, 0.0f, 0.0f,
        ParameterText::percentSignedRule, &ChainSettings::bias, ParameterInfo::KnobRow::upper,
        "Offsets the signal into the curve: uneven clipping and even harmonics"),
    ParameterTable::floating (ParameterIds::lowCut, "Low Cut", 20.0f, 500.0f, 100.0f, 20.0f,
        ParameterText::frequencyRule, &ChainSettings::lowCut, ParameterInfo::KnobRow::lower,
        "Removes lows below this frequency before they are distorted"),
    ParameterTable::floating (ParameterIds::highCut, "High Cut", 2000.0f, 20000.0f, 6500.0f, 20000.0f,
        ParameterText::frequencyRule, &ChainSettings::highCut, ParameterInfo::KnobRow::lower,
        "Removes highs above this frequency after the distortion"),
    ParameterTable::floating (ParameterIds::mix, "Mix", 0.0f, 100.0f, 0.0f, 100.0f,
        ParameterText::percentRule, &ChainSettings::mix, ParameterInfo::KnobRow::lower,
        "Blends the dry signal (0 %) with the distorted one (100 %)"),
    ParameterTable::floating (ParameterIds::output, "Output", -24.0f, 12.0f, 0.0f, 0.0f,
        ParameterText::decibelsSignedRule, &ChainSettings::output, ParameterInfo::KnobRow::lower,
        "Gain after everything else"),
    ParameterTable::toggle (ParameterIds::autoGain, "Auto Gain", true, &ChainSettings::autoGain,
        "Keeps the distorted sound about as loud as the dry one"),
    ParameterTable::choice (ParameterIds::model, "Model", modelChoices, 0, &ChainSettings::model,
        "The kind of saturation: tube, tape, transistor, fuzz, or fry (folded and bit-crushed)"),
    ParameterTable::choice (ParameterIds::oversampling, "Oversampling", oversamplingChoices, 2,
        &ChainSettings::oversampling,
        "Runs the saturator at a higher rate: less aliasing, more processing and latency"),
    ParameterTable::toggle (ParameterIds::bypass, "Bypass", false, &ChainSettings::bypass,
        "Passes the input through untouched, delayed to match the latency"),
};
// clang-format on

inline constexpr size_t numParameters = std::size (parameterTable);

namespace ParameterIds
{
/** Every one, in the order hosts list them. */
inline constexpr auto all = []
{
    std::array<const char*, numParameters> ids {};

    for (size_t i = 0; i < numParameters; ++i)
        ids[i] = parameterTable[i].id;

    return ids;
}();
} // namespace ParameterIds

/** The table's entry for this ID, or nullptr. */
const ParameterInfo* findParameterInfo (const char* id) noexcept;

/** The plug-in's parameters: each made once from its table entry, into the
    layout the value tree state takes over, and kept here so that the audio
    thread reads them with no look-up. */
class Parameters
{
public:
    explicit Parameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    /** The values the chain runs with, as the parameters hold them now. */
    ChainSettings toChainSettings() const noexcept;

private:
    std::array<juce::RangedAudioParameter*, numParameters> objects {}; // in table order
};
