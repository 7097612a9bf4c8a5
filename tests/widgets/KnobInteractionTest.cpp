#include "editor/EditorTestHelpers.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/Knob.h"

#include <gtest/gtest.h>

using namespace embrax::testing;

namespace
{

/** Records what a host would see of one parameter: gestures and values. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, depth = 0, deepest = 0, valueChanges = 0;

    void parameterValueChanged (int, float) override { ++valueChanges; }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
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
    EmbraxAudioProcessor processor;
    juce::RangedAudioParameter& drive = *processor.parameters.getParameter (ParameterIds::drive);
    embrax::Knob knob { drive, "drive" };
    GestureRecorder recorder;

    void SetUp() override
    {
        knob.setSize (104, 106);
        drive.addListener (&recorder);
    }

    void TearDown() override { drive.removeListener (&recorder); }

    void setNormalised (float v) { drive.setValueNotifyingHost (v); }

    void press (float y, juce::ModifierKeys mods = leftButton())
    {
        knob.mouseDown (mouseAt (knob, { 52.0f, y }, mods));
    }

    /** Moves the pressed mouse in steps of at most 10 pixels to y. */
    void dragTo (float fromY, float toY, juce::ModifierKeys mods = leftButton())
    {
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

TEST_F (KnobInteraction, DragCoversTheRangeIn220PixelsOr1400WithShift)
{
    setNormalised (0.0f);
    press (60.0f);
    EXPECT_FLOAT_EQ (drive.getValue(), 0.0f) << "pressing must not move the value";
    dragTo (60.0f, -160.0f);
    EXPECT_NEAR (drive.getValue(), 1.0f, 2.5e-4f) << "220 pixels up from the minimum";
    release (-160.0f);

    setNormalised (0.0f);
    press (60.0f, leftButton (true));
    dragTo (60.0f, -160.0f, leftButton (true));
    EXPECT_NEAR (drive.getValue(), 220.0f / 1400.0f, 2.5e-4f) << "220 pixels up with shift";
    release (-160.0f, leftButton (true));

    setNormalised (0.5f);
    press (60.0f);
    dragTo (60.0f, 82.0f);
    EXPECT_NEAR (drive.getValue(), 0.4f, 2.5e-4f) << "22 pixels down from the middle";
    release (82.0f);

    EXPECT_EQ (recorder.begins, 3);
    EXPECT_EQ (recorder.ends, 3);
    EXPECT_EQ (recorder.deepest, 1) << "gestures never nest";
}

TEST_F (KnobInteraction, ReversalAfterOvershootRespondsAtOnce)
{
    setNormalised (0.9f);
    press (60.0f);
    dragTo (60.0f, -400.0f);
    EXPECT_FLOAT_EQ (drive.getValue(), 1.0f) << "clamped at the top";
    EXPECT_FALSE (recorder.depth == 0) << "the gesture is open while dragging";

    knob.mouseDrag (mouseAt (knob, { 52.0f, -389.0f }, leftButton(), 1, true));
    EXPECT_NEAR (drive.getValue(), 1.0f - 11.0f / 220.0f, 2.5e-4f) << "11 pixels back down after the overshoot";

    release (-389.0f);
    EXPECT_EQ (recorder.depth, 0);
    EXPECT_FALSE (knob.isDragging());
}

TEST_F (KnobInteraction, RightButtonStartsNothing)
{
    setNormalised (0.3f);
    recorder.valueChanges = 0;
    press (60.0f, rightButton());
    dragTo (60.0f, 0.0f, rightButton());
    release (0.0f, rightButton());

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
    release (60.0f);
    press (60.0f);
    release (60.0f);
    knob.mouseDoubleClick (mouseAt (knob, { 52.0f, 60.0f }, leftButton(), 2));

    EXPECT_FLOAT_EQ (drive.convertFrom0to1 (drive.getValue()), 12.0f) << "drive default in dB";
    EXPECT_FLOAT_EQ (knob.getDisplayValue(), 0.25f) << "12 dB of 0..48";
    EXPECT_EQ (recorder.depth, 0) << "every gesture is closed";
    EXPECT_EQ (recorder.deepest, 1) << "the reset must not open a gesture inside another";
    EXPECT_EQ (recorder.begins, 3) << "two presses and the reset";

    // A double-click that arrives on its own is a complete gesture by itself.
    setNormalised (0.8f);
    recorder = {};
    knob.mouseDoubleClick (mouseAt (knob, { 52.0f, 60.0f }, leftButton(), 2));
    EXPECT_FLOAT_EQ (knob.getDisplayValue(), 0.25f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
}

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
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    knob.mouseWheelMove (mouseAt (knob, { 52.0f, 60.0f }, {}), up);
    EXPECT_FLOAT_EQ (drive.getValue(), 1.0f) << "wheel clamps at the end";

    setNormalised (0.5f);
    press (60.0f);
    knob.mouseWheelMove (mouseAt (knob, { 52.0f, 60.0f }), up);
    EXPECT_FLOAT_EQ (drive.getValue(), 0.5f) << "wheel ignored while dragging";
    release (60.0f);
}

TEST_F (KnobInteraction, HitAreaIsTheFaceAndCaptionOnly)
{
    const std::tuple<int, int, bool> cases[] { { 16, 20, true },  { 15, 50, false }, { 87, 105, true },
                                               { 88, 50, false }, { 52, 19, false }, { 52, 106, false },
                                               { 52, 0, false },  { 52, 60, true } };

    for (const auto& [x, y, inside] : cases)
        EXPECT_EQ (knob.hitTest (x, y), inside) << "hitTest (" << x << ", " << y << ")";
}

TEST_F (KnobInteraction, FaceFollowsTheParameterFromAnywhere)
{
    drive.setValueNotifyingHost (drive.convertTo0to1 (36.0f));
    EXPECT_FLOAT_EQ (knob.getDisplayValue(), 0.75f);

    processor.setCurrentProgram (2);
    EXPECT_NEAR (knob.getDisplayValue(), drive.convertTo0to1 (factoryPresets[2].drive), 1.0e-4f)
        << "a preset reaches the face through the attachment";
}
