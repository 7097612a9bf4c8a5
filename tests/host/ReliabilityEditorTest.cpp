// The editor of the hosted EMBRAX.vst3 opened in a real window and closed
// again, fifty times, while another thread keeps the audio running, as a user
// clicking the plug-in's button in a DAW does. Nothing may crash, and nothing
// may trip one of JUCE's assertions (in a debug build they are printed through
// std::cerr, which the test listens to). Leaks are reported by JUCE's leak
// detector when the module is unloaded at exit, so scripts/reliability.sh runs
// this test in its debug build and fails on that report too.

#include "editor/BareXServer.h" // window-manager atoms for a bare X server
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;

namespace
{
/** Collects what is written to std::cerr (from any thread) while alive. */
class CerrCapture : private std::streambuf
{
public:
    CerrCapture() :
        previous (std::cerr.rdbuf (this))
    {
    }
    ~CerrCapture() override { std::cerr.rdbuf (previous); }

    std::string getText()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return text;
    }

private:
    int overflow (int c) override
    {
        if (c != EOF)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            text.push_back ((char) c);
            previous->sputc ((char) c);
        }

        return c;
    }

    std::streamsize xsputn (const char* s, std::streamsize n) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        text.append (s, (size_t) n);
        previous->sputn (s, n);
        return n;
    }

    std::streambuf* previous;
    std::mutex mutex;
    std::string text;
};

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow() :
        juce::DocumentWindow ("EMBRAX host", juce::Colours::black, 0, true)
    {
    }
    void closeButtonPressed() override {}
};
} // namespace

TEST (ReliabilityEditor, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    if (! embrax::testing::haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (scripts/test.sh runs the tests under Xvfb)";

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (48000.0, 256, 2));

    CerrCapture cerrCapture;
    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (11);

            while (running.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

                plugin.get().processBlock (buffer, midi);
                blocksProcessed.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    constexpr int numOpenings = 50;
    int numOpened = 0;

    for (int i = 0; i < numOpenings; ++i)
    {
        auto window = std::make_unique<HostWindow>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.get().createEditor());

        if (editor == nullptr)
            break;

        ++numOpened;
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);

        // Long enough for every editor timer (meters, display, preset box) to run.
        pumpMessages (i % 10 == 0 ? 120 : 25);

        window->clearContentComponent();
        editor.reset();
        window.reset();
        pumpMessages (2);
    }

    running.store (false);
    audio.join();

    EXPECT_EQ (numOpened, numOpenings) << "the hosted plug-in gave no editor at opening " << numOpened + 1;
    EXPECT_GT (blocksProcessed.load(), 0) << "the audio thread processed no block while the editor was opened";

    const auto printed = cerrCapture.getText();
    EXPECT_EQ (printed.find ("JUCE Assertion failure"), std::string::npos)
        << "a JUCE assertion fired while the editor was opened and closed:\n"
        << printed;
    EXPECT_EQ (printed.find ("Leaked objects"), std::string::npos) << printed;
}
