// What the open editor costs a host's message thread, measured as a user
// meets it: the built EMBRAX.vst3 loaded through JUCE's VST3 hosting, its
// editor in a real window on the X display, at the host's scale factor 1 and
// 2, while another thread feeds audio at real-time pace (48 kHz, 512-sample
// blocks). For each case the program lets the display settle, then takes the
// CPU time of the whole process less that of the audio thread over 5 s, as a
// share of one core. It also measures the host with the editor closed, and with
// a window of the editor's size that holds nothing, so that what the host's
// own machinery costs can be told from what the editor adds.
//
// Not a test: run it by hand under Xvfb, with a screen that holds the window
// at scale 2 (1520 x 1840):
//
//     xvfb-run -a -s "-screen 0 1600x1900x24" build/bench/embrax_editor_load
//
// Options: --plugin PATH (default: the bundle in the build tree), --seconds N
// (measuring time per case, default 5), --scale 1|2 (only that scale),
// --pictures DIR (writes what the display showed at the end of each case, to
// check the view switches).

#include "editor/BareXServer.h"
#include "hosting/HostedPlugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <pthread.h>
#include <thread>

using embrax::hosting::closeEditor;
using embrax::hosting::HostedPlugin;
using embrax::hosting::pumpMessages;

namespace
{
/** Xlib's default handler ends the program on the first X error. JUCE 8's
    XEmbedComponent asks about the embedded window before it exists, as a host
    with an error handler of its own shrugs off; so does this one. */
int reportXError (Display* display, XErrorEvent* event)
{
    char text[128] = "unknown error";
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error, carrying on: %s (request %d)\n", text, (int) event->request_code);
    return 0;
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int editorWidth = 760, editorHeight = 920; // at scale 1

double secondsOf (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

/** The host's audio thread: one block every 512 / 48000 s, a 110 Hz sine with
    a little noise while playing, zeros otherwise. */
class AudioFeeder
{
public:
    explicit AudioFeeder (HostedPlugin& p) :
        plugin (p)
    {
        thread = std::thread ([this] { run(); });
        pthread_getcpuclockid (thread.native_handle(), &cpuClock);
    }

    ~AudioFeeder()
    {
        stop = true;
        thread.join();
    }

    void setPlaying (bool shouldPlay) { playing = shouldPlay; }

    /** CPU time the audio thread has used so far, in seconds. */
    double cpuSeconds() const { return secondsOf (cpuClock); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random noise (7);
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        double phase = 0.0;

        while (! stop)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                auto x = 0.0f;

                if (playing)
                {
                    x = 0.5f * static_cast<float> (std::sin (phase)) + 0.05f * (noise.nextFloat() - 0.5f);
                    phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 110.0 / sampleRate,
                                       juce::MathConstants<double>::twoPi);
                }

                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            plugin.process (buffer);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    HostedPlugin& plugin;
    std::atomic<bool> stop { false }, playing { false };
    clockid_t cpuClock {};
    std::thread thread;
};

/** A plain host window holding the hosted editor without owning it. */
struct HostWindow : juce::DocumentWindow
{
    HostWindow() :
        juce::DocumentWindow ("EMBRAX", juce::Colours::black, juce::DocumentWindow::closeButton, true)
    {
    }
    void closeButtonPressed() override {}
};

/** Our own connection to the X server, for clicks and pictures. */
class XDisplay
{
public:
    XDisplay() :
        display (XOpenDisplay (nullptr))
    {
    }
    ~XDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    /** A press (or release) of the left button at a point of the screen, sent to the innermost
        window there, as a pointer would deliver it. */
    void sendButton (juce::Point<int> screenPoint, bool press)
    {
        const auto root = DefaultRootWindow (display);
        auto window = root;
        int x = screenPoint.x, y = screenPoint.y;

        for (;;)
        {
            ::Window child = 0;
            int wx = 0, wy = 0;

            if (! XTranslateCoordinates (display, root, window, screenPoint.x, screenPoint.y, &wx, &wy, &child))
                break;

            x = wx;
            y = wy;

            if (child == 0)
                break;

            window = child;
        }

        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = root;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = screenPoint.x;
        event.xbutton.y_root = screenPoint.y;
        event.xbutton.state = press ? 0 : Button1Mask;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush (display);
    }

    /** What the screen shows in an area, as a PNG file. */
    bool savePicture (juce::Rectangle<int> area, const juce::File& file)
    {
        auto* xImage = XGetImage (display,
                                  DefaultRootWindow (display),
                                  area.getX(),
                                  area.getY(),
                                  static_cast<unsigned> (area.getWidth()),
                                  static_cast<unsigned> (area.getHeight()),
                                  AllPlanes,
                                  ZPixmap);

        if (xImage == nullptr)
            return false;

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (xImage, x, y);
                image.setPixelAt (x,
                                  y,
                                  juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff),
                                                static_cast<juce::uint8> ((pixel >> 8) & 0xff),
                                                static_cast<juce::uint8> (pixel & 0xff)));
            }

        XDestroyImage (xImage);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

private:
    Display* display;
};

struct Options
{
    juce::String pluginPath;
    int seconds = 5;
    int onlyScale = 0;
    juce::File picturesDirectory;
};

/** Runs steps one after another on the message thread, each after the delay the one before
    asked for, inside the ordinary, blocking message loop a host runs (a loop that polls for
    messages would add its own wake-ups to what is measured). */
class StepRunner : private juce::Timer
{
public:
    /** A step returns how long to let the message loop run before the next one, in ms. */
    using Step = std::function<int()>;

    void add (Step step) { steps.push_back (std::move (step)); }

    void run()
    {
        startTimer (1);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

private:
    void timerCallback() override
    {
        stopTimer();

        if (next >= steps.size())
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        const auto delay = steps[next++]();
        startTimer (std::max (1, delay));
    }

    std::vector<Step> steps;
    size_t next = 0;
};

class Measurement
{
public:
    Measurement (HostedPlugin& p, XDisplay& x, const Options& o) :
        plugin (p),
        xDisplay (x),
        options (o)
    {
    }

    /** Adds the steps that fill `shares` at one scale: playing in the spectrum, curve and scope
        views, then silence, then (the last) the host with a window of the editor's size that
        holds nothing, in silence: what the host's window costs without the editor. */
    void addScale (StepRunner& runner, int scale, std::array<double, 5>& shares)
    {
        runner.add (
            [this, scale]
            {
                placeholder = std::make_unique<juce::Component>();
                placeholder->setSize (editorWidth * scale, editorHeight * scale);
                window = std::make_unique<HostWindow>();
                window->setContentNonOwned (placeholder.get(), true);
                window->setTopLeftPosition (0, 0);
                window->setVisible (true);
                feeder = std::make_unique<AudioFeeder> (plugin);
                return 2000;
            });
        addMeasurement (runner, scale, "the host's window alone, silence", nullptr, shares[4]);
        runner.add (
            [this]
            {
                feeder.reset();
                window->clearContentComponent();
                window.reset();
                placeholder.reset();
                return 200;
            });

        runner.add (
            [this]
            {
                editor.reset (plugin->createEditorIfNeeded());

                if (editor == nullptr)
                    return 0;

                window = std::make_unique<HostWindow>();
                window->setContentNonOwned (editor.get(), true);
                window->setTopLeftPosition (0, 0);
                window->setVisible (true);
                return 300;
            });

        runner.add (
            [this, scale]
            {
                if (editor != nullptr && scale != 1)
                {
                    editor->setScaleFactor (static_cast<float> (scale));
                    window->setContentNonOwned (editor.get(), true);
                    window->setTopLeftPosition (0, 0);
                }

                return 500;
            });

        runner.add (
            [this, scale]
            {
                if (editor != nullptr)
                    std::fprintf (stderr,
                                  "scale %d: editor window %d x %d\n",
                                  scale,
                                  editor->getWidth(),
                                  editor->getHeight());

                feeder = std::make_unique<AudioFeeder> (plugin);
                feeder->setPlaying (true);
                return 2000;
            });

        const char* const names[] { "spectrum", "curve", "scope" };

        for (size_t view = 0; view < 3; ++view)
        {
            if (view > 0)
                addClick (runner, scale, 2000);

            addMeasurement (runner, scale, juce::String ("playing, ") + names[view], names[view], shares[view]);
        }

        addClick (runner, scale, 0); // back to the spectrum
        runner.add (
            [this]
            {
                feeder->setPlaying (false);
                return 4000;
            });
        addMeasurement (runner, scale, "silence", "silence", shares[3]);

        runner.add (
            [this]
            {
                feeder.reset();
                closeEditor (editor); // inside its window, as a careful host closes it

                if (window != nullptr)
                    window->clearContentComponent();

                window.reset();
                return 200;
            });
    }

    /** Adds the steps that measure the host with the editor closed, playing and silent: the
        share of a core that is not the editor's. */
    void addClosedEditor (StepRunner& runner, std::array<double, 2>& shares)
    {
        runner.add (
            [this]
            {
                feeder = std::make_unique<AudioFeeder> (plugin);
                feeder->setPlaying (true);
                return 1000;
            });
        addMeasurement (runner, 0, "editor closed, playing", nullptr, shares[0]);
        runner.add (
            [this]
            {
                feeder->setPlaying (false);
                return 1000;
            });
        addMeasurement (runner, 0, "editor closed, silence", nullptr, shares[1]);
        runner.add (
            [this]
            {
                feeder.reset();
                return 200;
            });
    }

private:
    juce::Point<int> displayCentre (int scale) const
    {
        return editor->getScreenPosition() + juce::Point<int> (380 * scale, 312 * scale);
    }

    void addClick (StepRunner& runner, int scale, int settleMs)
    {
        runner.add (
            [this, scale]
            {
                if (editor != nullptr)
                    xDisplay.sendButton (displayCentre (scale), true);
                return 60;
            });
        runner.add (
            [this, scale, settleMs]
            {
                if (editor != nullptr)
                    xDisplay.sendButton (displayCentre (scale), false);
                return settleMs;
            });
    }

    void
        addMeasurement (StepRunner& runner, int scale, const juce::String& what, const char* pictureName, double& share)
    {
        runner.add (
            [this]
            {
                start = now();
                return options.seconds * 1000;
            });
        runner.add (
            [this, scale, what, pictureName, &share]
            {
                const auto end = now();
                share = ((end.process - start.process) - (end.audio - start.audio)) / (end.wall - start.wall);
                std::fprintf (stderr, "  scale %d, %s: %.1f %% of a core\n", scale, what.toRawUTF8(), 100.0 * share);

                if (editor != nullptr && pictureName != nullptr)
                    savePicture (juce::Rectangle<int> (456 * scale, 456 * scale).withCentre (displayCentre (scale)),
                                 scale,
                                 pictureName);
                return 0;
            });
    }

    struct Clocks
    {
        double wall = 0.0, process = 0.0, audio = 0.0;
    };

    Clocks now() const
    {
        return { secondsOf (CLOCK_MONOTONIC),
                 secondsOf (CLOCK_PROCESS_CPUTIME_ID),
                 feeder != nullptr ? feeder->cpuSeconds() : 0.0 };
    }

    void savePicture (juce::Rectangle<int> area, int scale, const char* name)
    {
        if (options.picturesDirectory == juce::File())
            return;

        options.picturesDirectory.createDirectory();
        const auto file = options.picturesDirectory.getChildFile (juce::String ("display-") + name + "@"
                                                                  + juce::String (scale) + "x.png");
        if (! xDisplay.savePicture (area, file))
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
    }

    HostedPlugin& plugin;
    XDisplay& xDisplay;
    const Options& options;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<juce::Component> placeholder;
    std::unique_ptr<AudioFeeder> feeder;
    Clocks start;
};

int usage (const char* message)
{
    std::fprintf (stderr,
                  "embrax_editor_load: %s\n"
                  "usage: embrax_editor_load [--plugin PATH] [--seconds N] [--scale 1|2] [--pictures DIR]\n",
                  message);
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (i + 1 >= argc)
            return usage ("every option takes a value");

        const juce::String value (argv[++i]);

        if (argument == "--plugin")
            options.pluginPath = value;
        else if (argument == "--seconds" && value.getIntValue() > 0)
            options.seconds = value.getIntValue();
        else if (argument == "--scale" && (value == "1" || value == "2"))
            options.onlyScale = value.getIntValue();
        else if (argument == "--pictures")
            options.picturesDirectory = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return usage (("bad option or value: " + argument + " " + value).toRawUTF8());
    }

    if (! embrax::testing::windowManagerAtomsCreated)
        return usage ("no X display: run it under xvfb-run -a -s \"-screen 0 1600x1900x24\"");

    XSetErrorHandler (reportXError);
    juce::ScopedJuceInitialiser_GUI juce;
    XDisplay xDisplay;

    if (! xDisplay.isOpen())
        return usage ("could not open the X display");

    int status = 0;
    {
        const auto bundle = options.pluginPath.isNotEmpty()
                                ? juce::File::getCurrentWorkingDirectory().getChildFile (options.pluginPath)
                                : juce::File (EMBRAX_VST3_PATH);
        HostedPlugin plugin (bundle, sampleRate, blockSize);

        if (! plugin.isLoaded() || ! plugin.prepare (sampleRate, blockSize, 2) || ! plugin->hasEditor())
        {
            std::fprintf (stderr,
                          "embrax_editor_load: could not load the plug-in: %s\n",
                          plugin.getError().toRawUTF8());
            return 4;
        }

        Measurement measurement (plugin, xDisplay, options);
        StepRunner runner;
        std::array<double, 5> one {}, two {};
        std::array<double, 2> closed {};
        measurement.addClosedEditor (runner, closed);

        if (options.onlyScale != 2)
            measurement.addScale (runner, 1, one);

        if (options.onlyScale != 1)
            measurement.addScale (runner, 2, two);

        runner.run();
        const char* const rows[] { "playing, spectrum view",
                                   "playing, curve view",
                                   "playing, scope view",
                                   "silence",
                                   "the host's window alone (no editor in it), silence" };

        std::printf ("GUI share of one core (process CPU less the audio thread's, %d s after settling)\n\n",
                     options.seconds);
        std::printf ("| | scale 1 | scale 2 |\n|---|---|---|\n");

        for (size_t r = 0; r < 5; ++r)
            std::printf ("| %s | %.1f %% | %.1f %% |\n", rows[r], 100.0 * one[r], 100.0 * two[r]);

        // The host's own window (JUCE repaints every window on a timer at the display's refresh
        // rate, 100 Hz where the display reports none, as Xvfb's does) and its parameter polling
        // are the host's, not the editor's: the editor's own share is what the open editor adds.
        std::printf ("\nThe editor's own share (less the host's window alone): silence %.1f %% and %.1f %%, "
                     "playing %.1f to %.1f %% and %.1f to %.1f %%.\n",
                     100.0 * (one[3] - one[4]),
                     100.0 * (two[3] - two[4]),
                     100.0 * (std::min ({ one[0], one[1], one[2] }) - one[4]),
                     100.0 * (std::max ({ one[0], one[1], one[2] }) - one[4]),
                     100.0 * (std::min ({ two[0], two[1], two[2] }) - two[4]),
                     100.0 * (std::max ({ two[0], two[1], two[2] }) - two[4]));
        std::printf ("The host alone, editor closed (no window): %.1f %% playing, %.1f %% silent.\n",
                     100.0 * closed[0],
                     100.0 * closed[1]);

        status = one[0] > 0.0 || two[0] > 0.0 ? 0 : 1;
    }

    pumpMessages (50);
    return status;
}
