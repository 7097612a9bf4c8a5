#pragma once

// Shared by the tests that run the built plug-in in hosts nobody here wrote:
// where the built bundles and programs are, and a JACK server on the dummy
// backend that a test starts for itself.

#include "formats/JackLoop.h"
#include "formats/Process.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

namespace embrax::test
{

/** A scratch folder of the test's own, emptied first. */
juce::File scratchFolder (const juce::String& name);

/** The environment every outside host runs with: a home of the test's own
    (so that nothing installed, and no saved settings, take part) and LV2's
    search path at the build tree's bundle alone. */
juce::StringPairArray hostEnvironment (const juce::String& jackServer = {});

/** jackd on its dummy backend (no sound card, real time simulated by the
    clock): 48 kHz, a fixed period, two channels each way. Named by the test
    (for a client started before it) or with a new name of its own. */
class DummyJackServer
{
public:
    explicit DummyJackServer (const juce::File& folder, int periodSize = 256, const juce::String& serverName = {});

    /** A server name no other test uses. */
    static juce::String makeName();

    const juce::String& getName() const noexcept { return name; }
    juce::String getLog() const { return process->getLog(); }

private:
    juce::String name;
    std::unique_ptr<Process> process;
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
juce::AudioBuffer<float> readWav (const juce::File& file);

/** embrax-render's render of the input (48 kHz) through the built EMBRAX.vst3,
    in blocks of the given size, with its latency taken off and no tail; the
    settings are more of its arguments. Empty when it fails. */
juce::AudioBuffer<float> renderThroughVst3 (const juce::File& folder,
                                            const juce::AudioBuffer<float>& input,
                                            int blockSize,
                                            const juce::StringArray& settings = {});

/** Waits up to the given time for the predicate to find a window on the display. */
std::optional<xdriver::Window> waitForWindow (const std::function<bool (const xdriver::Window&)>& predicate,
                                              int timeoutMilliseconds);

/** How many pixels of two captures of the same area differ. */
int differingPixels (const xdriver::Pixels& a, const xdriver::Pixels& b);

/** Waits up to the given time for what the capture shows to be drawn (more
    than one colour) and to stay the same for half a second; that picture, or
    none. */
std::optional<xdriver::Pixels> waitForSettledPicture (const std::function<xdriver::Pixels()>& capture,
                                                      int timeoutMilliseconds);

/** Whether DISPLAY names an X server with XTest, which a test needs to drive a window. */
bool canDriveWindows();

//==============================================================================
// The standalone program as a user runs it: with a home of its own, where its
// settings are kept (~/.config/EMBRAX.settings), on a JACK server of the test's.

/** Settings that choose JACK's "system" ports at 48 kHz in periods of 1024,
    with the input not muted (JUCE mutes a standalone effect's input until
    told otherwise, against feedback). */
void writeStandaloneJackSettings (const juce::File& home);

/** hostEnvironment with the given home. */
juce::StringPairArray standaloneEnvironment (const juce::File& home, const juce::String& jackServer);

/** What the program saved in the home's settings file. */
juce::String savedStandaloneSettings (const juce::File& home);

/** The plug-in's state as the program saved it there, or null. */
std::unique_ptr<juce::XmlElement> savedStandalonePluginState (const juce::File& home);

struct ScreenPoint
{
    int x = 0, y = 0;
};

/** Waits for the program's window and returns where the editor's top left
    corner is on the screen (JUCE's window holds it at the bottom, inside
    equal side and bottom borders). */
std::optional<ScreenPoint> waitForStandaloneEditor (int timeoutMilliseconds);

/** The program's notice that no audio device could be opened waits for its
    OK button (on a loaded machine the first try at a JACK server that has
    only just started can fail, and the next finds it): if it is showing, it
    is closed as a user closes it. False if it would not close. */
bool closeNoDeviceNotice (Process& standalone);

/** The editor's size at its design scale. */
inline constexpr int editorWidth = 760, editorHeight = 920;

} // namespace embrax::test
