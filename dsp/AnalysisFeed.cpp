#include "dsp/AnalysisFeed.h"

#include <algorithm>

void AnalysisFeed::WriteSide::raise (std::atomic<float>& peak, float value) noexcept
{
    // A plain load, compare and store: a reader's clear in between can drop one
    // chunk's smaller peak, which the meters do not notice.
    if (value > peak.load (std::memory_order_relaxed))
        peak.store (value, std::memory_order_relaxed);
}

void AnalysisFeed::WriteSide::push (const float* input, const float* output, int numSamples) noexcept
{
    // When the FIFO is full (no editor reading), what does not fit is dropped
    // rather than overwriting what is pending.
    int start1, size1, start2, size2;
    feed.fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::copy_n (input, size1, feed.stream[0].begin() + start1);
        std::copy_n (output, size1, feed.stream[1].begin() + start1);
    }

    if (size2 > 0)
    {
        std::copy_n (input + size1, size2, feed.stream[0].begin() + start2);
        std::copy_n (output + size1, size2, feed.stream[1].begin() + start2);
    }

    feed.fifo.finishedWrite (size1 + size2);
}

float AnalysisFeed::ReadSide::takePeak (Peaks kind, int channel) noexcept
{
    auto& peaks = kind == Peaks::input ? feed.inputPeak : feed.outputPeak;
    return peaks[(size_t) channel].exchange (0.0f);
}

int AnalysisFeed::ReadSide::read (float* input, float* output, int maxSamples) noexcept
{
    int start1, size1, start2, size2;
    feed.fifo.prepareToRead (maxSamples, start1, size1, start2, size2);

    std::copy_n (feed.stream[0].begin() + start1, size1, input);
    std::copy_n (feed.stream[1].begin() + start1, size1, output);
    std::copy_n (feed.stream[0].begin() + start2, size2, input + size1);
    std::copy_n (feed.stream[1].begin() + start2, size2, output + size1);

    feed.fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
