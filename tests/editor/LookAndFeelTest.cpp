/*
 * Pins the editor's palette, fonts and control drawing to literal numbers, so that a change in a
 * colour, a size or JUCE's colour maths shows up as a failed check. The colour tests compare ARGB
 * values directly; the drawing tests let the look and feel paint into an in-memory image and then
 * probe single pixels or measure where the ink lies. Two fixtures hold a toggle and a combo box
 * that borrow the look and feel, attach it in SetUp and detach it in TearDown. Numbers proven in
 * the palette test, such as 0xFFFF8052 for the brightened hot colour, come back as expected pixels
 * in the drawing tests.
 */
#include "editor/EditorTestHelpers.h"
#include "editor/EmbraxLookAndFeel.h"

#include <gtest/gtest.h>

using embrax::Palette;
using namespace embrax::testing;

TEST (Palette, FourteenColoursAndTheShadesDerivedFromThem)
{
    // The expected values are written out rather than taken from the constants, as a comparison of
    // the palette with itself would pass after an accidental edit.
    const std::pair<juce::Colour, juce::uint32> colours[] {
        { Palette::textBright, 0xFFFFFFFF }, { Palette::panel, 0xFF141416 },     { Palette::outline, 0xFF2A2A2E },
        { Palette::screen, 0xFF060606 },     { Palette::accent, 0xFFE8742A },    { Palette::glow, 0xFFFFE2B8 },
        { Palette::accentDeep, 0xFFCC5500 }, { Palette::ember, 0xFF3A1A08 },     { Palette::background, 0xFF0A0A0B },
        { Palette::amber, 0xFFFFB020 },      { Palette::textMuted, 0xFF7D746B }, { Palette::hot, 0xFFFF5A1F },
        { Palette::text, 0xFFD9CFC4 },       { Palette::burnt, 0xFF8A3A08 },
    };

    for (const auto& [colour, argb] : colours)
        EXPECT_EQ (colour.getARGB(), argb) << "palette colour " << hex (colour);

    // The drawing code relies on these exact results of JUCE's colour maths.
    const std::pair<juce::Colour, juce::uint32> derived[] {
        { Palette::accent.brighter (0.2f), 0xFFEB8B4D },       { Palette::accent.brighter (0.3f), 0xFFED945B },
        { Palette::accent.brighter (0.25f), 0xFFEC8F54 },      { Palette::outline.brighter (0.2f), 0xFF4D4D50 },
        { Palette::outline.brighter (0.3f), 0xFF5B5B5E },      { Palette::burnt.darker (0.4f), 0xFF622905 },
        { Palette::hot.brighter (0.3f), 0xFFFF8052 },          { Palette::accentDeep.brighter (0.3f), 0xFFD77C3A },
        { Palette::accentDeep.withAlpha (0.25f), 0x40CC5500 }, { Palette::accentDeep.withAlpha (0.3f), 0x4CCC5500 },
        { Palette::accentDeep.withAlpha (0.15f), 0x26CC5500 }, { Palette::accentDeep.withAlpha (0.35f), 0x59CC5500 },
        { Palette::accentDeep.withAlpha (0.18f), 0x2ECC5500 }, { juce::Colours::black.withAlpha (0.65f), 0xA6000000 },
        { juce::Colours::black.withAlpha (0.8f), 0xCC000000 }, { juce::Colours::white.withAlpha (0.18f), 0x2EFFFFFF },
        { Palette::hot.withAlpha (0.22f), 0x38FF5A1F },
    };

    for (const auto& [colour, argb] : derived)
        EXPECT_EQ (colour.getARGB(), argb) << "measured " << hex (colour) << ", wanted " << hex (juce::Colour (argb));
}

TEST (MakeFont, HeightKerningAndRegularStyle)
{
    for (const auto& [height, kerning] :
         { std::pair { 10.0f, 0.38f }, std::pair { 30.0f, 0.42f }, std::pair { 13.0f, 0.04f } })
    {
        // Height and kerning go in as two separate arguments; reading both back shows that neither
        // is swapped, scaled or lost on the way into the font.
        const auto font = embrax::makeFont (height, kerning);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), kerning);
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        EXPECT_FALSE (font.isBold());
    }
}

TEST (EmbraxLookAndFeel, ColourTableAndFonts)
{
    embrax::EmbraxLookAndFeel lnf;

    // Literal values again, so that both a wrong palette entry and a wrong assignment to an id
    // fail. The one translucent entry is accentDeep at alpha 0.25: 0.25 x 255 = 63.75, which
    // rounds to 64, or 0x40.
    const std::pair<int, juce::uint32> ids[] {
        { juce::ResizableWindow::backgroundColourId, 0xFF0A0A0B },
        { juce::PopupMenu::backgroundColourId, 0xFF141416 },
        { juce::PopupMenu::textColourId, 0xFFD9CFC4 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x40CC5500 },
        { juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF },
        { juce::ComboBox::textColourId, 0xFFD9CFC4 },
        { juce::ComboBox::backgroundColourId, 0xFF141416 },
        { juce::ComboBox::outlineColourId, 0xFF2A2A2E },
        { juce::ComboBox::arrowColourId, 0xFFD9CFC4 },
        { juce::ToggleButton::textColourId, 0xFFD9CFC4 },
        { juce::ToggleButton::tickColourId, 0xFFCC5500 },
        { juce::TooltipWindow::backgroundColourId, 0xFF141416 },
        { juce::TooltipWindow::textColourId, 0xFFFFFFFF },
    };

    for (const auto& [id, argb] : ids)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 14.0f);
    juce::ComboBox box;
    // The look and feel is asked directly, so this box needs neither items nor a size.
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getExtraKerningFactor(), 0.04f);
}

TEST (EmbraxLookAndFeel, PopupMenuBackgroundIsPanelWithOutline)
{
    embrax::EmbraxLookAndFeel lnf;
    // Red is neither the panel nor the outline colour, so a pixel the drawing misses fails its
    // check instead of passing by chance.
    auto image = makeCanvas (120, 80, juce::Colours::red);
    {
        juce::Graphics g (image);
        lnf.drawPopupMenuBackground (g, 120, 80);
    }

    EXPECT_TRUE (pixelNear (image, 0, 0, Palette::outline));
    // The last pixel of a 120 x 80 image is (119, 79); an outline drawn one pixel too large or too
    // small would miss it.
    EXPECT_TRUE (pixelNear (image, 119, 79, Palette::outline));
    EXPECT_TRUE (pixelNear (image, 60, 0, Palette::outline));
    // Panel colour already at (1, 1), next to the outline at (0, 0), holds the outline to a width
    // of one pixel.
    EXPECT_TRUE (pixelNear (image, 1, 1, Palette::panel));
    EXPECT_TRUE (pixelNear (image, 60, 40, Palette::panel));
}

namespace
{

/** A 96 x 26 toggle like the editor's, drawn by the look and feel. */
struct ToggleFixture : ::testing::Test
{
    // Declared before the toggle that points to it: members are destroyed in reverse order, so the
    // look and feel outlives the toggle.
    embrax::EmbraxLookAndFeel lnf;
    juce::ToggleButton toggle { "bypass" };
    const juce::Colour background = Palette::background;

    void SetUp() override
    {
        toggle.setLookAndFeel (&lnf);
        toggle.setSize (96, 26);
    }

    // A component does not own its look and feel, so the pointer is cleared while both objects
    // still exist.
    void TearDown() override { toggle.setLookAndFeel (nullptr); }

    // Calls the look and feel directly instead of painting the component, so a test can choose the
    // hovered state without a mouse. The pressed state is false throughout.
    juce::Image draw (bool on, bool highlighted)
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        auto image = makeCanvas (96, 26, background);
        juce::Graphics g (image);
        lnf.drawToggleButton (g, toggle, highlighted, false);
        return image;
    }
};

} // namespace

TEST_F (ToggleFixture, OffOnAndHoverLooks)
{
    struct Case
    {
        const char* what;
        bool on, highlighted;
        juce::Colour body, outline, dot;
        bool brightText;
    };

    const auto hot = Palette::hot;
    // Sets the colour on the toggle itself, which takes precedence over the look and feel's own
    // accentDeep entry for the same id.
    toggle.setColour (juce::ToggleButton::tickColourId, hot);
    // The body of a switched-on toggle is translucent, so the expected pixel is the tint blended
    // with the canvas: alpha 0.22 is 0x38, or 56 of 255.
    const auto onBody = over (hot.withAlpha (0.22f), background);

    // The two dot colours are results pinned by the palette test: 0xFF5B5B5E is outline.brighter
    // (0.3f) and 0xFFFF8052 is hot.brighter (0.3f). Hovering changes the outline and the text of
    // an off toggle, but leaves an on toggle as it was.
    const Case cases[] {
        { "off", false, false, Palette::panel, Palette::outline, juce::Colour (0xFF5B5B5E), false },
        { "off, hovered", false, true, Palette::panel, Palette::textMuted, juce::Colour (0xFF5B5B5E), true },
        { "on", true, false, onBody, hot, juce::Colour (0xFFFF8052), true },
        { "on, hovered", true, true, onBody, hot, juce::Colour (0xFFFF8052), true },
    };

    for (const auto& c : cases)
    {
        const auto image = draw (c.on, c.highlighted);
        savePicture (image,
                     juce::String ("toggle-") + (c.on ? "on" : "off") + (c.highlighted ? "-hover" : "") + ".png");

        // Column 48 is the middle of the 96 pixels, away from the dot and the rounded ends; row 3
        // is below the outline and at the top of the area searched for text.
        EXPECT_TRUE (pixelNear (image, 48, 3, c.body, 2)) << c.what << ": body";
        EXPECT_TRUE (pixelNear (image, 48, 0, c.outline, 2)) << c.what << ": outline at the top edge";
        EXPECT_TRUE (pixelNear (image, 48, 25, c.outline, 2)) << c.what << ": outline at the bottom edge";
        EXPECT_TRUE (pixelNear (image, 14, 12, c.dot, 2)) << c.what << ": indicator dot at (15, 13)";

        // The middle of pixel (19, 12) lies about 4.5 pixels from the dot's centre at (15, 13):
        // outside the dot itself, but inside the glow that surrounds it when on.
        if (c.on)
            EXPECT_TRUE (pixelNear (image, 19, 12, over (hot.withAlpha (0.35f), c.body), 3))
                << c.what << ": glow ring around the dot";
        else
            EXPECT_TRUE (pixelNear (image, 19, 12, c.body, 2)) << c.what << ": no glow when off";

        // The search area starts at x 21, to the right of the dot and its glow, and is 67 wide, so
        // it ends at 88.
        const auto textInk = inkBounds (image, { 21, 3, 67, 20 }, c.body, 40);
        EXPECT_FALSE (textInk.isEmpty()) << c.what << ": text drawn";
        // The integer division gives 54 rather than 54.5; the tolerance of 2 absorbs that half
        // pixel.
        EXPECT_NEAR (textInk.getCentreX(), (21 + 88) / 2, 2) << c.what << ": text centred in x 21..88";

        // Blue tells the two text colours apart: textBright has 0xFF and the ordinary text colour
        // 0xC4, on either side of the 0xE0 limit.
        const auto brightest = brightestIn (image, { 21, 3, 67, 20 });
        if (c.brightText)
            EXPECT_GE (juce::jmin (brightest.getRed(), brightest.getGreen(), brightest.getBlue()), 0xF0)
                << c.what << ": white text, measured " << hex (brightest);
        else
            EXPECT_LT (brightest.getBlue(), 0xE0) << c.what << ": text colour, measured " << hex (brightest);
    }
}

TEST_F (ToggleFixture, UnsetTickColourFallsBackToAccentDeep)
{
    // No colour is set on this toggle, so the lookup ends in the look and feel's own table.
    const auto image = draw (true, false);
    EXPECT_TRUE (pixelNear (image, 48, 0, Palette::accentDeep, 2)) << "outline";
    EXPECT_TRUE (pixelNear (image, 14, 12, juce::Colour (0xFFD77C3A), 2)) << "dot: accentDeep brighter 0.3";
    EXPECT_TRUE (pixelNear (image, 48, 3, over (Palette::accentDeep.withAlpha (0.22f), background), 2)) << "body";
}

namespace
{

struct ComboFixture : ::testing::Test
{
    embrax::EmbraxLookAndFeel lnf;
    juce::ComboBox box;

    void SetUp() override
    {
        box.setLookAndFeel (&lnf);
        box.addItem ("Warm Toast", 1);
        box.addItem ("TRANSISTOR", 2);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setSize (220, 32);
    }

    void TearDown() override { box.setLookAndFeel (nullptr); }

    // The text label is a child that the combo box makes for itself, so it is found by type. The
    // result is null if there is none, and callers assert on that before using it.
    juce::Label* label()
    {
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                return l;
        return nullptr;
    }
};

} // namespace

TEST_F (ComboFixture, BodyArrowAndCentredText)
{
    const auto image = render (box, Palette::background);
    savePicture (image, "combo-box.png");

    EXPECT_TRUE (pixelNear (image, 10, 5, Palette::panel)) << "body";
    EXPECT_TRUE (pixelNear (image, 110, 0, Palette::outline, 1)) << "outline, top edge";
    EXPECT_TRUE (pixelNear (image, 0, 16, Palette::outline, 1)) << "outline, left edge";
    EXPECT_TRUE (pixelNear (image, 206, 15, Palette::text, 1)) << "arrow centred at x 206.5";

    // The search area begins at x 190, but the text is centred and short enough to stay clear of
    // it, so the ink found is the arrow's.
    const auto arrow = inkBounds (image, { 190, 2, 28, 28 }, Palette::panel, 40);
    EXPECT_NEAR (arrow.getX(), 203, 1) << "arrow 7 pixels wide from x 203";
    EXPECT_NEAR (arrow.getRight(), 210, 1);
    EXPECT_GE (arrow.getY(), 14);
    EXPECT_LE (arrow.getBottom(), 19);

    auto* text = label();
    ASSERT_NE (text, nullptr);
    // The label gives up 22 pixels on both sides, 220 - 2 x 22 = 176, although the arrow is on the
    // right alone. That keeps the text centred on the box at x 110.
    EXPECT_EQ (text->getBounds(), juce::Rectangle<int> (22, 0, 176, 32));
    EXPECT_EQ (text->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (text->getFont().getHeight(), 13.0f);

    const auto ink = inkBounds (image, { 22, 2, 176, 28 }, Palette::panel, 40);
    EXPECT_NEAR (ink.getCentreX(), 110, 2) << "selected text centred on the box, clear of the arrow";
    EXPECT_NEAR (ink.getCentreY(), 16, 2);
}

TEST_F (ComboFixture, NarrowBoxGetsAnEmptyLabelButStillDrawsItsBody)
{
    // Here the same margins would leave 40 - 44 = -4 pixels, so the width has to stop at zero. The
    // arrow keeps its distance from the right edge: 40 - 13.5 = 26.5, as 220 - 13.5 = 206.5 in the
    // wide box.
    box.setSize (40, 26);
    auto* text = label();
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getWidth(), 0);

    const auto image = render (box, Palette::background);
    EXPECT_TRUE (pixelNear (image, 8, 5, Palette::panel));
    EXPECT_TRUE (pixelNear (image, 26, 12, Palette::text, 1)) << "arrow at x 26.5";
}

TEST (EmbraxLookAndFeel, TinyComponentsDrawWithoutNegativeSizes)
{
    // A size that went negative on the way (a body inset past zero, a text area cut past its
    // width) would draw outside the control, or place its text label with a negative width.
    // Only the toggle's round indicator, of a fixed size, may reach beyond a control this small.
    embrax::EmbraxLookAndFeel lnf;
    juce::ToggleButton toggle ("x");
    juce::ComboBox box;
    juce::Label label;
    toggle.setLookAndFeel (&lnf);
    box.setLookAndFeel (&lnf);

    // Counts changed pixels beyond the control. The strict comparisons tolerate column w and row h
    // themselves, and a circle of radius 4.5 around allowedCentre is exempt for the toggle's dot.
    const auto untouchedOutside = [] (const juce::Image& image, int w, int h, juce::Point<float> allowedCentre)
    {
        int strayPixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if ((x > w || y > h) && allowedCentre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) > 4.5f
                    && image.getPixelAt (x, y) != Palette::background)
                    ++strayPixels;

        return strayPixels;
    };

    // Covers an empty control, a single pixel, and a control that is empty in one direction only,
    // where width and height must be clamped separately.
    for (const auto& [w, h] : { std::pair { 0, 0 }, std::pair { 1, 1 }, std::pair { 3, 0 }, std::pair { 0, 5 } })
    {
        SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
        toggle.setSize (w, h);
        box.setSize (w, h);

        // The canvas is larger than the control, so stray drawing lands on pixels that can be
        // counted instead of being clipped away.
        auto toggleImage = makeCanvas (24, 24, Palette::background);
        {
            juce::Graphics g (toggleImage);
            lnf.drawToggleButton (g, toggle, true, false);
        }
        // Follows the dot's centre as the height shrinks: h = 5 gives r = 2 and a centre of (4.5,
        // 2.5). At the usual height of 26 it gives r = 12.5 and (15, 13), the place probed in the
        // toggle tests.
        const auto r = juce::jmax (0.0f, (float) h - 1.0f) * 0.5f;
        EXPECT_EQ (untouchedOutside (toggleImage, w, h, { 2.5f + r, 0.5f + r }), 0) << "toggle drew outside itself";

        auto boxImage = makeCanvas (24, 24, Palette::background);
        {
            juce::Graphics g (boxImage);
            lnf.drawComboBox (g, w, h, false, 0, 0, w, h, box);
        }
        // A centre this far off exempts no pixel of the canvas, as the combo box has no part of
        // fixed size that may stick out.
        EXPECT_EQ (untouchedOutside (boxImage, w, h, { -100.0f, -100.0f }), 0) << "combo box drew outside itself";

        lnf.positionComboBoxText (box, label);
        EXPECT_GE (label.getWidth(), 0);
        EXPECT_EQ (label.getHeight(), h);
    }

    toggle.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
}
