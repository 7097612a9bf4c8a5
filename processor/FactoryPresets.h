#pragma once

#include <iterator>

/** One factory preset: the values it writes into the parameters ("bypass" is
    never part of a preset); a parameter it does not name is set to its default. */
struct FactoryPreset
{
    const char* name;
    int model; // index into modelChoices
    float drive; // dB
    float tone; // dB
    float heat; // percent
    float crunch; // percent
    float bias; // percent
    float lowCut; // Hz
    float highCut; // Hz
    float mix; // percent
    float output; // dB
    bool autoGain;
    int oversampling; // index into oversamplingChoices
};

/** The programs; the program number is the index. */
// clang-format off
inline constexpr FactoryPreset factoryPresets[] {
    //  name           model drive  tone   heat crunch bias lowCut highCut   mix  output autoGain oversampling
    { "Warm Toast",    0,     9.0f,  1.0f, 35.0f, 10.0f, 15.0f, 30.0f, 16000.0f, 100.0f,  0.0f, true, 2 },
    { "Crispy Tape",   1,    15.0f,  2.0f, 55.0f, 35.0f,  0.0f, 40.0f, 14000.0f,  85.0f,  0.0f, true, 2 },
    { "Deep Fry",      2,    30.0f, -1.5f, 70.0f, 20.0f, 10.0f, 60.0f, 11000.0f, 100.0f, -1.0f, true, 2 },
    { "Fuzz Pedal",    3,    36.0f,  2.5f, 60.0f, 40.0f, 30.0f, 90.0f,  8000.0f, 100.0f, -2.0f, true, 2 },
    { "Bit Burn",      4,    18.0f,  0.0f, 75.0f,  0.0f,  0.0f, 20.0f, 20000.0f,  70.0f, -3.0f, true, 2 },
};
// clang-format on
