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
    // The program number is recorded before any parameter moves, so that
    // listeners of the changes already see it; "bypass" is never touched.
    programChanger.change (juce::jlimit (0, numPrograms - 1, index));
}

const juce::String EmbraxAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numPrograms)
        return {};

    return factoryPresets[(size_t) index].name;
}

void EmbraxAudioProcessor::changeProgramName (int, const juce::String&) {}
