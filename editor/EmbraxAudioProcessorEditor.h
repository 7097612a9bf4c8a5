#pragma once

#include "processor/EmbraxAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class EmbraxAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit EmbraxAudioProcessorEditor (EmbraxAudioProcessor&);
    ~EmbraxAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    EmbraxAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbraxAudioProcessorEditor)
};
