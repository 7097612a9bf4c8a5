// The end of a hosted instance, when the plug-in still has work queued on the
// host's message loop. JUCE 8's VST3 client attaches its message queue and its
// X connection to the host's run loop; a program change from the host queues a
// call that holds the plug-in's controller. When the instance went first, that
// call released the controller's last reference inside the host's dispatch of
// the ready descriptors, which took JUCE's run loop with it, and the next ready
// descriptor of the same pass (the plug-in's X connection, which hears of every
// window on the display) was handed to the deleted run loop.

#include "support/HostedPlugin.h"
#include "support/XDriver.h"

using namespace embrax::test;

namespace
{
bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }
} // namespace

TEST (HostedPluginTeardown, EndsCleanlyRightAfterAProgramChangeWithTheDisplayBusy)
{
    if (! haveDisplay() || ! xdriver::available())
        GTEST_SKIP() << "no DISPLAY: the plug-in's X connection needs an X server (run under xvfb-run)";

    for (int round = 0; round < 4; ++round)
    {
        auto plugin = std::make_unique<HostedPlugin> (Format::vst3);
        ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
        plugin->get().setCurrentProgram (1 + round % 4);

        // A window of another client comes and goes: once the server has
        // answered, the plug-in's connection holds its notices unread.
        xdriver::destroyWindow (xdriver::createWindow (-20, -20, 4, 4));

        plugin.reset();
    }

    // Still hosting after all that: a fresh instance loads and runs.
    HostedPlugin again;
    ASSERT_TRUE (again.isLoaded()) << again.getError();
    ASSERT_TRUE (again.prepare());
    again.processBlocks (2);
}
