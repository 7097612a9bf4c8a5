#pragma once

// Small tools shared by the editor and widget tests: rendering a component
// through JUCE's software renderer, comparing pixels, and making mouse events.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace embrax::testing
{

/** An ARGB image of the given size filled with `background`. */
inline juce::Image makeCanvas (int width, int height, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

/** The component and its children painted over `background`, at its own size. */
inline juce::Image render (juce::Component& component, juce::Colour background)
{
    auto image = makeCanvas (component.getWidth(), component.getHeight(), background);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** What `colour` painted at full coverage over an opaque `background` gives. */
inline juce::Colour over (juce::Colour colour, juce::Colour background) { return background.overlaidWith (colour); }

inline juce::String hex (juce::Colour c) { return "0x" + c.toDisplayString (true); }

/** Every channel within `tolerance` levels. */
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    const auto worst = juce::jmax (diff (actual.getAlpha(), expected.getAlpha()),
                                   diff (actual.getRed(), expected.getRed()),
                                   diff (actual.getGreen(), expected.getGreen()),
                                   diff (actual.getBlue(), expected.getBlue()));

    if (worst <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "measured " << hex (actual) << ", wanted " << hex (expected) << " within "
                                         << tolerance << " (off by " << worst << ")";
}

/** The pixel at (x, y) compared with an expected colour. */
inline ::testing::AssertionResult
    pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0)
{
    auto result = colourNear (image.getPixelAt (x, y), expected, tolerance);
    if (! result)
        result << " at pixel (" << x << ", " << y << ")";
    return result;
}

/** The brightest pixel (largest r + g + b) inside `area`. */
inline juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    int bestSum = -1;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto sum = c.getRed() + c.getGreen() + c.getBlue();
            if (sum > bestSum)
            {
                bestSum = sum;
                best = c;
            }
        }

    return best;
}

/** The bounding box of the pixels in `area` that differ from `background` by
    more than `threshold` in some channel: where something was drawn. */
inline juce::Rectangle<int>
    inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int threshold = 24)
{
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! colourNear (image.getPixelAt (x, y), background, threshold))
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

/** A mouse event on `component` at `position` (its own coordinates). */
inline juce::MouseEvent mouseAt (juce::Component& component,
                                 juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int numberOfClicks = 1,
                                 bool wasDragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             position,
                             now,
                             numberOfClicks,
                             wasDragged);
}

inline juce::ModifierKeys leftButton (bool shift = false)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                               | (shift ? juce::ModifierKeys::shiftModifier : 0));
}

inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

/** Writes a picture for people to look at, next to the test output. */
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (EMBRAX_TEST_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

} // namespace embrax::testing
