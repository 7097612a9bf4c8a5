#include "processor/EmbraxAudioProcessor.h"

#include "editor/EmbraxAudioProcessorEditor.h"
#include "processor/StatePersistence.h"

EmbraxAudioProcessor::EmbraxAudioProcessor() :
    EmbraxAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout())
{
}

EmbraxAudioProcessor::EmbraxAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout) :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    typedParameters (layout),
    parameters (*this, nullptr, juce::Identifier ("EMBRAX"), std::move (layout))
{
    // The latency is known from the start, before the host prepares us.
    chain.setParameters (typedParameters.toChainSettings());
    updateLatency();
}

void EmbraxAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    chain.setParameters (typedParameters.toChainSettings());
    chain.prepare (sampleRate,
                   maximumExpectedSamplesPerBlock,
                   juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    updateLatency();
}

void EmbraxAudioProcessor::reset() { chain.reset(); }

void EmbraxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = totalInputs; channel < totalOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto numChannels = juce::jmin (totalInputs, totalOutputs, buffer.getNumChannels());

    if (numChannels <= 0 || numSamples <= 0)
        return;

    chain.setParameters (typedParameters.toChainSettings());

    // Tells the host at once when the oversampling factor has changed.
    updateLatency();

    chain.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);
}

void EmbraxAudioProcessor::updateLatency()
{
    const auto latency = chain.getLatencySamples();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

const juce::String EmbraxAudioProcessor::getName() const { return "EMBRAX"; }

void EmbraxAudioProcessor::releaseResources() {}

double EmbraxAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool EmbraxAudioProcessor::acceptsMidi() const { return false; }

bool EmbraxAudioProcessor::producesMidi() const { return false; }

bool EmbraxAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* EmbraxAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIds::bypass);
}

juce::AudioProcessorEditor* EmbraxAudioProcessor::createEditor() { return new EmbraxAudioProcessorEditor (*this); }

bool EmbraxAudioProcessor::hasEditor() const { return true; }

bool EmbraxAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void EmbraxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StatePersistence::write (parameters.copyState(), currentProgram.load(), destData);
}

void EmbraxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = StatePersistence::read (data, sizeInBytes, parameters.state.getType());

    if (! state.isValid())
        return;

    currentProgram.store (StatePersistence::programOf (state, numPrograms));
    parameters.replaceState (state);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EmbraxAudioProcessor(); }
