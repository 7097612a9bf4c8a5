#include "processor/EmbraxAudioProcessor.h"

#include <algorithm>

void EmbraxAudioProcessor::updatePeak (std::atomic<float>& peak, float value) noexcept
{
    // A plain load, compare and store: a reader's clear in between can drop one
    // chunk's smaller peak, which the meters do not notice.
    if (value > peak.load (std::memory_order_relaxed))
        peak.store (value, std::memory_order_relaxed);
}

void EmbraxAudioProcessor::pushScope (int numSamples)
{
    // When the FIFO is full (no editor reading), the chunk is dropped rather
    // than overwriting what is pending.
    int start1, size1, start2, size2;
    scopeFifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::copy_n (scopeInputChunk.begin(), size1, scopeBuffer[0].begin() + start1);
        std::copy_n (scopeOutputChunk.begin(), size1, scopeBuffer[1].begin() + start1);
    }

    if (size2 > 0)
    {
        std::copy_n (scopeInputChunk.begin() + size1, size2, scopeBuffer[0].begin() + start2);
        std::copy_n (scopeOutputChunk.begin() + size1, size2, scopeBuffer[1].begin() + start2);
    }

    scopeFifo.finishedWrite (size1 + size2);
}
