/*
 * Runs audio from a reader through the plug-in to a writer, one full block at a time, and measures
 * levels on both sides. Each pass of the loop reads input or leaves silence, processes in place,
 * drops what is left of the latency, writes the rest and updates the tail's silence count. The
 * loop ends on samples written, not read, so silence goes on being fed until delayed output has
 * come through. The plug-in must already be prepared for the source's rate and for blocks of this
 * size.
 */
#include "Renderer.h"

#include "Failure.h"

#include <cmath>

namespace embrax::render
{
namespace
{
// Below -100 dBFS the tail is taken as silent.
constexpr float silenceThreshold = 1.0e-5f;
constexpr double silenceToEndTail = 0.05, longestAutomaticTail = 10.0; // seconds

double toDecibels (double gain)
{
    // The logarithm is taken only above zero; silence gives minus infinity, and a gain of 0.5
    // gives about -6.02 dB.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

bool isSilent (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (buffer.getMagnitude (channel, start, numSamples) >= silenceThreshold)
            return false;

    return true;
}
} // namespace

void Levels::add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel, start);

        for (int i = 0; i < numSamples; ++i)
        {
            peak = std::max (peak, std::abs (samples[i]));
            sumOfSquares += (double) samples[i] * (double) samples[i];
        }
    }

    // Counts samples times channels, to match the sum of squares, so the RMS is one figure over
    // all channels together.
    count += (juce::int64) numSamples * buffer.getNumChannels();
}

double Levels::peakDecibels() const { return toDecibels (peak); }

double Levels::rmsDecibels() const { return toDecibels (count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0); }

RenderResult render (PluginSession& plugin,
                     int latency,
                     juce::AudioFormatReader& source,
                     juce::AudioFormatWriter& writer,
                     const RenderSettings& settings)
{
    RenderResult result;
    result.latency = latency;
    result.sampleRate = source.sampleRate;
    result.inputSamples = source.lengthInSamples;

    const auto channels = (int) source.numChannels;
    const auto blockSize = settings.blockSize;
    const auto inputLength = source.lengthInSamples;
    const auto fixedTail = settings.tailSeconds.has_value()
                               ? (juce::int64) std::llround (*settings.tailSeconds * source.sampleRate)
                               : (juce::int64) -1;
    const auto longestTail = (juce::int64) (longestAutomaticTail * source.sampleRate);
    const auto silenceNeeded = (juce::int64) (silenceToEndTail * source.sampleRate);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    juce::int64 readPosition = 0; // input samples consumed
    juce::int64 processed = 0; // samples the plug-in has produced
    juce::int64 written = 0; // output samples written (after the latency)
    juce::int64 silentRun = 0; // consecutive silent tail samples written
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        throwIfInterrupted();

        // Negative until the input's length has been written, hence the floor at 0. A fixed tail
        // ends on an exact count; an automatic one ends on enough silence or the longest tail,
        // tested between blocks, so it may run over by part of a block.
        const auto tailWritten = std::max ((juce::int64) 0, written - inputLength);
        const auto tailDone =
            fixedTail >= 0 ? tailWritten >= fixedTail : (silentRun >= silenceNeeded || tailWritten >= longestTail);

        if (written >= inputLength && tailDone)
            break;

        // The buffer still holds the last block's output, because processing is in place. Without
        // clearing, a short last read or a tail block would feed that output back in.
        buffer.clear();
        const auto toRead = (int) std::clamp (inputLength - readPosition, (juce::int64) 0, (juce::int64) blockSize);

        if (toRead > 0)
        {
            if (! source.read (&buffer, 0, toRead, readPosition, true, channels > 1))
                fail (ExitCode::input, "cannot read the input beyond sample " + juce::String (readPosition));

            result.input.add (buffer, 0, toRead);
            readPosition += toRead;
        }

        plugin.instance().processBlock (buffer, midi);

        // The first `latency` samples the plug-in produces come before the input.
        const auto skip =
            (int) std::clamp ((juce::int64) latency - processed, (juce::int64) 0, (juce::int64) blockSize);
        // With a latency of 700 and blocks of 512, the first block skips 512 and writes nothing;
        // the second skips 188 and writes 324.
        processed += blockSize;
        auto count = blockSize - skip;

        // Trims the last block to the exact length: with 1000 input samples, a tail of 100 and
        // 1024 written, only 76 more go out.
        if (fixedTail >= 0)
            count = (int) std::min ((juce::int64) count, inputLength + fixedTail - written);

        if (count > 0)
        {
            if (! writer.writeFromAudioSampleBuffer (buffer, skip, count))
                fail (ExitCode::output, "cannot write the output (is the disk full?)");

            result.output.add (buffer, skip, count);

            // Finds where the tail starts within this block, so it must run before written moves
            // on. With 1000 input samples and 512 written, a count of 512 gives 488, and only the
            // last 24 samples are tested for silence. One loud sample there resets the run to 0.
            const auto firstTailSample = (int) std::clamp (inputLength - written, (juce::int64) 0, (juce::int64) count);
            written += count;

            if (firstTailSample < count)
                silentRun = isSilent (buffer, skip + firstTailSample, count - firstTailSample)
                                ? silentRun + (count - firstTailSample)
                                : 0;
        }

        // Progress follows the input read, so it stays at 1 during the tail; an empty input
        // reports none, which avoids dividing by zero.
        if (settings.onProgress != nullptr && inputLength > 0)
            settings.onProgress ((double) std::min (readPosition, inputLength) / (double) inputLength);
    }

    result.outputSamples = written;
    result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    return result;
}

} // namespace embrax::render
