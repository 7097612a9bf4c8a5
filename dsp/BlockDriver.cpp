// The audio-thread entry of the processor: preparation, the per-block parameter
// reads and the fixed-size chunk loop that every host block is cut into.

#include "processor/EmbraxAudioProcessor.h"

#include "dsp/FastMath.h"
#include "dsp/SmootherRuns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
// The filter loops run both channels in one pass: each biquad is a recursion
// through its own last output, so two independent channels overlap in the
// processor where one after the other they would wait on each other. The
// filters are worked on as local copies, which the compiler keeps in
// registers, and written back afterwards. Per channel the arithmetic is
// exactly that of one channel at a time.

template <int numChannels>
void preFilter (float* const* samples, int n, StereoBiquad& lowCut, StereoBiquad& preEmphasis, float& peak) noexcept
{
    auto low = lowCut, pre = preEmphasis;

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto y = pre.processSample (c, low.processSample (c, samples[c][i]));
            peak = juce::jmax (peak, std::abs (y));
            samples[c][i] = y;
        }
    }

    lowCut = low;
    preEmphasis = pre;
}

template <int numChannels>
void postFilter (float* const* samples,
                 int n,
                 StereoBiquad& deEmphasis,
                 StereoBiquad& toneShelf,
                 float toneGain,
                 StereoBiquad& highCut,
                 DcBlocker& dcBlocker) noexcept
{
    auto de = deEmphasis, tone = toneShelf, high = highCut;
    auto dc = dcBlocker;

    // Two passes of two stages each: with all four in one pass the
    // coefficients and states of both channels no longer fit the registers.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < numChannels; ++c)
            samples[c][i] = toneGain * tone.processSample (c, de.processSample (c, samples[c][i]));

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < numChannels; ++c)
            samples[c][i] = dc.processSample (c, high.processSample (c, samples[c][i]));

    deEmphasis = de;
    toneShelf = tone;
    highCut = high;
    dcBlocker = dc;
}

/** Per-sample auto gain, mix, output gain and bypass of a chunk. */
struct MixInputs
{
    const float *gain, *mix, *output, *bypass;
};

template <int numChannels>
void mixLoop (float* const* wet,
              const float* const* dry,
              MixInputs in,
              int n,
              float* peaks,
              float* scopeInput,
              float* scopeOutput) noexcept
{
    const auto channelScale = 1.0f / (float) numChannels;

    // Peaks kept as the bit patterns of |y|: for positive floats their order
    // is that of the integers, and an integer maximum vectorises where a
    // float one (with its NaN rules) does not. A NaN never counts, as in a
    // float comparison.
    std::int32_t peakBits[(size_t) numChannels] = {};

    for (int i = 0; i < n; ++i)
    {
        const auto g = in.gain[i], m = in.mix[i], o = in.output[i], p = in.bypass[i];
        float drySum = 0.0f, outputSum = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto d = dry[c][i];
            auto y = (wet[c][i] * g) * m + d * (1.0f - m);
            y = y * o;
            y = d * p + y * (1.0f - p);
            wet[c][i] = y;

            const auto magnitude = embrax::fastmath::floatToBits (y) & 0x7fffffff;
            peakBits[c] = std::max (peakBits[c], magnitude <= 0x7f800000 ? magnitude : 0);
            drySum += d;
            outputSum += y;
        }

        scopeInput[i] = drySum * channelScale;
        scopeOutput[i] = outputSum * channelScale;
    }

    for (int c = 0; c < numChannels; ++c)
        peaks[c] = embrax::fastmath::bitsToFloat (peakBits[c]);
}
} // namespace

void EmbraxAudioProcessor::prepareToPlay (double sampleRate, int)
{
    baseSampleRate = sampleRate;

    for (auto& oversampler : oversamplers)
    {
        oversampler->initProcessing (maxChunkSize);
        oversampler->reset();
    }

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maxChunkSize)
        dryBuffer.setSize (2, maxChunkSize);

    dryDelay.prepare ({ sampleRate, (juce::uint32) maxChunkSize, 2 });
    dryDelay.reset();

    for (auto* filter : { &lowCutFilter, &crunchPreEmphasis, &crunchDeEmphasis, &toneShelf, &highCutFilter })
        filter->reset();

    // The pole of an 8 Hz corner.
    dcBlocker.prepare (sampleRate, 8.0);

    lowCutSmoothed.reset (sampleRate, 0.05);
    highCutSmoothed.reset (sampleRate, 0.05);
    crunchSmoothed.reset (sampleRate, 0.05);
    toneSmoothed.reset (sampleRate, 0.05);
    mixSmoothed.reset (sampleRate, 0.03);
    outputGainSmoothed.reset (sampleRate, 0.03);
    bypassSmoothed.reset (sampleRate, 0.02);
    autoGain.prepare (sampleRate);

    startFromCurrentSettings();
    startFromCurrentValues = true;
}

void EmbraxAudioProcessor::reset()
{
    for (auto& oversampler : oversamplers)
        oversampler->reset();

    dryDelay.reset();

    for (auto* filter : { &lowCutFilter, &crunchPreEmphasis, &crunchDeEmphasis, &toneShelf, &highCutFilter })
        filter->reset();

    dcBlocker.reset();
    saturator.reset();
    autoGain.reset();
    startFromCurrentValues = true;
}

void EmbraxAudioProcessor::startFromCurrentSettings()
{
    updateOversampling (ParameterConversions::choiceIndex (oversamplingValue->load (std::memory_order_relaxed), 4),
                        true);
    updateParameters (true);
    saturator.reset();
    autoGain.reset();
    updateFilters (0);
}

void EmbraxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = totalInputs; channel < totalOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto numChannels = juce::jmin (totalInputs, totalOutputs, 2, buffer.getNumChannels());

    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (startFromCurrentValues)
    {
        startFromCurrentSettings();
        startFromCurrentValues = false;
    }
    else
    {
        updateOversampling (ParameterConversions::choiceIndex (oversamplingValue->load (std::memory_order_relaxed), 4),
                            false);
        updateParameters (false);
    }

    for (int start = 0; start < numSamples; start += maxChunkSize)
        processChunk (buffer, start, juce::jmin (maxChunkSize, numSamples - start), numChannels);
}

void EmbraxAudioProcessor::updateParameters (bool force)
{
    const auto load = [] (const std::atomic<float>* value) { return value->load (std::memory_order_relaxed); };

    const auto newModel = ParameterConversions::choiceIndex (load (modelValue), 5);

    if (newModel != saturator.getModel())
        saturator.setModel (newModel);

    // A host can hand a parameter a normalised value that is no number, which
    // JUCE's parameters keep as it is. Such a reading is ignored (what it drives
    // keeps its present target) rather than filling the filters with NaN for good.
    const auto drive = load (driveValue), heat = load (heatValue), bias = load (biasValue);

    if (! std::isnan (drive) && ! std::isnan (heat) && ! std::isnan (bias))
        saturator.setParameters (drive, heat * 0.01f, bias * 0.01f, force);

    const auto set = [force] (auto& smoother, float raw, auto&& convert)
    {
        if (std::isnan (raw))
            return;

        if (force)
            smoother.setCurrentAndTargetValue (convert (raw));
        else
            smoother.setTargetValue (convert (raw));
    };

    const auto plain = [] (float x) { return x; };
    const auto percent = [] (float x) { return x * 0.01f; };

    set (lowCutSmoothed, load (lowCutValue), plain);
    set (highCutSmoothed, load (highCutValue), plain);
    set (crunchSmoothed, load (crunchValue), percent);
    set (toneSmoothed, load (toneValue), plain);
    set (mixSmoothed, load (mixValue), percent);
    set (outputGainSmoothed, load (outputValue), [] (float x) { return ParameterConversions::decibelsToGain (x); });
    set (bypassSmoothed, load (bypassValue), [] (float x) { return ParameterConversions::isOn (x) ? 1.0f : 0.0f; });
    autoGain.setEnabled (ParameterConversions::isOn (load (autoGainValue)));
}

void EmbraxAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels)
{
    auto feed = analysisFeed.writeSide();

    // 1. Input peaks and the dry path. A non-finite input sample is
    //    taken as silence before it reaches any filter, delay or meter, so one
    //    bad block from a host cannot leave the chain producing NaN for good.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, start);
        auto* dry = dryBuffer.getWritePointer (channel);
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            auto x = samples[i];

            if (! std::isfinite (x))
            {
                x = 0.0f;
                samples[i] = 0.0f;
            }

            peak = juce::jmax (peak, std::abs (x));
            dryDelay.pushSample (channel, x);
            dry[i] = dryDelay.popSample (channel);
        }

        feed.raiseInputPeak (channel, peak);
    }

    if (numChannels == 1)
        feed.raiseInputPeak (1, feed.inputPeak (0));

    // 2. and 3. Filters designed once for the chunk, then the pre-filters.
    updateFilters (n);

    float* channelSamples[2] = { buffer.getWritePointer (0, start),
                                 numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr };
    float drivePeakOfChunk = 0.0f;

    if (numChannels > 1)
        preFilter<2> (channelSamples, n, lowCutFilter, crunchPreEmphasis, drivePeakOfChunk);
    else
        preFilter<1> (channelSamples, n, lowCutFilter, crunchPreEmphasis, drivePeakOfChunk);

    feed.raiseDrivePeak (drivePeakOfChunk);

    // 4. to 6. Up, saturate, down.
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                            (size_t) numChannels,
                                            (size_t) start,
                                            (size_t) n);
        auto& oversampler = *oversamplers[(size_t) oversamplingIndex];
        auto upsampled = oversampler.processSamplesUp (block);
        saturator.process (upsampled);
        oversampler.processSamplesDown (block);
    }

    // 7. Post-filters.
    if (numChannels > 1)
        postFilter<2> (channelSamples, n, crunchDeEmphasis, toneShelf, toneCompensationGain, highCutFilter, dcBlocker);
    else
        postFilter<1> (channelSamples, n, crunchDeEmphasis, toneShelf, toneCompensationGain, highCutFilter, dcBlocker);

    // 8. Auto gain, measured on the wet against the latency-aligned dry.
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    std::array<float, maxChunkSize> gains, mixes, outputGains, bypasses;
    autoGain.process (dry, channelSamples, numChannels, n, gains.data());

    // 9. Mix, output gain and bypass. Both crossfades are written as
    //    a * p + b * (1 - p), which is exact at p = 0 and p = 1, so a settled
    //    bypass (or a mix of 0) gives back the delayed input bit for bit.
    //    The gain smoothers are advanced into arrays first, so that the loop
    //    itself has no branch and vectorises.
    embrax::advanceInto (mixSmoothed, mixes.data(), n);
    embrax::advanceInto (outputGainSmoothed, outputGains.data(), n);
    embrax::advanceInto (bypassSmoothed, bypasses.data(), n);

    const MixInputs mix { gains.data(), mixes.data(), outputGains.data(), bypasses.data() };
    float outputPeakOfChunk[2] = { 0.0f, 0.0f };

    if (numChannels > 1)
        mixLoop<2> (channelSamples, dry, mix, n, outputPeakOfChunk, scopeInputChunk.data(), scopeOutputChunk.data());
    else
        mixLoop<1> (channelSamples, dry, mix, n, outputPeakOfChunk, scopeInputChunk.data(), scopeOutputChunk.data());

    // 10. Publish.
    feed.raiseOutputPeak (0, outputPeakOfChunk[0]);
    feed.raiseOutputPeak (1, numChannels > 1 ? outputPeakOfChunk[1] : outputPeakOfChunk[0]);
    feed.push (scopeInputChunk.data(), scopeOutputChunk.data(), n);
}
