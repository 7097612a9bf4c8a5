#include "dsp/HalfBandOversampler.h"

#include <cmath>
#include <cstring>

namespace
{
// The filter loop is built twice on x86-64 Linux, for the baseline (SSE2)
// and for AVX2, and the loader picks the one the processor can run. Neither
// uses fused multiply-adds, and both compute every output with the same
// operations in the same order, so both give the same results bit for bit.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
    #define EMBRAX_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
    #define EMBRAX_VECTOR_CLONES
#endif

#if defined(__GNUC__) || defined(__clang__)
// Eight floats: one AVX register, or two SSE registers in the baseline build.
typedef float Lanes __attribute__ ((vector_size (32)));
constexpr int lanes = 8;
#endif

using Tap = HalfBandOversampler::Tap;

/** out[i] = sum over the taps of (window[i + older] + window[i + newer]) * coefficient,
    then + centre[i] * centreCoefficient when there is a centre, summed from the
    first tap to the last and starting from zero, for every i alike: the
    vector paths compute lanes of consecutive outputs, each lane exactly as
    the scalar path computes one. */
EMBRAX_VECTOR_CLONES void pairedFir (const float* window,
                                     const Tap* taps,
                                     int numTaps,
                                     const float* centre,
                                     float centreCoefficient,
                                     float* out,
                                     int count) noexcept
{
    int i = 0;

#if defined(__GNUC__) || defined(__clang__)
    // Four registers of outputs at a time: enough independent sums to hide
    // the latency of the additions.
    for (; i + 4 * lanes <= count; i += 4 * lanes)
    {
        Lanes sum0 {}, sum1 {}, sum2 {}, sum3 {};

        for (int t = 0; t < numTaps; ++t)
        {
            const auto* older = window + i + taps[t].older;
            const auto* newer = window + i + taps[t].newer;
            const auto c = taps[t].coefficient;
            Lanes a0, a1, a2, a3, b0, b1, b2, b3;
            std::memcpy (&a0, older, sizeof (Lanes));
            std::memcpy (&a1, older + lanes, sizeof (Lanes));
            std::memcpy (&a2, older + 2 * lanes, sizeof (Lanes));
            std::memcpy (&a3, older + 3 * lanes, sizeof (Lanes));
            std::memcpy (&b0, newer, sizeof (Lanes));
            std::memcpy (&b1, newer + lanes, sizeof (Lanes));
            std::memcpy (&b2, newer + 2 * lanes, sizeof (Lanes));
            std::memcpy (&b3, newer + 3 * lanes, sizeof (Lanes));
            sum0 += (a0 + b0) * c;
            sum1 += (a1 + b1) * c;
            sum2 += (a2 + b2) * c;
            sum3 += (a3 + b3) * c;
        }

        if (centre != nullptr)
        {
            Lanes c0, c1, c2, c3;
            std::memcpy (&c0, centre + i, sizeof (Lanes));
            std::memcpy (&c1, centre + i + lanes, sizeof (Lanes));
            std::memcpy (&c2, centre + i + 2 * lanes, sizeof (Lanes));
            std::memcpy (&c3, centre + i + 3 * lanes, sizeof (Lanes));
            sum0 += c0 * centreCoefficient;
            sum1 += c1 * centreCoefficient;
            sum2 += c2 * centreCoefficient;
            sum3 += c3 * centreCoefficient;
        }

        std::memcpy (out + i, &sum0, sizeof (Lanes));
        std::memcpy (out + i + lanes, &sum1, sizeof (Lanes));
        std::memcpy (out + i + 2 * lanes, &sum2, sizeof (Lanes));
        std::memcpy (out + i + 3 * lanes, &sum3, sizeof (Lanes));
    }

    for (; i + lanes <= count; i += lanes)
    {
        Lanes sum {};

        for (int t = 0; t < numTaps; ++t)
        {
            Lanes a, b;
            std::memcpy (&a, window + i + taps[t].older, sizeof (Lanes));
            std::memcpy (&b, window + i + taps[t].newer, sizeof (Lanes));
            sum += (a + b) * taps[t].coefficient;
        }

        if (centre != nullptr)
        {
            Lanes c;
            std::memcpy (&c, centre + i, sizeof (Lanes));
            sum += c * centreCoefficient;
        }

        std::memcpy (out + i, &sum, sizeof (Lanes));
    }
#endif

    for (; i < count; ++i)
    {
        auto sum = 0.0f;

        for (int t = 0; t < numTaps; ++t)
            sum += (window[i + taps[t].older] + window[i + taps[t].newer]) * taps[t].coefficient;

        if (centre != nullptr)
            sum += centre[i] * centreCoefficient;

        out[i] = sum;
    }
}

/** The decimating FIR of setFinalDecimation for count outputs: tap m reads
    windows[phase[m]][offset[m] + j] for output j. Each vector lane is one
    output, computed with the operations of the scalar path in its order. */
EMBRAX_VECTOR_CLONES void decimatingFir (const float* const* windows,
                                         const int* phase,
                                         const int* offset,
                                         const float* taps,
                                         int numTaps,
                                         float* out,
                                         int count) noexcept
{
    int j = 0;

#if defined(__GNUC__) || defined(__clang__)
    for (; j + lanes <= count; j += lanes)
    {
        Lanes p0 {}, p1 {}, p2 {}, p3 {}, p4 {}, p5 {}, p6 {}, p7 {};
        Lanes* sums[8] = { &p0, &p1, &p2, &p3, &p4, &p5, &p6, &p7 };
        int m = 0;

        for (; m + 8 <= numTaps; m += 8)
        {
            Lanes x0, x1, x2, x3, x4, x5, x6, x7;
            std::memcpy (&x0, windows[phase[m]] + offset[m] + j, sizeof (Lanes));
            std::memcpy (&x1, windows[phase[m + 1]] + offset[m + 1] + j, sizeof (Lanes));
            std::memcpy (&x2, windows[phase[m + 2]] + offset[m + 2] + j, sizeof (Lanes));
            std::memcpy (&x3, windows[phase[m + 3]] + offset[m + 3] + j, sizeof (Lanes));
            std::memcpy (&x4, windows[phase[m + 4]] + offset[m + 4] + j, sizeof (Lanes));
            std::memcpy (&x5, windows[phase[m + 5]] + offset[m + 5] + j, sizeof (Lanes));
            std::memcpy (&x6, windows[phase[m + 6]] + offset[m + 6] + j, sizeof (Lanes));
            std::memcpy (&x7, windows[phase[m + 7]] + offset[m + 7] + j, sizeof (Lanes));
            p0 += taps[m] * x0;
            p1 += taps[m + 1] * x1;
            p2 += taps[m + 2] * x2;
            p3 += taps[m + 3] * x3;
            p4 += taps[m + 4] * x4;
            p5 += taps[m + 5] * x5;
            p6 += taps[m + 6] * x6;
            p7 += taps[m + 7] * x7;
        }

        for (int k = 0; m < numTaps; ++m, ++k)
        {
            Lanes x;
            std::memcpy (&x, windows[phase[m]] + offset[m] + j, sizeof (Lanes));
            *sums[k] += taps[m] * x;
        }

        const Lanes sum = ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7));
        std::memcpy (out + j, &sum, sizeof (Lanes));
    }
#endif

    for (; j < count; ++j)
    {
        float p[8] = {};
        int m = 0;

        for (; m + 8 <= numTaps; m += 8)
            for (int k = 0; k < 8; ++k)
                p[k] += taps[m + k] * windows[phase[m + k]][offset[m + k] + j];

        for (int k = 0; m < numTaps; ++m, ++k)
            p[k] += taps[m] * windows[phase[m]][offset[m] + j];

        out[j] = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    }
}

/** The nonzero symmetric pairs of a half-band of odd length N, for a window
    whose newest sample sits N / 2 after the oldest one used: JUCE's buffer
    position k (even, below N / 2) holds the sample N / 2 - k / 2 before the
    newest, and N - 1 - k the one k / 2 before it. */
std::vector<Tap> halfBandPairs (const juce::dsp::FIR::Coefficients<float>& design)
{
    const auto* fir = design.getRawCoefficients();
    const auto size = (int) (design.getFilterOrder() + 1);
    const auto half = size / 2;
    std::vector<Tap> taps;

    for (int k = 0; k < half; k += 2)
        taps.push_back ({ k / 2, half - k / 2, fir[k] });

    return taps;
}
} // namespace

//==============================================================================
void HalfBandOversampler::DoubledRing::allocate (int minimumLength)
{
    size = minimumLength;
    data.assign ((size_t) (2 * size), 0.0f);
    write = 0;
}

void HalfBandOversampler::DoubledRing::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    write = 0;
}

void HalfBandOversampler::DoubledRing::append (const float* source, int stride, int count, float scale) noexcept
{
    while (count > 0)
    {
        const auto n = juce::jmin (count, size - write);
        auto* lower = data.data() + write;
        auto* upper = lower + size;

        for (int i = 0; i < n; ++i)
        {
            const auto x = source[i * stride] * scale;
            lower[i] = x;
            upper[i] = x;
        }

        source += n * stride;
        count -= n;
        write += n;

        if (write == size)
            write = 0;
    }
}

//==============================================================================
HalfBandOversampler::StageDesign HalfBandOversampler::maximumQualityStage (size_t stageIndex) noexcept
{
    // The first stage with half the transition width, each further one with
    // 10 dB less stopband attenuation.
    const auto widthScale = stageIndex == 0 ? 0.5f : 1.0f;
    const auto attenuationStep = 10.0f * (float) stageIndex;
    return { 0.10f * widthScale, -90.0f + attenuationStep, 0.12f * widthScale, -75.0f + attenuationStep };
}

namespace
{
std::vector<HalfBandOversampler::StageDesign> maximumQualityStages (size_t numStages)
{
    std::vector<HalfBandOversampler::StageDesign> designs;

    for (size_t s = 0; s < numStages; ++s)
        designs.push_back (HalfBandOversampler::maximumQualityStage (s));

    return designs;
}
} // namespace

HalfBandOversampler::HalfBandOversampler (size_t numStages) :
    HalfBandOversampler (maximumQualityStages (numStages))
{
}

HalfBandOversampler::HalfBandOversampler (const std::vector<StageDesign>& designs)
{
    jassert (designs.size() <= maxStages);

    for (size_t s = 0; s < juce::jmin (designs.size(), maxStages); ++s)
    {
        using Design = juce::dsp::FilterDesign<float>;
        const auto up =
            *Design::designFIRLowpassHalfBandEquirippleMethod (designs[s].upWidth, designs[s].upStopbandDecibels);
        const auto down =
            *Design::designFIRLowpassHalfBandEquirippleMethod (designs[s].downWidth, designs[s].downStopbandDecibels);

        // Both designs have length 4n + 3: the centre at an odd position,
        // zeros at the other odd positions.
        jassert ((up.getFilterOrder() + 1) % 4 == 3 && (down.getFilterOrder() + 1) % 4 == 3);

        Stage stage;
        const auto upHalf = (int) (up.getFilterOrder() + 1) / 2;
        stage.upTaps = halfBandPairs (up);
        stage.upHistory = upHalf;
        stage.upCentreOffset = upHalf - (upHalf - 1) / 2;
        stage.upCentre = up.getRawCoefficients()[upHalf];

        const auto downHalf = (int) (down.getFilterOrder() + 1) / 2;
        stage.downTaps = halfBandPairs (down);
        stage.downHistory = downHalf;
        stage.downCentreHistory = downHalf / 2 + 1;
        stage.downCentre = down.getRawCoefficients()[downHalf];

        stage.latency = (float) (up.getFilterOrder() + down.getFilterOrder()) * 0.5f;
        stages.push_back (std::move (stage));
        factor *= 2;
    }

    updateLatency();
}

void HalfBandOversampler::addDecimationLowPass (const std::vector<float>& symmetricTaps)
{
    jassert (symmetricTaps.size() % 2 == 1 && factor > 1);

    const auto half = (int) symmetricTaps.size() / 2;
    lowPassTaps.clear();

    for (int k = 0; k < half; ++k)
        lowPassTaps.push_back ({ k, 2 * half - k, symmetricTaps[(size_t) k] });

    lowPassCentre = symmetricTaps[(size_t) half];
    lowPassHistory = 2 * half;
    updateLatency();
}

void HalfBandOversampler::setFinalDecimation (const std::vector<float>& taps)
{
    jassert (! stages.empty() && ! taps.empty());

    const auto numTaps = (int) taps.size();
    finalTaps.assign (taps.rbegin(), taps.rend());
    finalPhase.clear();
    finalOffset.clear();

    // Window position m holds x[2j + d], d = m - numTaps + 2: on the even
    // phase at j + d / 2 when d is even, on the odd one at j + (d - 1) / 2.
    // Both windows start finalHistory samples before the run.
    finalHistory = numTaps / 2 + 1;

    for (int m = 0; m < numTaps; ++m)
    {
        const auto d = m - numTaps + 2;
        const auto odd = (d % 2) != 0;
        finalPhase.push_back (odd ? 1 : 0);
        finalOffset.push_back (finalHistory + (odd ? (d - 1) / 2 : d / 2));
    }
}

void HalfBandOversampler::updateLatency()
{
    // As juce::dsp::Oversampling works it out, in single precision: each
    // stage's delay counted at the host rate, then a fractional delay that
    // makes the sum whole, kept at 0.618 samples or more so that the allpass
    // stays well behaved.
    auto uncompensated = 0.0f;
    size_t order = 1;

    for (const auto& stage : stages)
    {
        order *= 2;
        uncompensated += stage.latency / (float) order;
    }

    if (! lowPassTaps.empty())
        uncompensated += (float) lowPassHistory * 0.5f / (float) factor;

    auto fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));

    if (fractionalDelay >= 1.0f) // a whole latency needs no allpass
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    latency = uncompensated + fractionalDelay;
    fractionalDelayActive = fractionalDelay > 0.0f;

    // The allpass reads the newest and the previous input, so only a delay
    // between 0.618 and 1.618 needs no more than that.
    jassert (fractionalDelay < 1.618f);
    allpassAlpha = (1.0f - fractionalDelay) / (1.0f + fractionalDelay);
}

void HalfBandOversampler::initProcessing (size_t maxSamplesPerBlock)
{
    maxBlock = maxSamplesPerBlock;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        const auto run = runLength << s; // input samples per run of the up stage, outputs of the down stage

        for (size_t c = 0; c < maxChannels; ++c)
        {
            stage.up[c].allocate (stage.upHistory + run);
            stage.downEven[c].allocate (stage.downHistory + run);
            stage.downOdd[c].allocate (stage.downCentreHistory + run);
        }
    }

    for (auto& ring : lowPassRing)
        ring.allocate (lowPassHistory + runLength * (int) factor);

    for (size_t c = 0; c < maxChannels; ++c)
    {
        finalEven[c].allocate (finalHistory + runLength);
        finalOdd[c].allocate (finalHistory + runLength);
    }

    for (size_t c = 0; c < maxChannels; ++c)
    {
        upsampled[c].assign (juce::jmax ((size_t) 1, maxBlock * factor), 0.0f);
        upsampledPointers[c] = upsampled[c].data();
    }

    scratchA.assign ((size_t) runLength * factor, 0.0f);
    scratchB.assign ((size_t) runLength * factor, 0.0f);
    scratchEven.assign ((size_t) runLength * factor, 0.0f);

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        for (size_t c = 0; c < maxChannels; ++c)
        {
            stage.up[c].clear();
            stage.downEven[c].clear();
            stage.downOdd[c].clear();
        }

    for (auto& ring : lowPassRing)
        ring.clear();

    for (size_t c = 0; c < maxChannels; ++c)
    {
        finalEven[c].clear();
        finalOdd[c].clear();
    }

    allpassInput.fill (0.0f);
    allpassOutput.fill (0.0f);
}

void HalfBandOversampler::upsampleRun (size_t channel, const float* input, int length, float* output) noexcept
{
    auto* source = input;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        auto& ring = stage.up[channel];

        // The zero-stuffed signal carries half the energy: the input goes in
        // doubled, as in JUCE.
        ring.append (source, 1, length, 2.0f);
        const auto* window = ring.last (stage.upHistory + length);

        pairedFir (window, stage.upTaps.data(), (int) stage.upTaps.size(), nullptr, 0.0f, scratchEven.data(), length);

        // The source is in the ring now, so the scratch may be overwritten.
        auto* destination = s + 1 == stages.size() ? output : scratchA.data();
        const auto* odd = window + stage.upCentreOffset;

        for (int i = 0; i < length; ++i)
        {
            destination[2 * i] = scratchEven[(size_t) i];
            destination[2 * i + 1] = odd[i] * stage.upCentre;
        }

        source = destination;
        length *= 2;
    }
}

void HalfBandOversampler::downsampleRun (size_t channel,
                                         const float* input,
                                         int outputLength,
                                         float* output,
                                         size_t lastStage) noexcept
{
    // With a final decimation of the caller's, the half-bands stop at twice
    // the host's rate and it takes over from there.
    const auto finish = lastStage == 0 && ! finalTaps.empty();

    if (finish)
    {
        const auto* twiceRate = input;

        if (stages.size() > 1)
        {
            downsampleRun (channel, input, outputLength, scratchA.data(), 1);
            twiceRate = scratchA.data();
        }

        finalDecimationRun (channel, twiceRate, outputLength, output);
        return;
    }

    auto* source = input;
    auto length = outputLength * (int) factor;

    if (! lowPassTaps.empty())
    {
        auto& ring = lowPassRing[channel];
        ring.append (source, 1, length, 1.0f);
        const auto* window = ring.last (lowPassHistory + length);

        pairedFir (window,
                   lowPassTaps.data(),
                   (int) lowPassTaps.size(),
                   window + lowPassHistory / 2,
                   lowPassCentre,
                   scratchB.data(),
                   length);
        source = scratchB.data();
    }

    if (lastStage == stages.size())
        std::copy (source, source + length, output);

    for (auto s = stages.size(); s-- > lastStage;)
    {
        auto& stage = stages[s];
        const auto outputs = length / 2;

        stage.downEven[channel].append (source, 2, outputs, 1.0f);
        stage.downOdd[channel].append (source + 1, 2, outputs, 1.0f);

        auto* destination = s == lastStage ? output : scratchB.data();
        pairedFir (stage.downEven[channel].last (stage.downHistory + outputs),
                   stage.downTaps.data(),
                   (int) stage.downTaps.size(),
                   stage.downOdd[channel].last (stage.downCentreHistory + outputs),
                   stage.downCentre,
                   destination,
                   outputs);

        source = destination;
        length = outputs;
    }

    if (fractionalDelayActive && lastStage == 0)
    {
        auto previousInput = allpassInput[channel];
        auto previousOutput = allpassOutput[channel];

        for (int i = 0; i < length; ++i)
        {
            const auto x = output[i];
            const auto y = previousInput + allpassAlpha * (x - previousOutput);
            previousInput = x;
            previousOutput = y;
            output[i] = y;
        }

        allpassInput[channel] = previousInput;
        allpassOutput[channel] = previousOutput;
    }
}

void HalfBandOversampler::finalDecimationRun (size_t channel,
                                              const float* twiceRate,
                                              int outputLength,
                                              float* output) noexcept
{
    finalEven[channel].append (twiceRate, 2, outputLength, 1.0f);
    finalOdd[channel].append (twiceRate + 1, 2, outputLength, 1.0f);
    const float* windows[] = { finalEven[channel].last (finalHistory + outputLength),
                               finalOdd[channel].last (finalHistory + outputLength) };

    decimatingFir (windows,
                   finalPhase.data(),
                   finalOffset.data(),
                   finalTaps.data(),
                   (int) finalTaps.size(),
                   output,
                   outputLength);
}

juce::dsp::AudioBlock<float>
    HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto numChannels = juce::jmin (input.getNumChannels(), maxChannels);
    const auto numSamples = juce::jmin (input.getNumSamples(), maxBlock);
    jassert (input.getNumChannels() <= maxChannels && input.getNumSamples() <= maxBlock);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto* source = input.getChannelPointer (c);

        if (stages.empty())
        {
            std::copy (source, source + numSamples, upsampledPointers[c]);
            continue;
        }

        for (size_t start = 0; start < numSamples; start += (size_t) runLength)
            upsampleRun (c,
                         source + start,
                         (int) juce::jmin ((size_t) runLength, numSamples - start),
                         upsampledPointers[c] + start * factor);
    }

    return { upsampledPointers.data(), numChannels, numSamples * factor };
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = juce::jmin (output.getNumChannels(), maxChannels);
    const auto numSamples = juce::jmin (output.getNumSamples(), maxBlock);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto* source = upsampled[c].data();
        auto* destination = output.getChannelPointer (c);

        if (stages.empty())
        {
            std::copy (source, source + numSamples, destination);
            continue;
        }

        for (size_t start = 0; start < numSamples; start += (size_t) runLength)
            downsampleRun (c,
                           source + start * factor,
                           (int) juce::jmin ((size_t) runLength, numSamples - start),
                           destination + start,
                           0);
    }
}

void HalfBandOversampler::processSamplesDownToTwiceRate (float* const* output,
                                                         size_t numChannels,
                                                         size_t numHostSamples) noexcept
{
    jassert (! stages.empty());

    if (stages.empty())
        return;

    numChannels = juce::jmin (numChannels, maxChannels);
    numHostSamples = juce::jmin (numHostSamples, maxBlock);

    for (size_t c = 0; c < numChannels; ++c)
        for (size_t start = 0; start < numHostSamples; start += (size_t) runLength)
            downsampleRun (c,
                           upsampled[c].data() + start * factor,
                           (int) juce::jmin ((size_t) runLength, numHostSamples - start),
                           output[c] + 2 * start,
                           1);
}
