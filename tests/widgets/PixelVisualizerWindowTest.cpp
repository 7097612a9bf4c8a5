// The display in a real window with its frame clock running and sound arriving
// from another thread, as in a host: every frame that changes the picture is
// painted into the window within its own tick, not later when the window's own
// refresh timer comes round. Needs a display (the test script runs the
// suite under Xvfb); skipped without one.

#include "editor/BareXServer.h"
#include "editor/ProcessorDisplaySettings.h"
#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;

namespace
{
struct CountingVisualizer : embrax::PixelVisualizer
{
    using PixelVisualizer::PixelVisualizer;

    ~CountingVisualizer() override { stopTimer(); }

    void timerCallback() override
    {
        ++frames;
        inTick = true;
        PixelVisualizer::timerCallback();
        inTick = false;
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        paintsInTicks += inTick ? 1 : 0;
        PixelVisualizer::paint (g);
    }

    int frames = 0, paints = 0, paintsInTicks = 0;
    bool inTick = false;
};
} // namespace

TEST (PixelVisualizerWindow, PaintsEveryFrameOfAMovingPictureInARealWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";

    EmbraxAudioProcessor processor;
    embrax::ProcessorDisplaySettings settings { processor };
    CountingVisualizer display { processor.analysisFeed.readSide(), settings };
    display.setSurround ([] (juce::Graphics& g) { g.fillAll (juce::Colours::darkgrey); });
    display.setBounds (0, 0, 456, 456);
    display.addToDesktop (0);
    display.setVisible (true);

    // Noise at real-time pace (48 kHz), so that the spectrum moves every frame.
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::Random random (3);
            auto position = 0;

            while (! stop)
            {
                embrax::visualizer_test::pushFeed (processor,
                                                   position,
                                                   480,
                                                   [&random] (int) { return 0.5f * (random.nextFloat() - 0.5f); });
                position += 480;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

    // The first half second lets the window appear and the spectrum fill.
    int framesBefore = 0, paintsBefore = 0, paintsInTicksBefore = 0;
    juce::Timer::callAfterDelay (500,
                                 [&]
                                 {
                                     framesBefore = display.frames;
                                     paintsBefore = display.paints;
                                     paintsInTicksBefore = display.paintsInTicks;
                                 });
    juce::Timer::callAfterDelay (1500, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stop = true;
    audio.join();

    const auto frames = display.frames - framesBefore;
    const auto paints = display.paints - paintsBefore;
    const auto paintsInTicks = display.paintsInTicks - paintsInTicksBefore;
    EXPECT_GE (frames, 10) << "frames in a second, at 60 a second";

    // Each within the tick of its frame, however late the X server's word of the last put comes.
    // (Other tests' windows on the same X server can expose this one and have it painted
    // outside a tick too, so the frames are what is counted.)
    EXPECT_GE (paintsInTicks * 10, frames * 8) << paintsInTicks << " paints within ticks for " << frames
                                               << " frames, and " << paints - paintsInTicks << " outside them";
    display.removeFromDesktop();
}
