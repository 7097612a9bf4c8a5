/*
 * Tests the editor's main view and the window around it against a real processor: layout,
 * painting, and the traffic between controls, parameters and programs. MainViewFixture builds a
 * view without the editor window, so tests drive it by calling its handlers and the display's
 * timer callback themselves, with no message loop to wait for. Controls are checked in both
 * directions, and ChangeCounter shows when following a program must leave the parameters alone.
 * The EditorShell tests build the full editor for scaling, size limits and teardown. Program
 * numbers and choice values count from 0 while combo box ids count from 1, hence the many + 1
 * steps.
 */
#include "editor/MainView.h"
#include "editor/EditorTestHelpers.h"
#include "editor/EmbraxAudioProcessorEditor.h"
#include "editor/EmbraxLookAndFeel.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using embrax::Palette;
using namespace embrax::testing;

namespace
{

// The view refers to the processor and to the look and feel, so both are declared before it and
// outlive it.
struct MainViewFixture : ::testing::Test
{
    EmbraxAudioProcessor processor;
    embrax::EmbraxLookAndFeel lnf;
    std::unique_ptr<embrax::MainView> view;

    void SetUp() override
    {
        view = std::make_unique<embrax::MainView> (processor);
        view->setLookAndFeel (&lnf);
    }

    void TearDown() override
    {
        // A test may already have closed the view itself, as the one about program changes from
        // other threads does; then there is nothing left to detach.
        if (view != nullptr)
            view->setLookAndFeel (nullptr);

        view.reset();
    }

    // Dereferences the lookup without a check, so the id must be one the processor has registered.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    // Gives the value in the parameter's own units, such as 30 for the drive or 4 for the fifth
    // model, not the 0 to 1 form that hosts use.
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Takes a value in the parameter's own units and converts it, as setValueNotifyingHost expects
    // 0 to 1. Listeners are told just as for a change made by the host.
    void setValue (const char* id, float realValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }
};

/** Counts value changes of every parameter, to prove nothing was applied. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Counting starts with construction, so a test creates the counter after its own edits and
    // just before the step that must change nothing.
    explicit ChangeCounter (EmbraxAudioProcessor& p) :
        processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // The parameters keep plain pointers to their listeners, so the counter has to sign off before
    // it goes; it must not outlive the processor.
    ~ChangeCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}

    EmbraxAudioProcessor& processor;
    int changes = 0;
};

} // namespace

TEST_F (MainViewFixture, EveryChildAtItsPlaceInZOrder)
{
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 760, 920));

    // The knobs' places are pinned by KnobRowsAreCentredUnderTheDisplay.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &view->prevButton, { 574, 18, 26, 26 } },      { &view->nextButton, { 604, 18, 26, 26 } },
        { &view->bypassButton, { 640, 18, 96, 26 } },    { &view->visualizer, { 152, 84, 456, 456 } },
        { &view->modeButton, { 316, 554, 150, 20 } },    { &view->modelBox, { 150, 606, 220, 32 } },
        { &view->presetBox, { 390, 606, 220, 32 } },     { &view->oversamplingBox, { 34, 783, 92, 26 } },
        { &view->autoGainButton, { 634, 783, 96, 26 } }, { &view->inputMeter, { 40, 886, 330, 24 } },
        { &view->outputMeter, { 390, 886, 330, 24 } },
    };

    for (const auto& [child, bounds] : layout)
    {
        EXPECT_EQ (child->getBounds(), bounds) << "child " << view->getIndexOfChildComponent (child);
        EXPECT_TRUE (child->isVisible());
    }

    // Back to front: prev, next, bypass, visualizer, tag, model, preset, oversampling,
    // the knobs in table order, auto gain, the two meters, over them the preset bar's
    // buttons, and above them all the focus ring, hidden until a key is pressed.
    std::vector<const juce::Component*> order { &view->prevButton, &view->nextButton,     &view->bypassButton,
                                                &view->visualizer, &view->modeButton,     &view->modelBox,
                                                &view->presetBox,  &view->oversamplingBox };

    // The knobs' part of the order comes from the parameter table, so a parameter added there with
    // a knob row is expected here without editing this test.
    for (const auto& info : parameterTable)
        if (info.knobRow != ParameterInfo::KnobRow::none)
            order.push_back (&view->knob (info.id));

    order.insert (order.end(), { &view->autoGainButton, &view->inputMeter, &view->outputMeter, &view->presetBar });
    // The number of children listed so far is also the index of the next one. With nine knobs that
    // is 8 + 9 + 4 = 21, so the ring sits at index 21 of 22 children.
    const auto focusRing = (int) order.size();

    // An assertion rather than an expectation, because the checks below use these indices and
    // dereference the child found at the ring's place.
    ASSERT_EQ (view->getNumChildComponents(), focusRing + 1);
    for (int i = 0; i < focusRing; ++i)
        EXPECT_EQ (view->getChildComponent (i), order[(size_t) i]) << "z-order position " << i;

    EXPECT_FALSE (view->getChildComponent (focusRing)->isVisible()) << "the focus ring, before any key";

    // The tooltip window comes with the pointer (and goes with it), above everything.
    view->mouseEnter (mouseAt (*view, { 380.0f, 700.0f }, {}));
    ASSERT_EQ (view->getNumChildComponents(), focusRing + 2);
    EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (view->getChildComponent (focusRing + 1)), nullptr);
    EXPECT_FALSE (view->getChildComponent (focusRing + 1)->isVisible()) << "no tooltip before the pointer rests";
}

TEST_F (MainViewFixture, KnobRowsAreCentredUnderTheDisplay)
{
    using Row = ParameterInfo::KnobRow;

    // Each row's knobs, in table order, at their places in a row of that many.
    for (const auto row : { Row::upper, Row::lower })
    {
        // Collects the row first, since a knob's place depends on how many share the row as well
        // as on its own position in it.
        std::vector<const ParameterInfo*> ofRow;

        for (const auto& info : parameterTable)
            if (info.knobRow == row)
                ofRow.push_back (&info);

        // This loop ties the view to knobCell but would pass whatever knobCell returned; the
        // literal rectangles further down pin the numbers themselves.
        for (size_t i = 0; i < ofRow.size(); ++i)
        {
            EXPECT_EQ (view->knob (ofRow[i]->id).getBounds(),
                       embrax::MainView::knobCell (row, (int) i, (int) ofRow.size()))
                << ofRow[i]->id;
            EXPECT_TRUE (view->knob (ofRow[i]->id).isVisible()) << ofRow[i]->id;
        }
    }

    // Five knobs in the upper row and four in the lower, as today: from face to face 120 apart,
    // at y 648 and 762.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (embrax::MainView::knobCell (Row::upper, i, 5), juce::Rectangle<int> (88 + 120 * i, 648, 104, 102));

    // The start follows from centring: four knobs span 3 x 120 + 104 = 464 pixels, and (760 - 464)
    // / 2 = 148. Five span 584, which gives the upper row's 88.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (embrax::MainView::knobCell (Row::lower, i, 4), juce::Rectangle<int> (148 + 120 * i, 762, 104, 102));

    // A row given more knobs than its room holds at that spacing draws them closer and, where
    // they would overlap, narrower: still centred, in order, clear of each other and of the
    // selector and the toggle beside the lower row.

    for (const auto row : { Row::upper, Row::lower })
    {
        // Goes well past the present five and four knobs, so that both ways of making room, closer
        // spacing and narrower knobs, are exercised.
        for (int count = 1; count <= 8; ++count)
        {
            SCOPED_TRACE ((row == Row::upper ? "upper row of " : "lower row of ") + std::to_string (count));
            const auto first = embrax::MainView::knobCell (row, 0, count);
            const auto last = embrax::MainView::knobCell (row, count - 1, count);
            // Equal margins mean that the left edge and the right edge add up to the view's width:
            // 88 + 672 = 760 for five knobs. One pixel is allowed for rounding.
            EXPECT_LE (std::abs (first.getX() + last.getRight() - 760), 1) << "centred";
            // The upper row may use the view up to 24 pixels from its sides. The lower row has
            // less room, from the selector's right edge at 34 + 92 = 126 to the toggle at 634.
            EXPECT_GE (first.getX(), row == Row::upper ? 24 : view->oversamplingBox.getRight());
            EXPECT_LE (last.getRight(), row == Row::upper ? 736 : view->autoGainButton.getX());

            for (int i = 1; i < count; ++i)
            {
                const auto left = embrax::MainView::knobCell (row, i - 1, count);
                const auto right = embrax::MainView::knobCell (row, i, count);
                EXPECT_LE (left.getRight(), right.getX()) << "knobs " << i - 1 << " and " << i;
                EXPECT_EQ (right.getWidth(), first.getWidth()) << "knob " << i;
            }

            // Up to four knobs fit at full width in either row; the lower row's four reach from
            // 148 to 612, inside its 126 to 634.
            if (count <= 4)
            {
                EXPECT_EQ (first.getWidth(), 104) << "room for the usual spacing";
            }
        }
    }
}

TEST_F (MainViewFixture, SelectorItemsAndCaptions)
{
    // Joins text and id of the items into one string, so a single comparison covers their number,
    // order, wording and ids.
    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return texts.joinIntoString (",");
    };

    // Ids start at 1 because a JUCE combo box uses 0 for no selection. A choice parameter's value
    // is therefore the id less one.
    EXPECT_EQ (items (view->modelBox), "TUBE=1,TAPE=2,TRANSISTOR=3,FUZZ=4,FRY=5");
    EXPECT_EQ (items (view->presetBox), "Warm Toast=1,Crispy Tape=2,Deep Fry=3,Fuzz Pedal=4,Bit Burn=5");
    EXPECT_EQ (items (view->oversamplingBox), "1x=1,2x=2,4x=3,8x=4");
    EXPECT_EQ (view->bypassButton.getButtonText(), "bypass");
    EXPECT_EQ (view->autoGainButton.getButtonText(), "auto gain");
    EXPECT_EQ (view->bypassButton.findColour (juce::ToggleButton::tickColourId), Palette::hot);
    EXPECT_EQ (view->autoGainButton.findColour (juce::ToggleButton::tickColourId), Palette::accentDeep);
    EXPECT_EQ (view->knob (ParameterIds::drive).getTitle(), "Drive");
    EXPECT_EQ (view->knob (ParameterIds::lowCut).getTitle(), "Low Cut");
}

TEST_F (MainViewFixture, EveryFloatParameterHasOneKnobBoundToIt)
{
    // A knob's title is the name of its parameter: a float parameter left
    // without a knob, or given two, shows here.
    juce::StringArray floatNames, knobTitles;

    for (auto* parameter : processor.getParameters())
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            floatNames.add (parameter->getName (64));

    for (auto* k : view->knobs)
        knobTitles.add (k->getTitle());

    // Comparing the joined names also fixes the order: the knobs must come in the order in which
    // the processor lists its float parameters.
    EXPECT_EQ (knobTitles.joinIntoString (","), floatNames.joinIntoString (","));

    for (const auto* id : { ParameterIds::drive, ParameterIds::lowCut, ParameterIds::output })
        EXPECT_EQ (view->knob (id).getTitle(), parameter (id).getName (64)) << id;
}

TEST_F (MainViewFixture, ChevronsStepAndWrap)
{
    struct Case
    {
        int from;
        bool next;
        int to;
    };

    // There are five programs, 0 to 4, so the first two cases wrap around at either end and the
    // others step normally.
    for (const auto& c : { Case { 4, true, 0 }, Case { 0, false, 4 }, Case { 2, true, 3 }, Case { 2, false, 1 } })
    {
        // Setting the program on the processor does not move the box by itself, so the view is
        // brought up to date before the chevron is pressed.
        processor.setCurrentProgram (c.from);
        view->showCurrentProgram();
        (c.next ? view->nextButton : view->prevButton).onClick();

        EXPECT_EQ (processor.currentProgram.load(), c.to) << (c.next ? "next" : "previous") << " from " << c.from;
        EXPECT_EQ (view->presetBox.getSelectedId(), c.to + 1) << "the box follows at once";
        EXPECT_FLOAT_EQ (value (ParameterIds::drive), factoryPresets[(size_t) c.to].drive) << "the preset is applied";
    }

    // Stepping applies the preset even over edits: it always goes to another program.
    processor.setCurrentProgram (1);
    // This edit makes the later check meaningful: going to program 2 and back to 1 must bring back
    // the drive of preset 1 instead of leaving 3.
    setValue (ParameterIds::drive, 3.0f);
    view->nextButton.onClick();
    view->prevButton.onClick();
    EXPECT_EQ (processor.currentProgram.load(), 1);
    EXPECT_FLOAT_EQ (value (ParameterIds::drive), factoryPresets[1].drive);
}

TEST_F (MainViewFixture, PresetBoxAppliesOnlyAnotherPreset)
{
    processor.setCurrentProgram (2);
    view->showCurrentProgram();
    setValue (ParameterIds::drive, 3.0f);

    {
        ChangeCounter counter (processor);
        // A combo box reports no change when its present id is selected again, so the handler is
        // called by hand. Id 3 is program 2, the current one.
        view->presetBox.setSelectedId (3, juce::dontSendNotification);
        view->presetBox.onChange(); // the user picks the current preset again
        EXPECT_EQ (counter.changes, 0) << "choosing the current preset applies nothing";
    }
    EXPECT_FLOAT_EQ (value (ParameterIds::drive), 3.0f) << "the edit survives";

    // Id 5 stands for program 4. The synchronous notification runs the handler inside this call,
    // so the results can be read on the next line.
    view->presetBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (processor.currentProgram.load(), 4);
    EXPECT_FLOAT_EQ (value (ParameterIds::drive), factoryPresets[4].drive);
    EXPECT_FLOAT_EQ (value (ParameterIds::model), (float) factoryPresets[4].model);
}

TEST_F (MainViewFixture, BoxFollowsHostProgramChangeWithoutApplyingAgain)
{
    processor.setCurrentProgram (0);
    view->showCurrentProgram();

    processor.setCurrentProgram (3); // as the host's program list would
    // An edit made after the program change: if the view applied the program again while catching
    // up, this value would be overwritten.
    setValue (ParameterIds::drive, 5.0f);
    EXPECT_EQ (view->presetBox.getSelectedId(), 1) << "not yet: nothing has ticked";

    // Created after the program change and the edit, so it counts just what showCurrentProgram
    // causes.
    ChangeCounter counter (processor);
    view->showCurrentProgram();
    EXPECT_EQ (view->presetBox.getSelectedId(), 4) << "one tick later the box shows the new program";
    EXPECT_EQ (counter.changes, 0) << "and nothing is applied a second time";
    EXPECT_FLOAT_EQ (value (ParameterIds::drive), 5.0f);

    // The display's frames make the box follow, every sixth.
    processor.setCurrentProgram (1);

    // Six calls in a row include a sixth frame wherever the display's count stood before, so the
    // test need not know its phase.
    for (int i = 0; i < 6; ++i)
        view->visualizer.timerCallback();

    EXPECT_EQ (view->presetBox.getSelectedId(), 2) << "six display frames later the box shows the new program";
    EXPECT_TRUE (view->visualizer.isTimerRunning());
    // At 16 ms a frame, a look every sixth frame comes about every 96 ms.
    EXPECT_EQ (view->visualizer.getTimerInterval(), 16);
}

TEST_F (MainViewFixture, ProgramChangesFromOtherThreadsReachTheParametersOnTheDisplaysFrames)
{
    // While the view is open its frames look for such changes, so the
    // processor's own timer stops once nothing is pending; it looks again
    // once the view has gone.
    EmbraxAudioProcessorTestAccess access (processor);
    EXPECT_FALSE (access.programChanger().isTimerRunning());

    // Made in a process call, as a host's automation of the program arrives.
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    // The processor is prepared for the same rate and block length that the thread below uses for
    // its buffer.
    processor.prepareToPlay (48000.0, 512);
    // Makes the program change between two process calls on a thread of its own. The join means
    // that thread has finished before the caller reads a value, so the checks cannot race with it.
    const auto onTheAudioThread = [this] (int program)
    {
        std::thread (
            [this, program]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                buffer.clear();
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);
                processor.setCurrentProgram (program);
                processor.processBlock (buffer, midi); // the next block sees the request
            })
            .join();
    };

    onTheAudioThread (2);
    // The request is still pending here; the parameters are set later, on the thread that runs the
    // display's frames.
    EXPECT_NE (value (ParameterIds::drive), 30.0f) << "the audio thread sets no parameters";

    // The same six frames do two jobs: they hand the pending program to the parameters and then
    // let the box follow it.
    for (int i = 0; i < 6; ++i)
        view->visualizer.timerCallback();

    EXPECT_NEAR (value (ParameterIds::drive), 30.0f, 1e-4f) << "Transistor's drive, six frames later";
    EXPECT_EQ (view->presetBox.getSelectedId(), 3);
    EXPECT_FALSE (access.programChanger().isTimerRunning()) << "nothing pending: no timer of its own";

    // Closes the view in the order TearDown uses, look and feel first. TearDown then finds a null
    // view and skips it.
    view->setLookAndFeel (nullptr);
    view.reset();
    EXPECT_TRUE (access.programChanger().isTimerRunning()) << "without a view the timer looks again";

    onTheAudioThread (4);
    // Calls the timer's work directly, so the test does not depend on a running message loop or on
    // waiting for an interval.
    access.programChanger().lookForRequest();
    EXPECT_EQ (value (ParameterIds::model), 4.0f) << "Bit Burn's model, applied by the timer's look";
}

TEST_F (MainViewFixture, SelectorsAndTogglesMoveWithTheirParameters)
{
    // The first half moves parameters and reads the controls; the second half, from the model box
    // on, moves the controls and reads the parameters. Both directions must take effect within the
    // call, as the checks follow at once.
    setValue (ParameterIds::model, 2.0f);
    EXPECT_EQ (view->modelBox.getSelectedId(), 3) << "TRANSISTOR";
    setValue (ParameterIds::oversampling, 3.0f);
    EXPECT_EQ (view->oversamplingBox.getSelectedId(), 4) << "8x";
    setValue (ParameterIds::bypass, 1.0f);
    EXPECT_TRUE (view->bypassButton.getToggleState());
    setValue (ParameterIds::autoGain, 0.0f);
    EXPECT_FALSE (view->autoGainButton.getToggleState());

    view->modelBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParameterIds::model), 4.0f) << "FRY";
    view->oversamplingBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParameterIds::oversampling), 0.0f) << "1x";
    // Bypass was switched on above, so this is a real change; setting a state the button already
    // has would send nothing.
    view->bypassButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParameterIds::bypass), 0.0f);
    view->autoGainButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParameterIds::autoGain), 1.0f);

    // A program sets the model through its parameter, so the selector follows by the same path as
    // for a change by the host.
    processor.setCurrentProgram (3);
    EXPECT_EQ (view->modelBox.getSelectedId(), factoryPresets[3].model + 1) << "a preset moves the selector";
}

TEST_F (MainViewFixture, TagAndDisplayShowTheSameView)
{
    // Three clicks make a full round: the first leaves mode 0 for 1, and the last wraps from 2
    // back to 0.
    for (const auto& [expected, name] :
         { std::pair { 1, "curve" }, std::pair { 2, "scope" }, std::pair { 0, "spectrum" } })
    {
        view->modeButton.onClick();
        EXPECT_EQ (static_cast<int> (view->visualizer.getMode()), expected);
        EXPECT_EQ (view->visualizer.getModeName(), name);
    }
    EXPECT_TRUE (static_cast<bool> (view->visualizer.onModeChanged)) << "the view repaints the tag on every switch";
}

TEST_F (MainViewFixture, PaintedBackgroundTitleBezelCaptionsAndStrip)
{
    // A red canvas exposes places that paint leaves uncovered. Calling paint directly draws the
    // view's own picture without its child components.
    auto image = makeCanvas (760, 920, juce::Colours::red);
    {
        juce::Graphics g (image);
        view->paint (g);
    }
    savePicture (image, "main-view-background.png");

    // Corners: the vignette at its full 0xA6 black over the background, the ember glow gone.
    const auto corner = over (juce::Colour (0xA6000000), Palette::background);
    // Columns and rows end at 759 and 919, one less than the size, so these are the four outermost
    // pixels.
    for (const auto& [x, y] :
         { std::pair { 0, 0 }, std::pair { 759, 0 }, std::pair { 0, 919 }, std::pair { 759, 919 } })
        EXPECT_TRUE (pixelNear (image, x, y, corner, 2)) << "corner vignette";

    // The ember glow warms the area around the display.
    const auto warm = image.getPixelAt (380, 600);
    EXPECT_GT (warm.getRed(), warm.getBlue() + 4) << "ember glow, measured " << hex (warm);

    // Title in white, maker line in the text colour, subtitle muted.
    const auto title = brightestIn (image, { 230, 14, 300, 36 });
    // The smallest channel has to be high too, which rules out a tinted colour: the ordinary text
    // colour has 0xC4 in blue and would fail against 0xF0.
    EXPECT_GE (juce::jmin (title.getRed(), title.getGreen(), title.getBlue()), 0xF0) << "title " << hex (title);
    // JUCE lays out the extra kerning after the last letter too, so the
    // letters themselves sit half of that (0.42 x 30 / 2) left of the centre.
    EXPECT_NEAR (inkBounds (image, { 230, 14, 300, 36 }, image.getPixelAt (240, 16), 60).getCentreX(),
                 380.0f - 0.42f * 30.0f / 2.0f,
                 3)
        << "title centred";
    const auto maker = brightestIn (image, { 24, 18, 200, 14 });
    EXPECT_TRUE (colourNear (maker, Palette::text, 40)) << "maker line";
    const auto subtitle = brightestIn (image, { 24, 32, 200, 14 });
    EXPECT_TRUE (colourNear (subtitle, Palette::textMuted, 30)) << "subtitle";
    // The background colour is sampled at the right end of the same strip, beyond the short line
    // of text. The area begins at x 24, so ink before 28 means no indent.
    EXPECT_LT (inkBounds (image, { 24, 18, 200, 14 }, image.getPixelAt (220, 20), 40).getX(), 28) << "left-aligned";

    // Underline: 40 x 1.5 at y 53.25, a reddish bar from x 360 to 400.
    const auto underline = image.getPixelAt (380, 53);
    // The bar starts at y 53.25, so it covers three quarters of pixel row 53 and blends with what
    // lies behind. Hence limits on the channels here, not an exact colour.
    EXPECT_GT (underline.getRed(), 0x90) << "underline " << hex (underline);
    EXPECT_GT (underline.getRed(), underline.getGreen() * 2);
    EXPECT_LT (image.getPixelAt (356, 53).getRed(), 0x40) << "the bar starts at x 360";

    // Bezel ring: accent at its top, darkened burnt at its bottom.
    EXPECT_TRUE (pixelNear (image, 380, 79, Palette::accent, 4)) << "bezel top";
    // The same colour as burnt.darker (0.4f) in the palette test. The display ends at y 84 + 456 =
    // 540, so this point is five pixels below it, as the top one is five above.
    EXPECT_TRUE (pixelNear (image, 379, 545, juce::Colour (0xFF622905), 4)) << "bezel bottom";
    EXPECT_TRUE (pixelNear (image, 380, 82, juce::Colours::black, 40)) << "inner edge";

    // Captions and hint line.
    for (const auto& area : { juce::Rectangle<int> (150, 588, 220, 14),
                              juce::Rectangle<int> (390, 588, 220, 14),
                              juce::Rectangle<int> (24, 766, 112, 14) })
    {
        EXPECT_TRUE (colourNear (brightestIn (image, area), Palette::text, 40)) << "caption at " << area.toString();
        // The background is sampled in the corner of the caption's own area, because glow and
        // vignette make its shade differ from place to place.
        EXPECT_NEAR (inkBounds (image, area, image.getPixelAt (area.getX(), area.getY()), 40).getCentreX(),
                     area.getCentreX(),
                     3)
            << "caption centred in " << area.toString();
    }
    EXPECT_TRUE (colourNear (brightestIn (image, { 574, 46, 56, 14 }), Palette::textMuted, 30)) << "chevron caption";
    // No hint line under the knobs any more: the tooltips say what each control does.
    EXPECT_TRUE (inkBounds (image, { 0, 866, 760, 14 }, image.getPixelAt (2, 868), 30).isEmpty())
        << "nothing painted between the knobs and the meters";

    // Meter strip: black body, outline, divider at x 380 from y 890 to 906.
    EXPECT_TRUE (pixelNear (image, 100, 898, juce::Colours::black)) << "strip body";
    // The strip's edges at rows 884 and 911 enclose the meters, which occupy rows 886 to 909.
    EXPECT_TRUE (pixelNear (image, 100, 884, Palette::outline, 1)) << "strip outline, top";
    EXPECT_TRUE (pixelNear (image, 100, 911, Palette::outline, 1)) << "strip outline, bottom";
    EXPECT_TRUE (pixelNear (image, 24, 898, Palette::outline, 1)) << "strip outline, left";
    EXPECT_TRUE (pixelNear (image, 380, 890, Palette::outline)) << "divider top";
    // Row 905 is the last one of a divider that ends at y 906; the checks at 888 and 907 see that
    // it does not run on to the strip's edges.
    EXPECT_TRUE (pixelNear (image, 380, 905, Palette::outline)) << "divider bottom";
    EXPECT_TRUE (pixelNear (image, 380, 888, juce::Colours::black)) << "above the divider";
    EXPECT_TRUE (pixelNear (image, 380, 907, juce::Colours::black)) << "below the divider";
    EXPECT_TRUE (pixelNear (image, 381, 898, juce::Colours::black)) << "the divider is one pixel wide";
}

TEST (EditorShell, SizeLimitsRatioAndScaleByWidth)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 760);
    EXPECT_EQ (editor.getHeight(), 920);
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the natural size times 0.6 and times 2: 760 x 0.6 = 456 and 920 x 0.6 = 552,
    // up to 1520 x 1840. Both ends keep the same ratio.
    EXPECT_EQ (constrainer->getMinimumWidth(), 456);
    EXPECT_EQ (constrainer->getMinimumHeight(), 552);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1520);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1840);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 760.0 / 920.0);

    // What a host asking for an odd size gets through the constrainer.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> requests[] {
        { { 0, 0, 300, 300 }, { 0, 0, 456, 552 } },
        { { 0, 0, 4000, 4000 }, { 0, 0, 1520, 1840 } },
        { { 0, 0, 1140, 1380 }, { 0, 0, 1140, 1380 } },
    };
    // One request below the minimum, one above the maximum, and one at 1.5 times the natural size,
    // which has to pass unchanged.
    for (const auto& [request, expected] : requests)
    {
        // checkBounds alters the rectangle it is given, so it works on a copy. Its last two flags
        // say that the bottom and right edges are being dragged, which keeps the top left corner
        // in place.
        auto bounds = request;
        constrainer->checkBounds (bounds,
                                  editor.getBounds(),
                                  juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false,
                                  false,
                                  true,
                                  true);
        EXPECT_EQ (bounds.getWidth(), expected.getWidth()) << "request " << request.toString();
        // Height may differ by one pixel, as it is worked out from the width and the ratio and
        // then rounded.
        EXPECT_NEAR (bounds.getHeight(), expected.getHeight(), 1) << "request " << request.toString();
    }

    auto& view = editor.getMainView();
    for (const auto& [width, scale] : { std::pair { 456, 0.6f }, std::pair { 1520, 2.0f }, std::pair { 760, 1.0f } })
    {
        // The height follows from the width, 456 x 920 / 760 = 552, and the expected scale is the
        // width over 760. The zero offsets below keep the view at the top left.
        editor.setSize (width, juce::roundToInt (width * 920.0 / 760.0));
        EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 760, 920)) << "the view keeps its logical size";
        const auto t = view.getTransform();
        EXPECT_FLOAT_EQ (t.mat00, scale) << "scale at width " << width;
        EXPECT_FLOAT_EQ (t.mat11, scale) << "scale at width " << width;
        EXPECT_FLOAT_EQ (t.mat02, 0.0f);
        EXPECT_FLOAT_EQ (t.mat12, 0.0f);
    }

    EXPECT_EQ (&editor.getLookAndFeel(), &editor.getEmbraxLookAndFeel());
    EXPECT_EQ (&view.presetBox.getLookAndFeel(), &editor.getEmbraxLookAndFeel()) << "descendants inherit it";
}

TEST (EditorShell, WrongRatioScalesByWidthAndShowsBackgroundBelow)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);

    editor.setSize (760, 1000); // taller than the ratio allows
    const auto tall = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // At a width of 760 the scale is 1, so the view ends at y 920 and this point lies 40 pixels
    // below it.
    EXPECT_TRUE (pixelNear (tall, 300, 960, Palette::background)) << "below the view";
    EXPECT_TRUE (pixelNear (tall, 30, 898, juce::Colours::black)) << "the strip stays at its place";

    editor.setSize (380, 460); // scale 0.5, below the limits, as a misbehaving host might force
    const auto small = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // The strip point (30, 898) from the check above, halved to (15, 449).
    EXPECT_TRUE (pixelNear (small, 15, 449, juce::Colours::black, 2)) << "the strip body at half size";
}

TEST (EditorShell, OpenAndCloseRepeatedlyLeavesTheProcessorIntact)
{
    EmbraxAudioProcessor processor;
    // The reference belongs to the processor, which outlives the editors made and destroyed below.
    auto& drive = *processor.parameters.getParameter (ParameterIds::drive);

    for (int i = 0; i < 5; ++i)
    {
        {
            EmbraxAudioProcessorEditor editor (processor);
            // The value is in 0 to 1 form and the knob reports the same form, so 0.1 x i can be
            // compared directly. The knob must have followed within the call.
            drive.setValueNotifyingHost (0.1f * (float) i);
            EXPECT_NEAR (editor.getMainView().knob (ParameterIds::drive).getDisplayValue(), 0.1f * (float) i, 1.0e-3f);
            // One step per editor: the program lives in the processor, so the next editor carries
            // on from where the last one stopped.
            editor.getMainView().nextButton.onClick();
        }

        // With the editor gone, no listener of it may be left behind on a parameter.
        drive.setValueNotifyingHost (0.5f);
        processor.parameters.getParameter (ParameterIds::bypass)->setValueNotifyingHost (1.0f);
        processor.parameters.getParameter (ParameterIds::model)->setValueNotifyingHost (0.5f);
        processor.parameters.getParameter (ParameterIds::bypass)->setValueNotifyingHost (0.0f);
    }

    EXPECT_EQ (processor.currentProgram.load(), 0) << "five nexts from program 0 wrap to 0";
    EmbraxAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getMainView().presetBox.getSelectedId(), 1) << "a new editor shows the current program";
}

TEST_F (MainViewFixture, ClicksBesideTheFacesAndOnTheMetersReachTheViewBehind)
{
    // Relative to the drive knob at (88, 648): beside its face the view
    // behind takes the click, the face and the value row are the knob's; the
    // meters never take the mouse.
    view->setVisible (true);
    // The knob spans x 88 to 192, so this point is inside its bounds, two pixels from the edge. It
    // has to refuse the hit itself for the view to be found.
    EXPECT_EQ (view->getComponentAt (juce::Point<int> (90, 680)), view.get()) << "left of the drive knob's face";
    EXPECT_EQ (view->getComponentAt (juce::Point<int> (140, 680)), &view->knob (ParameterIds::drive))
        << "drive knob's face";
    // In the knob's own coordinates this is (4, 92): as near the side as the point beside the
    // face, but low enough to be in the value row.
    EXPECT_EQ (view->getComponentAt (juce::Point<int> (92, 740)), &view->knob (ParameterIds::drive))
        << "drive knob's value row, across its width";
    // The point is inside the input meter, at x 40 to 370 and y 886 to 910, yet the view must be
    // returned.
    EXPECT_EQ (view->getComponentAt (juce::Point<int> (100, 898)), view.get()) << "input meter";
    EXPECT_EQ (view->getComponentAt (juce::Point<int> (500, 898)), view.get()) << "output meter";
}

TEST_F (MainViewFixture, ChoosingAnItemIsOneCompleteGesture)
{
    // Counts where gestures begin and end. One of each lets a host record the choice as a single
    // finished edit; a begin without an end would leave the parameter held.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    } gestures;

    auto& model = parameter (ParameterIds::model);
    model.addListener (&gestures);
    view->modelBox.setSelectedId (2, juce::sendNotificationSync);
    // The listener is local to this test and must leave the parameter before it goes out of scope.
    model.removeListener (&gestures);

    EXPECT_FLOAT_EQ (value (ParameterIds::model), 1.0f) << "TAPE";
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST (EditorShell, LookAndFeelIsDetachedBeforeTheViewGoes)
{
    // A probe inside the view notes every look-and-feel change it sees while
    // it is still part of the view: the editor must switch its descendants
    // away from its own look and feel before the view is torn down, so no
    // component ever refers to a look and feel being destroyed.
    struct Probe : juce::Component
    {
        const juce::LookAndFeel* ours = nullptr;
        bool detachedWhileInView = false;

        void lookAndFeelChanged() override
        {
            // The parent test separates the two possible orders: a probe whose parent is already
            // gone has left the view, so a change seen then does not count as detached in time.
            if (getParentComponent() != nullptr && &getLookAndFeel() != ours)
                detachedWhileInView = true;
        }
    } probe;

    EmbraxAudioProcessor processor;
    {
        EmbraxAudioProcessorEditor editor (processor);
        // Set before the probe joins the view, because the probe compares against it on every
        // change and a null value would make the first one count as a detachment.
        probe.ours = &editor.getEmbraxLookAndFeel();
        // Adding by reference leaves ownership with the test. The probe is declared before the
        // editor and survives it, so its notes can be read after the editor has gone.
        editor.getMainView().addChildComponent (probe);
        EXPECT_EQ (&probe.getLookAndFeel(), probe.ours);
        EXPECT_FALSE (probe.detachedWhileInView);
    }

    // The view's destruction releases its children, so the probe must end up without a parent.
    EXPECT_EQ (probe.getParentComponent(), nullptr);
    EXPECT_TRUE (probe.detachedWhileInView) << "the view was torn down with the editor's look and feel still set";
}

TEST_F (MainViewFixture, BoxShowsARestoredProgramWithoutApplyingIt)
{
    processor.setCurrentProgram (3);
    setValue (ParameterIds::drive, 7.0f); // edited after loading the preset
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // Moves away from the saved program and lets the box follow, so that restoring has something
    // to change in both the program and the box.
    processor.setCurrentProgram (0);
    view->showCurrentProgram();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (processor.currentProgram.load(), 3);

    // Starts after the state has been restored, as the restoring itself changes parameters; only
    // the view's catching up must change none.
    ChangeCounter counter (processor);
    view->showCurrentProgram();
    EXPECT_EQ (view->presetBox.getSelectedId(), 4) << "Fuzz Pedal";
    EXPECT_EQ (counter.changes, 0) << "showing the restored program applies nothing";
    EXPECT_FLOAT_EQ (value (ParameterIds::drive), 7.0f) << "the restored edit stays";
}

TEST (EditorShell, EveryKnobsValueShowsAtRestAtEveryScale)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);
    auto& view = editor.getMainView();

    // The smallest, natural and largest sizes the editor permits.
    for (const auto scale : { 0.6f, 1.0f, 2.0f })
    {
        editor.setSize (juce::roundToInt (760.0f * scale), juce::roundToInt (920.0f * scale));
        // Taken at scale 1, so one image pixel is one editor pixel and the view's own transform is
        // the only scaling involved.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        for (auto* k : view.knobs)
        {
            // The value row in the editor's pixels, and the light text in it.
            const auto row = (k->getValueBounds() + k->getPosition())
                                 .toFloat()
                                 .transformedBy (view.getTransform())
                                 .getSmallestIntegerContainer();
            const auto ink = inkBounds (image, row, Palette::background, 0x50);

            // The ink must reach about 0.6 of the scaled font height, less 1.5 pixels for soft
            // edges. With a height of 15 that is 7.5 pixels at scale 1 and 16.5 at scale 2.
            EXPECT_GE ((float) ink.getHeight(), 0.6f * embrax::Knob::valueFontHeight * scale - 1.5f)
                << k->getTitle() << " at scale " << scale << ": ink " << ink.toString() << " in " << row.toString();
            // The tolerance grows with the scale but stays at 3 pixels or more, so 3 at 0.6 and
            // 1.0, and 6 at 2.0.
            EXPECT_NEAR (ink.getCentreX(), row.getCentreX(), juce::jmax (3.0f, 3.0f * scale))
                << k->getTitle() << " at scale " << scale;
            // (At 0.6x the glyphs are too thin for their full colour: JUCE 8 draws them fainter than 7.0.5.)
            if (scale >= 1.0f)
            {
                EXPECT_TRUE (colourNear (brightestIn (image, row), Palette::text, 40))
                    << k->getTitle() << " at scale " << scale << ": the value in the text colour";
            }
        }
    }

    EXPECT_GE (embrax::Knob::valueFontHeight * 0.6f, 9.0f) << "15 logical pixels: 9 physical at the smallest scale";
}
