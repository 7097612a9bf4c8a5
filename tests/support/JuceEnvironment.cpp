// Every test program gets JUCE's GUI and message-thread set-up once, for the
// whole run: components, timers, images and hosted plug-ins all need it.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
/** Xlib, loaded at run time as JUCE loads it (JUCE links no X library): the
    same library JUCE then finds already loaded, with our handler in it. */
void* const xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

/** Writes an X protocol error to stderr and lets the program go on.

    JUCE installs an X error handler only in JUCE applications; in any other
    program, such as these tests, Xlib's default handler ends the process on
    the first error. JUCE 8's XEmbedComponent asks about the embedded window
    before it exists (window id 0): a host with its own handler, as every GUI
    toolkit installs, carries on, and so must the tests. */
int reportXError (Display* display, XErrorEvent* event)
{
    char text[128] = "unknown error";
    using GetErrorText = int (*) (Display*, int, char*, int);

    if (auto* getErrorText = reinterpret_cast<GetErrorText> (dlsym (xlib, "XGetErrorText")))
        getErrorText (display, event->error_code, text, (int) sizeof (text));

    std::fprintf (stderr,
                  "X error, carrying on: %s (request %d.%d, resource 0x%lx)\n",
                  text,
                  (int) event->request_code,
                  (int) event->minor_code,
                  (unsigned long) event->resourceid);
    return 0;
}

void installXErrorReporter()
{
    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

    if (xlib == nullptr)
        return; // no Xlib, so no X errors either

    if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
        setErrorHandler (reportXError);
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        installXErrorReporter();
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace
