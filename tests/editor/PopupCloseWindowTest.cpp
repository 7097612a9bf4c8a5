// The editor in a real window under Xvfb (no window manager, no compositor)
// with sound playing, its selectors' pop-up lists opened and an item picked
// with a quick click (press and release at once, as a touchpad's tap does),
// the pointer then left where it is. With no compositor the window must paint
// whatever the closed list uncovered itself: the pixels of the list's area, read
// back from the X server, are compared with those of a fresh paint of the same
// area (the same area, because JUCE's gradients can differ by a level where a
// repainted area's edge cuts them). Skipped without a display.
//
// The display's frames are what once left the list's picture there (they read
// the window's Expose events into Xlib's queue, where the event loop never saw
// them), so sound plays throughout. EMBRAX_POPUP_PICKS sets the number of
// picks: 20 by default, which a build that leaves the picture in a third of the
// picks (as that one did) passes with odds under one in ten million.

#include "editor/BareXServer.h"
#include "editor/EmbraxAudioProcessorEditor.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;
namespace xdriver = embrax::test::xdriver;

namespace
{
/** Runs `fn` on the message thread, from another, and waits for its result. */
template <typename Fn>
auto onMessageThread (Fn&& fn)
{
    using Result = decltype (fn());
    std::optional<Result> result;
    juce::WaitableEvent done;
    juce::MessageManager::callAsync (
        [&]
        {
            result = fn();
            done.signal();
        });
    done.wait();
    return *result;
}

/** Asks `done` on the message thread every 5 ms until it holds or the timeout (ms) has passed. */
template <typename Fn>
bool waitFor (Fn&& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! onMessageThread (done))
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

void findComboBoxes (juce::Component& parent, juce::Array<juce::ComboBox*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            found.add (box);

        findComboBoxes (*child, found);
    }
}

/** What the screen shows in an area, as an image. */
juce::Image readScreen (juce::Rectangle<int> area)
{
    const auto pixels = xdriver::capture (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image image (juce::Image::RGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), true);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));

    return image;
}

void movePointer (juce::Point<int> p) { xdriver::moveTo (p.x, p.y); }

/** How many plain, enabled items the box's list starts with, before any separator, heading or
    sub-menu (after which a list may offer actions, such as saving a preset). */
int leadingChoices (juce::ComboBox& box)
{
    int count = 0;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr || ! item.isEnabled || item.itemID == 0)
            break;

        ++count;
    }

    return count;
}

/** The window on the desktop that is not `except`: the open list. */
juce::Component* openList (const juce::Component& except)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &except && c->isVisible() && c->isOnDesktop())
            return c;

    return nullptr;
}

/** The pixels of the open list still on the screen after it closed: those that show exactly as
    they did while the list was open, where a fresh paint shows something clearly else (more than
    `levelsApart` levels away in a channel: the renderer's rounding where an earlier repaint's edge
    cut a gradient is a level or two). Other differences, such as a knob under the resting pointer
    drawn as hovered or not, are not the list's. */
struct Difference
{
    int pixels = 0;
    juce::Rectangle<int> bounds;
};

Difference listPixelsLeft (const juce::Image& open, const juce::Image& shown, const juce::Image& fresh)
{
    constexpr int levelsApart = 8;

    if (open.getBounds() != shown.getBounds() || shown.getBounds() != fresh.getBounds())
        return { open.getWidth() * open.getHeight(), open.getBounds() };

    Difference d;

    for (int y = 0; y < open.getHeight(); ++y)
        for (int x = 0; x < open.getWidth(); ++x)
        {
            const auto listPixel = open.getPixelAt (x, y), freshPixel = fresh.getPixelAt (x, y);
            const auto levels = juce::jmax (std::abs (listPixel.getRed() - freshPixel.getRed()),
                                            std::abs (listPixel.getGreen() - freshPixel.getGreen()),
                                            std::abs (listPixel.getBlue() - freshPixel.getBlue()));

            if (shown.getPixelAt (x, y) == listPixel && levels > levelsApart)
            {
                ++d.pixels;
                d.bounds = d.pixels == 1 ? juce::Rectangle<int> (x, y, 1, 1) : d.bounds.getUnion ({ x, y, 1, 1 });
            }
        }

    return d;
}

void save (const juce::Image& image, const juce::String& name)
{
#ifdef EMBRAX_TEST_OUTPUT_DIR
    const auto file = juce::File (EMBRAX_TEST_OUTPUT_DIR).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
#else
    juce::ignoreUnused (image, name);
#endif
}

int pickCount()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("EMBRAX_POPUP_PICKS", {});
    return text.isEmpty() ? 20 : juce::jlimit (1, 10000, text.getIntValue());
}

/** What the picks found. */
struct PickResults
{
    juce::String failure; // why the picks could not go on, if they could not
    int picks = 0, stalePicks = 0, firstStale = -1, worstPixels = 0;
    juce::String firstDifference; // how many pixels differed where, in the first such pick
};

/** The picks, made from a thread of their own as a user makes them, while the message thread runs
    its ordinary blocking loop: nothing but the X server's events and the editor's own timers
    wakes it. */
PickResults pickFromTheLists (juce::Component& window, const juce::Array<juce::ComboBox*>& boxes, int picks)
{
    PickResults results;

    for (int pick = 0; pick < picks; ++pick)
    {
        results.picks = pick + 1;
        const auto failAt = [&] (const char* what)
        { results.failure = "pick " + juce::String (pick + 1) + ": " + what; };
        auto& box = *boxes[pick % boxes.size()];

        movePointer (onMessageThread ([&] { return box.getScreenBounds().getCentre(); }));
        juce::Thread::sleep (40);
        xdriver::tap();

        if (! waitFor ([&] { return openList (window) != nullptr; }, 2000))
            return failAt ("the list did not open"), results;

        juce::Thread::sleep (300); // drawn, and past the 250 ms in which a list ignores a release

        // The items are the list's children, top to bottom; each pick takes the choice below the
        // selected one.
        const auto [listArea, itemCentre] = onMessageThread (
            [&]
            {
                std::pair<juce::Rectangle<int>, juce::Point<int>> found;

                if (auto* list = openList (window))
                {
                    juce::Array<juce::Component*> items;

                    for (auto* child : list->getChildren())
                        if (child->isVisible() && child->getHeight() > 0)
                            items.add (child);

                    found.first = list->getScreenBounds();
                    const auto choices = juce::jmin (leadingChoices (box), items.size());

                    if (choices >= 2)
                        found.second = items[(juce::jmax (0, box.getSelectedItemIndex()) + 1) % choices]
                                           ->getScreenBounds()
                                           .getCentre();
                }

                return found;
            });

        if (listArea.isEmpty() || itemCentre.isOrigin())
            return failAt ("the list shows fewer than two items"), results;

        const auto open = readScreen (listArea);

        movePointer (itemCentre);
        juce::Thread::sleep (60);
        xdriver::tap();

        if (! waitFor ([&] { return openList (window) == nullptr && ! box.isPopupActive(); }, 2000))
            return failAt ("the list did not close"), results;

        // The pointer stays still: nothing but the window itself is there to paint what the list
        // uncovered.
        juce::Thread::sleep (250);
        const auto shown = readScreen (listArea);

        onMessageThread (
            [&]
            {
                window.repaint (listArea - window.getScreenPosition());
                return true;
            });
        juce::Thread::sleep (200);
        const auto fresh = readScreen (listArea);

        if (const auto difference = listPixelsLeft (open, shown, fresh); difference.pixels > 0)
        {
            ++results.stalePicks;
            results.worstPixels = juce::jmax (results.worstPixels, difference.pixels);

            if (results.firstStale < 0)
            {
                results.firstStale = pick + 1;
                results.firstDifference = juce::String (difference.pixels) + " pixels within "
                                          + (difference.bounds + listArea.getPosition()).toString() + " on the screen";
                save (open, "popup-close-open.png");
                save (shown, "popup-close-shown.png");
                save (fresh, "popup-close-fresh.png");
            }
        }
    }

    return results;
}
} // namespace

TEST (PopupCloseWindow, AListClosedByAQuickClickLeavesNoPixelOfIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";
    ASSERT_TRUE (xdriver::available()) << "the X server has no XTEST extension to send a click with";

    EmbraxAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    // A plain top-level window holding the editor, as a host's is; a bare X server puts it where
    // it is asked to.
    juce::Component window;
    window.setOpaque (true);
    window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    juce::Array<juce::ComboBox*> boxes;
    findComboBoxes (*editor, boxes);
    ASSERT_GE (boxes.size(), 2) << "the editor's selectors were not found";

    // The host's audio thread, one block every 512 / 48000 s: a 110 Hz sine with a little noise,
    // so that the display paints every frame.
    processor.prepareToPlay (48000.0, 512);
    std::atomic<bool> stopAudio { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random noise (7);
            double phase = 0.0;
            auto next = std::chrono::steady_clock::now();

            while (! stopAudio)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const auto x = 0.5f * (float) std::sin (phase) + 0.05f * (noise.nextFloat() - 0.5f);
                    phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 110.0 / 48000.0,
                                       juce::MathConstants<double>::twoPi);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                processor.processBlock (buffer, midi);
                next += std::chrono::microseconds (10667);
                std::this_thread::sleep_until (next);
            }
        });

    PickResults results;
    std::thread user (
        [&]
        {
            if (! waitFor ([&] { return window.isShowing(); }, 3000))
                results.failure = "the window never showed";
            else
            {
                juce::Thread::sleep (500);
                results = pickFromTheLists (window, boxes, pickCount());
            }

            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    juce::MessageManager::getInstance()->runDispatchLoop();
    user.join();
    stopAudio = true;
    audio.join();

    EXPECT_TRUE (results.failure.isEmpty()) << results.failure;
    EXPECT_EQ (results.stalePicks, 0) << results.stalePicks << " of " << results.picks
                                      << " picks left pixels of the closed list behind (first at pick "
                                      << results.firstStale << ": " << results.firstDifference << "; up to "
                                      << results.worstPixels
                                      << " pixels); test-output/popup-close-*.png show the first";

    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
    editor.reset();
}
