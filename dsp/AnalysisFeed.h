#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** What the audio thread publishes for the editor: peaks of the input, the
    output and the signal into the drive (a reader sees the loudest since its
    last read), and a mono input/output stream in a lock-free FIFO that drops
    new samples when full. The audio thread uses only the WriteSide, the
    message thread only the ReadSide. */
class AnalysisFeed
{
public:
    /** Samples the stream holds (one slot always stays free). */
    static constexpr int fifoSize = 32768;

    AnalysisFeed() = default;

    /** Peaks the feed publishes; each kind is a pair of channels (left or mono, then right). */
    enum class Peaks
    {
        input,
        output
    };

    class WriteSide
    {
    public:
        explicit WriteSide (AnalysisFeed& f) noexcept :
            feed (f)
        {
        }

        void raiseInputPeak (int channel, float value) noexcept { raise (feed.inputPeak[(size_t) channel], value); }
        void raiseOutputPeak (int channel, float value) noexcept { raise (feed.outputPeak[(size_t) channel], value); }
        void raiseDrivePeak (float value) noexcept { raise (feed.drivePeak, value); }
        float inputPeak (int channel) const noexcept
        {
            return feed.inputPeak[(size_t) channel].load (std::memory_order_relaxed);
        }

        /** Appends numSamples mono input and output samples, as many as fit. */
        void push (const float* input, const float* output, int numSamples) noexcept;

    private:
        static void raise (std::atomic<float>& peak, float value) noexcept;

        AnalysisFeed& feed;
    };

    class ReadSide
    {
    public:
        explicit ReadSide (AnalysisFeed& f) noexcept :
            feed (f)
        {
        }

        /** The peak of one channel since the last read, linear; clears it. */
        float takePeak (Peaks kind, int channel) noexcept;
        float takeDrivePeak() noexcept { return feed.drivePeak.exchange (0.0f); }

        int numReady() const noexcept { return feed.fifo.getNumReady(); }

        /** Moves up to maxSamples of the stream into input and output; returns how many. */
        int read (float* input, float* output, int maxSamples) noexcept;

    private:
        AnalysisFeed& feed;
    };

    WriteSide writeSide() noexcept { return WriteSide (*this); }
    ReadSide readSide() noexcept { return ReadSide (*this); }

private:
    std::array<std::atomic<float>, 2> inputPeak { 0.0f, 0.0f }, outputPeak { 0.0f, 0.0f };
    std::atomic<float> drivePeak { 0.0f };
    juce::AbstractFifo fifo { fifoSize };
    std::array<std::array<float, fifoSize>, 2> stream {};

    JUCE_DECLARE_NON_COPYABLE (AnalysisFeed)
};
