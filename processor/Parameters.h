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

/** Every one, in the order hosts list them. */
inline constexpr std::array all { drive, tone,   heat,     crunch, bias,         lowCut, highCut,
                                  mix,   output, autoGain, model,  oversampling, bypass };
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

/** The plug-in's parameters: each made once, into the layout the value tree
    state takes over, and kept here as a typed reference, so that the audio
    thread reads them with no look-up. Declaration order is the order hosts
    list them in (that of ParameterIds::all). */
class Parameters
{
public:
    explicit Parameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) :
        drive (addFloat (layout,
                         ParameterIds::drive,
                         "Drive",
                         { 0.0f, 48.0f },
                         12.0f,
                         ParameterText::decibelsUnsigned,
                         ParameterText::number)),
        tone (addFloat (layout,
                        ParameterIds::tone,
                        "Tone",
                        { -6.0f, 6.0f },
                        0.0f,
                        ParameterText::decibelsSigned,
                        ParameterText::number)),
        heat (addFloat (layout,
                        ParameterIds::heat,
                        "Heat",
                        { 0.0f, 100.0f },
                        40.0f,
                        ParameterText::percent,
                        ParameterText::number)),
        crunch (addFloat (layout,
                          ParameterIds::crunch,
                          "Crunch",
                          { 0.0f, 100.0f },
                          0.0f,
                          ParameterText::percent,
                          ParameterText::number)),
        bias (addFloat (layout,
                        ParameterIds::bias,
                        "Bias",
                        { -100.0f, 100.0f },
                        0.0f,
                        ParameterText::percentSigned,
                        ParameterText::number)),
        lowCut (addFloat (layout,
                          ParameterIds::lowCut,
                          "Low Cut",
                          { 20.0f, 500.0f, 100.0f },
                          20.0f,
                          ParameterText::frequency,
                          ParameterText::frequencyFromText)),
        highCut (addFloat (layout,
                           ParameterIds::highCut,
                           "High Cut",
                           { 2000.0f, 20000.0f, 6500.0f },
                           20000.0f,
                           ParameterText::frequency,
                           ParameterText::frequencyFromText)),
        mix (addFloat (layout,
                       ParameterIds::mix,
                       "Mix",
                       { 0.0f, 100.0f },
                       100.0f,
                       ParameterText::percent,
                       ParameterText::number)),
        output (addFloat (layout,
                          ParameterIds::output,
                          "Output",
                          { -24.0f, 12.0f },
                          0.0f,
                          ParameterText::decibelsSigned,
                          ParameterText::number)),
        autoGain (add<juce::AudioParameterBool> (layout, idOf (ParameterIds::autoGain), "Auto Gain", true)),
        model (add<juce::AudioParameterChoice> (layout, idOf (ParameterIds::model), "Model", modelChoices, 0)),
        oversampling (add<juce::AudioParameterChoice> (layout,
                                                       idOf (ParameterIds::oversampling),
                                                       "Oversampling",
                                                       oversamplingChoices,
                                                       2)),
        bypass (add<juce::AudioParameterBool> (layout, idOf (ParameterIds::bypass), "Bypass", false))
    {
    }

    /** The values the chain runs with, as the parameters hold them now. */
    ChainSettings toChainSettings() const noexcept
    {
        ChainSettings settings;
        settings.drive = drive.get();
        settings.tone = tone.get();
        settings.heat = heat.get();
        settings.crunch = crunch.get();
        settings.bias = bias.get();
        settings.lowCut = lowCut.get();
        settings.highCut = highCut.get();
        settings.mix = mix.get();
        settings.output = output.get();
        settings.autoGain = autoGain.get();
        settings.model = indexOf (model);
        settings.oversampling = indexOf (oversampling);
        settings.bypass = bypass.get();
        return settings;
    }

    juce::AudioParameterFloat &drive, &tone, &heat, &crunch, &bias, &lowCut, &highCut, &mix, &output;
    juce::AudioParameterBool& autoGain;
    juce::AudioParameterChoice &model, &oversampling;
    juce::AudioParameterBool& bypass;

private:
    /** A float range from start to end, linear or skewed to put centre halfway, in steps of 0.01. */
    struct Range
    {
        Range (float startValue, float endValue, float centreValue = 0.0f) :
            start (startValue),
            end (endValue),
            centre (centreValue)
        {
        }

        float start, end, centre;
    };

    static juce::ParameterID idOf (const char* id) { return { id, 1 }; }

    template <typename Parameter, typename... Arguments>
    static Parameter& add (juce::AudioProcessorValueTreeState::ParameterLayout& layout, Arguments&&... arguments)
    {
        auto parameter = std::make_unique<Parameter> (std::forward<Arguments> (arguments)...);
        auto& reference = *parameter;
        layout.add (std::move (parameter));
        return reference;
    }

    static juce::AudioParameterFloat& addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                                const char* id,
                                                const char* name,
                                                Range range,
                                                float defaultValue,
                                                juce::String (*toText) (float),
                                                float (*fromText) (const juce::String&));

    /** The choice's index, read so that a stored value that is no number
        (which a host can send) gives 0. */
    static int indexOf (const juce::AudioParameterChoice& choice) noexcept
    {
        const juce::RangedAudioParameter& ranged = choice;
        return ParameterConversions::choiceIndex (ranged.convertFrom0to1 (ranged.getValue()), choice.choices.size());
    }
};
