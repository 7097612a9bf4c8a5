// embrax-host-checks: small programs that load the built plug-in through JUCE's
// own hosting, as a validator built on JUCE does, and show in a few lines of
// output a fault of that hosting. Each check does what the validator's test
// does, on a thread of its own while the message loop runs on the main thread
// (as the validator runs its tests), and prints what the host and the plug-in
// hold at each step. See docs/hosts.md for what each output means.
//
//     embrax-host-checks vst3-late-program <EMBRAX.vst3>
//     embrax-host-checks lv2-restore       <EMBRAX.lv2>
//     embrax-host-checks lv2-output-buffer <EMBRAX.lv2>
//
// Exit code 0 when the fault shows, 1 when it does not, 2 on a usage or load error.

#include "hosting/HostedPlugin.h"
#include "processor/Parameters.h"
#include "support/AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

using embrax::hosting::HostedPlugin;

namespace
{
/** Runs a check on a thread of its own while the main thread runs the message
    loop, and returns the check's result once it has finished. */
bool runBesideMessageLoop (const std::function<bool()>& check)
{
    std::atomic<bool> done { false };
    bool shown = false;
    std::thread worker (
        [&]
        {
            shown = check();
            done = true;
        });

    while (! done)
        embrax::hosting::pumpMessages (10);

    worker.join();
    return shown;
}

void processBlocks (juce::AudioPluginInstance& instance, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> buffer (
        juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
        blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

/** A parameter's plain value in the plug-in's own state block, as it saved it. */
float savedValue (const HostedPlugin& plugin, const char* id)
{
    const auto block = plugin.getPluginState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return -1.0f;

    const auto state = juce::ValueTree::fromXml (*xml);
    const auto child = state.getChildWithProperty ("id", juce::String (id));
    return child.isValid() ? (float) child.getProperty ("value") : -1.0f;
}

juce::String shown (const juce::AudioProcessorParameter& parameter)
{
    return juce::String (parameter.getValue(), 4) + " (" + parameter.getCurrentValueAsText() + ")";
}

void line (const juce::String& text) { std::printf ("%s\n", text.toRawUTF8()); }

//==============================================================================
// A program chosen by the validator's "Plugin programs" test from its own
// thread: JUCE's VST3 host keeps the value for the controller in a cache that a
// 60 Hz timer on the message thread hands over, so the controller is told of
// it only after the test has returned, when the next test is already running.
bool vst3LateProgram (HostedPlugin& plugin)
{
    auto& instance = plugin.get();
    auto* program = instance.getParameters().getLast(); // JUCE's client adds it after the plug-in's own
    auto* drive = plugin.findParameter (ParameterIds::drive);
    instance.prepareToPlay (44100.0, 512);
    processBlocks (instance, 512, 2);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // An edit, as an earlier test leaves one, sent to the plug-in by a block.
    drive->setValue (0.3f);
    processBlocks (instance, 512, 1);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    line ("before:                        program " + juce::String (instance.getCurrentProgram()) + ", Drive "
          + shown (*drive));

    // The validator's test: five programs and back to the current one, from this thread.
    const auto current = instance.getCurrentProgram();
    for (const auto next : { 2, 4, 1, 3, 4 })
        instance.setCurrentProgram (next);
    instance.setCurrentProgram (current);
    line ("the test returns:              program " + juce::String (instance.getCurrentProgram()) + ", Drive "
          + shown (*drive) + ", host's program value " + juce::String (program->getValue(), 4));

    // The next test starts at once; the host's timer delivers later.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto delivered = -1.0;

    while (juce::Time::getMillisecondCounterHiRes() - start < 1000.0)
    {
        if (std::abs (drive->getValue() - 0.3f) > 1.0e-4f)
        {
            delivered = juce::Time::getMillisecondCounterHiRes() - start;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    line ("later (" + juce::String (delivered, 1) + " ms after the test returned): program "
          + juce::String (instance.getCurrentProgram()) + ", Drive " + shown (*drive));
    instance.releaseResources();
    return delivered >= 0.0;
}

//==============================================================================
// The validator's "Plugin state restoration": a value set by the host, then a
// state restored. JUCE's LV2 host learns a value of the plug-in only from what
// run() sends, and keeps the value it set queued for the plug-in past the
// restore: the next block sends that value to the restored plug-in.
bool lv2Restore (HostedPlugin& plugin)
{
    auto& instance = plugin.get();
    auto* drive = plugin.findParameter (ParameterIds::drive);
    instance.prepareToPlay (44100.0, 512);
    processBlocks (instance, 512, 2);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto savedDrive = savedValue (plugin, ParameterIds::drive);
    line ("state saved:                        host shows Drive " + shown (*drive) + ", plug-in's state "
          + juce::String (savedDrive, 2) + " dB");

    drive->setValue (0.9f);
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    line ("host set 0.9, then restored:        host shows Drive " + shown (*drive) + ", plug-in's state "
          + juce::String (savedValue (plugin, ParameterIds::drive), 2) + " dB");

    processBlocks (instance, 512, 1);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const auto after = savedValue (plugin, ParameterIds::drive);
    line ("one block later:                    host shows Drive " + shown (*drive) + ", plug-in's state "
          + juce::String (after, 2) + " dB");

    // The same with a block between the host's value and the restore, so that
    // nothing is queued: the restored plug-in tells the host its value.
    drive->setValue (0.9f);
    processBlocks (instance, 512, 1);
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    processBlocks (instance, 512, 1);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    line ("control, a block before the restore: host shows Drive " + shown (*drive) + ", plug-in's state "
          + juce::String (savedValue (plugin, ParameterIds::drive), 2) + " dB");
    instance.releaseResources();

    return std::abs (after - savedDrive) > 0.01f;
}

//==============================================================================
// The validator's "Allocations during process": for every rate and block size,
// releaseResources(), prepareToPlay() and ten blocks, each block counted for
// allocations on the processing thread. JUCE's LV2 host makes a new instance
// of the plug-in in every prepareToPlay() (restoring its state into it), which
// tells the host its values in its first block; the host appends every event
// a block puts out to one buffer for its editors, reserved at 8192 bytes and
// emptied by a 60 Hz timer on the message thread, and grows it on the audio
// thread when more arrives in between.
bool lv2OutputBuffer (HostedPlugin& plugin)
{
    auto& instance = plugin.get();
    int allocatingBlocks = 0, blockIndex = 0;

    for (int round = 0; round < 5; ++round)
    {
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const auto blockSize : { 64, 128, 256, 512, 1024 })
            {
                instance.releaseResources();
                instance.prepareToPlay (rate, blockSize);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;

                for (int block = 0; block < 10; ++block, ++blockIndex)
                {
                    buffer.clear();
                    embrax::test::ScopedAllocationCounter counter;
                    instance.processBlock (buffer, midi);

                    if (counter.getNumAllocations() > 0)
                    {
                        ++allocatingBlocks;
                        line ("round " + juce::String (round) + ", " + juce::String (rate, 0) + " Hz / "
                              + juce::String (blockSize) + ", block " + juce::String (block) + ": "
                              + juce::String ((int) counter.getNumAllocations()) + " allocation(s), first "
                              + juce::String ((int) counter.getFirstAllocationSize()) + " bytes");
                    }
                }
            }
        }
    }

    instance.releaseResources();
    line (juce::String (allocatingBlocks) + " of " + juce::String (blockIndex)
          + " blocks allocated on the processing thread");
    return allocatingBlocks > 0;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: embrax-host-checks vst3-late-program|lv2-restore|lv2-output-buffer <bundle>\n");
        return 2;
    }

    const juce::String check (argv[1]);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    std::function<bool (HostedPlugin&)> run;

    if (check == "vst3-late-program")
        run = vst3LateProgram;
    else if (check == "lv2-restore")
        run = lv2Restore;
    else if (check == "lv2-output-buffer")
        run = lv2OutputBuffer;
    else
    {
        std::fprintf (stderr, "unknown check: %s\n", argv[1]);
        return 2;
    }

    HostedPlugin plugin (bundle);

    if (! plugin.isLoaded())
    {
        std::fprintf (stderr, "%s\n", plugin.getError().toRawUTF8());
        return 2;
    }

    line (juce::SystemStats::getJUCEVersion() + ", " + bundle.getFileName());
    const auto shownFault = runBesideMessageLoop ([&] { return run (plugin); });
    line (shownFault ? "fault shown" : "fault not shown");
    return shownFault ? 0 : 1;
}
