#include "processor/EmbraxAudioProcessor.h"

#include "compat/JuceCompat.h"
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
    chain.setParameters (settingsForBlock());
    updateLatency();
}

void EmbraxAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    programChanger.setProcessing (true);
    programChanger.beginBlock();
    chain.setParameters (settingsForBlock());
    chain.prepare (sampleRate,
                   maximumExpectedSamplesPerBlock,
                   juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    updateLatency();
}

void EmbraxAudioProcessor::reset() { chain.reset(); }

void EmbraxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    programChanger.noteAudioThread();

    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = totalInputs; channel < totalOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto numChannels = juce::jmin (totalInputs, totalOutputs, buffer.getNumChannels());

    if (numChannels <= 0 || numSamples <= 0)
        return;

    programChanger.beginBlock();
    chain.setParameters (settingsForBlock());

    // Tells the host at once when the oversampling factor has changed.
    updateLatency();

    chain.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);
}

ChainSettings EmbraxAudioProcessor::settingsForBlock() const noexcept
{
    auto settings = typedParameters.toChainSettings();
    programChanger.overridePending (settings);
    return settings;
}

void EmbraxAudioProcessor::updateLatency()
{
    const auto latency = chain.getLatencySamples();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

const juce::String EmbraxAudioProcessor::getName() const { return "EMBRAX"; }

void EmbraxAudioProcessor::releaseResources() { programChanger.setProcessing (false); }

double EmbraxAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool EmbraxAudioProcessor::acceptsMidi() const { return false; }

bool EmbraxAudioProcessor::producesMidi() const { return false; }

bool EmbraxAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* EmbraxAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIds::bypass);
}

int EmbraxAudioProcessor::getNumPrograms() { return numPrograms; }

int EmbraxAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void EmbraxAudioProcessor::setCurrentProgram (int index)
{
    // The program number is recorded before any parameter moves, so that
    // listeners of the changes already see it; "bypass" is never touched.
    presetSession.factoryProgramChosen();
    programChanger.change (juce::jlimit (0, numPrograms - 1, index));
}

const juce::String EmbraxAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numPrograms)
        return {};

    return factoryPresets[index].name;
}

void EmbraxAudioProcessor::changeProgramName (int, const juce::String&) {}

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
    // A program change that has not reached the parameters yet is saved as
    // what is heard.
    auto state = parameters.copyState();
    programChanger.writePendingInto (state);
    presetSession.writeInto (state);
    StatePersistence::writeEditorSize (state, getEditorSize());
    StatePersistence::write (state, currentProgram.load(), destData);
}

void EmbraxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = StatePersistence::read (data, sizeInBytes, parameters.state.getType());

    if (! state.isValid())
        return;

    // A restored state replaces a program change that has not reached the
    // parameters yet (a host re-selecting a preset before restoring a session).
    programChanger.cancelPending();

    // The size is the editor's, not the parameters': taken out before the tree is theirs. A state
    // saved without one leaves the size as it is.
    if (const auto size = StatePersistence::takeEditorSize (state); ! size.isEmpty())
        setEditorSize (size);

    currentProgram.store (StatePersistence::programOf (state, numPrograms));
    presetSession.restoreFrom (state);
    parameters.replaceState (state);

    // The value tree moves a parameter only where its plain value changed, but
    // a host may have left a switch at an unsnapped value (0.8 reads as on), so
    // every parameter's reported value is set to the restored one.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (const auto* raw = parameters.getRawParameterValue (ranged->getParameterID()))
                if (const auto restored = ranged->convertTo0to1 (raw->load());
                    ! embrax::compat::exactlyEqual (ranged->getValue(), restored))
                    ranged->setValueNotifyingHost (restored);
}

juce::Rectangle<int> EmbraxAudioProcessor::getEditorSize() const noexcept
{
    const auto packed = editorSize.load();
    return { 0, 0, (int) (packed >> 16), (int) (packed & 0xffffu) };
}

void EmbraxAudioProcessor::setEditorSize (juce::Rectangle<int> size) noexcept
{
    const auto clamp = [] (int v) { return (std::uint32_t) juce::jlimit (0, 0xffff, v); };
    editorSize.store ((clamp (size.getWidth()) << 16) | clamp (size.getHeight()));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EmbraxAudioProcessor(); }
