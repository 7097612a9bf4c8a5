#include "processor/EmbraxAudioProcessor.h"

#include "editor/EmbraxAudioProcessorEditor.h"

EmbraxAudioProcessor::EmbraxAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, juce::Identifier ("EMBRAX"), createParameterLayout())
{
    // Oversampler i has i two-times stages, so factor 2^i; entry 0 passes
    // through. All four exist up front so that a switch never allocates.
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = std::make_unique<Oversampler> ((int) i);
        oversamplers[i]->initProcessing (maxChunkSize);
    }

    driveValue = parameters.getRawParameterValue (ParameterIds::drive);
    toneValue = parameters.getRawParameterValue (ParameterIds::tone);
    heatValue = parameters.getRawParameterValue (ParameterIds::heat);
    crunchValue = parameters.getRawParameterValue (ParameterIds::crunch);
    biasValue = parameters.getRawParameterValue (ParameterIds::bias);
    lowCutValue = parameters.getRawParameterValue (ParameterIds::lowCut);
    highCutValue = parameters.getRawParameterValue (ParameterIds::highCut);
    mixValue = parameters.getRawParameterValue (ParameterIds::mix);
    outputValue = parameters.getRawParameterValue (ParameterIds::output);
    autoGainValue = parameters.getRawParameterValue (ParameterIds::autoGain);
    modelValue = parameters.getRawParameterValue (ParameterIds::model);
    oversamplingValue = parameters.getRawParameterValue (ParameterIds::oversampling);
    bypassValue = parameters.getRawParameterValue (ParameterIds::bypass);

    lowCutSmoothed.setCurrentAndTargetValue (20.0f);
    highCutSmoothed.setCurrentAndTargetValue (20000.0f);
    crunchSmoothed.setCurrentAndTargetValue (0.0f);
    toneSmoothed.setCurrentAndTargetValue (0.0f);
    mixSmoothed.setCurrentAndTargetValue (1.0f);
    outputGainSmoothed.setCurrentAndTargetValue (1.0f);
    bypassSmoothed.setCurrentAndTargetValue (0.0f);

    // The latency is known from the start, before the host prepares us.
    const auto index = oversamplingValue != nullptr ? ParameterConversions::choiceIndex (oversamplingValue->load(), 4)
                                                    : oversamplingIndex;

    if (index != oversamplingIndex)
    {
        oversamplingIndex = index;
        oversamplers[(size_t) oversamplingIndex]->reset();
    }

    const auto latency = oversamplers[(size_t) oversamplingIndex]->getLatencyInSamples();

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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EmbraxAudioProcessor(); }
