#pragma once

#include "dsp/AnalysisFeed.h"
#include "dsp/SignalChain.h"
#include "processor/FactoryPresets.h"
#include "processor/Parameters.h"
#include "processor/PresetSession.h"
#include "processor/ProgramChanger.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** The EMBRAX processor: a stereo saturation effect with oversampling, tone
    shaping, automatic gain compensation and a latency-aligned dry/wet mix.

    A thin shell round the signal chain: it owns the buses, the parameters and
    their state, the programs and the latency the host is told; each block it
    hands the chain the parameters' values as plain settings. */
class EmbraxAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numPrograms = (int) std::size (factoryPresets);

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

    /** Message thread: an open editor looks for program changes made off the
        message thread on its own frames, at least every 100 ms, while `true`;
        the processor's timer then runs only while one is being caught up on. */
    void setProgramChangesLookedAfter (bool byTheCaller) { programChanger.setLookedAfterByCaller (byTheCaller); }

    /** Message thread: looks for a program change made off the message thread. */
    void lookForProgramChange() { programChanger.lookForRequest(); }

    /** The editor's last size in logical pixels (without a host's scale), saved with the state
        and given to the next editor that opens; empty until an editor has been sized or a state
        holding a size restored. Any thread. */
    juce::Rectangle<int> getEditorSize() const noexcept;
    void setEditorSize (juce::Rectangle<int> size) noexcept;

    /** Index of the oversampler in use, 0..3 (factor 2^index). */
    int getOversamplingIndex() const noexcept { return chain.getOversamplingIndex(); }

private:
    explicit EmbraxAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    void updateLatency();

    /** The parameters as typed references; made before the value tree state takes them over. */
    const Parameters typedParameters;

public:
    juce::AudioProcessorValueTreeState parameters;

    /** Peaks and the mono input/output stream, published for the editor. */
    AnalysisFeed analysisFeed;

    /** The program last selected, 0..numPrograms - 1. */
    std::atomic<int> currentProgram { 0 };

private:
    // The editor's width and height in one word (16 bits each), so that a save from another
    // thread never sees half of a resize.
    std::atomic<std::uint32_t> editorSize { 0 };

    SignalChain chain { analysisFeed.writeSide() };

    // Declared after the parameters and the program number it works on.
    ProgramChanger programChanger { *this, parameters, currentProgram };

public:
    /** User presets, the chosen preset, the A/B slots and the editor's undo history. */
    PresetSession presetSession { *this, parameters, currentProgram, programChanger };

private:
    /** The settings the chain runs on in this block: the parameters, or a
        program change's values where it has not reached them yet. */
    ChainSettings settingsForBlock() const noexcept;

    friend struct EmbraxAudioProcessorTestAccess; // lets tests look at the chain

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbraxAudioProcessor)
};
