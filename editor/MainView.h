#pragma once

#include "editor/ChevronButton.h"
#include "editor/ParameterControls.h"
#include "editor/PixelTagButton.h"
#include "editor/PresetBar.h"
#include "editor/ProcessorDisplaySettings.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/Knob.h"
#include "widgets/LevelMeter.h"
#include "widgets/PixelVisualizer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace embrax
{

/** The editor's only content component. It always lays out and paints on the
    760 x 920 logical canvas; the editor scales it to the window.

    What it paints itself (background, glow, bezel, texts) never changes, so
    it is rendered once into an image at the current physical pixel scale and
    drawn from there; the image is made again for a new scale. The pixel
    display takes the part of that image under its square as its surround,
    so it is opaque and its frames repaint nothing of the view. */
class MainView : public juce::Component, private juce::FocusChangeListener, private juce::KeyListener
{
public:
    explicit MainView (EmbraxAudioProcessor&);
    ~MainView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Shows the processor's current program in the box, without applying it
        (after a host's program change or a state restore). The display's
        frames call it every sixth tick. */
    void showCurrentProgram();

    /** Applies the previous (-1) or next (+1) preset, factory and user presets alike, wrapping around. */
    void stepPreset (int step);

    static constexpr int logicalWidth = 760;
    static constexpr int logicalHeight = 920;

    /** The square that holds the round pixel display; centre (380, 312). */
    static inline const juce::Rectangle<int> displayArea { 152, 84, 456, 456 };
    /** The strip at the bottom that holds both level meters. */
    static inline const juce::Rectangle<float> meterStrip { 24.0f, 884.0f, 712.0f, 28.0f };

    /** The cell of the index-th of count knobs in a row: centred under the display,
        closer together (and narrower) when the row has no room for them at the usual spacing. */
    static juce::Rectangle<int> knobCell (ParameterInfo::KnobRow, int index, int count);

    /** The knob bound to the parameter with this ID (which must have one). */
    Knob& knob (const char* parameterId);

    /** The controls in reading order that can take the focus now (shown and
        enabled): the order Tab moves the keyboard focus in. */
    std::vector<juce::Component*> getControlsInFocusOrder();

    /** The control the focus ring is drawn round (keyboard use only), or null. */
    juce::Component* getFocusRingTarget() const noexcept { return focusRing.target.getComponent(); }

private:
    EmbraxAudioProcessor& processor;
    ProcessorDisplaySettings displaySettings;

public:
    // The children are public so that tests and screenshots can reach them;
    // the view itself never hands them out.
    ChevronButton prevButton { true };
    ChevronButton nextButton { false };
    ParameterToggle bypassButton { *processor.parameters.getParameter (ParameterIds::bypass), "bypass" };
    PixelVisualizer visualizer;
    PixelTagButton modeButton { visualizer };
    ParameterComboBox modelBox { *processor.parameters.getParameter (ParameterIds::model) };
    PresetBox presetBox;
    ParameterComboBox oversamplingBox { *processor.parameters.getParameter (ParameterIds::oversampling) };
    juce::OwnedArray<Knob> knobs; // one for each parameter with a knob row, in parameterTable order
    ParameterToggle autoGainButton { *processor.parameters.getParameter (ParameterIds::autoGain), "auto gain" };
    LevelMeter inputMeter, outputMeter;
    PresetBar presetBar { processor, presetBox }; // over everything, taking only its own buttons' clicks

private:
    // Declared after the controls, so they are destroyed before them.
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    std::unique_ptr<ComboBoxAttachment> modelAttachment;
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;

    /** The ring round the control that has the keyboard focus, drawn above
        every control while the keyboard is in use (a click hides it). */
    struct FocusRing : juce::Component
    {
        juce::Component::SafePointer<juce::Component> target;
        void paint (juce::Graphics&) override;
    };

    FocusRing focusRing;
    bool keyboardInUse = false;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow; // while the pointer is over the view

    void createControls();
    void setTooltips();
    void addChildren();
    void setUpKeyboardFocus();

    std::vector<juce::Component*> allControls();
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    void updateFocusRing();

    juce::Image staticLayer; // the view's own painting at staticLayerScale
    float staticLayerScale = 0.0f;

    int frameTicks = 0;
    void onDisplayFrame();

    /** Draws the view's own painting from its image, making the image first if the scale is new. */
    void drawStaticLayer (juce::Graphics&);
    void paintStaticLayer (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};

} // namespace embrax
