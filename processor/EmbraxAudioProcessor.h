#pragma once

#include "dsp/AnalysisFeed.h"
#include "dsp/AutoGain.h"
#include "dsp/DcBlocker.h"
#include "dsp/Oversampler.h"
#include "dsp/Saturator.h"
#include "dsp/StereoBiquad.h"
#include "processor/FactoryPresets.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

/** The EMBRAX processor: a stereo saturation effect with oversampling, tone
    shaping, automatic gain compensation and a latency-aligned dry/wet mix. */
class EmbraxAudioProcessor : public juce::AudioProcessor
{
public:
    /** Longest run of samples the chain processes at once; host blocks are cut into chunks of at most this. */
    static constexpr int maxChunkSize = 256;

    static constexpr int numPrograms = 5;

    EmbraxAudioProcessor();
    ~EmbraxAudioProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Index of the oversampler in use, 0..3 (factor 2^index). */
    int getOversamplingIndex() const noexcept { return oversamplingIndex; }

    /** The saturation stage, for inspection by tests. */
    const Saturator& getSaturator() const noexcept { return saturator; }

    juce::AudioProcessorValueTreeState parameters;

private:
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* heatValue = nullptr;
    std::atomic<float>* crunchValue = nullptr;
    std::atomic<float>* biasValue = nullptr;
    std::atomic<float>* lowCutValue = nullptr;
    std::atomic<float>* highCutValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* autoGainValue = nullptr;
    std::atomic<float>* modelValue = nullptr;
    std::atomic<float>* oversamplingValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;

    std::array<std::unique_ptr<Oversampler>, 4> oversamplers;
    int oversamplingIndex = 2;

    Saturator saturator;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay { 4096 };

    StereoBiquad lowCutFilter, crunchPreEmphasis, crunchDeEmphasis, toneShelf, highCutFilter;
    DcBlocker dcBlocker;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> lowCutSmoothed, highCutSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crunchSmoothed, toneSmoothed, mixSmoothed,
        outputGainSmoothed, bypassSmoothed;

    float toneCompensationGain = 1.0f;
    AutoGain autoGain;

    // Set by preparation and reset: the next block starts every smoother,
    // filter and the saturator at the values the parameters have then, so
    // that settings made before the first block do not glide in.
    bool startFromCurrentValues = true;

    juce::AudioBuffer<float> dryBuffer;
    std::array<float, maxChunkSize> scopeInputChunk {}, scopeOutputChunk {};
    double baseSampleRate = 44100.0;

public:
    /** Peaks and the mono input/output stream, published for the editor. */
    AnalysisFeed analysisFeed;

    /** The program last selected, 0..4. */
    std::atomic<int> currentProgram { 0 };

private:
    void updateOversampling (int requestedIndex, bool force);
    void updateParameters (bool force);
    void updateFilters (int numSamples);
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels);
    void startFromCurrentSettings();

    friend struct EmbraxAudioProcessorTestAccess; // lets tests look at the chain's inner state

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbraxAudioProcessor)
};
