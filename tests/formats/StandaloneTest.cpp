// The standalone program as a user runs it: told to use JACK through its saved
// audio settings (JUCE lists ALSA first), started against a JACK server on the
// dummy backend that the test starts, it registers its ports, passes the
// test's signal through the plug-in, and quits cleanly on SIGINT, keeping its
// settings and the plug-in's state. Without any audio device it says so,
// keeps running, and keeps the set-up that worked; a JACK server started
// after it is found; SIGTERM (a desktop's logout) right after a preset is
// chosen quits as a closed window does, saving the plug-in's state with it.

#include "formats/OutsideHosts.h"

#include <csignal>
#include <sys/wait.h>

using namespace embrax::test;

namespace
{
constexpr int period = 1024;

bool exitedCleanly (int status) { return status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

/** Waits up to 15 s for the program's log to contain the text. */
bool waitForLog (Process& process, const juce::String& text)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 15000;

    while (! process.getLog().contains (text) && juce::Time::getMillisecondCounter() < deadline && process.isRunning())
        juce::Thread::sleep (50);

    return process.getLog().contains (text);
}
} // namespace

TEST (Standalone, RunsUnderJackPassesAudioAndQuitsOnASignal)
{
    const auto folder = scratchFolder ("standalone-jack");
    const auto home = folder.getChildFile ("home");

    // A quarter second of a sine into both inputs. The plug-in has run on
    // silence at its defaults, which leaves the chain at rest, and JACK's
    // periods are its blocks: what comes back is embrax-render's VST3 render
    // of the same signal, bit for bit, behind the latency.
    constexpr int latency = 77;
    juce::AudioBuffer<float> signal (2, 12000);

    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            signal.setSample (channel, i, (0.25f + 0.2f * (float) channel) * (float) std::sin (0.0654 * i));

    const auto rendered = renderThroughVst3 (folder, signal, period);
    ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());
    EXPECT_GT (rendered.getRMSLevel (0, 2000, 8000), 0.1f);

    // A run that JACK reports an xrun in (a client of a busy machine missing a
    // cycle) is made again from the start, up to three times.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        writeStandaloneJackSettings (home);
        DummyJackServer server (folder, period);
        JackLoop loop (server.getName(), 2, 48000);
        ASSERT_TRUE (loop.getError().isEmpty()) << loop.getError() << "\n" << server.getLog();

        Process standalone ({ EMBRAX_STANDALONE_PATH },
                            standaloneEnvironment (home, server.getName()),
                            folder.getChildFile ("standalone.log"));
        ASSERT_TRUE (loop.waitForPorts ("^EMBRAX:", 4, 15000)) << standalone.getLog();
        EXPECT_EQ (loop.findPorts ("^EMBRAX:").joinIntoString (" "),
                   "EMBRAX:in_1 EMBRAX:in_2 EMBRAX:out_1 EMBRAX:out_2");
        ASSERT_TRUE (loop.connect ({ "EMBRAX:in_1", "EMBRAX:in_2" }, { "EMBRAX:out_1", "EMBRAX:out_2" }));

        // JUCE's standalone may reopen its device once just after starting; the
        // signal goes in once it has run undisturbed for a while.
        juce::Thread::sleep (1000);
        const auto xrunsBefore = loop.getXrunCount();
        const auto recorded = loop.playAndRecord (signal, latency + period);

        if (loop.getXrunCount() != xrunsBefore && attempt < 3)
        {
            std::cout << "JACK reported an xrun during attempt " << attempt << "; again from the start" << std::endl;
            continue;
        }

        ASSERT_EQ (recorded.getNumSamples(), signal.getNumSamples() + latency + period) << standalone.getLog();
        writeWav (folder.getChildFile ("standalone.wav"), recorded, 48000.0);
        int differing = 0, first = -1, last = -1;
        float largest = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                const auto difference =
                    std::abs (recorded.getSample (channel, i + latency) - rendered.getSample (channel, i));

                if (difference > 0.0f)
                {
                    ++differing;
                    first = first < 0 ? i : std::min (first, i);
                    last = std::max (last, i);
                    largest = std::max (largest, difference);
                }
            }

        EXPECT_EQ (differing, 0) << "samples differing from the VST3 render, from " << first << " to " << last
                                 << ", by up to " << largest << "\n"
                                 << standalone.getLog();
        EXPECT_TRUE (standalone.getLog().contains ("EMBRAX: audio through JACK")) << standalone.getLog();

        // SIGINT is JUCE's quit request: the program saves and ends by itself.
        EXPECT_TRUE (exitedCleanly (standalone.stop (SIGINT, 10000))) << standalone.getLog();

        const auto settings = home.getChildFile (".config/EMBRAX.settings").loadFileAsString();
        EXPECT_TRUE (settings.contains ("deviceType=\"JACK\"")) << settings;
        EXPECT_TRUE (settings.contains ("filterState")) << "the plug-in's state, kept for the next run:\n" << settings;
        return;
    }
}

TEST (Standalone, WithoutAnAudioDeviceSaysSoKeepsRunningAndKeepsTheSetUpThatWorked)
{
    // JACK chosen, but no server: JUCE opens nothing and the program says so.
    const auto folder = scratchFolder ("standalone-no-device");
    const auto home = folder.getChildFile ("home");
    writeStandaloneJackSettings (home);
    const auto serverName = DummyJackServer::makeName();

    {
        Process standalone ({ EMBRAX_STANDALONE_PATH },
                            standaloneEnvironment (home, serverName),
                            folder.getChildFile ("standalone.log"));

        EXPECT_TRUE (waitForLog (standalone, "EMBRAX: No audio device could be opened")) << standalone.getLog();
        juce::Thread::sleep (500);
        EXPECT_TRUE (standalone.isRunning()) << "it ended without a device:\n" << standalone.getLog();
        EXPECT_TRUE (exitedCleanly (standalone.stop (SIGINT, 10000))) << standalone.getLog();
    }

    const auto settings = savedStandaloneSettings (home);
    EXPECT_TRUE (settings.contains ("audioOutputDeviceName=\"system\"")) << "the set-up that worked:\n" << settings;
    EXPECT_TRUE (settings.contains ("filterState")) << settings;

    // The next start, with the server running, opens the set-up again.
    DummyJackServer server (folder, period, serverName);
    JackLoop loop (server.getName(), 2, 48000);
    ASSERT_TRUE (loop.getError().isEmpty()) << loop.getError() << "\n" << server.getLog();
    Process standalone ({ EMBRAX_STANDALONE_PATH },
                        standaloneEnvironment (home, serverName),
                        folder.getChildFile ("standalone-again.log"));
    EXPECT_TRUE (loop.waitForPorts ("^EMBRAX:", 4, 15000)) << standalone.getLog();
    EXPECT_TRUE (exitedCleanly (standalone.stop (SIGINT, 10000))) << standalone.getLog();
}

TEST (Standalone, FindsAJackServerStartedAfterItAndSavesItsStateOnSigterm)
{
    const auto folder = scratchFolder ("standalone-late-jack");
    const auto home = folder.getChildFile ("home");
    writeStandaloneJackSettings (home);
    ASSERT_FALSE (savedStandaloneSettings (home).contains ("filterState"));
    const auto serverName = DummyJackServer::makeName();

    Process standalone ({ EMBRAX_STANDALONE_PATH },
                        standaloneEnvironment (home, serverName),
                        folder.getChildFile ("standalone.log"));
    ASSERT_TRUE (waitForLog (standalone, "EMBRAX: No audio device could be opened")) << standalone.getLog();

    // The server comes up later; the program looks again by itself.
    DummyJackServer server (folder, period, serverName);
    JackLoop loop (server.getName(), 2, 48000);
    ASSERT_TRUE (loop.getError().isEmpty()) << loop.getError() << "\n" << server.getLog();
    EXPECT_TRUE (loop.waitForPorts ("^EMBRAX:", 4, 15000)) << standalone.getLog();
    EXPECT_TRUE (waitForLog (standalone, "EMBRAX: audio through JACK")) << standalone.getLog();

    // SIGTERM quits as closing the window does: exit 0, the plug-in's state saved.
    EXPECT_TRUE (exitedCleanly (standalone.stop (SIGTERM, 10000))) << standalone.getLog();
    const auto settings = savedStandaloneSettings (home);
    EXPECT_TRUE (settings.contains ("filterState")) << "the plug-in's state, kept for the next run:\n" << settings;
    EXPECT_TRUE (settings.contains ("audioOutputDeviceName=\"system\"")) << settings;
}

TEST (Standalone, SavesAPresetChosenJustBeforeSigterm)
{
    if (! canDriveWindows())
        GTEST_SKIP() << "no DISPLAY with XTest: choosing a preset needs the window (run under xvfb-run)";

    const auto folder = scratchFolder ("standalone-preset-sigterm");
    const auto home = folder.getChildFile ("home");
    writeStandaloneJackSettings (home);
    DummyJackServer server (folder, period);
    JackLoop loop (server.getName(), 2, 48000);
    ASSERT_TRUE (loop.getError().isEmpty()) << loop.getError() << "\n" << server.getLog();
    Process standalone ({ EMBRAX_STANDALONE_PATH },
                        standaloneEnvironment (home, server.getName()),
                        folder.getChildFile ("standalone.log"));
    ASSERT_TRUE (waitForLog (standalone, "EMBRAX: audio through JACK")) << standalone.getLog();

    // The next preset's chevron, clicked as a user does, until the preset's
    // name is drawn in its box: "Crispy Tape", program 1, follows the first.
    const auto editor = waitForStandaloneEditor (15000);
    ASSERT_TRUE (editor.has_value()) << "the standalone's window did not appear\n" << standalone.getLog();
    ASSERT_TRUE (closeNoDeviceNotice (standalone)) << standalone.getLog();
    const auto nameBox = [&] { return xdriver::capture (editor->x + 390, editor->y + 606, 220, 32); };
    const auto before = waitForSettledPicture (nameBox, 15000);
    ASSERT_TRUE (before.has_value()) << "the editor never showed its preset box\n" << standalone.getLog();
    xdriver::clickAt (editor->x + 617, editor->y + 31);
    auto shown = false;

    for (int attempt = 0; attempt < 200 && ! shown; ++attempt)
    {
        juce::Thread::sleep (50);
        shown = differingPixels (*before, nameBox()) > 20;
    }

    ASSERT_TRUE (shown) << "the preset box shows no new preset\n" << standalone.getLog();

    // At once a logout's SIGTERM: the program quits as a closed window does,
    // with the preset in the plug-in's saved state.
    EXPECT_TRUE (exitedCleanly (standalone.stop (SIGTERM, 10000))) << standalone.getLog();
    const auto state = savedStandalonePluginState (home);
    ASSERT_NE (state, nullptr) << "no plug-in state saved:\n" << savedStandaloneSettings (home);
    EXPECT_EQ (state->getIntAttribute ("program", -1), 1) << state->toString();

    const auto valueOf = [&] (const char* id)
    {
        const auto* parameter = state->getChildByAttribute ("id", id);
        return parameter != nullptr ? parameter->getDoubleAttribute ("value", -1.0) : -1.0;
    };

    EXPECT_DOUBLE_EQ (valueOf ("drive"), 15.0) << state->toString(); // Crispy Tape's
    EXPECT_DOUBLE_EQ (valueOf ("model"), 1.0) << state->toString(); // Tape
}
