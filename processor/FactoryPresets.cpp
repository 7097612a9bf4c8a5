#include "processor/EmbraxAudioProcessor.h"

// clang-format off
const std::array<FactoryPreset, 5> factoryPresets { {
    //  name           model drive  tone   heat crunch bias lowCut highCut   mix  output autoGain oversampling
    { "Warm Toast",    0,     9.0f,  1.0f, 35.0f, 10.0f, 15.0f, 30.0f, 16000.0f, 100.0f,  0.0f, true, 2 },
    { "Crispy Tape",   1,    15.0f,  2.0f, 55.0f, 35.0f,  0.0f, 40.0f, 14000.0f,  85.0f,  0.0f, true, 2 },
    { "Deep Fry",      2,    30.0f, -1.5f, 70.0f, 20.0f, 10.0f, 60.0f, 11000.0f, 100.0f, -1.0f, true, 2 },
    { "Fuzz Pedal",    3,    36.0f,  2.5f, 60.0f, 40.0f, 30.0f, 90.0f,  8000.0f, 100.0f, -2.0f, true, 2 },
    { "Bit Burn",      4,    18.0f,  0.0f, 75.0f,  0.0f,  0.0f, 20.0f, 20000.0f,  70.0f, -3.0f, true, 2 },
} };
// clang-format on

int EmbraxAudioProcessor::getNumPrograms() { return numPrograms; }

int EmbraxAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void EmbraxAudioProcessor::setCurrentProgram (int index)
{
    index = juce::jlimit (0, numPrograms - 1, index);

    // Recorded before the parameters move, so that listeners of the changes
    // below already see the new program.
    currentProgram.store (index);

    const auto& preset = factoryPresets[(size_t) index];

    const std::pair<const char*, float> values[] = {
        { ParameterIds::model, (float) preset.model },
        { ParameterIds::drive, preset.drive },
        { ParameterIds::tone, preset.tone },
        { ParameterIds::heat, preset.heat },
        { ParameterIds::crunch, preset.crunch },
        { ParameterIds::bias, preset.bias },
        { ParameterIds::lowCut, preset.lowCut },
        { ParameterIds::highCut, preset.highCut },
        { ParameterIds::mix, preset.mix },
        { ParameterIds::output, preset.output },
        { ParameterIds::autoGain, preset.autoGain ? 1.0f : 0.0f },
        { ParameterIds::oversampling, (float) preset.oversampling },
    };

    // "bypass" is deliberately not part of a preset.
    for (const auto& [id, value] : values)
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

const juce::String EmbraxAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numPrograms)
        return {};

    return factoryPresets[(size_t) index].name;
}

void EmbraxAudioProcessor::changeProgramName (int, const juce::String&) {}
