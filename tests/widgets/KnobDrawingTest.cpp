#include "compat/JuceCompat.h"
#include "editor/EditorTestHelpers.h"
#include "editor/EmbraxLookAndFeel.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/Knob.h"

#include <gtest/gtest.h>

using embrax::Palette;
using namespace embrax::testing;

namespace
{

const auto background = Palette::background;
const auto trackColour = over (Palette::burnt.withAlpha ((juce::uint8) 0xA6), background);

// A 104 x 106 knob's face is (20, 24, 64, 64): centre (52, 56), arc radius 29.
// These pixels lie fully inside the 2-pixel arc where it runs straight along
// the pixel grid (left and right) or on the 45-degree diagonal.
constexpr int leftX = 23, leftY = 55; // angle -90 degrees
constexpr int rightX = 80, rightY = 55; // angle +90 degrees
constexpr int upperLeftX = 31, upperLeftY = 35; // angle -45 degrees

juce::Image face (float value, bool bipolar, bool active)
{
    auto image = makeCanvas (104, 106, background);
    juce::Graphics g (image);
    embrax::drawKnobFace (g, { 20.0f, 24.0f, 64.0f, 64.0f }, value, bipolar, active);
    return image;
}

} // namespace

TEST (KnobFace, ArcStartsAtTheLeftEndForUnipolarAndAtTheTopForBipolar)
{
    struct Case
    {
        const char* what;
        float value;
        bool bipolar;
        bool litLeft, litUpperLeft, litRight;
    };

    const Case cases[] {
        { "unipolar at its minimum: no arc", 0.0f, false, false, false, false },
        { "unipolar at the middle: left end to the top", 0.5f, false, true, true, false },
        { "unipolar at its maximum: the whole track", 1.0f, false, true, true, true },
        { "bipolar at the middle: no arc", 0.5f, true, false, false, false },
        { "bipolar below the middle: counter-clockwise from the top", 0.25f, true, false, true, false },
        { "bipolar at its maximum: clockwise from the top", 1.0f, true, false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto image = face (c.value, c.bipolar, false);
        const auto expected = [] (bool lit) { return lit ? Palette::accent : trackColour; };

        EXPECT_TRUE (pixelNear (image, leftX, leftY, expected (c.litLeft), 4)) << c.what << ", left";
        EXPECT_TRUE (pixelNear (image, upperLeftX, upperLeftY, expected (c.litUpperLeft), 4))
            << c.what << ", upper left";
        EXPECT_TRUE (pixelNear (image, rightX, rightY, expected (c.litRight), 4)) << c.what << ", right";
    }
}

TEST (KnobFace, ActiveBrightensArcAndPointer)
{
    // At value 0.5 the pointer stands straight up from 9.66 to 19.78 pixels
    // above the centre, 2 pixels wide around x = 52.
    const auto idle = face (0.5f, false, false);
    const auto active = face (0.5f, false, true);

    EXPECT_TRUE (pixelNear (idle, leftX, leftY, Palette::accent, 4)) << "idle arc";
    EXPECT_TRUE (pixelNear (active, leftX, leftY, juce::Colour (0xFFEC8F54), 4)) << "active arc: accent brighter 0.25";
    EXPECT_EQ (Palette::accent.brighter (0.25f), juce::Colour (0xFFEC8F54));

    for (const auto x : { 51, 52 })
    {
        EXPECT_TRUE (pixelNear (idle, x, 40, Palette::accent, 4)) << "idle pointer";
        EXPECT_TRUE (pixelNear (active, x, 40, juce::Colour (0xFFED945B), 4)) << "active pointer: accent brighter 0.3";
    }

    savePicture (active, "knob-face-active.png");
}

TEST (KnobFace, BodyIsDarkAndShadedFromTheUpperLeft)
{
    const auto image = face (0.0f, false, false);
    const auto upper = image.getPixelAt (44, 48); // near the gradient's light centre
    const auto lower = image.getPixelAt (66, 70); // towards its dark end

    EXPECT_GT (upper.getBrightness(), lower.getBrightness()) << "upper " << hex (upper) << ", lower " << hex (lower);
    EXPECT_LE (upper.getRed(), 0x40) << "the body stays dark: " << hex (upper);
    EXPECT_TRUE (pixelNear (image, 52, 56 - 23, juce::Colours::black, 40)) << "black outline at the body's top";
}

class KnobPainting : public ::testing::Test
{
protected:
    EmbraxAudioProcessor processor;
    juce::RangedAudioParameter& drive = *processor.parameters.getParameter (ParameterIds::drive);
    embrax::Knob knob { drive, "Drive" };

    void SetUp() override { knob.setSize (104, 106); }
};

TEST_F (KnobPainting, IdleKnobShowsCaptionAndNoReadout)
{
    const auto image = render (knob, background);

    EXPECT_TRUE (inkBounds (image, { 0, 0, 104, 23 }, background, 0).isEmpty()) << "nothing above the face";

    const auto caption = brightestIn (image, { 0, 90, 104, 16 });
    EXPECT_TRUE (colourNear (caption, Palette::text, 40)) << "caption in the text colour";
    EXPECT_LT (caption.getRed(), 0xF0) << "not the bright colour: " << hex (caption);

    const auto ink = inkBounds (image, { 0, 90, 104, 16 }, background);
    EXPECT_NEAR (ink.getCentreX(), 52, 2) << "caption centred under the knob";
}

TEST_F (KnobPainting, DraggingShowsReadoutWithPointerAndBrightCaption)
{
    knob.mouseDown (mouseAt (knob, { 52.0f, 60.0f }));
    const auto image = render (knob, background);
    knob.mouseUp (mouseAt (knob, { 52.0f, 60.0f }));

    const auto text = drive.getCurrentValueAsText();
    EXPECT_EQ (text, "12.0 dB");

    const auto boxW = juce::jmin (embrax::compat::stringWidth (embrax::makeFont (11.5f, 0.03f), text) + 16.0f, 102.0f);
    const auto boxX = 52.0f - boxW / 2.0f;
    const auto inside = (int) std::ceil (boxX) + 2;

    EXPECT_TRUE (pixelNear (image, inside, 9, Palette::panel)) << "readout box body";
    EXPECT_TRUE (pixelNear (image, (int) std::floor (boxX) - 2, 9, background)) << "left of the box";
    EXPECT_TRUE (pixelNear (image, 52, 19, over (juce::Colour (0xCCCC5500), background), 2)) << "pointer under the box";
    EXPECT_TRUE (pixelNear (image, 44, 18, over (juce::Colour (0x99000000), background), 1))
        << "the box's shadow, 1.5 pixels lower than the box";

    const auto readout = brightestIn (image, { (int) boxX, 1, (int) boxW, 16 });
    EXPECT_GE (juce::jmin (readout.getRed(), readout.getGreen(), readout.getBlue()), 0xF0)
        << "readout text in white: " << hex (readout);

    const auto caption = brightestIn (image, { 0, 90, 104, 16 });
    EXPECT_GE (juce::jmin (caption.getRed(), caption.getGreen(), caption.getBlue()), 0xF0)
        << "active caption in white: " << hex (caption);

    savePicture (image, "knob-dragging.png");
}

TEST_F (KnobPainting, ReadoutWiderThanTheKnobIsClippedToItsWidthLessTwo)
{
    embrax::Knob narrow (*processor.parameters.getParameter (ParameterIds::highCut), "high cut");
    narrow.setSize (40, 106);
    narrow.mouseDown (mouseAt (narrow, { 20.0f, 60.0f }));
    const auto image = render (narrow, background);
    narrow.mouseUp (mouseAt (narrow, { 20.0f, 60.0f }));

    // Box from x 1 to 39.
    EXPECT_TRUE (pixelNear (image, 0, 9, background)) << "outside the clipped box";
    EXPECT_TRUE (pixelNear (image, 39, 9, background)) << "outside the clipped box";
    EXPECT_TRUE (pixelNear (image, 4, 2, Palette::panel, 2)) << "inside the clipped box";
}
