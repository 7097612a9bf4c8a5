#pragma once

// Lets tests open real windows on a bare X server such as the Xvfb the test
// script starts, which runs no window manager.
//
// JUCE 7.0.5 looks up the window-manager atoms "only if they exist" and then
// uses them unchecked: without a window manager WM_STATE is None, and the
// first window makes the server answer BadAtom, which ends the process.
// Creating the atoms before JUCE opens its display (in the test program and in
// a hosted plug-in's own copy of JUCE) avoids that. The connection stays open
// for the life of the process, because the server forgets its atoms when its
// last client leaves.

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace embrax::testing
{

inline bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Kept so that the connection stays reachable (and open) until the process ends. */
inline void* bareXServerConnection = nullptr;

inline bool createWindowManagerAtoms()
{
    if (! haveDisplay())
        return false;

    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));

    if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
        return false;

    // On a machine where other X servers come and go (xvfb-run -a picks its
    // display number by looking for lock files, so two starting at once can
    // collide), a first connection can be refused; a few tries ride that out.
    void* display = nullptr;

    for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);

        display = openDisplay (nullptr);
    }

    if (display == nullptr)
        return false;

    for (const auto* name : { "WM_PROTOCOLS",
                              "WM_TAKE_FOCUS",
                              "WM_DELETE_WINDOW",
                              "_NET_WM_PING",
                              "WM_CHANGE_STATE",
                              "WM_STATE",
                              "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, 0);

    sync (display, 0);
    bareXServerConnection = display;
    return true;
}

/** Made at load time, before any test runs: true when the X server was reached. */
inline const bool windowManagerAtomsCreated = createWindowManagerAtoms();

} // namespace embrax::testing
