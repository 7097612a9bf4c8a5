#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

/** The model index carried by the "model" parameter. */
enum class SaturationModel
{
    tube = 0,
    tape = 1,
    transistor = 2,
    fuzz = 3,
    fry = 4
};

/** The nonlinear stage: smoothed drive, one of five shaping models set by heat
    and bias, and a crossfade of 12 ms when the model changes. Runs at the
    oversampled rate, on up to two channels. */
class Saturator
{
public:
    /** Per-channel memory of the stateful models. */
    struct ChannelState
    {
        float tapeMemory = 0.0f; // last Tape output before its low-pass
        float tapeLowpass = 0.0f; // Tape low-pass output
        float fuzzEnvelope = 0.0f; // envelope of |driven input|
        float fuzzGate = 0.0f; // smoothed gate gain, 0..1
    };

    static constexpr int numModels = 5;

    /** The models' names, in the order of their indices. */
    static constexpr std::array<const char*, numModels> modelNames { "Tube", "Tape", "Transistor", "Fuzz", "Fry" };

    Saturator();

    /** Sets the oversampled rate (Hz): new ramp lengths, crossfade length and coefficients. */
    void prepare (double oversampledRate);

    /** Clears the per-channel memory and any pending crossfade. */
    void reset() noexcept;

    /** Starts a crossfade to another model (0..4). */
    void setModel (int newModel) noexcept;

    /** Drive in dB, heat 0..1, bias -1..1; with force the smoothers jump. */
    void setParameters (float driveDecibels, float heatAmount, float biasAmount, bool force) noexcept;

    /** Shapes an upsampled block in place (at most two channels). */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** The memoryless transfer function of a model: x is the driven sample,
        heat 0..1, bias -1..1. Shared with the editor's curve display. */
    static float shape (int modelIndex, float x, float heatAmount, float biasAmount) noexcept;

    int getModel() const noexcept { return model; }
    int getPreviousModel() const noexcept { return previousModel; }
    int getCrossfadeRemaining() const noexcept { return crossfadeRemaining; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getTapeLowpassCoefficient() const noexcept { return tapeLowpassCoefficient; }

    /** One-pole coefficient for a time constant in seconds: 1 - exp (-1 / (seconds * rate)). */
    static float coefficientFromTime (double seconds, double rate) noexcept;

    /** One-pole coefficient for a corner in Hz: 1 - exp (-2 pi hz / rate). */
    static float coefficientFromFrequency (double rate, double hz) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> driveGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> heat;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bias;
    std::array<ChannelState, 2> channelState {};

private:
    /** The longest run of samples the inner loops handle at once: the control
        arrays below then fit in the first-level cache beside the audio. */
    static constexpr size_t runLength = 256;

    void processRun (float* const* channels, size_t numChannels, size_t numSamples) noexcept;
    void processModel (int modelIndex, float* const* channels, size_t numChannels, size_t numSamples) noexcept;
    void fillFryLevels (size_t numSamples) noexcept;

    int model = 0;
    int previousModel = 0;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;
    double sampleRate = 176400.0;

    float tapeLowpassCoefficient = 1.0f;
    float envelopeAttackCoefficient = 1.0f, envelopeReleaseCoefficient = 1.0f;
    float gateOpenCoefficient = 1.0f, gateCloseCoefficient = 1.0f;

    // Per-run control signals, advanced once per sample before any shaping so
    // that the shaping loops carry no smoother branches (drive gain, heat,
    // bias, the crossfade weight, Fry's quantisation levels), and per-channel
    // scratch: the old model's output during a crossfade, Fuzz's gate.
    struct alignas (64) RunArrays
    {
        std::array<float, runLength> drive, heat, bias, weight, fryLevels;
        std::array<std::array<float, runLength>, 2> oldModel, gate;
    };

    RunArrays run {};
    // Fry's 2^(15 - 12 heat) for the last heat seen (bit pattern), as heat
    // rarely moves within a run.
    std::int32_t fryLevelsHeatBits = 0;
    bool fryLevelsKnown = false;
    float fryLevelsValue = 1.0f;
};
