/*
 * Copies the rectangle a window covers out of the root window's image and converts it to opaque
 * ARGB. The capture opens an X connection of its own, and each return after that closes it.
 * Failures come back as text in the result, with the size left at 0. ignoreXErrors should run
 * first: under Xlib's default handler, a bad window ends the process before the error text can be
 * set.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace embrax::render
{
namespace
{
int shiftOf (unsigned long mask)
{
    int shift = 0;

    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}

// Scales a colour field of any width to 0..255, rounding to nearest. For the mask 0xf800 the shift
// is 11 and the maximum 31, so a field of 16 becomes (16 * 255 + 15) / 31 = 132 and 31 becomes
// 255. An empty mask gives 0, which also avoids dividing by zero.
std::uint32_t channelOf (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    const auto value = (pixel & mask) >> shiftOf (mask);
    const auto maximum = mask >> shiftOf (mask);
    return (std::uint32_t) ((value * 255ul + maximum / 2) / maximum);
}

int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrors() { XSetErrorHandler (ignoreError); }

CapturedPixels captureWindowFromScreen (unsigned long window)
{
    CapturedPixels result;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        result.error = "cannot open the X display";
        return result;
    }

    XWindowAttributes attributes {};
    const auto root = DefaultRootWindow (display);
    const auto screen = DefaultScreen (display);
    int x = 0, y = 0;
    Window child {};

    if (XGetWindowAttributes (display, (Window) window, &attributes) == 0
        || XTranslateCoordinates (display, (Window) window, root, 0, 0, &x, &y, &child) == 0)
    {
        result.error = "the editor's window cannot be found on the display";
        XCloseDisplay (display);
        return result;
    }

    const auto screenWidth = DisplayWidth (display, screen), screenHeight = DisplayHeight (display, screen);

    // XGetImage on the root window raises a protocol error when the rectangle reaches outside it,
    // so this is checked first and reported with both sizes.
    if (x < 0 || y < 0 || x + attributes.width > screenWidth || y + attributes.height > screenHeight)
    {
        result.error = "the editor (" + std::to_string (attributes.width) + " x " + std::to_string (attributes.height)
                       + ") does not fit on the screen (" + std::to_string (screenWidth) + " x "
                       + std::to_string (screenHeight) + ")";
        XCloseDisplay (display);
        return result;
    }

    auto* image = XGetImage (display,
                             root,
                             x,
                             y,
                             (unsigned int) attributes.width,
                             (unsigned int) attributes.height,
                             AllPlanes,
                             ZPixmap);

    if (image == nullptr)
    {
        result.error = "the screen cannot be read";
        XCloseDisplay (display);
        return result;
    }

    result.width = attributes.width;
    result.height = attributes.height;
    result.argb.resize ((size_t) result.width * (size_t) result.height);

    for (int row = 0; row < result.height; ++row)
    {
        for (int column = 0; column < result.width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);
            result.argb[(size_t) row * (size_t) result.width + (size_t) column] =
                0xff000000u | (channelOf (pixel, image->red_mask) << 16) | (channelOf (pixel, image->green_mask) << 8)
                | channelOf (pixel, image->blue_mask);
        }
    }

    // Frees the pixel data along with the image structure.
    XDestroyImage (image);
    XCloseDisplay (display);
    return result;
}

} // namespace embrax::render
