// Real-time safety of the LV2 processing path, checked by RealtimeSanitizer.
//
// Loads the built EMBRAX.lv2 through JUCE's LV2 hosting (the hosting library),
// as an LV2 host does, and runs each of its process calls as real-time: JUCE's
// LV2 hosting, JUCE's LV2 client and the plug-in inside it. The client does
// more on the audio thread than the VST3 path: it applies the host's
// parameter messages there (setValueNotifyingHost, which reaches the
// plug-in's parameter listeners) and sets the plug-in's bypass from the
// enable control before every block. Between the calls the driver automates
// every parameter, switches the enable control, changes programs, restores
// states and prepares again at other rates and block sizes.
//
// The exclusions, fuzz/rtsan-lv2.supp, are JUCE's own: the latency
// notification (as for the processor alone) and the locks JUCE's LV2 client
// takes around the plug-in (its callback lock, the parameters' listener lock).
//
//     embrax_realtime_lv2 [blocks] [seed]
//     embrax_realtime_lv2 --self-check   (must be stopped by the sanitizer)

#include "hosting/HostedPlugin.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
void processInRealTime (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    [[clang::nonblocking]]
{
    instance.processBlock (buffer, midi);
}

int allocateInRealTime (int size) [[clang::nonblocking]]
{
    std::vector<int> values ((size_t) size, 1);
    return values.back();
}
#pragma clang diagnostic pop

constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 32, 64, 256, 512, 1024, 4096 };
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "--self-check")
        return allocateInRealTime (argc) == 1 ? 0 : 2;

    const auto numBlocks = argc > 1 ? std::atoi (argv[1]) : 5000;
    const auto seed = argc > 2 ? std::atoll (argv[2]) : 1;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::Random random (seed);

    embrax::hosting::HostedPlugin plugin (juce::File (EMBRAX_LV2_PATH), 44100.0, 4096);

    if (! plugin.isLoaded())
    {
        std::fprintf (stderr, "cannot load %s: %s\n", EMBRAX_LV2_PATH, plugin.getError().toRawUTF8());
        return 1;
    }

    auto& instance = plugin.get();
    int blockSize = 512;
    plugin.prepare (48000.0, blockSize);

    juce::MemoryBlock savedState;
    instance.getStateInformation (savedState);
    juce::AudioBuffer<float> storage (2, 4096);
    juce::MidiBuffer midi;
    long long numSamples = 0;
    int numPrepares = 1, numProgramChanges = 0, numStateRestores = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        // Host activity on other threads, between the audio callbacks.
        if (random.nextInt (500) == 0)
        {
            blockSize = blockSizes[random.nextInt ((int) std::size (blockSizes))];
            plugin.prepare (sampleRates[random.nextInt ((int) std::size (sampleRates))], blockSize);
            ++numPrepares;
        }

        for (const auto& entry : plugin.getParameters())
            if (random.nextInt (8) == 0)
                embrax::hosting::HostedPlugin::setNormalised (*entry.parameter, random.nextFloat());

        if (random.nextInt (100) == 0)
        {
            instance.setCurrentProgram (random.nextInt (instance.getNumPrograms()));
            ++numProgramChanges;
        }

        if (random.nextInt (100) == 0)
            instance.getStateInformation (savedState);

        if (random.nextInt (100) == 0)
        {
            instance.setStateInformation (savedState.getData(), (int) savedState.getSize());
            ++numStateRestores;
        }

        if (random.nextInt (20) == 0)
            embrax::hosting::pumpMessages (1);

        // Noise, sometimes loud, in blocks up to the prepared size.
        const auto length = 1 + random.nextInt (blockSize);
        const auto level = random.nextBool() ? 0.5f : 4.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                storage.setSample (channel, i, level * (random.nextFloat() - 0.5f));

        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, length);
        processInRealTime (instance, buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                {
                    std::fprintf (stderr,
                                  "block %d: output sample %d of channel %d is not finite\n",
                                  block,
                                  i,
                                  channel);
                    return 1;
                }

        numSamples += length;
    }

    std::printf (
        "embrax_realtime_lv2: %d blocks (%lld samples) through JUCE's LV2 hosting and client, %d preparations, "
        "%d program changes, %d state restores: no real-time violation\n",
        numBlocks,
        numSamples,
        numPrepares,
        numProgramChanges,
        numStateRestores);
    return 0;
}
