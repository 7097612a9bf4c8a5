// The pixel display's rendering: the cached images at the physical pixel scale,
// the cells, glow, scanlines and the cut to the round disc, through JUCE's software renderer.

#include "editor/EmbraxLookAndFeel.h"
#include "tests/support/RepaintRecorder.h"
#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using Access = embrax::PixelVisualizerTestAccess;
using Kind = PixelVisualizer::CellKind;

struct PixelVisualizerImage : ::testing::Test
{
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };

    void SetUp() override
    {
        visualizer.setSize (456, 456);
        Access::showNoView (visualizer);
    }

    /** Paints the component as a window at the given physical scale would. */
    juce::Image render (float scale)
    {
        return visualizer.createComponentSnapshot (visualizer.getLocalBounds(), true, scale);
    }

    static void expectColourNear (juce::Colour measured, juce::Colour wanted, int tolerance, const std::string& where)
    {
        const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
        EXPECT_TRUE (near (measured.getAlpha(), wanted.getAlpha()) && near (measured.getRed(), wanted.getRed())
                     && near (measured.getGreen(), wanted.getGreen()) && near (measured.getBlue(), wanted.getBlue()))
            << where << ": measured " << measured.toDisplayString (true) << ", wanted " << wanted.toDisplayString (true)
            << " (tolerance " << tolerance << ")";
    }
};

TEST_F (PixelVisualizerImage, PitchGapAndMarginFollowTheSizeAndScale)
{
    struct Case
    {
        int componentSize;
        float scale;
        int imageSize, pitch, gap, margin;
    };

    const Case cases[] = {
        { 456, 1.0f, 456, 7, 1, 4 }, // the editor at its 760 x 920 size on a normal screen
        { 456, 2.0f, 912, 14, 2, 8 }, // the same on a high-density screen
        { 456, 0.6f, 274, 4, 1, 9 }, // the editor at its smallest scale: the gap stays 1
        { 100, 1.0f, 100, 3, 1, -46 }, // pitch never below 3; the grid overhangs and is clipped
        { 456, 1.5f, 684, 10, 2, 22 },
    };

    for (const auto& c : cases)
    {
        visualizer.setSize (c.componentSize, c.componentSize);
        render (c.scale);

        const auto where = "size " + std::to_string (c.componentSize) + " at scale " + std::to_string (c.scale);
        EXPECT_EQ (Access::frameImage (visualizer).getWidth(), c.imageSize) << where;
        EXPECT_EQ (Access::backgroundImage (visualizer).getHeight(), c.imageSize) << where;
        EXPECT_EQ (Access::cellPitch (visualizer), c.pitch) << where;
        EXPECT_EQ (Access::cellGap (visualizer), c.gap) << where;
        EXPECT_EQ (Access::gridMargin (visualizer), c.margin) << where;
        // The snapshot scales by image size / component size, so 0.6 becomes 274 / 456.
        EXPECT_NEAR (Access::imageScale (visualizer), c.scale, 0.002f) << where;
    }
}

TEST_F (PixelVisualizerImage, BackgroundIsCachedAndRebuiltOnlyForANewSizeOrScale)
{
    // Holding the pixel data keeps a replaced image's memory from being reused
    // at the same address, which would make a rebuild look like a reuse.
    render (1.0f);
    const juce::ImagePixelData::Ptr firstBackground = Access::backgroundImage (visualizer).getPixelData();

    render (1.0f);
    EXPECT_EQ (Access::backgroundImage (visualizer).getPixelData(), firstBackground)
        << "a second frame at the same size and scale must reuse the background";

    render (2.0f);
    EXPECT_NE (Access::backgroundImage (visualizer).getPixelData(), firstBackground) << "a new scale must rebuild";
    const juce::ImagePixelData::Ptr scaledBackground = Access::backgroundImage (visualizer).getPixelData();

    visualizer.setSize (300, 300);
    render (2.0f);
    EXPECT_NE (Access::backgroundImage (visualizer).getPixelData(), scaledBackground) << "a new size must rebuild";
    EXPECT_EQ (Access::frameImage (visualizer).getWidth(), 600);
}

TEST_F (PixelVisualizerImage, LitCellsScanlinesAndUnlitDotsAtScale1)
{
    // At scale 1: pitch 7, gap 1, margin 4, so cell (c, r) covers x 7c + 4 .. 7c + 9.
    Access::plotCell (visualizer, 20, 30, 1.0f, Kind::main);
    Access::plotCell (visualizer, 40, 30, 0.5f, Kind::spark);
    render (1.0f);
    const auto& frame = Access::frameImage (visualizer);
    const auto& background = Access::backgroundImage (visualizer);

    // Row 30 covers y 214..219; of these, y 216 and 219 carry scanlines (every third row).
    expectColourNear (frame.getPixelAt (7 * 20 + 6, 215), embrax::Palette::accent, 0, "full-level main cell");
    expectColourNear (frame.getPixelAt (7 * 20 + 6, 216),
                      embrax::Palette::accent.overlaidWith (juce::Colour (0x38000000)),
                      1,
                      "main cell under a scanline");

    // A cell above level 0.35 also lies under its own glow square (alpha 0.13 x level).
    const auto halfSpark = background.getPixelAt (7 * 40 + 6, 215)
                               .overlaidWith (embrax::Palette::glow.withAlpha (0.5f * 0.13f))
                               .overlaidWith (embrax::Palette::glow.withAlpha (0.65f));
    expectColourNear (frame.getPixelAt (7 * 40 + 6, 215), halfSpark, 2, "spark at level 0.5 drawn at alpha 0.65");

    // The glow: one pixel into the gap around a bright cell, tinted by the cell colour at alpha 0.13.
    const auto glowPixel = frame.getPixelAt (7 * 20 + 4 - 1, 215);
    const auto gapPixel = background.getPixelAt (7 * 20 + 4 - 1, 215);
    EXPECT_GT (glowPixel.getRed(), gapPixel.getRed()) << "the glow must brighten the gap next to a lit cell";

    // Unlit cells show as dim dots over the screen colour; the gaps between them do not.
    const auto dot = frame.getPixelAt (7 * 10 + 6, 215), gap = frame.getPixelAt (7 * 10 + 10, 215);
    EXPECT_GT (dot.getRed(), gap.getRed()) << "an unlit dot must be lighter than the gap beside it";
    expectColourNear (frame.getPixelAt (7 * 10 + 6, 215), background.getPixelAt (7 * 10 + 6, 215), 0, "unlit dot");

    // Every third row is darkened by a scanline.
    EXPECT_LT (frame.getPixelAt (7 * 10 + 6, 216).getRed(), background.getPixelAt (7 * 10 + 6, 216).getRed());
}

TEST_F (PixelVisualizerImage, EachFrameStartsFromTheBackground)
{
    Access::plotCell (visualizer, 20, 30, 1.0f, Kind::main);
    render (1.0f);
    Access::clearCells (visualizer);
    render (1.0f);

    const auto& frame = Access::frameImage (visualizer);
    const auto& background = Access::backgroundImage (visualizer);
    expectColourNear (frame.getPixelAt (7 * 20 + 6, 215),
                      background.getPixelAt (7 * 20 + 6, 215),
                      0,
                      "a cell that went dark must show the background again");
}

TEST_F (PixelVisualizerImage, LitCellsAtScale2AndTheRoundClip)
{
    // At scale 2: pitch 14, gap 2, margin 8, so cell (c, r) covers x 14c + 8 .. 14c + 19; scanlines
    // are 2 pixels high every 6 rows.
    Access::plotCell (visualizer, 31, 31, 1.0f, Kind::amber);
    const auto snapshot = render (2.0f);
    ASSERT_EQ (snapshot.getWidth(), 912);

    const auto x = 14 * 31 + 8 + 5, y = 14 * 31 + 8 + 4; // y 446: clear of the scanlines at 444..445 and 450..451
    expectColourNear (snapshot.getPixelAt (x, y), embrax::Palette::amber, 0, "amber cell in the component image");
    expectColourNear (snapshot.getPixelAt (x, y - 2),
                      embrax::Palette::amber.overlaidWith (juce::Colour (0x38000000)),
                      1,
                      "amber cell under a scanline");
    EXPECT_EQ (snapshot.getPixelAt (x + 12, y), Access::frameImage (visualizer).getPixelAt (x + 12, y))
        << "the frame image must map one to one onto physical pixels";

    // The corners of the square image are clipped away by the circle.
    for (const auto& [cx, cy] : { std::pair { 2, 2 }, { 909, 2 }, { 2, 909 }, { 909, 909 } })
        EXPECT_EQ (snapshot.getPixelAt (cx, cy).getAlpha(), 0) << "corner pixel (" << cx << ", " << cy << ")";

    EXPECT_EQ (snapshot.getPixelAt (456, 4).getAlpha(), 255) << "top of the circle is drawn";
}

TEST_F (PixelVisualizerImage, PictureIsTheFrameCutToAnAntiAliasedDisc)
{
    // Every other cell of the disc is lit at full level, in a checkerboard, so lit squares, glow
    // squares and the dark background all reach into the anti-aliased edge and, where the grid
    // overhangs the image, into its corners. Whatever draws there must end up cut by the circle:
    // alpha follows the circle's coverage everywhere, the corners stay transparent, and inside the
    // circle the picture is the frame.
    struct Case
    {
        int componentSize;
        float scale;
    };

    const Case cases[] = {
        { 456, 1.0f }, // pitch 7, margin 4
        { 456, 2.0f }, // pitch 14, margin 8
        { 448, 1.0f }, // pitch 7, margin 0: the grid fills the image edge to edge
        { 100, 1.0f }, // pitch 3, margin -46: the grid overhangs the image, lit cells in its corners
        { 456, 0.6f }, // pitch 4, margin 9: the image is drawn through a transform that is not a plain shift
    };

    const auto isLitCell = [] (int column, int row)
    { return PixelVisualizer::isInsideDisc (column, row) && (column + row) % 2 == 0; };

    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column)
            if (isLitCell (column, row))
                Access::plotCell (visualizer, column, row, 1.0f, Kind::main);

    int rimCellPixelsChecked = 0;

    for (const auto& c : cases)
    {
        const auto where = "size " + std::to_string (c.componentSize) + " at scale " + std::to_string (c.scale);
        visualizer.setSize (c.componentSize, c.componentSize);
        const auto snapshot = render (c.scale);
        const auto size = snapshot.getWidth();
        ASSERT_EQ (Access::frameImage (visualizer).getWidth(), size) << where;

        // The circle's coverage as JUCE's anti-aliased fill computes it for the image's square.
        juce::Image coverage (juce::Image::SingleChannel, size, size, true, juce::SoftwareImageType());
        {
            juce::Graphics g (coverage);
            juce::Path disc;
            disc.addEllipse (0.0f, 0.0f, static_cast<float> (size), static_cast<float> (size));
            g.setColour (juce::Colours::white);
            g.fillPath (disc);
        }

        const auto p = Access::cellPitch (visualizer), gap = Access::cellGap (visualizer);
        const auto m = Access::gridMargin (visualizer);
        const auto scanlineStep = std::max (3, juce::roundToInt (3.0f * Access::imageScale (visualizer)));
        const auto scanlineHeight = std::max (1, juce::roundToInt (Access::imageScale (visualizer)));
        const auto oneToOne = ! (c.scale < 1.0f); // at 0.6 the image is resampled, nearest pixel

        // Counts the pixels that fail a check and keeps the first for the message.
        struct Faults
        {
            int count = 0;
            std::string first;

            void add (int x, int y, const std::string& what)
            {
                if (count++ == 0)
                    first = what + " at (" + std::to_string (x) + ", " + std::to_string (y) + ")";
            }
        };

        Faults alphaFaults, interiorFaults, rimColourFaults;

        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const auto cover = coverage.getPixelAt (x, y).getAlpha();
                const auto pixel = snapshot.getPixelAt (x, y);
                const auto alpha = pixel.getAlpha();

                // Outside and fully inside are exact; the edge may differ by the rounding of the blend.
                const auto alphaTolerance = (cover == 0 || cover == 255) ? 0 : 2;

                if (std::abs (alpha - cover) > alphaTolerance)
                    alphaFaults.add (x,
                                     y,
                                     "alpha " + std::to_string (alpha) + " where the circle covers "
                                         + std::to_string (cover));

                if (oneToOne && cover == 255 && pixel != Access::frameImage (visualizer).getPixelAt (x, y))
                    interiorFaults.add (x, y, "inside the circle the picture differs from the frame");

                // On the edge, a pixel of a lit cell's square not under a scanline is the cell's own
                // colour made partly transparent by the circle.
                const auto column = (x - m) / p, row = (y - m) / p;
                const auto inSquare =
                    x >= m && y >= m && column < 64 && row < 64 && (x - m) % p < p - gap && (y - m) % p < p - gap;

                if (oneToOne && inSquare && cover >= 64 && cover < 255 && isLitCell (column, row)
                    && y % scanlineStep >= scanlineHeight)
                {
                    ++rimCellPixelsChecked;
                    const auto wanted = embrax::Palette::accent;
                    const auto tolerance = 2 + 510 / cover; // un-premultiplying magnifies rounding
                    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

                    if (! (near (pixel.getRed(), wanted.getRed()) && near (pixel.getGreen(), wanted.getGreen())
                           && near (pixel.getBlue(), wanted.getBlue())))
                        rimColourFaults.add (x, y, "rim cell colour " + pixel.toDisplayString (true).toStdString());
                }
            }
        }

        EXPECT_EQ (alphaFaults.count, 0) << where << ": first " << alphaFaults.first;
        EXPECT_EQ (interiorFaults.count, 0) << where << ": first " << interiorFaults.first;
        EXPECT_EQ (rimColourFaults.count, 0) << where << ": first " << rimColourFaults.first;
    }

    EXPECT_GT (rimCellPixelsChecked, 0) << "no lit cell reached the anti-aliased edge, so its colour went unchecked";
}

TEST_F (PixelVisualizerImage, WithASurroundItIsOpaqueAndShowsThePictureOverTheSurround)
{
    // What lies behind the display in its own coordinates: a gradient, so a misplaced or
    // mis-scaled surround shows.
    const auto paintSurround = [] (juce::Graphics& g)
    {
        g.setGradientFill (
            juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 456.0f, 456.0f, false));
        g.fillRect (juce::Rectangle<float> (456.0f, 456.0f));
    };

    PixelVisualizer opaque { processor.analysisFeed.readSide(), visualizerSettings };
    Access::showNoView (opaque);
    opaque.setSize (456, 456);
    opaque.setSurround (paintSurround);
    EXPECT_TRUE (opaque.isOpaque());

    // Lit cells everywhere, the rim included, in both displays.
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column)
            if ((column + row) % 3 == 0)
                for (auto* v : { &visualizer, &opaque })
                    Access::plotCell (*v,
                                      column,
                                      row,
                                      0.3f + 0.7f * (float) ((column * 7 + row) % 10) / 10.0f,
                                      Kind::main);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto where = "scale " + std::to_string (scale);
        const auto cutOut = render (scale);
        const auto picture = opaque.createComponentSnapshot (opaque.getLocalBounds(), true, scale);
        ASSERT_EQ (picture.getWidth(), cutOut.getWidth()) << where;

        // The cut-out picture of a display without a surround, laid over the surround.
        juce::Image wanted (juce::Image::ARGB, cutOut.getWidth(), cutOut.getHeight(), true);
        {
            juce::Graphics g (wanted);
            g.addTransform (juce::AffineTransform::scale (scale));
            paintSurround (g);
        }
        {
            juce::Graphics g (wanted);
            g.drawImageAt (cutOut, 0, 0);
        }

        int faults = 0;
        std::string first;

        for (int y = 0; y < wanted.getHeight(); ++y)
        {
            for (int x = 0; x < wanted.getWidth(); ++x)
            {
                const auto a = picture.getPixelAt (x, y), b = wanted.getPixelAt (x, y);
                const auto near = [] (int p, int q) { return std::abs (p - q) <= 1; };

                if (! (near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
                       && near (a.getBlue(), b.getBlue()) && a.getAlpha() == 255))
                {
                    if (faults++ == 0)
                        first = "(" + std::to_string (x) + ", " + std::to_string (y)
                                + "): " + a.toDisplayString (true).toStdString() + " instead of "
                                + b.toDisplayString (true).toStdString();
                }
            }
        }

        EXPECT_EQ (faults, 0) << where << ": first " << first;
    }
}

TEST_F (PixelVisualizerImage, RepaintsOnlyWhereItsCellsChangedAndNothingWhenStill)
{
    Access::selectMode (visualizer, PixelVisualizer::Mode::spectrum);
    visualizer.setVisible (true); // an invisible component asks for no repaints
    render (1.0f);

    const auto tick = [this]
    {
        juce::RectangleList<int> areas;
        visualizer.setCachedComponentImage (new embrax::test::RepaintRecorder (areas));
        areas.clear(); // installing the recorder asks for everything
        visualizer.timerCallback();
        visualizer.setCachedComponentImage (nullptr);
        render (1.0f); // what the window would paint next
        return areas;
    };

    // In silence the spectrum's base ring stays lit, and stands still.
    for (int i = 0; i < 30; ++i)
        tick();

    ASSERT_TRUE (Access::isLit (visualizer, 32, 26, Kind::main)) << "the base ring is part of the still picture";

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (tick().isEmpty()) << "a still display must ask for no repaint, tick " << i;

    // A single lit cell asks for the band of the square around it, not the whole square.
    Access::plotCell (visualizer, 10, 31, 1.0f, Kind::spark);
    const auto areas = tick();
    ASSERT_FALSE (areas.isEmpty());
    const auto cellArea = juce::Rectangle<int> (7 * 10 + 4, 7 * 31 + 4, 6, 6);
    EXPECT_TRUE (areas.containsRectangle (cellArea)) << "the changed cell must be repainted";
    EXPECT_LT (areas.getBounds().getWidth() * areas.getBounds().getHeight(), 456 * 456 / 20)
        << "one cell must not repaint the whole display";

    // With signal the spectrum moves, and the display asks for repaints again.
    const auto signal = embrax::visualizer_test::sine (0.5f, 48.0);

    for (int i = 0; i < 3; ++i)
    {
        embrax::visualizer_test::pushFeed (processor, i * 735, 735, signal);
        EXPECT_FALSE (tick().isEmpty()) << "a spectrum with signal must repaint, tick " << i;
    }
}

} // namespace

TEST_F (PixelVisualizerImage, AnOpaqueDisplayRepaintedOnlyWhereItAskedKeepsItsWholePicture)
{
    // A window keeps what it painted and repaints only the areas the display asks for: frame
    // after frame what it shows must be what a whole paint of the display gives.
    const auto paintSurround = [] (juce::Graphics& g)
    {
        g.setGradientFill (
            juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 456.0f, 456.0f, false));
        g.fillRect (juce::Rectangle<float> (456.0f, 456.0f));
    };
    const auto signal = embrax::visualizer_test::sine (0.5f, 48.0);
    auto position = 0;

    for (const auto mode : { PixelVisualizer::Mode::spectrum, PixelVisualizer::Mode::scope })
    {
        for (const auto scale : { 1.0f, 2.0f, 1.5f })
        {
            const auto where = "mode " + std::to_string ((int) mode) + ", scale " + std::to_string (scale);
            PixelVisualizer opaque { processor.analysisFeed.readSide(), visualizerSettings };
            opaque.stopTimer(); // ticked here
            opaque.setSize (456, 456);
            opaque.setSurround (paintSurround);
            opaque.setVisible (true); // an invisible component asks for no repaints
            Access::selectMode (opaque, mode);

            // As a window's peer does: the areas asked for, in whole physical pixels, as the clip.
            const auto physical = [scale] (const juce::RectangleList<int>& areas)
            {
                juce::RectangleList<int> pixels;

                for (const auto& area : areas)
                    pixels.add (area.toFloat()
                                    .transformedBy (juce::AffineTransform::scale (scale))
                                    .getSmallestIntegerContainer());

                return pixels;
            };

            auto window = opaque.createComponentSnapshot (opaque.getLocalBounds(), true, scale);
            int askedFor = 0, faults = 0;
            std::string first;

            for (int frame = 0; frame < 12; ++frame)
            {
                embrax::visualizer_test::pushFeed (processor, position, 735, signal);
                position += 735;

                juce::RectangleList<int> areas;
                opaque.setCachedComponentImage (new embrax::test::RepaintRecorder (areas));
                areas.clear(); // installing the recorder asks for everything
                opaque.timerCallback();
                opaque.setCachedComponentImage (nullptr);
                askedFor += areas.getNumRectangles();

                // What the window repaints starts out cleared, so a pixel left unpainted shows.
                const auto pixels = physical (areas);

                for (const auto& area : pixels)
                    window.clear (area);

                {
                    juce::Graphics g (window);
                    g.reduceClipRegion (pixels);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    opaque.paintEntireComponent (g, true);
                }

                const auto whole = opaque.createComponentSnapshot (opaque.getLocalBounds(), true, scale);

                for (int y = 0; y < whole.getHeight(); ++y)
                    for (int x = 0; x < whole.getWidth(); ++x)
                        if (window.getPixelAt (x, y) != whole.getPixelAt (x, y) && faults++ == 0)
                            first = "frame " + std::to_string (frame) + " (" + std::to_string (x) + ", "
                                    + std::to_string (y)
                                    + "): " + window.getPixelAt (x, y).toDisplayString (true).toStdString()
                                    + " instead of " + whole.getPixelAt (x, y).toDisplayString (true).toStdString();
            }

            EXPECT_GT (askedFor, 0) << where << ": the signal must move the display";
            EXPECT_EQ (faults, 0) << where << ": first " << first;
        }
    }
}
