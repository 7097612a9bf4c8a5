/*
 * Sends pointer input to the X server and reads its windows and pixels back over one Xlib
 * connection, opened on first use. If there is no display or no XTEST, the connection is null:
 * input calls then do nothing and reads return empty results, so tests ask inputAvailable() first.
 * Input calls return once the server has processed the events, which does not mean that the window
 * under the pointer has handled them.
 */
#include "editor/XServerInput.h"

// After JUCE: X's headers define macros (None, Bool, Status) that its names use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace embrax::testing::xserver
{
namespace
{
Display* connection()
{
    // Kept open for the life of the process, like the test's other connection.
    static Display* const display = []() -> Display*
    {
        auto* d = XOpenDisplay (nullptr);

        if (d == nullptr)
            return nullptr;

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        // A display without XTEST is closed again, so a non-null connection stands for both.
        if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
        {
            XCloseDisplay (d);
            return nullptr;
        }

        return d;
    }();

    return display;
}

/** One 8-bit channel of a true-colour pixel, given the channel's mask. */
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // With mask 0xFF00 the shift is 8, so pixel 0x123456 gives 0x34. A zero mask is caught first
    // because __builtin_ctzl is undefined for 0.
    return mask == 0 ? 0 : (juce::uint8) ((pixel & mask) >> __builtin_ctzl (mask));
}
} // namespace

bool inputAvailable() { return connection() != nullptr; }

void movePointer (juce::Point<int> screenPosition)
{
    if (auto* d = connection())
    {
        // Screen number -1 means the screen the pointer is on.
        XTestFakeMotionEvent (d, -1, screenPosition.x, screenPosition.y, CurrentTime);
        XSync (d, False);
    }
}

void quickClick()
{
    if (auto* d = connection())
    {
        // No delay separates the two events, so the window gets the release right behind the
        // press.
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        XTestFakeButtonEvent (d, 1, False, CurrentTime);
        XSync (d, False);
    }
}

juce::Array<juce::Rectangle<int>> shownWindows()
{
    juce::Array<juce::Rectangle<int>> shown;
    auto* d = connection();

    if (d == nullptr)
        return shown;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return shown;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        // The tree lists unmapped windows too. Positions are relative to the root, which makes
        // them screen positions.
        if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.add ({ attributes.x, attributes.y, attributes.width, attributes.height });
    }

    if (children != nullptr)
        XFree (children);

    return shown;
}

juce::Image readScreen (juce::Rectangle<int> area)
{
    auto* d = connection();

    if (d == nullptr || area.isEmpty())
        return {};

    // The area must lie wholly on the screen; the server answers any other with a BadMatch error.
    auto* shot = XGetImage (d,
                            DefaultRootWindow (d),
                            area.getX(),
                            area.getY(),
                            (unsigned int) area.getWidth(),
                            (unsigned int) area.getHeight(),
                            AllPlanes,
                            ZPixmap);

    if (shot == nullptr)
        return {};

    // Left uncleared, as the loop writes every pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (shot, x, y);
            image.setPixelAt (x,
                              y,
                              juce::Colour (channel (pixel, shot->red_mask),
                                            channel (pixel, shot->green_mask),
                                            channel (pixel, shot->blue_mask)));
        }

    XDestroyImage (shot);
    return image;
}

} // namespace embrax::testing::xserver
