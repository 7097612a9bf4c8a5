/*
 * Drives a knob with made-up mouse, wheel, key and text input and checks both the parameter's
 * value and what a host is told. The fixture binds the knob to the drive parameter and listens to
 * it with a recorder that counts value changes and gesture begins and ends. Tests set a start
 * value, send input through the press, dragTo and release helpers or the knob's own handlers, then
 * compare. Most demand that one user action is one closed gesture, and that an action which
 * changes nothing opens none. Only the right-button test needs a display.
 */
#include "editor/BareXServer.h"
#include "editor/EditorTestHelpers.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/Knob.h"

#include <gtest/gtest.h>

using namespace embrax::testing;
using embrax::testing::haveDisplay;

namespace
{

/** Records what a host would see of one parameter: gestures and values. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // `depth` is the number of gestures open now and `deepest` the most ever open at once, so a
    // nested gesture leaves a trace even after it has closed.
    int begins = 0, ends = 0, depth = 0, deepest = 0, valueChanges = 0;

    void parameterValueChanged (int, float) override { ++valueChanges; }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            // Raises the depth before comparing: a single gesture gives 1, one opened inside
            // another gives 2.
            deepest = juce::jmax (deepest, ++depth);
        }
        else
        {
            ++ends;
            --depth;
        }
    }
};

class KnobInteraction : public ::testing::Test
{
protected:
    // The processor comes first because the members below refer to its parameter, and it must
    // outlive the knob.
    EmbraxAudioProcessor processor;
    juce::RangedAudioParameter& drive = *processor.parameters.getParameter (ParameterIds::drive);
    embrax::Knob knob { drive, "drive" };
    GestureRecorder recorder;

    void SetUp() override
    {
        knob.setSize (embrax::Knob::preferredWidth, embrax::Knob::preferredHeight);
        drive.addListener (&recorder);
    }

    // The parameter outlives the recorder, which is destroyed first as the last member, so it must
    // let go of the pointer here.
    void TearDown() override { drive.removeListener (&recorder); }

    // Changes the value as automation would, without a gesture. The recorder counts a value change
    // but no begin or end.
    void setNormalised (float v) { drive.setValueNotifyingHost (v); }

    // Always at x = 52, the middle of the knob, so y alone decides whether the press lands on the
    // face or on the value row (83 to 101).
    void press (float y, juce::ModifierKeys mods = leftButton())
    {
        knob.mouseDown (mouseAt (knob, { 52.0f, y }, mods));
    }

    /** Moves the pressed mouse in steps of at most 10 pixels to y. */
    void dragTo (float fromY, float toY, juce::ModifierKeys mods = leftButton())
    {
        // Rounds up, and at least one move is sent even when the distance is 0. From 60 to -160 is
        // 220 pixels, so 22 moves; the last lands exactly on toY.
        const auto steps = juce::jmax (1, (int) std::ceil (std::abs (toY - fromY) / 10.0f));
        for (int i = 1; i <= steps; ++i)
        {
            const auto y = fromY + (toY - fromY) * (float) i / (float) steps;
            knob.mouseDrag (mouseAt (knob, { 52.0f, y }, mods, 1, true));
        }
    }

    void release (float y, juce::ModifierKeys mods = leftButton())
    {
        knob.mouseUp (mouseAt (knob, { 52.0f, y }, mods));
    }
};

} // namespace

// Ranges that start or end at zero, such as drive's 0 to 48 dB, count as unipolar. The face must
// also hold the parameter's value as soon as the knob is built.
TEST_F (KnobInteraction, BipolarOnlyForRangesAcrossZero)
{
    const std::pair<const char*, bool> cases[] { { ParameterIds::drive, false },   { ParameterIds::tone, true },
                                                 { ParameterIds::heat, false },    { ParameterIds::crunch, false },
                                                 { ParameterIds::bias, true },     { ParameterIds::lowCut, false },
                                                 { ParameterIds::highCut, false }, { ParameterIds::mix, false },
                                                 { ParameterIds::output, true } };

    for (const auto& [id, bipolar] : cases)
    {
        embrax::Knob k (*processor.parameters.getParameter (id), id);
        EXPECT_EQ (k.isBipolar(), bipolar) << id;
        EXPECT_EQ (k.getTitle(), processor.parameters.getParameter (id)->getName (64)) << id;
        EXPECT_FLOAT_EQ (k.getDisplayValue(), processor.parameters.getParameter (id)->getValue())
            << id << ": the face shows the parameter before the first paint";
    }
}

// Drag distance maps to the normalised value: 22 pixels down is 22 / 220 = 0.1 off, from 0.5 to
// 0.4. With shift, 220 pixels give only 220 / 1400, about 0.157.
TEST_F (KnobInteraction, DragCoversTheRangeIn220PixelsOr1400WithShift)
{
    setNormalised (0.0f);
    press (60.0f);
    EXPECT_FLOAT_EQ (drive.getValue(), 0.0f) << "pressing must not move the value";
    dragTo (60.0f, -160.0f);
    EXPECT_NEAR (drive.getValue(), 1.0f, 2.5e-4f) << "220 pixels up from the minimum";
    release (-160.0f);

    setNormalised (0.0f);
    // Shift is held from the press through the release, so the fine rate applies to the whole
    // drag.
    press (60.0f, leftButton (true));
    dragTo (60.0f, -160.0f, leftButton (true));
    EXPECT_NEAR (drive.getValue(), 220.0f / 1400.0f, 2.5e-4f) << "220 pixels up with shift";
    release (-160.0f, leftButton (true));

    setNormalised (0.5f);
    press (60.0f);
    dragTo (60.0f, 82.0f);
    EXPECT_NEAR (drive.getValue(), 0.4f, 2.5e-4f) << "22 pixels down from the middle";
    release (82.0f);

    // One gesture for each of the three press-to-release drags above, however many moves each
    // contained.
    EXPECT_EQ (recorder.begins, 3);
    EXPECT_EQ (recorder.ends, 3);
    EXPECT_EQ (recorder.deepest, 1) << "gestures never nest";
}

// Each move must count from the clamped value, not from the press. The drag goes 460 pixels up,
// far past the top; measured from the press, 11 pixels back would still leave 0.9 + 449 / 220,
// clamped to 1.
TEST_F (KnobInteraction, ReversalAfterOvershootRespondsAtOnce)
{
    setNormalised (0.9f);
    press (60.0f);
    dragTo (60.0f, -400.0f);
    EXPECT_FLOAT_EQ (drive.getValue(), 1.0f) << "clamped at the top";
    EXPECT_FALSE (recorder.depth == 0) << "the gesture is open while dragging";

    // 11 pixels are 11 / 220 = 0.05, so the value must come down to 0.95 on this very move.
    knob.mouseDrag (mouseAt (knob, { 52.0f, -389.0f }, leftButton(), 1, true));
    EXPECT_NEAR (drive.getValue(), 1.0f - 11.0f / 220.0f, 2.5e-4f) << "11 pixels back down after the overshoot";

    release (-389.0f);
    EXPECT_EQ (recorder.depth, 0);
    EXPECT_FALSE (knob.isDragging());
}

TEST_F (KnobInteraction, RightButtonOpensTheMenuAndStartsNoDrag)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: the menu is a window of its own (run under xvfb-run)";

    // With DISPLAY set but no server reached, the test fails here instead of being skipped.
    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";

    setNormalised (0.3f);
    // Setting the start value above was itself counted, so the count starts again from zero.
    recorder.valueChanges = 0;
    press (60.0f, rightButton());
    dragTo (60.0f, 0.0f, rightButton());
    release (0.0f, rightButton());

    // Returns true only if a menu was open, and closes it too, so none is left over for the next
    // test.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the right button opened a menu";
    EXPECT_FLOAT_EQ (drive.getValue(), 0.3f);
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (recorder.ends, 0);
    EXPECT_EQ (recorder.valueChanges, 0);
}

TEST_F (KnobInteraction, DoubleClickResetsAsOneCompleteGesture)
{
    setNormalised (0.8f);

    // As JUCE delivers it: press, release, press, release, double-click.
    press (60.0f);
    // Even a press on the face that never moves is a gesture, and the release must close it before
    // the next press.
    release (60.0f);
    press (60.0f);
    release (60.0f);
    knob.mouseDoubleClick (mouseAt (knob, { 52.0f, 60.0f }, leftButton(), 2));

    // Checked both in dB and as a normalised value: the default of 12 in a range of 0 to 48 is
    // 0.25.
    EXPECT_FLOAT_EQ (drive.convertFrom0to1 (drive.getValue()), 12.0f) << "drive default in dB";
    EXPECT_FLOAT_EQ (knob.getDisplayValue(), 0.25f) << "12 dB of 0..48";
    EXPECT_EQ (recorder.depth, 0) << "every gesture is closed";
    EXPECT_EQ (recorder.deepest, 1) << "the reset must not open a gesture inside another";
    EXPECT_EQ (recorder.begins, 3) << "two presses and the reset";

    // A double-click that arrives on its own is a complete gesture by itself.
    setNormalised (0.8f);
    // Clears the counts only. The recorder keeps its address, so it stays registered with the
    // parameter.
    recorder = {};
    knob.mouseDoubleClick (mouseAt (knob, { 52.0f, 60.0f }, leftButton(), 2));
    EXPECT_FLOAT_EQ (knob.getDisplayValue(), 0.25f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
}

// A notched wheel moves 1.5 times as far as a smooth one, and shift makes the step finer. The axis
// with the larger movement is used, and a positive deltaX lowers the value: 1.0 against 0.5 gives
// -0.075.
TEST_F (KnobInteraction, WheelSteps)
{
    struct Case
    {
        float deltaX, deltaY;
        bool reversed, smooth, shift;
        float expectedStep;
    };

    const Case cases[] {
        { 0.0f, 1.0f, false, false, false, 0.075f }, // 1 x 0.1 x 0.5 x 1.5
        { 0.0f, 1.0f, false, true, false, 0.05f },   { 0.0f, 1.0f, false, false, true, 0.012f },
        { 0.0f, 1.0f, true, false, false, -0.075f }, { 1.0f, 0.5f, false, false, false, -0.075f }, // deltaX wins
        { 0.0f, -0.4f, false, true, false, -0.02f },
    };

    for (const auto& c : cases)
    {
        // Starting from the middle leaves room both ways, so clamping cannot hide a wrong step.
        setNormalised (0.5f);
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        wheel.isReversed = c.reversed;
        wheel.isSmooth = c.smooth;
        wheel.isInertial = false;
        knob.mouseWheelMove (
            mouseAt (knob, { 52.0f, 60.0f }, juce::ModifierKeys (c.shift ? juce::ModifierKeys::shiftModifier : 0)),
            wheel);
        EXPECT_NEAR (drive.getValue() - 0.5f, c.expectedStep, 2.5e-4f)
            << "wheel dx " << c.deltaX << " dy " << c.deltaY << " reversed " << c.reversed << " smooth " << c.smooth
            << " shift " << c.shift;
    }

    setNormalised (0.99f);
    // The empty braces leave the other fields zero or false, so this is a plain notched step of
    // 0.075. From 0.99 it would reach 1.065 without the clamp.
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    knob.mouseWheelMove (mouseAt (knob, { 52.0f, 60.0f }, {}), up);
    EXPECT_FLOAT_EQ (drive.getValue(), 1.0f) << "wheel clamps at the end";

    setNormalised (0.5f);
    press (60.0f);
    // The drag owns the value between press and release; a wheel step here would shift it under
    // the pointer.
    knob.mouseWheelMove (mouseAt (knob, { 52.0f, 60.0f }), up);
    EXPECT_FLOAT_EQ (drive.getValue(), 0.5f) << "wheel ignored while dragging";
    release (60.0f);
}

// The cases sit in pairs on either side of an edge: x = 15 misses the face and x = 16 hits it, and
// x = 5 misses at y = 82 but would hit one row lower.
TEST_F (KnobInteraction, HitAreaIsTheFaceCaptionAndValueRow)
{
    // Face and caption across the face's columns (x 16..87, y 0..82), the value
    // row (y 83..101) across the whole width.
    const std::tuple<int, int, bool> cases[] { { 16, 0, true },    { 15, 40, false }, { 87, 82, true },
                                               { 88, 40, false },  { 0, 83, true },   { 103, 101, true },
                                               { 52, 102, false }, { 5, 82, false },  { 52, 60, true } };

    for (const auto& [x, y, inside] : cases)
        EXPECT_EQ (knob.hitTest (x, y), inside) << "hitTest (" << x << ", " << y << ")";
}

// The knob itself gets no input here: the value comes first from the host's side (36 of 48 dB is
// 0.75), then from a program change.
TEST_F (KnobInteraction, FaceFollowsTheParameterFromAnywhere)
{
    drive.setValueNotifyingHost (drive.convertTo0to1 (36.0f));
    EXPECT_FLOAT_EQ (knob.getDisplayValue(), 0.75f);

    processor.setCurrentProgram (2);
    EXPECT_NEAR (knob.getDisplayValue(), drive.convertTo0to1 (factoryPresets[2].drive), 1.0e-4f)
        << "a preset reaches the face through the attachment";
}

namespace
{
// The parameter's value in its own unit, such as dB or Hz, instead of 0 to 1.
float valueOf (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }
} // namespace

// Each case types into a fresh knob. Accepted text sets the value, closes the field and makes at
// most one gesture. Refused text keeps the value, the field and a note, and the host hears
// nothing.
TEST_F (KnobInteraction, TypedTextGoesThroughTheParametersOwnConversionAsOneGesture)
{
    struct Case
    {
        const char* id;
        const char* typed;
        bool accepted;
        // For refused text this is the parameter's default, from which each case starts.
        float expected; // the value afterwards, in the parameter's unit
        const char* shown;
    };

    const Case cases[] {
        { ParameterIds::highCut, "8k", true, 8000.0f, "8.00 kHz" },
        { ParameterIds::output, "-3.5", true, -3.5f, "-3.5 dB" },
        { ParameterIds::drive, "garbage", false, 12.0f, "12.0 dB" },
        { ParameterIds::lowCut, " 120 Hz ", true, 120.0f, "120 Hz" },
        { ParameterIds::mix, "150", true, 100.0f, "100 %" }, // clamped, as the parameter does
        { ParameterIds::tone, "+1.5 dB", true, 1.5f, "+1.5 dB" },
        { ParameterIds::drive, ".5", true, 0.5f, "0.5 dB" },
        { ParameterIds::drive, "", false, 12.0f, "12.0 dB" },
        { ParameterIds::drive, "-", false, 12.0f, "12.0 dB" },
        { ParameterIds::bias, "dB 20", false, 0.0f, "0 %" }, // a unit first is no leading number
    };

    for (const auto& c : cases)
    {
        auto& p = *processor.parameters.getParameter (c.id);
        // Some parameters appear in several cases, so the value left by an earlier one is undone
        // first, before the listener is added and could count it.
        p.setValueNotifyingHost (p.getDefaultValue());
        embrax::Knob k (p, c.id);
        k.setSize (embrax::Knob::preferredWidth, embrax::Knob::preferredHeight);
        GestureRecorder gestures;
        p.addListener (&gestures);

        k.showTextEntry();
        ASSERT_NE (k.getTextEntry(), nullptr) << c.id;
        EXPECT_EQ (k.getTextEntry()->getText(), p.getCurrentValueAsText()) << "the field starts with the value";
        EXPECT_EQ (k.applyText (c.typed), c.accepted) << c.id << " \"" << c.typed << "\"";
        EXPECT_NEAR (valueOf (p), c.expected, 1.0e-3f) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ (p.getCurrentValueAsText(), c.shown) << c.id << " \"" << c.typed << "\"";

        if (c.accepted)
        {
            // A value that does not change (mix is at 100 already) makes no gesture at all.
            const auto changed = ! juce::approximatelyEqual (c.expected, p.convertFrom0to1 (p.getDefaultValue()));
            // For mix, 150 is clamped to 100, which is already the default, so `changed` is false
            // and no gesture is expected.
            EXPECT_EQ (k.getTextEntry(), nullptr) << "the field closes";
            EXPECT_EQ (k.getNote(), "");
            EXPECT_EQ (gestures.begins, changed ? 1 : 0) << "one gesture: " << c.typed;
            EXPECT_EQ (gestures.ends, changed ? 1 : 0);
        }
        else
        {
            EXPECT_NE (k.getTextEntry(), nullptr) << "the field stays open for the text to be mended";
            EXPECT_NE (k.getNote(), "") << "refused text is said in place";
            EXPECT_EQ (gestures.begins, 0) << "nothing reaches the host: " << c.typed;
            EXPECT_EQ (gestures.valueChanges, 0);
        }

        k.cancelTextEntry();
        EXPECT_EQ (k.getTextEntry(), nullptr);
        EXPECT_EQ (k.getNote(), "") << "the note goes with the field";
        // The listener lives only for this pass of the loop, so it must be removed before it goes
        // out of scope.
        p.removeListener (&gestures);
    }
}

// On the value row, what a press means is decided later: released without moving it opens the
// field, moved it becomes a drag. The gesture therefore begins with the movement, unlike on the
// face, where the press opens it.
TEST_F (KnobInteraction, AClickOnTheValueOpensTheFieldAndADragThereStillDrags)
{
    setNormalised (0.5f);
    press (92.0f);
    EXPECT_EQ (recorder.begins, 0) << "a press on the value opens no gesture by itself";
    release (92.0f);
    ASSERT_NE (knob.getTextEntry(), nullptr) << "a click on the value opens the field";
    EXPECT_EQ (recorder.begins, 0);

    knob.cancelTextEntry();
    EXPECT_FLOAT_EQ (drive.getValue(), 0.5f) << "cancelling changes nothing";

    press (92.0f);
    // Ends on the caption at y = 70, outside the value row, and must still count as the drag begun
    // there.
    dragTo (92.0f, 70.0f);
    EXPECT_EQ (knob.getTextEntry(), nullptr) << "a drag from the value is a drag";
    EXPECT_TRUE (knob.isDragging());
    EXPECT_GT (drive.getValue(), 0.5f);
    release (70.0f);
    EXPECT_EQ (knob.getTextEntry(), nullptr);
    // Still one after the click and the drag together, so the click added none.
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);

    // The double-click's reset belongs to the face; on the value row the clicks type.
    setNormalised (0.8f);
    // Stays at 0.8, where the same double-click on the face would have reset it to 0.25.
    knob.mouseDoubleClick (mouseAt (knob, { 52.0f, 92.0f }, leftButton(), 2));
    EXPECT_FLOAT_EQ (drive.getValue(), 0.8f);
    knob.cancelTextEntry();
}

// Steps are in normalised value: 0.01 for an arrow, 0.002 with shift, 0.1 for page up and down.
// Delete and backspace go to the default, 0.25 for 12 dB of 48.
TEST_F (KnobInteraction, KeysStepJumpAndResetEachAsOneGesture)
{
    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    struct Case
    {
        const char* what;
        K key;
        float from, to; // normalised
    };

    const Case cases[] {
        { "up", K (K::upKey), 0.5f, 0.51f },
        { "right", K (K::rightKey), 0.5f, 0.51f },
        { "down", K (K::downKey), 0.5f, 0.49f },
        { "left", K (K::leftKey), 0.5f, 0.49f },
        { "shift up: finer", K (K::upKey, shift, 0), 0.5f, 0.502f },
        { "shift down: finer", K (K::downKey, shift, 0), 0.5f, 0.498f },
        { "page up: coarser", K (K::pageUpKey), 0.5f, 0.6f },
        { "page down: coarser", K (K::pageDownKey), 0.5f, 0.4f },
        { "home: the bottom", K (K::homeKey), 0.5f, 0.0f },
        { "end: the top", K (K::endKey), 0.5f, 1.0f },
        { "delete: the default", K (K::deleteKey), 0.9f, 0.25f },
        { "backspace: the default", K (K::backspaceKey), 0.9f, 0.25f },
        { "up at the top stays there", K (K::upKey), 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        setNormalised (c.from);
        // Cleared after the start value is set, so only the key's own effect is counted.
        recorder = {};
        // A key the knob handles is reported as used even when the value is already at the end and
        // cannot move.
        EXPECT_TRUE (knob.keyPressed (c.key)) << c.what;
        EXPECT_NEAR (drive.getValue(), c.to, 2.5e-4f) << c.what;
        // A key that changes nothing (up at the top) tells the host nothing.
        const auto changed = ! juce::approximatelyEqual (c.from, c.to);
        EXPECT_EQ (recorder.begins, changed ? 1 : 0) << c.what << ": one gesture";
        EXPECT_EQ (recorder.ends, changed ? 1 : 0) << c.what;
    }

    // Returning false lets JUCE pass the key on, so host shortcuts keep working while the knob has
    // the focus.
    EXPECT_FALSE (knob.keyPressed (K ('a', {}, 'a'))) << "other keys are left to the host";
    EXPECT_TRUE (knob.getWantsKeyboardFocus());

    EXPECT_TRUE (knob.keyPressed (K (K::returnKey)));
    EXPECT_NE (knob.getTextEntry(), nullptr) << "Return opens the field";
    knob.cancelTextEntry();
}

// Builds the menu and performs its items by id without showing it, so this needs no display.
TEST_F (KnobInteraction, MenuHasOurItemsAndEachIsOneGesture)
{
    setNormalised (0.8f);
    const auto menu = knob.getMenu().build();

    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    // Reading past the end of a StringArray gives an empty string, so a missing item fails its own
    // check without a crash before the count is compared.
    EXPECT_EQ (texts[0], "Enter a value...");
    EXPECT_EQ (texts[1], "Reset to default (12.0 dB)");
    EXPECT_EQ (texts[2], "Copy value (" + drive.getCurrentValueAsText() + ")");
    EXPECT_TRUE (texts[3].startsWith ("Paste value"));
    EXPECT_EQ (texts.size(), 4) << "no host, no host items: " << texts.joinIntoString (" | ").toStdString();

    recorder = {};
    knob.getMenu().perform (embrax::ParameterMenu::resetId);
    EXPECT_FLOAT_EQ (valueOf (drive), 12.0f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);

    // Reaches the same field as a click on the value or the Return key.
    knob.getMenu().perform (embrax::ParameterMenu::enterValueId);
    EXPECT_NE (knob.getTextEntry(), nullptr) << "\"Enter a value...\" opens the field";
    knob.cancelTextEntry();
}
