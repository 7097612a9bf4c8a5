// Real-time safety of the audio path, checked by RealtimeSanitizer.
//
// Calls EmbraxAudioProcessor::processBlock directly, as a host's audio thread
// does, on a thread of its own with every call marked real-time: any
// allocation, lock or system call made inside it (by our code or by anything
// it calls) stops the run with a report. Some calls start with a program
// change, made where JUCE's VST3 client makes one that arrives in the process
// call's parameter changes: on the audio thread, through setCurrentProgram,
// just before processBlock. Between the calls, outside the real-time section,
// the driver does what hosts do from their other threads: automates every
// parameter (so the model crossfades and the oversampler switches
// mid-stream), changes programs, restores states, changes the layout and
// prepares again at another rate. Meanwhile the main thread runs the message
// loop, where the plug-in sets the parameters of the programs handed over.
//
// The one exclusion, fuzz/rtsan.supp, is JUCE's own latency notification: a
// switch of the oversampling factor calls setLatencySamples from the audio
// thread, and AudioProcessor::updateHostDisplay takes JUCE's listener lock.
//
//     embrax_realtime_stress [blocks] [seed]
//     embrax_realtime_stress --self-check   (must be stopped by the sanitizer)

#include "processor/EmbraxAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// The attribute makes the compiler bracket the call with RealtimeSanitizer's
// real-time enter and exit. What it calls is not annotated (JUCE is not), so
// the compile-time effect analysis is silenced here; the sanitizer does the
// checking at run time.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
void processInRealTime (EmbraxAudioProcessor& processor,
                        juce::AudioBuffer<float>& buffer,
                        juce::MidiBuffer& midi,
                        int programChange) [[clang::nonblocking]]
{
    if (programChange >= -1)
        processor.setCurrentProgram (programChange);

    processor.processBlock (buffer, midi);
}
#pragma clang diagnostic pop

/** Stands in for the plug-in wrapper, which listens to the processor: with a
    listener present, a latency change takes JUCE's listener lock. */
struct WrapperListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }

    std::atomic<int> latencyChanges { 0 };
};

/** Proves that the sanitizer is watching: allocates inside a real-time call. */
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
int allocateInRealTime (int size) [[clang::nonblocking]]
{
    std::vector<int> values ((size_t) size, 1);
    return values.back();
}
#pragma clang diagnostic pop

constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int maxBlock = 8192;

enum class Signal
{
    silence,
    noise,
    fullScaleNoise,
    dc,
    sine,
    nonFinite
};

void fill (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, Signal signal, juce::Random& random)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            switch (signal)
            {
                case Signal::silence:
                    samples[i] = 0.0f;
                    break;
                case Signal::noise:
                    samples[i] = (random.nextFloat() * 2.0f - 1.0f) * 0.3f;
                    break;
                case Signal::fullScaleNoise:
                    samples[i] = random.nextFloat() * 2.0f - 1.0f;
                    break;
                case Signal::dc:
                    samples[i] = channel == 0 ? 1.0f : -1.0f;
                    break;
                case Signal::sine:
                    samples[i] = 0.8f * std::sin ((float) i * 0.05f);
                    break;
                case Signal::nonFinite:
                    samples[i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                              : ((i % 3 == 1) ? std::numeric_limits<float>::infinity() : 0.5f);
                    break;
            }
        }
    }
}

void prepare (EmbraxAudioProcessor& processor, int numChannels, double sampleRate)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);
}

/** The audio thread's part: every block, and the host's activity between them. */
int runBlocks (EmbraxAudioProcessor& processor, int numBlocks, long long seed)
{
    juce::Random random (seed);
    WrapperListener listener;
    processor.addListener (&listener);
    const struct Removal
    {
        EmbraxAudioProcessor& processor;
        WrapperListener& listener;
        ~Removal() { processor.removeListener (&listener); }
    } removal { processor, listener };
    int numChannels = 2;
    prepare (processor, numChannels, 44100.0);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    long long numSamples = 0;
    int numPrepares = 1, numFactorChanges = 0, numProgramChanges = 0, lastFactor = processor.getOversamplingIndex();

    for (int block = 0; block < numBlocks; ++block)
    {
        // Host activity on other threads, between the audio callbacks.
        if (random.nextInt (400) == 0)
        {
            numChannels = random.nextBool() ? 2 : 1;
            prepare (processor, numChannels, sampleRates[random.nextInt ((int) std::size (sampleRates))]);
            ++numPrepares;
        }

        for (const auto* id : ParameterIds::all)
            if (random.nextInt (4) == 0)
                processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());

        if (random.nextInt (50) == 0)
            processor.setCurrentProgram (random.nextInt (7) - 1);

        if (random.nextInt (60) == 0)
            processor.getStateInformation (savedState);

        if (random.nextInt (60) == 0)
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

        // Mostly ordinary host blocks, sometimes empty ones or more than announced.
        const auto pick = random.nextInt (100);
        const auto length = pick < 3 ? 0 : (pick < 6 ? maxBlock : 1 + random.nextInt (4096));
        const auto signal = (Signal) random.nextInt (6);
        fill (storage, numChannels, length, signal, random);

        // A buffer over the storage, made before the call: the host owns the audio memory.
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), numChannels, length);

        const auto programChange = random.nextInt (40) == 0 ? random.nextInt (7) - 1 : -2;
        numProgramChanges += programChange >= -1 ? 1 : 0;
        processInRealTime (processor, buffer, midi, programChange);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                {
                    std::fprintf (stderr,
                                  "block %d: output sample %d of channel %d is not finite (wanted finite output)\n",
                                  block,
                                  i,
                                  channel);
                    return 1;
                }

        numSamples += length;

        if (processor.getOversamplingIndex() != lastFactor)
        {
            lastFactor = processor.getOversamplingIndex();
            ++numFactorChanges;
        }
    }

    std::printf ("embrax_realtime_stress: %d blocks, %lld samples, %d prepares, %d oversampling switches "
                 "(%d latency notifications), %d program changes on the audio thread, no real-time violation\n",
                 numBlocks,
                 numSamples,
                 numPrepares,
                 numFactorChanges,
                 listener.latencyChanges.load(),
                 numProgramChanges);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "--self-check")
        return allocateInRealTime (argc) == 1 ? 0 : 2;

    const auto numBlocks = argc > 1 ? std::atoi (argv[1]) : 20000;
    const auto seed = argc > 2 ? std::atoll (argv[2]) : 1;

    juce::ScopedJuceInitialiser_GUI juce;
    EmbraxAudioProcessor processor;
    int result = 1;

    std::thread audioThread (
        [&]
        {
            result = runBlocks (processor, numBlocks, seed);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    juce::MessageManager::getInstance()->runDispatchLoop();
    audioThread.join();
    return result;
}
