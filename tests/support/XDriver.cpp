/*
 * Talks to the X server over one shared connection, both to inject pointer and key events and to
 * look at the result. Window queries walk the server's tree, describe each mapped window in root
 * coordinates, and hand back snapshots that do not follow later moves. Input goes through XTest
 * and is only flushed, so a caller must give the receiving program time to react. Screen reading
 * copies a clipped area of the root window into opaque ARGB pixels. Call available() first, since
 * the other functions use the connection without checking it for null.
 */
#include "support/XDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace embrax::test::xdriver
{
namespace
{
/** One connection for the whole run, opened on first use. (Windows of other
    clients can go while they are looked at: the test programs' X error
    handler reports such errors and carries on.) */
Display* display()
{
    // Opened once: if this fails, the null result is kept and later calls do not try again.
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

// Gives nothing for a window that is gone, or that is not viewable because it or one of its
// ancestors is unmapped.
std::optional<Window> describe (::Window id)
{
    auto* d = display();
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (d, id, &attributes) == 0 || attributes.map_state != IsViewable)
        return std::nullopt;

    int x = 0, y = 0;
    ::Window child {};
    // The x and y in the attributes are relative to the parent, so the window's own origin is
    // translated to the root to get screen coordinates for nested windows too.
    XTranslateCoordinates (d, id, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return Window { id, x, y, attributes.width, attributes.height, attributes.override_redirect != 0 };
}

// Copies the server's list, which runs bottom to top, into a vector. A failed query and a window
// without children both give an empty result.
std::vector<::Window> childrenOf (::Window parent)
{
    ::Window root {}, parentOfParent {};
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> result;

    if (XQueryTree (display(), parent, &root, &parentOfParent, &children, &count) != 0 && children != nullptr)
    {
        result.assign (children, children + count);
        // Xlib allocated the list, and it must be released with XFree once copied.
        XFree (children);
    }

    return result;
}

// Scales one colour channel of a pixel to 0..255, rounding to nearest. With mask 0xF800 the shift
// is 11 and the maximum 31, so a channel value of 16 gives (16 * 255 + 15) / 31 = 132.
int channelOf (unsigned long pixel, unsigned long mask)
{
    // Without this the loop below would never find a set bit, and the division would be by zero.
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;

    const auto value = (pixel & mask) >> shift;
    const auto maximum = mask >> shift;
    return (int) ((value * 255ul + maximum / 2) / maximum);
}
} // namespace

bool available()
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &eventBase, &errorBase, &major, &minor) != 0;
}

std::vector<Window> topLevelWindows()
{
    std::vector<Window> result;
    // Waits until the server has handled the requests sent so far, so that windows just created or
    // destroyed are counted correctly.
    XSync (display(), False);

    for (auto id : childrenOf (DefaultRootWindow (display())))
        if (auto window = describe (id))
            result.push_back (*window);

    return result;
}

// Tests only windows below the starting one, never the starting window itself. An unmapped window
// is passed over together with everything beneath it.
std::optional<Window> findWindow (const std::function<bool (const Window&)>& predicate, unsigned long under)
{
    XSync (display(), False);
    std::vector<::Window> pending { under != 0 ? (::Window) under : DefaultRootWindow (display()) };

    while (! pending.empty())
    {
        const auto id = pending.back();
        pending.pop_back();
        auto children = childrenOf (id);

        // Depth first, the topmost children first.
        for (auto it = children.begin(); it != children.end(); ++it)
        {
            if (auto window = describe (*it))
            {
                if (predicate (*window))
                    return window;

                pending.insert (pending.begin(), *it);
            }
        }
    }

    return std::nullopt;
}

// Compares by id alone, so a window that was merely moved or resized since `before` does not count
// as new.
std::vector<Window> newTopLevelWindows (const std::vector<Window>& before)
{
    std::vector<Window> result;

    for (const auto& window : topLevelWindows())
        if (std::none_of (before.begin(), before.end(), [&] (const Window& w) { return w.id == window.id; }))
            result.push_back (window);

    return result;
}

unsigned long createWindow (int x, int y, int width, int height)
{
    auto* d = display();
    const auto screen = DefaultScreen (d);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True; // where it is asked to be, window manager or none
    attributes.background_pixel = BlackPixel (d, screen);
    const auto window = XCreateWindow (d,
                                       DefaultRootWindow (d),
                                       x,
                                       y,
                                       (unsigned int) width,
                                       (unsigned int) height,
                                       0,
                                       DefaultDepth (d, screen),
                                       InputOutput,
                                       DefaultVisual (d, screen),
                                       CWOverrideRedirect | CWBackPixel,
                                       &attributes);
    XMapWindow (d, window);
    // Once this returns the server has processed the creation and the mapping, so the id can be
    // handed to another client.
    XSync (d, False);
    return window;
}

void destroyWindow (unsigned long window)
{
    XDestroyWindow (display(), (::Window) window);
    XSync (display(), False);
}

void moveTo (int x, int y)
{
    XTestFakeMotionEvent (display(), DefaultScreen (display()), x, y, CurrentTime);
    XFlush (display());
}

void click (int button)
{
    XTestFakeButtonEvent (display(), (unsigned int) button, True, CurrentTime);
    XFlush (display());
    // The last argument is a delay in milliseconds: the button stays down for about 20 ms, unlike
    // in tap().
    XTestFakeButtonEvent (display(), (unsigned int) button, False, 20);
    XFlush (display());
}

// Both events carry no delay and leave in one flush, so the release follows the press with no time
// held between them.
void tap()
{
    XTestFakeButtonEvent (display(), 1, True, CurrentTime);
    XTestFakeButtonEvent (display(), 1, False, CurrentTime);
    XFlush (display());
}

void clickAt (int x, int y, int button)
{
    moveTo (x, y);
    click (button);
}

void pressKey (const std::string& keyName, bool withShift)
{
    auto* d = display();
    const auto code = XKeysymToKeycode (d, XStringToKeysym (keyName.c_str()));
    const auto shift = XKeysymToKeycode (d, XK_Shift_L);

    // Shift goes down before the key and comes up after it, so that it covers the whole key press.
    if (withShift)
        XTestFakeKeyEvent (d, shift, True, CurrentTime);

    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, 10);

    if (withShift)
        XTestFakeKeyEvent (d, shift, False, 10);

    XFlush (d);
}

void type (const std::string& text)
{
    for (const auto c : text)
    {
        switch (c)
        {
            case '.':
                pressKey ("period");
                break;
            case '-':
                pressKey ("minus");
                break;
            case '+':
                pressKey ("plus", true);
                break;
            case ' ':
                pressKey ("space");
                break;
            default:
                pressKey (std::string (1, c));
                break;
        }
    }
}

// Takes screen coordinates and subtracts the captured corner. Outside the area it returns 0, which
// no captured pixel equals because their alpha is 0xff.
std::uint32_t Pixels::at (int rootX, int rootY) const
{
    const auto column = rootX - x, row = rootY - y;

    if (column < 0 || row < 0 || column >= width || row >= height)
        return 0;

    return argb[(size_t) row * (size_t) width + (size_t) column];
}

Pixels capture (int x, int y, int width, int height)
{
    auto* d = display();
    const auto screen = DefaultScreen (d);
    XSync (d, False);

    Pixels result;
    // A request partly off the screen shrinks: x = -10 with width 50 becomes x = 0 with width 40.
    // Callers should use the result's own position and size.
    result.x = std::max (0, x);
    result.y = std::max (0, y);
    result.width = std::min (x + width, DisplayWidth (d, screen)) - result.x;
    result.height = std::min (y + height, DisplayHeight (d, screen)) - result.y;

    // An area wholly off the screen has nothing to read, and XGetImage would raise an error for
    // it.
    if (result.width <= 0 || result.height <= 0)
        return {};

    auto* image = XGetImage (d,
                             DefaultRootWindow (d),
                             result.x,
                             result.y,
                             (unsigned int) result.width,
                             (unsigned int) result.height,
                             AllPlanes,
                             ZPixmap);

    if (image == nullptr)
        return {};

    result.argb.resize ((size_t) result.width * (size_t) result.height);

    for (int row = 0; row < result.height; ++row)
        for (int column = 0; column < result.width; ++column)
        {
            // The image's own masks say where each channel lies, so the conversion does not assume
            // one pixel layout.
            const auto pixel = XGetPixel (image, column, row);
            result.argb[(size_t) row * (size_t) result.width + (size_t) column] =
                0xff000000u | ((std::uint32_t) channelOf (pixel, image->red_mask) << 16)
                | ((std::uint32_t) channelOf (pixel, image->green_mask) << 8)
                | (std::uint32_t) channelOf (pixel, image->blue_mask);
        }

    XDestroyImage (image);
    return result;
}

} // namespace embrax::test::xdriver
