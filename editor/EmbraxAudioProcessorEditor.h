#pragma once

#include "editor/EmbraxLookAndFeel.h"
#include "editor/MainView.h"
#include "processor/EmbraxAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in window: the main view on its 760 x 920 canvas, shown uniformly
    scaled to the window's width (0.6 to 2.0 times, at a fixed ratio). It opens
    at the size the last editor had (kept by the processor and saved with its
    state), and at 760 x 920 when there is none. */
class EmbraxAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit EmbraxAudioProcessorEditor (EmbraxAudioProcessor&);
    ~EmbraxAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int minimumWidth = 456, minimumHeight = 552;
    static constexpr int maximumWidth = 1520, maximumHeight = 1840;

    embrax::MainView& getMainView() noexcept { return mainView; }
    embrax::EmbraxLookAndFeel& getEmbraxLookAndFeel() noexcept { return lookAndFeel; }

private:
    EmbraxAudioProcessor& owner; // keeps the editor's last size

    // Declared first: constructed before, and destroyed after, everything that draws with it.
    embrax::EmbraxLookAndFeel lookAndFeel;
    embrax::MainView mainView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbraxAudioProcessorEditor)
};
