/*
 * Checks two custom-painted buttons, largely by rendering them into off-screen images and
 * measuring pixels. The chevron tests paint a fresh button for each state and compare colours and
 * the centre of the arrow's ink between the images. The tag tests use a fixture that joins a
 * processor, its display settings, a visualizer and the tag, then change the mode through the
 * visualizer or the tag's click handler and look at the other side.
 */
#include "editor/ChevronButton.h"
#include "editor/EditorTestHelpers.h"
#include "editor/EmbraxLookAndFeel.h"
#include "editor/PixelTagButton.h"
#include "editor/ProcessorDisplaySettings.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/PixelVisualizer.h"

#include <gtest/gtest.h>

using embrax::Palette;
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using namespace embrax::testing;

namespace
{

// Calls paintButton directly with the wanted hover and press flags, so no window or mouse is
// needed. Each call builds its own button, so no state carries over between pictures.
juce::Image drawChevron (bool previous, bool highlighted, bool down)
{
    embrax::ChevronButton button (previous);
    button.setSize (26, 26);
    auto image = makeCanvas (26, 26, Palette::background);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

/** Where the arrow's ink sits in one pixel row: the coverage-weighted mean x
    of the pixels that differ from the panel body (or their mean y over all). */
float inkCentreX (const juce::Image& image, int row)
{
    double sx = 0, total = 0;
    // Columns 3 to 22 leave out three pixels on either side, which keeps the outline from counting
    // as ink. The range is symmetric about x 13, as the mirror check needs.
    for (int x = 3; x < 23; ++x)
    {
        // Red above the panel's stands for coverage, so antialiased edges count in part and the
        // centre resolves fractions of a pixel: weights 100 and 50 at x 10 and 11 give (1050 +
        // 575) / 150 = 10.83.
        const auto weight = (double) image.getPixelAt (x, row).getRed() - Palette::panel.getRed();
        if (weight > 0)
        {
            sx += weight * (x + 0.5);
            total += weight;
        }
    }
    // A row without ink gives -1, which no real centre can be, since those lie between 3.5 and
    // 22.5.
    return total > 0 ? (float) (sx / total) : -1.0f;
}

// Takes the whole inner square rather than one row, so a vertical shift of the arrow shows up one
// to one in the result. The image must contain some ink, as the total is the divisor.
float inkCentreY (const juce::Image& image)
{
    double sy = 0, total = 0;
    for (int y = 3; y < 23; ++y)
        for (int x = 3; x < 23; ++x)
        {
            const auto weight = (double) image.getPixelAt (x, y).getRed() - Palette::panel.getRed();
            if (weight > 0)
            {
                sy += weight * (y + 0.5);
                total += weight;
            }
        }
    return (float) (sy / total);
}

} // namespace

TEST (ChevronButton, NamesAndCursor)
{
    embrax::ChevronButton previous (true), next (false);
    EXPECT_EQ (previous.getName(), "Previous preset");
    EXPECT_EQ (next.getButtonText(), "Next preset");
    EXPECT_FALSE (previous.getClickingTogglesState());
    EXPECT_EQ (previous.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (ChevronButton, BodyOutlineArrowHoverAndPressOffset)
{
    const auto idle = drawChevron (true, false, false);
    const auto hover = drawChevron (true, true, false);
    const auto pressed = drawChevron (true, true, true);
    const auto next = drawChevron (false, false, false);
    savePicture (hover, "chevron-previous-hover.png");

    EXPECT_TRUE (pixelNear (idle, 4, 4, Palette::panel)) << "body";
    EXPECT_TRUE (pixelNear (idle, 13, 0, Palette::outline, 1)) << "idle outline";
    EXPECT_TRUE (pixelNear (hover, 13, 0, Palette::textMuted, 1)) << "hovered outline";

    // The strongest arrow pixel is the accent colour, brighter when hovered.
    const auto idleArrow = brightestIn (idle, { 5, 5, 16, 16 });
    // The search area spans 5 to 20 both ways, so the outline, which also brightens on hover,
    // cannot be taken for the arrow.
    const auto hoverArrow = brightestIn (hover, { 5, 5, 16, 16 });
    EXPECT_TRUE (colourNear (idleArrow, Palette::accent, 6)) << "idle arrow";
    EXPECT_TRUE (colourNear (hoverArrow, juce::Colour (0xFFED945B), 6)) << "hovered arrow: accent brighter 0.3";

    // Both pictures are highlighted, so the arrow has the same colour in each and only the press
    // offset can move the centre.
    EXPECT_NEAR (inkCentreY (pressed) - inkCentreY (hover), 1.0f, 0.05f) << "pressing moves the arrow down one pixel";
    EXPECT_NEAR (inkCentreY (idle), 13.0f, 0.3f) << "arrow centred vertically";

    // The tip (row 12, around y 13) lies left of the arm ends (row 8) for
    // previous, right of them for next; the two mirror each other.
    const auto previousTip = inkCentreX (idle, 12), previousArm = inkCentreX (idle, 8);
    const auto nextTip = inkCentreX (next, 12), nextArm = inkCentreX (next, 8);
    EXPECT_LT (previousTip, previousArm - 1.5f) << "previous points left";
    EXPECT_GT (nextTip, nextArm + 1.5f) << "next points right";
    EXPECT_NEAR (previousTip, 11.25f, 1.0f) << "previous tip near x 11.25";
    // Mirroring in a 26-pixel width maps x to 26 - x, so a tip at 11.25 pairs with one at 14.75
    // and the sum is 26.
    EXPECT_NEAR (previousTip + nextTip, 26.0f, 0.1f) << "the two arrows mirror each other";
    EXPECT_NEAR (inkCentreX (pressed, 13), previousTip, 0.05f) << "pressed: the tip row moves down with it";
}

namespace
{

struct TagFixture : ::testing::Test
{
    // Declaration order matters: each member is built from ones above it and destroyed before
    // them.
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };
    embrax::PixelTagButton tag { visualizer };

    void SetUp() override
    {
        // Without its timer the visualizer changes only when a test acts on it.
        visualizer.stopTimer();
        tag.setSize (150, 20);
    }

    juce::Image draw (bool highlighted)
    {
        auto image = makeCanvas (150, 20, Palette::background);
        juce::Graphics g (image);
        tag.paintButton (g, highlighted, false);
        return image;
    }
};

} // namespace

TEST_F (TagFixture, BadgeDotsAndLabelPerMode)
{
    const auto lit = Palette::accent;
    const auto unlit = juce::Colour (0xFF4D4D50);

    struct Case
    {
        int mode;
        const char* label;
    };

    // Starts at 0, so the first mode passes with any visible label; after that each label is
    // compared with the one just before it.
    int previousLabelWidth = 0;

    for (const auto& c : { Case { 0, "spectrum" }, Case { 1, "curve" }, Case { 2, "scope" } })
    {
        visualizer.setMode (static_cast<PixelVisualizer::Mode> (c.mode));
        EXPECT_EQ (visualizer.getModeName(), c.label);

        const auto image = draw (false);
        savePicture (image, "tag-mode-" + juce::String (c.mode) + ".png");

        // The dots are sampled 8 pixels apart, at x 57, 65 and 73, and just the one whose index
        // equals the mode may be lit.
        for (int i = 0; i < PixelVisualizer::numModes; ++i)
            EXPECT_TRUE (pixelNear (image, 57 + 8 * i, 10, i == c.mode ? lit : unlit))
                << "mode " << c.mode << ", dot " << i;

        const auto label = inkBounds (image, { 85, 0, 65, 20 }, Palette::background, 40);
        EXPECT_FALSE (label.isEmpty()) << "label for mode " << c.mode;
        EXPECT_LE (label.getX(), 87) << "label left-aligned at x 85";
        EXPECT_NEAR (label.getCentreY(), 10, 2);
        EXPECT_NE (label.getWidth(), previousLabelWidth) << "a different text for mode " << c.mode;
        previousLabelWidth = label.getWidth();
    }
}

TEST_F (TagFixture, HoverBrightensBadgeAndLabel)
{
    visualizer.setMode (PixelVisualizer::Mode::spectrum);
    const auto idle = draw (false);
    const auto hover = draw (true);

    // The badge is translucent, so the expected colour is blended over the background first; alpha
    // 0x26 is 38 / 255, about 0.15, and 0x4C is 76 / 255, about 0.3.
    EXPECT_TRUE (pixelNear (idle, 24, 2, over (juce::Colour (0x26CC5500), Palette::background), 2))
        << "badge at alpha 0.15";
    EXPECT_TRUE (pixelNear (hover, 24, 2, over (juce::Colour (0x4CCC5500), Palette::background), 2))
        << "badge at alpha 0.3";
    // The 1-pixel outline at x = 1 straddles two pixel columns: half covered.
    const auto edge = idle.getPixelAt (1, 10);
    EXPECT_TRUE (edge.getRed() >= 0x60 && edge.getRed() > edge.getGreen() && edge.getGreen() > edge.getBlue())
        << "badge outline in accentDeep, measured " << hex (edge);

    const auto badgeText = brightestIn (idle, { 2, 3, 44, 14 });
    EXPECT_TRUE (colourNear (badgeText, juce::Colour (0xFFEB8B4D), 40)) << "PIXEL in accent brighter 0.2";

    const auto idleLabel = brightestIn (idle, { 85, 0, 65, 20 });
    const auto hoverLabel = brightestIn (hover, { 85, 0, 65, 20 });
    // Blue is the weakest channel of the text colour, so it separates that colour from white best:
    // idle must stay below 0xE0 while hovered reaches 0xE8 in all three channels.
    EXPECT_LT (idleLabel.getBlue(), 0xE0) << "idle label in the text colour, measured " << hex (idleLabel);
    // JUCE 7.0.5 fills the glyphs of light text with extra coverage, JUCE 8
    // does not: there white text of this size peaks at 0xEF. Text in the text
    // colour (0xD9CFC4) stays below 0xC5 in its weakest channel on either.
    EXPECT_GE (juce::jmin (hoverLabel.getRed(), hoverLabel.getGreen(), hoverLabel.getBlue()), 0xE8)
        << "hovered label in white, measured " << hex (hoverLabel);
}

TEST_F (TagFixture, ClickCyclesTheVisualizerAndComesBackAfterThree)
{
    EXPECT_EQ (tag.getName(), "Visualizer mode");
    int changes = 0;
    visualizer.onModeChanged = [&changes] { ++changes; };

    // No mode is set beforehand, so this sequence also relies on a new visualizer starting in mode
    // 0.
    const int expected[] { 1, 2, 0 };
    for (const auto mode : expected)
    {
        // Calling the handler directly runs it at once, whereas JUCE's triggerClick would need the
        // message loop.
        tag.onClick();
        EXPECT_EQ (static_cast<int> (visualizer.getMode()), mode);
    }
    // One callback per click, including the step that wraps from 2 to 0.
    EXPECT_EQ (changes, 3);
}
