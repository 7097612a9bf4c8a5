#include "editor/MainView.h"

#include "compat/JuceCompat.h"
#include "editor/EmbraxLookAndFeel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace embrax
{

namespace
{
// Two rows of knobs, each centred under the display, 120 pixels from face to
// face where the row has room for that. Each knob's cell holds its face, its
// caption and its value.
constexpr int upperRow = 648;
constexpr int lowerRow = 762;
constexpr int knobSpacing = 120;
constexpr int knobWidth = Knob::preferredWidth;
constexpr int knobHeight = Knob::preferredHeight;

// The oversampling selector and the auto gain toggle sit level with the lower
// row's faces (centre y 796).
constexpr int lowerRowControlsY = 783;
const juce::Rectangle<int> oversamplingBoxBounds { 34, lowerRowControlsY, 92, 26 };
const juce::Rectangle<int> autoGainButtonBounds { 634, lowerRowControlsY, 96, 26 };

/** How wide a row of knobs may be, centred under the display: the upper row the
    canvas but for a margin, the lower the room between the selector and the toggle. */
int roomOf (ParameterInfo::KnobRow row)
{
    const auto centre = MainView::displayArea.getCentreX();

    if (row == ParameterInfo::KnobRow::upper)
        return 2 * (centre - 24);

    return 2 * std::min (centre - oversamplingBoxBounds.getRight(), autoGainButtonBounds.getX() - centre);
}

/** The parameters that have a knob, in table order: the order the knobs are stacked in. */
std::vector<const ParameterInfo*> knobParameters()
{
    std::vector<const ParameterInfo*> result;

    for (const auto& info : parameterTable)
        if (info.knobRow != ParameterInfo::KnobRow::none)
            result.push_back (&info);

    return result;
}

/** Where the knob of a parameter goes: its place among its row's knobs in the table. */
juce::Rectangle<int> knobBounds (const ParameterInfo& knobParameter)
{
    int index = 0, count = 0;

    for (const auto& info : parameterTable)
        if (info.knobRow == knobParameter.knobRow)
        {
            if (&info == &knobParameter)
                index = count;

            ++count;
        }

    return MainView::knobCell (knobParameter.knobRow, index, count);
}

juce::RangedAudioParameter& parameterOf (EmbraxAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

/** The background: its colour, the ember glow round the display and the vignette towards the corners. */
void paintBackdrop (juce::Graphics& g)
{
    const auto centre = MainView::displayArea.toFloat().getCentre();
    const auto viewBounds = juce::Rectangle<float> ((float) MainView::logicalWidth, (float) MainView::logicalHeight);

    g.fillAll (Palette::background);

    // The see-through end of each glow keeps the colour of its opaque end.
    // JUCE 7.0.5 blends gradient stops premultiplied, JUCE 8 does not: with a
    // different colour at alpha 0 the glow would fade faster on 8, with the
    // same one both versions draw the same picture.
    g.setGradientFill (juce::ColourGradient (Palette::ember,
                                             centre,
                                             Palette::ember.withAlpha (0.0f),
                                             centre.translated (430.0f, 0.0f),
                                             true));
    g.fillRect (viewBounds);

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack,
                                             viewBounds.getCentre(),
                                             juce::Colours::black.withAlpha (0.65f),
                                             { 0.0f, 0.0f },
                                             true));
    g.fillRect (viewBounds);
}

/** The maker's name, the product's title and the caption over the preset arrows. */
void paintTitles (juce::Graphics& g)
{
    const auto headerFont = makeFont (10.0f, 0.38f);
    g.setFont (headerFont);
    g.setColour (Palette::text);
    g.drawText (juce::String ("Quorvel Industries").toUpperCase(),
                juce::Rectangle<float> (24.0f, 18.0f, 280.0f, 14.0f),
                juce::Justification::centredLeft,
                false);
    g.setColour (Palette::textMuted);
    g.drawText ("SATURATION // DISTORTION",
                juce::Rectangle<float> (24.0f, 32.0f, 280.0f, 14.0f),
                juce::Justification::centredLeft,
                false);

    g.setFont (makeFont (30.0f, 0.42f));
    g.setColour (Palette::accentDeep.withAlpha (0.35f));
    g.drawText ("EMBRAX", juce::Rectangle<float> (230.0f, 15.5f, 300.0f, 36.0f), juce::Justification::centred, false);
    g.setColour (Palette::textBright);
    g.drawText ("EMBRAX", juce::Rectangle<float> (230.0f, 14.0f, 300.0f, 36.0f), juce::Justification::centred, false);

    g.setColour (Palette::accentDeep);
    g.fillRect (360.0f, 53.25f, 40.0f, 1.5f);

    g.setFont (makeFont (10.0f, 0.06f));
    g.setColour (Palette::textMuted);
    g.drawText ("preset", juce::Rectangle<float> (574.0f, 46.0f, 56.0f, 14.0f), juce::Justification::centred, false);
}

/** The glowing, shadowed bezel the display sits in: glow, shadow, the bezel ring, its outer
    highlight and its inner edge, back to front. */
void paintDisplayBezel (juce::Graphics& g)
{
    const auto displayBounds = MainView::displayArea.toFloat();
    const auto centre = displayBounds.getCentre();
    const auto radius = displayBounds.getWidth() / 2.0f;
    const auto left = displayBounds.getX();
    const auto top = displayBounds.getY();
    const auto diameter = displayBounds.getWidth();

    g.setGradientFill (juce::ColourGradient (Palette::accentDeep.withAlpha (0.18f),
                                             centre,
                                             Palette::accentDeep.withAlpha (0.0f),
                                             centre.translated (radius + 40.0f, 0.0f),
                                             true));
    g.fillEllipse (left - 40.0f, top - 40.0f, diameter + 80.0f, diameter + 80.0f);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.fillEllipse (left - 9.0f, top - 9.0f + 4.0f, diameter + 18.0f, diameter + 18.0f);

    g.setGradientFill (juce::ColourGradient (Palette::accent,
                                             centre.x,
                                             top - 8.0f,
                                             Palette::burnt.darker (0.4f),
                                             centre.x,
                                             top + diameter + 8.0f,
                                             false));
    g.drawEllipse (left - 4.5f, top - 4.5f, diameter + 9.0f, diameter + 9.0f, 5.0f);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (left - 6.5f, top - 6.5f, diameter + 13.0f, diameter + 13.0f, 0.8f);

    g.setColour (juce::Colours::black);
    g.drawEllipse (left - 1.5f, top - 1.5f, diameter + 3.0f, diameter + 3.0f, 1.6f);
}

/** The captions over the model and preset boxes and the oversampling selector. There is no hint
    line: every control's tooltip says what it does, and the values that take a click show it when
    the pointer is over them. */
void paintControlCaptions (juce::Graphics& g)
{
    g.setFont (makeFont (11.0f, 0.06f));
    g.setColour (Palette::text);
    g.drawText ("model", juce::Rectangle<float> (150.0f, 588.0f, 220.0f, 14.0f), juce::Justification::centred, false);
    g.drawText ("preset", juce::Rectangle<float> (390.0f, 588.0f, 220.0f, 14.0f), juce::Justification::centred, false);
    g.drawText ("oversampling",
                juce::Rectangle<float> (24.0f, (float) lowerRowControlsY - 17.0f, 112.0f, 14.0f),
                juce::Justification::centred,
                false);
}

/** The black strip the two level meters sit in, with its outline and the divider between them. */
void paintMeterStrip (juce::Graphics& g)
{
    const auto& strip = MainView::meterStrip;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (strip, 5.0f);

    g.setColour (Palette::outline);
    g.drawRoundedRectangle (strip.getX() + 0.5f,
                            strip.getY() + 0.5f,
                            juce::jmax (0.0f, strip.getWidth() - 1.0f),
                            juce::jmax (0.0f, strip.getHeight() - 1.0f),
                            5.0f,
                            1.0f);

    const auto dividerX = juce::roundToInt (strip.getCentreX());
    const auto dividerTop = strip.getY() + 6.0f;
    const auto dividerBottom = strip.getBottom() - 6.0f;
    if (dividerBottom > dividerTop)
        g.drawVerticalLine (dividerX, dividerTop, dividerBottom);
}
} // namespace

MainView::MainView (EmbraxAudioProcessor& p) :
    processor (p),
    displaySettings (p),
    visualizer (p.analysisFeed.readSide(), displaySettings),
    inputMeter (p.analysisFeed.readSide(), AnalysisFeed::Peaks::input, "in"),
    outputMeter (p.analysisFeed.readSide(), AnalysisFeed::Peaks::output, "out")
{
    createControls();
    setTooltips();

    visualizer.onModeChanged = [this] { modeButton.repaint(); };
    visualizer.setSurround (
        [this] (juce::Graphics& g)
        {
            g.addTransform (
                juce::AffineTransform::translation ((float) -displayArea.getX(), (float) -displayArea.getY()));
            drawStaticLayer (g);
        });
    setOpaque (true);
    addChildren();

    // The meters (every second frame, 32 ms), the program box and the
    // processor's look for program changes made off the message thread (every
    // sixth, 96 ms) tick on the display's frames rather than on timers of
    // their own, so that the open editor wakes the message thread once a
    // frame, not once a frame and once per widget.
    inputMeter.stopTimer();
    outputMeter.stopTimer();
    processor.setProgramChangesLookedAfter (true);
    visualizer.onFrameTick = [this] { onDisplayFrame(); };

    setUpKeyboardFocus();
    showCurrentProgram();
    setSize (logicalWidth, logicalHeight);
}

void MainView::createControls()
{
    for (const auto* info : knobParameters())
        knobs.add (new Knob (parameterOf (processor, info->id), info->knobCaption()));

    bypassAttachment = std::make_unique<ButtonAttachment> (processor.parameters, ParameterIds::bypass, bypassButton);
    autoGainAttachment =
        std::make_unique<ButtonAttachment> (processor.parameters, ParameterIds::autoGain, autoGainButton);

    // The items exist before the attachments, so their first synchronisation
    // already selects the parameter's current choice.
    for (int i = 0; i < modelChoices.size(); ++i)
        modelBox.addItem (modelChoices[i].toUpperCase(), i + 1);
    modelAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIds::model, modelBox);

    oversamplingBox.addItemList (oversamplingChoices, 1);
    oversamplingAttachment =
        std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIds::oversampling, oversamplingBox);

    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };

    bypassButton.setColour (juce::ToggleButton::tickColourId, Palette::hot);
    autoGainButton.setColour (juce::ToggleButton::tickColourId, Palette::accentDeep);
}

void MainView::setTooltips()
{
    const auto parameters = knobParameters();

    for (size_t i = 0; i < parameters.size(); ++i)
        knobs[(int) i]->setTooltip (tooltipFor (*parameters[i]));

    bypassButton.setTooltip (tooltipFor (ParameterIds::bypass));
    autoGainButton.setTooltip (tooltipFor (ParameterIds::autoGain));
    modelBox.setTooltip (tooltipFor (ParameterIds::model));
    oversamplingBox.setTooltip (tooltipFor (ParameterIds::oversampling));

    prevButton.setTooltip ("Previous factory preset");
    nextButton.setTooltip ("Next factory preset");
    presetBox.setTooltip ("Factory presets: choosing one sets every parameter but bypass");
    modeButton.setTooltip (
        "Changes the display's view: spectrum, transfer curve or scope (a click on the display does too)");
}

void MainView::addChildren()
{
    for (auto* child : std::initializer_list<juce::Component*> { &prevButton,
                                                                 &nextButton,
                                                                 &bypassButton,
                                                                 &visualizer,
                                                                 &modeButton,
                                                                 &modelBox,
                                                                 &presetBox,
                                                                 &oversamplingBox })
        addAndMakeVisible (*child);

    for (auto* k : knobs)
        addAndMakeVisible (k);

    for (auto* child : std::initializer_list<juce::Component*> { &autoGainButton, &inputMeter, &outputMeter })
        addAndMakeVisible (*child);

    addAndMakeVisible (presetBar);
}

void MainView::setUpKeyboardFocus()
{
    // Tab moves through the controls (and only them) in reading order; a
    // click on the view's background takes the focus from them, which also
    // closes a knob's text field.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    for (auto* control : allControls())
    {
        control->setWantsKeyboardFocus (true);
        control->addKeyListener (this);
    }

    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    focusRing.setInterceptsMouseClicks (false, false);
    addChildComponent (focusRing);
}

juce::Rectangle<int> MainView::knobCell (ParameterInfo::KnobRow row, int index, int count)
{
    // A row with more knobs than its room holds at the usual spacing draws them closer, and
    // narrower where they would overlap.
    const auto spacing = count > 1 ? std::min (knobSpacing, (roomOf (row) - knobWidth) / (count - 1)) : knobSpacing;
    const auto width = std::min (knobWidth, spacing);
    const auto left = displayArea.getCentreX() - ((count - 1) * spacing + width) / 2;
    const auto top = row == ParameterInfo::KnobRow::upper ? upperRow : lowerRow;
    return { left + index * spacing, top, width, knobHeight };
}

MainView::~MainView()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    for (auto* control : allControls())
        control->removeKeyListener (this);

    processor.setProgramChangesLookedAfter (false);
}

std::vector<juce::Component*> MainView::getControlsInFocusOrder()
{
    auto controls = allControls();
    controls.erase (std::remove_if (controls.begin(),
                                    controls.end(),
                                    [] (juce::Component* c) { return ! c->isVisible() || ! c->isEnabled(); }),
                    controls.end());
    return controls;
}

std::vector<juce::Component*> MainView::allControls()
{
    // Left to right along each row, the rows from top to bottom.
    std::vector<juce::Component*> controls { &prevButton,
                                             &nextButton,
                                             &bypassButton,
                                             &presetBar.undoButton,
                                             &presetBar.redoButton,
                                             &presetBar.slotAButton,
                                             &presetBar.slotBButton,
                                             &presetBar.copyAToBButton,
                                             &presetBar.copyBToAButton,
                                             &modeButton,
                                             &modelBox,
                                             &presetBox };

    const auto parameters = knobParameters();
    const auto knobsOfRow = [&] (ParameterInfo::KnobRow row)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i]->knobRow == row)
                controls.push_back (knobs[(int) i]);
    };

    knobsOfRow (ParameterInfo::KnobRow::upper);
    controls.push_back (&oversamplingBox);
    knobsOfRow (ParameterInfo::KnobRow::lower);

    controls.push_back (&autoGainButton);
    return controls;
}

bool MainView::keyPressed (const juce::KeyPress& key)
{
    const auto forwards = key == juce::KeyPress (juce::KeyPress::tabKey);
    const auto backwards = key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    if (! forwards && ! backwards)
        return false;

    const auto controls = getControlsInFocusOrder();
    const auto count = (int) controls.size();
    auto current = -1;

    for (int i = 0; i < count; ++i)
        if (controls[(size_t) i]->hasKeyboardFocus (true))
            current = i;

    // Inside something else that has the focus (a dialog of the preset bar), JUCE's own order.
    if (current < 0 && ! hasKeyboardFocus (false))
        return false;

    // From the view itself (nothing focused yet) Tab goes to the first control, Shift+Tab to the last.
    const auto next = current < 0 ? (forwards ? 0 : count - 1) : (current + (forwards ? 1 : count - 1)) % count;
    keyboardInUse = true;
    controls[(size_t) next]->grabKeyboardFocus();
    updateFocusRing();
    return true;
}

bool MainView::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // Any key a control is given shows where the focus is; the control still gets the key.
    if (! keyboardInUse)
    {
        keyboardInUse = true;
        updateFocusRing();
    }

    return false;
}

void MainView::mouseDown (const juce::MouseEvent&)
{
    // Here from every child too: the mouse is in use, so the ring goes.
    if (keyboardInUse)
    {
        keyboardInUse = false;
        updateFocusRing();
    }
}

void MainView::mouseEnter (const juce::MouseEvent&)
{
    // The tooltip window watches the pointer on a timer of its own: it exists
    // only while the pointer is over the editor, so an editor left alone wakes
    // the message thread for its frames alone.
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 600);
}

void MainView::mouseExit (const juce::MouseEvent&)
{
    // Here from every child too: only leaving the view itself counts.
    if (tooltipWindow != nullptr && ! getLocalBounds().contains (getMouseXYRelative()))
        tooltipWindow.reset();
}

void MainView::globalFocusChanged (juce::Component*) { updateFocusRing(); }

void MainView::updateFocusRing()
{
    juce::Component* target = nullptr;

    if (keyboardInUse)
        for (auto* control : allControls())
            if (control->hasKeyboardFocus (true))
                target = control;

    focusRing.target = target;
    focusRing.setVisible (target != nullptr);

    if (target != nullptr)
    {
        focusRing.setBounds (target->getBounds().expanded (4));
        focusRing.toFront (false);
        focusRing.repaint();
    }
}

void MainView::FocusRing::paint (juce::Graphics& g)
{
    // Two pixels wide on whole pixels, so that it stays clear at the smallest scale too.
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (Palette::accent);
    g.drawRoundedRectangle (bounds, juce::jmin (8.0f, bounds.getHeight() / 2.0f), 2.0f);
}

Knob& MainView::knob (const char* parameterId)
{
    const auto parameters = knobParameters();

    for (size_t i = 0; i < parameters.size(); ++i)
        if (std::strcmp (parameters[i]->id, parameterId) == 0)
            return *knobs[(int) i];

    jassertfalse; // no knob sets this parameter
    return *knobs.getFirst();
}

void MainView::showCurrentProgram() { presetBar.refresh(); }

void MainView::stepPreset (int step) { presetBar.step (step); }

void MainView::onDisplayFrame()
{
    frameTicks = (frameTicks + 1) % 6;

    if (frameTicks % 2 == 0)
    {
        inputMeter.timerCallback();
        outputMeter.timerCallback();
    }

    // Follows program changes made by the host or a state restore, without
    // running the box's onChange and so without applying the preset again.
    if (frameTicks == 0)
    {
        processor.lookForProgramChange();
        showCurrentProgram();
    }
}

void MainView::resized()
{
    prevButton.setBounds (574, 18, 26, 26);
    nextButton.setBounds (604, 18, 26, 26);
    bypassButton.setBounds (640, 18, 96, 26);
    visualizer.setBounds (displayArea);
    modeButton.setBounds (displayArea.getX() + displayArea.getWidth() / 2 - 64, displayArea.getBottom() + 14, 150, 20);
    modelBox.setBounds (150, 606, 220, 32);
    presetBox.setBounds (390, 606, 220, 32);

    const auto parameters = knobParameters();

    for (size_t i = 0; i < parameters.size(); ++i)
        knobs[(int) i]->setBounds (knobBounds (*parameters[i]));

    oversamplingBox.setBounds (oversamplingBoxBounds);
    autoGainButton.setBounds (autoGainButtonBounds);

    const auto strip = meterStrip.toNearestInt();
    // The meters fill the strip but for a margin of 2, to hold their scale under the rows.
    const auto meterY = strip.getY() + 2;
    const auto meterH = juce::jmax (0, strip.getHeight() - 4);
    inputMeter.setBounds (strip.getX() + 16, meterY, 330, meterH);
    outputMeter.setBounds (strip.getX() + 366, meterY, 330, meterH);
    presetBar.setBounds (getLocalBounds());
}

void MainView::paint (juce::Graphics& g) { drawStaticLayer (g); }

void MainView::drawStaticLayer (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (staticLayer.isNull() || ! compat::exactlyEqual (scale, staticLayerScale))
    {
        staticLayerScale = scale;
        staticLayer = juce::Image (juce::Image::ARGB,
                                   std::max (1, juce::roundToInt ((float) logicalWidth * scale)),
                                   std::max (1, juce::roundToInt ((float) logicalHeight * scale)),
                                   true,
                                   juce::SoftwareImageType());
        juce::Graphics layer (staticLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintStaticLayer (layer);
    }

    // At the scale it was made for the image maps one to one onto the window's pixels.
    const juce::Graphics::ScopedSaveState savedState (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (staticLayer, juce::Rectangle<float> ((float) logicalWidth, (float) logicalHeight));
}

void MainView::paintStaticLayer (juce::Graphics& g) const
{
    paintBackdrop (g);
    paintTitles (g);
    paintDisplayBezel (g);
    paintControlCaptions (g);
    paintMeterStrip (g);
}

} // namespace embrax
