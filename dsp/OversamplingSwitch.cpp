/*
 * Switches the processor to another oversampling factor and brings what depends on it into line:
 * the saturator's rate, the dry delay and the latency reported to the host.
 */
#include "processor/EmbraxAudioProcessor.h"

void EmbraxAudioProcessor::updateOversampling (int requestedIndex, bool force)
{
    if (! force && requestedIndex == oversamplingIndex)
        return;

    const auto index = juce::jlimit (0, (int) oversamplers.size() - 1, requestedIndex);

    if (index != oversamplingIndex)
    {
        oversamplingIndex = index;
        oversamplers[(size_t) oversamplingIndex]->reset();
    }

    // Index 2 at a 48 kHz host rate gives 4 * 48000 = 192000 Hz.
    saturator.prepare (std::exp2 ((double) oversamplingIndex) * baseSampleRate);

    const auto latency = oversamplers[(size_t) oversamplingIndex]->getLatencyInSamples();
    dryDelay.setDelay ((float) latency);

    // Tells the host at once, from whichever thread we are on.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}
