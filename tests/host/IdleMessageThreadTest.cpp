// A loaded plug-in whose editor has never been opened runs JUCE's messages on
// a thread of its own where the host hands it a run loop only with an editor
// (JUCE 7's host does; JUCE 8's hands it over with the host's context, and the
// plug-in then starts no such thread): that thread must sleep while there is
// nothing to do, not wake a thousand times a second. Its wake-ups are counted as the kernel counts them, the thread's
// voluntary context switches. The test runs alone: other programs' windows on
// the display wake every JUCE message thread connected to it.

#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

using embrax::test::HostedPlugin;

namespace
{
juce::String nameOfThread (const juce::String& id)
{
    return juce::File ("/proc/self/task/" + id + "/comm").loadFileAsString().trim();
}

/** This process's threads, each with how often it has gone to sleep of its own accord. */
std::map<juce::String, long> voluntarySwitches()
{
    std::map<juce::String, long> switches;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                switches[task.getFileName()] = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }

    return switches;
}
} // namespace

TEST (IdleMessageThread, APluginWithItsEditorClosedLetsItsMessageThreadSleep)
{
    const auto before = voluntarySwitches();
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (48000.0, 512, 2));
    plugin.processBlocks (4);

    // The threads loading the plug-in started, but for JUCE's timer threads (a plug-in's timers
    // are its own affair): its message thread, which JUCE names with more characters than Linux
    // keeps, so the name can't pick it out.
    std::vector<juce::String> started;

    for (const auto& [thread, count] : voluntarySwitches())
        if (before.count (thread) == 0 && nameOfThread (thread) != "JUCE Timer")
            started.push_back (thread);

    ASSERT_FALSE (started.empty()) << "the plug-in runs no message thread of its own";

    // Once settled, their wake-ups over a second on the clock: a loop that looks for messages
    // every millisecond wakes hundreds of times a second even on a loaded machine, one that
    // waits on its descriptors a few dozen times at most.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto start = std::chrono::steady_clock::now();
    const auto first = voluntarySwitches();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    const auto last = voluntarySwitches();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    for (const auto& thread : started)
    {
        ASSERT_TRUE (first.count (thread) != 0 && last.count (thread) != 0) << "thread " << thread << " ended";
        const auto wakeUps = last.at (thread) - first.at (thread);
        EXPECT_LT (static_cast<double> (wakeUps) / seconds, 100.0)
            << "thread " << thread << " (\"" << nameOfThread (thread) << "\") woke " << wakeUps << " times in "
            << seconds << " s with nothing to do";
    }
}
