#include "editor/EmbraxAudioProcessorEditor.h"

EmbraxAudioProcessorEditor::EmbraxAudioProcessorEditor (EmbraxAudioProcessor& p) :
    juce::AudioProcessorEditor (p),
    processorRef (p)
{
    setSize (760, 920);
}

EmbraxAudioProcessorEditor::~EmbraxAudioProcessorEditor() = default;

void EmbraxAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xFF0A0A0B)); }

void EmbraxAudioProcessorEditor::resized() {}
