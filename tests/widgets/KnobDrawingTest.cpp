/*
 * Checks how the knob looks by painting it into images in memory and reading pixels back, with no
 * window needed. The KnobFace tests call the face drawing directly and probe fixed points on the
 * arc, pointer and body. The KnobPainting tests paint a whole knob bound to a real parameter and
 * measure the caption and value rows by their brightest pixel and the bounds of their ink. The
 * probe points and rows are fixed numbers tied to the knob's layout, so a change of layout needs
 * them changed too. Several tests also save their picture.
 */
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
// The track is translucent (0xA6 of 255, about 65 %), so the colour to expect in the image is its
// blend with the background.
const auto trackColour = over (Palette::burnt.withAlpha ((juce::uint8) 0xA6), background);

// A 104 x 106 knob's face is (20, 24, 64, 64): centre (52, 56), arc radius 29.
// These pixels lie fully inside the 2-pixel arc where it runs straight along
// the pixel grid (left and right) or on the 45-degree diagonal.
constexpr int leftX = 23, leftY = 55; // angle -90 degrees
// The arc's centre line crosses x = 52 + 29 = 81 here and covers 80 to 82, so pixel 80 is fully
// inside. On the left it covers 22 to 24, which holds pixel 23.
constexpr int rightX = 80, rightY = 55; // angle +90 degrees
// 29 x cos 45 degrees is about 20.5, which puts the arc's centre line at (31.5, 35.5), the middle
// of this pixel.
constexpr int upperLeftX = 31, upperLeftY = 35; // angle -45 degrees

// Paints only the face, at the position the probe points assume, on a fresh opaque canvas.
juce::Image face (float value, bool bipolar, bool active)
{
    auto image = makeCanvas (104, 106, background);
    juce::Graphics g (image);
    embrax::drawKnobFace (g, { 20.0f, 24.0f, 64.0f, 64.0f }, value, bipolar, active);
    return image;
}

} // namespace

// Three probes tell the arcs apart. Bipolar at 0.25 lights the point at -45 degrees but not the
// one at -90, so the arc must start at the top and end between the two.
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
        // An unlit point is expected to show the track rather than the bare background, so a
        // missing track fails as well.
        const auto expected = [] (bool lit) { return lit ? Palette::accent : trackColour; };

        EXPECT_TRUE (pixelNear (image, leftX, leftY, expected (c.litLeft), 4)) << c.what << ", left";
        EXPECT_TRUE (pixelNear (image, upperLeftX, upperLeftY, expected (c.litUpperLeft), 4))
            << c.what << ", upper left";
        EXPECT_TRUE (pixelNear (image, rightX, rightY, expected (c.litRight), 4)) << c.what << ", right";
    }
}

// Arc and pointer brighten by different amounts, and the two expected colours differ by 5 in green
// and 7 in blue. The tolerance of 4 is small enough to tell them apart.
TEST (KnobFace, ActiveBrightensArcAndPointer)
{
    // At value 0.5 the pointer stands straight up from 9.66 to 19.78 pixels
    // above the centre, 2 pixels wide around x = 52.
    const auto idle = face (0.5f, false, false);
    const auto active = face (0.5f, false, true);

    EXPECT_TRUE (pixelNear (idle, leftX, leftY, Palette::accent, 4)) << "idle arc";
    EXPECT_TRUE (pixelNear (active, leftX, leftY, juce::Colour (0xFFEC8F54), 4)) << "active arc: accent brighter 0.25";
    // Ties the literal above to the palette. brighter (0.25) shrinks each channel's distance from
    // white to 1 / 1.25 = 0.8 of what it was.
    EXPECT_EQ (Palette::accent.brighter (0.25f), juce::Colour (0xFFEC8F54));

    // Row 40 has its middle 15.5 pixels above the centre, well inside the pointer's length, and
    // columns 51 and 52 are the two it covers.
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
    // 8 pixels left of and above the centre, while the other probe is 14 right of and below it, so
    // both lie on the same diagonal.
    const auto upper = image.getPixelAt (44, 48); // near the gradient's light centre
    const auto lower = image.getPixelAt (66, 70); // towards its dark end

    EXPECT_GT (upper.getBrightness(), lower.getBrightness()) << "upper " << hex (upper) << ", lower " << hex (lower);
    EXPECT_LE (upper.getRed(), 0x40) << "the body stays dark: " << hex (upper);
    // The wide tolerance allows for an outline pixel that is blended with its neighbours.
    EXPECT_TRUE (pixelNear (image, 52, 56 - 23, juce::Colours::black, 40)) << "black outline at the body's top";
}

// A knob on the processor's real drive parameter, still at its default of 12 dB when painted.
class KnobPainting : public ::testing::Test
{
protected:
    // Declared first because the parameter reference and the knob both depend on it: members are
    // built in this order and destroyed in reverse.
    EmbraxAudioProcessor processor;
    juce::RangedAudioParameter& drive = *processor.parameters.getParameter (ParameterIds::drive);
    embrax::Knob knob { drive, "Drive" };

    // Both rows are in the knob's own coordinates: the caption covers y 67 to 81 and the value y
    // 83 to 101.
    static inline const juce::Rectangle<int> captionRow { 0, 67, 104, 15 };
    static inline const juce::Rectangle<int> valueRow { 0, 83, 104, 19 };

    void SetUp() override { knob.setSize (embrax::Knob::preferredWidth, embrax::Knob::preferredHeight); }

    /** The knob painted at a scale, as the editor's transform shows it. */
    juce::Image renderAt (float scale)
    {
        // The canvas grows with the scale, so at 0.6 it is 62 x 61 pixels. The transform makes the
        // text be drawn at that size instead of an image being resized.
        auto image = makeCanvas (juce::roundToInt (104.0f * scale), juce::roundToInt (102.0f * scale), background);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        knob.paintEntireComponent (g, true);
        return image;
    }
};

TEST_F (KnobPainting, AtRestTheCaptionAndTheValueShowUnderTheFace)
{
    const auto image = render (knob, background);

    EXPECT_TRUE (inkBounds (image, { 0, 0, 104, 1 }, background, 0).isEmpty()) << "nothing above the face";

    // Glyph edges blend with the background, so the brightest pixel is the one nearest to the
    // text's real colour.
    const auto caption = brightestIn (image, captionRow);
    EXPECT_TRUE (colourNear (caption, Palette::text, 40)) << "caption in the text colour";
    // Sets the resting caption apart from the one during a drag, where each channel must reach
    // 0xF0.
    EXPECT_LT (caption.getRed(), 0xF0) << "not the bright colour: " << hex (caption);

    const auto value = brightestIn (image, valueRow);
    EXPECT_TRUE (colourNear (value, Palette::text, 40)) << "value in the text colour, with the pointer away";

    const auto captionInk = inkBounds (image, captionRow, background);
    const auto valueInk = inkBounds (image, valueRow, background);
    EXPECT_NEAR (captionInk.getCentreX(), 52, 2) << "caption centred under the knob";
    EXPECT_NEAR (valueInk.getCentreX(), 52, 3) << "value centred under the knob";
    EXPECT_GT (valueInk.getWidth(), captionInk.getWidth()) << "\"12.0 dB\" is wider than \"drive\"";

    savePicture (image, "knob-at-rest.png");
}

TEST_F (KnobPainting, TheValueIsReadableAtEveryScale)
{
    // The value's font is 15 logical pixels high, 9 physical at 0.6x; its
    // digits and capitals take about two thirds of that.
    EXPECT_GE (embrax::Knob::valueFontHeight * 0.6f, 9.0f);

    for (const auto scale : { 0.6f, 1.0f, 2.0f })
    {
        const auto image = renderAt (scale);
        const auto row = valueRow.toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
        const auto ink = inkBounds (image, row, background);

        // The least height is 8 pixels at scale 1 (0.6 x 15 - 1), 4.4 at 0.6x and 17 at 2x. The
        // one pixel taken off allows for rounding to the pixel grid.
        EXPECT_GE ((float) ink.getHeight(), 0.6f * embrax::Knob::valueFontHeight * scale - 1.0f)
            << "value ink height at scale " << scale;
        // Ink touching the row's bounds is accepted.
        EXPECT_TRUE (row.contains (ink)) << "the value stays in its row at scale " << scale;
    }
}

TEST_F (KnobPainting, DraggingBrightensFaceCaptionAndValue)
{
    knob.mouseDown (mouseAt (knob, { 52.0f, 40.0f }));
    // Painted between press and release, because the bright look lasts only while the knob is
    // held.
    const auto image = render (knob, background);
    knob.mouseUp (mouseAt (knob, { 52.0f, 40.0f }));

    for (const auto& [what, row] : { std::pair { "caption", captionRow }, std::pair { "value", valueRow } })
    {
        const auto ink = brightestIn (image, row);
        // Taking the smallest of the three channels demands white, not just a strong colour.
        EXPECT_GE (juce::jmin (ink.getRed(), ink.getGreen(), ink.getBlue()), 0xF0)
            << "active " << what << " in white: " << hex (ink);
    }

    savePicture (image, "knob-dragging.png");
}

TEST_F (KnobPainting, HoveringTheValueOutlinesIt)
{
    const auto before = render (knob, background);
    knob.mouseEnter (mouseAt (knob, { 52.0f, 92.0f }, {}));
    // The pointer is over the value row (y 92) with no button down, so hovering alone must bring
    // the box.
    const auto hovered = render (knob, background);
    knob.mouseExit (mouseAt (knob, { 52.0f, 92.0f }, {}));

    // The box's left edge sits left of the text, in a column the text never reaches.
    const auto textInk = inkBounds (before, valueRow, background);
    const auto boxInk = inkBounds (hovered, valueRow, background, 8);
    // Compares with the picture taken before hovering, so the test does not depend on where the
    // text starts.
    EXPECT_LT (boxInk.getX(), textInk.getX() - 3) << "a box round the value";
    EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor))
        << "the face's cursor again once the pointer has left";
}

TEST_F (KnobPainting, RefusedTextIsSaidInPlaceOfTheCaption)
{
    knob.showTextEntry();
    // Needs the open field from the line above, as refused text leaves that field in place with
    // the note over it.
    EXPECT_FALSE (knob.applyText ("garbage"));

    const auto image = render (knob, background);
    const auto note = brightestIn (image, captionRow);
    EXPECT_TRUE (colourNear (note, Palette::hot, 60)) << "the note in the hot colour: " << hex (note);
    EXPECT_NE (knob.getNote(), "");

    ASSERT_NE (knob.getTextEntry(), nullptr) << "the field stays open to mend the text";
    EXPECT_EQ (knob.getTextEntry()->getBounds().getY(), valueRow.getY()) << "the field sits on the value row";

    knob.getTextEntry()->setText ("12", true);
    // The note is cleared by that change message, so without running the message loop the check
    // below would still see the old note.
    embrax::compat::dispatchMessagesFor (20); // the field tells of its change asynchronously
    EXPECT_EQ (knob.getNote(), "") << "the note goes once the text is edited";

    savePicture (image, "knob-refused-text.png");
    knob.cancelTextEntry();
}
