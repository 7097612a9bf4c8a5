#include "dsp/SignalChain.h"

#include "dsp/Decibels.h"
#include "dsp/FastMath.h"
#include "dsp/FilterLoops.h"
#include "dsp/SmootherRuns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
using namespace embrax::filterloops;

Cut cutOf (const CutFilterPresence& presence) noexcept
{
    return presence.isWhole() ? Cut::whole : (presence.isActive() ? Cut::blended : Cut::out);
}

bool isZero (float x) noexcept { return x >= 0.0f && x <= 0.0f; }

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

// The cut filters' end positions, where they leave the path, and how long
// they take to leave it or come back. Coming back, a filter first runs out of
// the path for a while from cleared memory, so that what that start leaves
// in it (at a 20 Hz corner, ringing of some 10 ms) has died away before it is
// heard.
constexpr float lowCutEnd = 20.0f, highCutEnd = 20000.0f;
constexpr double cutHandoverSeconds = 0.02;
constexpr double lowCutPreRollSeconds = 0.05, highCutPreRollSeconds = 0.001;

// Host samples of silence run through the oversampler and the saturator to
// bring their memories to where silence leaves them: several times the
// longest filter memory of the oversamplers and the time Tape's memory takes
// to settle at the lowest oversampled rate.
constexpr int settleChunks = 4;
} // namespace

SignalChain::SignalChain (AnalysisFeed::WriteSide feedToWrite) :
    feed (feedToWrite)
{
    lowCutSmoothed.setCurrentAndTargetValue (settings.lowCut);
    highCutSmoothed.setCurrentAndTargetValue (settings.highCut);
    crunchSmoothed.setCurrentAndTargetValue (0.0f);
    toneSmoothed.setCurrentAndTargetValue (0.0f);
    mixSmoothed.setCurrentAndTargetValue (1.0f);
    outputGainSmoothed.setCurrentAndTargetValue (1.0f);
    bypassSmoothed.setCurrentAndTargetValue (0.0f);
}

void SignalChain::prepare (double sampleRate, int, int numChannels)
{
    baseSampleRate = sampleRate;
    preparedChannels = juce::jlimit (1, 2, numChannels);
    oversamplers.prepare (maxChunkSize);

    dryDelay.reset();

    for (auto* filter : { &lowCutFilter, &crunchPreEmphasis, &crunchDeEmphasis, &toneShelf, &highCutFilter })
        filter->reset();

    // The pole of an 8 Hz corner.
    dcBlocker.prepare (sampleRate, 8.0);
    inputDcBlocker.prepare (sampleRate, 5.0);

    lowCutSmoothed.reset (sampleRate, 0.05);
    highCutSmoothed.reset (sampleRate, 0.05);
    crunchSmoothed.reset (sampleRate, 0.05);
    toneSmoothed.reset (sampleRate, 0.05);
    mixSmoothed.reset (sampleRate, 0.03);
    outputGainSmoothed.reset (sampleRate, 0.03);
    bypassSmoothed.reset (sampleRate, 0.02);
    autoGain.prepare (sampleRate);
    lowCutPresence.prepare (sampleRate, cutHandoverSeconds, lowCutPreRollSeconds);
    highCutPresence.prepare (sampleRate, cutHandoverSeconds, highCutPreRollSeconds);

    startFromCurrentSettings();
    startFromCurrentValues = true;
}

void SignalChain::reset() noexcept
{
    oversamplers.reset();
    dryDelay.reset();

    for (auto* filter : { &lowCutFilter, &crunchPreEmphasis, &crunchDeEmphasis, &toneShelf, &highCutFilter })
        filter->reset();

    dcBlocker.reset();
    inputDcBlocker.reset();
    saturator.reset();
    autoGain.reset();
    startFromCurrentValues = true;
}

void SignalChain::startFromCurrentSettings() noexcept
{
    updateOversampling (settings.oversampling, true);
    applySettings (true);
    saturator.reset();
    autoGain.reset();
    updateFilters (0);
    lowCutPresence.start();
    highCutPresence.start();
    settleWetPath();
}

void SignalChain::settleWetPath() noexcept
{
    // The saturator turns silence into a constant wherever bias or a model's
    // asymmetry offsets it, and the wet path's memories would otherwise
    // start at 0 and ring out that step as a thump. Silence through the
    // oversampler and the saturator, as the chain runs them, leaves both
    // where silence keeps them; the filters after them are set to where the
    // constant that comes out leaves them.
    oversamplers.reset();
    const auto numChannels = preparedChannels;
    float* scratch[2] = { dryChunk[0].data(), dryChunk[1].data() };

    for (int round = 0; round < settleChunks; ++round)
    {
        for (auto& channel : dryChunk)
            channel.fill (0.0f);

        juce::dsp::AudioBlock<float> block (scratch, (size_t) numChannels, 0, (size_t) maxChunkSize);
        auto& oversampler = oversamplers.current();
        auto upsampled = oversampler.processSamplesUp (block);
        saturator.process (upsampled);
        oversampler.processSamplesDown (block);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto down = dryChunk[(size_t) c][maxChunkSize - 1];
        const auto toned =
            toneCompensationGain * toneShelf.setSteadyState (c, crunchDeEmphasis.setSteadyState (c, down));
        const auto w = highCutPresence.presence;
        const auto cut = highCutFilter.setSteadyState (c, toned) * w + toned * (1.0f - w);
        dcBlocker.setSteadyState (c, cut);
    }

    for (auto& channel : dryChunk)
        channel.fill (0.0f);
}

void SignalChain::setParameters (const ChainSettings& newSettings) noexcept
{
    settings = newSettings;

    if (startFromCurrentValues)
    {
        startFromCurrentSettings();
        startFromCurrentValues = false;
    }
    else
    {
        updateOversampling (settings.oversampling, false);
        applySettings (false);
    }
}

void SignalChain::updateOversampling (int requestedIndex, bool force) noexcept
{
    if (! force && requestedIndex == oversamplers.getIndex())
        return;

    oversamplers.select (requestedIndex);
    saturator.prepare ((double) oversamplers.getFactor() * baseSampleRate);
    dryDelay.setDelay (oversamplers.getLatencySamples());
}

void SignalChain::applySettings (bool force) noexcept
{
    const auto model = juce::jlimit (0, Saturator::numModels - 1, settings.model);

    if (model != saturator.getModel())
        saturator.setModel (model);

    const auto drive = settings.drive, heat = settings.heat, bias = settings.bias;

    if (! std::isnan (drive) && ! std::isnan (heat) && ! std::isnan (bias))
    {
        saturator.setParameters (drive, heat * 0.01f, bias * 0.01f, force);
    }

    const auto set = [force] (auto& smoother, float value, auto&& convert)
    {
        if (std::isnan (value))
            return;

        if (force)
            smoother.setCurrentAndTargetValue (convert (value));
        else
            smoother.setTargetValue (convert (value));
    };

    const auto plain = [] (float x) { return x; };
    const auto percent = [] (float x) { return x * 0.01f; };

    set (lowCutSmoothed, settings.lowCut, plain);
    set (highCutSmoothed, settings.highCut, plain);
    set (crunchSmoothed, settings.crunch, percent);
    set (toneSmoothed, settings.tone, plain);
    set (mixSmoothed, settings.mix, percent);
    set (outputGainSmoothed, settings.output, Decibels::toGain);
    set (bypassSmoothed, settings.bypass ? 1.0f : 0.0f, plain);

    autoGain.setEnabled (settings.autoGain);
}

void SignalChain::updateFilters (int numSamples) noexcept
{
    float lowCut, highCut, crunch, tone;

    if (numSamples > 0)
    {
        lowCut = lowCutSmoothed.skip (numSamples);
        highCut = highCutSmoothed.skip (numSamples);
        crunch = crunchSmoothed.skip (numSamples);
        tone = toneSmoothed.skip (numSamples);
    }
    else
    {
        lowCut = lowCutSmoothed.getCurrentValue();
        highCut = highCutSmoothed.getCurrentValue();
        crunch = crunchSmoothed.getCurrentValue();
        tone = toneSmoothed.getCurrentValue();
    }

    const auto fs = baseSampleRate;

    lowCutPresence.target = lowCut <= lowCutEnd && lowCutSmoothed.getTargetValue() <= lowCutEnd ? 0.0f : 1.0f;
    highCutPresence.target = highCut >= highCutEnd && highCutSmoothed.getTargetValue() >= highCutEnd ? 0.0f : 1.0f;
    crunchActive = ! isZero (crunch);
    toneActive = ! isZero (tone);

    lowCutFilter.setHighPass (fs, lowCut);
    highCutFilter.setLowPass (fs, juce::jmin (0.45 * fs, (double) highCut));

    // The crunch pair lifts the highs by up to 15 dB into the saturator and
    // takes 9 dB back afterwards: a net lift of 6 dB x crunch.
    crunchPreEmphasis.setHighShelf (fs, 1800.0, 15.0 * crunch);
    crunchDeEmphasis.setHighShelf (fs, 1800.0, -9.0 * crunch);

    // A 900 Hz shelf of tone dB with a broadband -tone/2 dB is a tilt about 900 Hz.
    toneShelf.setHighShelf (fs, 900.0, tone);
    toneCompensationGain = Decibels::toGain (-0.5f * tone);
}

void SignalChain::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    numChannels = juce::jmin (numChannels, preparedChannels);

    if (numChannels <= 0 || numSamples <= 0)
        return;

    for (int start = 0; start < numSamples; start += maxChunkSize)
        processChunk (channels, start, juce::jmin (maxChunkSize, numSamples - start), numChannels);
}

void SignalChain::processChunk (float* const* channels, int start, int n, int numChannels) noexcept
{
    float* samples[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };

    takeInput (samples, n, numChannels);

    // Filters designed once for the chunk, then the pre-filters.
    updateFilters (n);
    lowCutPresence.advance (n, lowCutFilter);
    highCutPresence.advance (n, highCutFilter);

    if (numChannels > 1)
        runPreFilters<2> (samples, n);
    else
        runPreFilters<1> (samples, n);

    saturate (channels, start, n, numChannels);

    if (numChannels > 1)
        runPostFilters<2> (samples, n);
    else
        runPostFilters<1> (samples, n);

    mixIntoOutput (samples, n, numChannels);
}

void SignalChain::takeInput (float* const* samples, int n, int numChannels) noexcept
{
    // A non-finite sample is taken as silence before it reaches any filter,
    // delay or meter, so one bad block from a host cannot leave the chain
    // producing NaN for good. The input is delayed by the oversampler's
    // latency for the dry path.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* x = samples[channel];
        auto* dry = dryChunk[(size_t) channel].data();
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            auto sample = x[i];

            if (! std::isfinite (sample))
            {
                sample = 0.0f;
                x[i] = 0.0f;
            }

            peak = juce::jmax (peak, std::abs (sample));
        }

        dryDelay.process (channel, x, dry, n);
        feed.raiseInputPeak (channel, peak);
    }

    if (numChannels == 1)
        feed.raiseInputPeak (1, feed.inputPeak (0));
}

template <int numChannels>
void SignalChain::runPreFilters (float* const* samples, int n) noexcept
{
    withCut (cutOf (lowCutPresence),
             [&] (auto cut)
             {
                 withFlag (crunchActive,
                           [&] (auto crunch)
                           {
                               preFilterLoop<numChannels, decltype (cut)::value, decltype (crunch)::value> (
                                   samples,
                                   n,
                                   lowCutFilter,
                                   lowCutPresence.weights.data(),
                                   inputDcBlocker,
                                   crunchPreEmphasis);
                           });
             });

    float drivePeakOfChunk = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            drivePeakOfChunk = juce::jmax (drivePeakOfChunk, std::abs (samples[c][i]));

    feed.raiseDrivePeak (drivePeakOfChunk);
}

void SignalChain::saturate (float* const* channels, int start, int n, int numChannels) noexcept
{
    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) start, (size_t) n);
    auto& oversampler = oversamplers.current();
    auto upsampled = oversampler.processSamplesUp (block);
    saturator.process (upsampled);
    oversampler.processSamplesDown (block);
}

template <int numChannels>
void SignalChain::runPostFilters (float* const* samples, int n) noexcept
{
    withFlag (crunchActive,
              [&] (auto crunch)
              {
                  withFlag (toneActive,
                            [&] (auto tone)
                            {
                                withCut (cutOf (highCutPresence),
                                         [&] (auto cut)
                                         {
                                             postFilterLoop<numChannels,
                                                            decltype (crunch)::value,
                                                            decltype (tone)::value,
                                                            decltype (cut)::value> (samples,
                                                                                    n,
                                                                                    crunchDeEmphasis,
                                                                                    toneShelf,
                                                                                    toneCompensationGain,
                                                                                    highCutFilter,
                                                                                    highCutPresence.weights.data(),
                                                                                    dcBlocker);
                                         });
                            });
              });
}

void SignalChain::mixIntoOutput (float* const* samples, int n, int numChannels) noexcept
{
    // Both crossfades (mix and bypass) are written as a * p + b * (1 - p),
    // which is exact at p = 0 and p = 1, so a settled bypass (or a mix of 0)
    // gives back the delayed input bit for bit. The gains are advanced into
    // arrays first, so that the loop itself has no branch and vectorises.
    std::array<float, maxChunkSize> gains, mixes, outputGains, bypasses;
    const float* dry[2] = { dryChunk[0].data(), dryChunk[1].data() };
    embrax::advanceInto (mixSmoothed, mixes.data(), n);
    autoGain.process (dry, samples, mixes.data(), numChannels, n, gains.data());
    embrax::advanceInto (outputGainSmoothed, outputGains.data(), n);
    embrax::advanceInto (bypassSmoothed, bypasses.data(), n);

    const MixInputs mix { gains.data(), mixes.data(), outputGains.data(), bypasses.data() };
    float outputPeakOfChunk[2] = { 0.0f, 0.0f };

    if (numChannels > 1)
        mixLoop<2> (samples, dry, mix, n, outputPeakOfChunk, scopeInputChunk.data(), scopeOutputChunk.data());
    else
        mixLoop<1> (samples, dry, mix, n, outputPeakOfChunk, scopeInputChunk.data(), scopeOutputChunk.data());

    feed.raiseOutputPeak (0, outputPeakOfChunk[0]);
    feed.raiseOutputPeak (1, numChannels > 1 ? outputPeakOfChunk[1] : outputPeakOfChunk[0]);
    feed.push (scopeInputChunk.data(), scopeOutputChunk.data(), n);
}
