#pragma once

#include <array>

/** One factory preset: the values it writes into twelve of the parameters
    ("bypass" is never part of a preset). */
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

/** The five programs; the program number is the index. */
extern const std::array<FactoryPreset, 5> factoryPresets;
