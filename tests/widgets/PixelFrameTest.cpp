// The display's picture kept from frame to frame: what it re-renders piece by
// piece must be what a picture drawn whole shows, and the areas it reports
// must hold every pixel that changed, or a window would show stale pixels.

#include "widgets/PixelFrame.h"

#include <gtest/gtest.h>

namespace
{
using embrax::PixelFrame;

/** Random colours for a few cells in a changing neighbourhood, as a moving
    trace lights and fades them; the rest keep what they had. */
void changeSomeCells (PixelFrame::CellColours& colours, juce::Random& random)
{
    const auto centreColumn = random.nextInt (64), centreRow = random.nextInt (64);

    for (int n = 0; n < 40; ++n)
    {
        const auto column = juce::jlimit (0, 63, centreColumn + random.nextInt (9) - 4);
        const auto row = juce::jlimit (0, 63, centreRow + random.nextInt (9) - 4);
        const auto i = (size_t) (row * 64 + column);
        const auto alpha = (juce::uint8) random.nextInt (256);
        const auto dark = random.nextInt (4) == 0;

        colours.square[i] =
            dark ? juce::PixelARGB (0, 0, 0, 0)
                 : juce::Colour ((juce::uint8) 0xff, (juce::uint8) 0x70, (juce::uint8) 0x20, alpha).getPixelARGB();
        colours.glow[i] =
            dark || random.nextBool()
                ? juce::PixelARGB (0, 0, 0, 0)
                : juce::Colour ((juce::uint8) 0xff, (juce::uint8) 0xc0, (juce::uint8) 0x40, (juce::uint8) (alpha / 8))
                      .getPixelARGB();
    }
}

juce::Image surroundOf (int size)
{
    juce::Image surround (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (surround);
    g.setGradientFill (
        juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, (float) size, (float) size, false));
    g.fillAll();
    return surround;
}

struct FrameCase
{
    int size;
    float scale;
    bool withSurround;
};

TEST (PixelFrame, PieceByPieceEqualsDrawnWholeAndItsAreasHoldEveryChangedPixel)
{
    // The window sizes of scale 1, 1.5 and 2, and a size that is no multiple of the grid.
    for (const auto c : { FrameCase { 456, 1.0f, false },
                          FrameCase { 456, 1.0f, true },
                          FrameCase { 684, 1.5f, true },
                          FrameCase { 912, 2.0f, false },
                          FrameCase { 912, 2.0f, true },
                          FrameCase { 301, 1.0f, true } })
    {
        const auto where = "size " + std::to_string (c.size) + ", scale " + std::to_string (c.scale)
                           + (c.withSurround ? ", with a surround" : "");
        const auto surround = c.withSurround ? surroundOf (c.size) : juce::Image();
        PixelFrame kept;
        kept.rebuild (c.size, c.scale, surround);
        PixelFrame::CellColours colours;
        kept.update (colours);
        juce::Random random (c.size);

        for (int step = 0; step < 12; ++step)
        {
            changeSomeCells (colours, random);
            const auto before = kept.getImage().createCopy();
            const auto areas = kept.update (colours);

            PixelFrame whole;
            whole.rebuild (c.size, c.scale, surround);
            whole.update (colours);

            int differing = 0, outsideAreas = 0;
            std::string first;

            for (int y = 0; y < c.size; ++y)
            {
                for (int x = 0; x < c.size; ++x)
                {
                    const auto got = kept.getImage().getPixelAt (x, y);

                    if (got != whole.getImage().getPixelAt (x, y) && differing++ == 0)
                        first = "(" + std::to_string (x) + ", " + std::to_string (y) + ")";

                    if (got != before.getPixelAt (x, y) && ! areas.containsPoint (x, y))
                        ++outsideAreas;
                }
            }

            EXPECT_EQ (differing, 0) << where << ", step " << step << ": first at " << first;
            EXPECT_EQ (outsideAreas, 0) << where << ", step " << step << ": changed pixels outside the areas";
        }
    }
}

} // namespace

// The picture reaches a window by being drawn into the window's ARGB image, where an opaque
// pixel must come out as itself and any other blended over what was there. Rows of every length
// and start, whole or cut by a clip, with see-through pixels alone and in runs among opaque ones.
TEST (PixelFrame, APictureDrawnIntoAnArgbImageGivesEachPixelItsBlend)
{
    constexpr int size = 101, windowSize = 128; // rows long enough for the copy's long-row path
    juce::Image picture (juce::Image::ARGB, size, size, false, juce::SoftwareImageType());
    juce::Image under (juce::Image::ARGB, windowSize, windowSize, false, juce::SoftwareImageType());
    juce::Random random (7);

    const auto randomPixel = [&random] (bool opaque)
    {
        const auto colour = juce::Colour ((juce::uint32) random.nextInt());
        return opaque ? colour.withAlpha ((juce::uint8) 0xff) : colour;
    };

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.setPixelAt (x, y, randomPixel (y % 3 != 0 || random.nextInt (6) != 0 || (x / 5) % 4 == 0));

    for (int y = 0; y < windowSize; ++y)
        for (int x = 0; x < windowSize; ++x)
            under.setPixelAt (x, y, randomPixel (random.nextBool()));

    const juce::Image::BitmapData pictureData (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData underData (under, juce::Image::BitmapData::readOnly);

    for (const auto& clip : { juce::Rectangle<int> (0, 0, windowSize, windowSize),
                              juce::Rectangle<int> (5, 3, 1, 9),
                              juce::Rectangle<int> (6, 2, 3, 30),
                              juce::Rectangle<int> (4, 1, 7, 7),
                              juce::Rectangle<int> (9, 4, 22, 11),
                              juce::Rectangle<int> (3, 5, 66, 4),
                              juce::Rectangle<int> (2, 6, 97, 3) })
    {
        for (int offset = 0; offset < 5; ++offset)
        {
            auto window = under.createCopy();
            {
                juce::Graphics g (window);
                g.reduceClipRegion (clip);
                g.drawImageAt (picture, offset, 1);
            }

            const juce::Image::BitmapData windowData (window, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < windowSize; ++y)
            {
                for (int x = 0; x < windowSize; ++x)
                {
                    auto expected = *reinterpret_cast<const juce::PixelARGB*> (underData.getPixelPointer (x, y));

                    if (clip.contains (x, y) && x >= offset && x < offset + size && y >= 1 && y < 1 + size)
                        expected.blend (*reinterpret_cast<const juce::PixelARGB*> (
                            pictureData.getPixelPointer (x - offset, y - 1)));

                    const auto got = reinterpret_cast<const juce::PixelARGB*> (windowData.getPixelPointer (x, y));
                    ASSERT_EQ (got->getNativeARGB(), expected.getNativeARGB())
                        << "clip " << clip.toString() << ", offset " << offset << ", pixel " << x << ", " << y;
                }
            }
        }
    }
}
