#include "dsp/HalfBandOversampler.h"

#include "dsp/FastMath.h"
#include "dsp/VectorVariant.h"

#include <cmath>
#include <cstring>

namespace
{
#if defined(__GNUC__) || defined(__clang__)
// Eight floats: one AVX register, or two SSE registers in the baseline build.
typedef float Lanes __attribute__ ((vector_size (32)));
constexpr int lanes = 8;

/** The vector width of a loop's build: for loops whose partial sums would not
    fit the registers at eight lanes in the baseline build. A lane computes
    the same operations in the same order at either width. */
struct FourLanes
{
    typedef float Vector __attribute__ ((vector_size (16)));
    static constexpr int size = 4;
};

struct EightLanes
{
    typedef float Vector __attribute__ ((vector_size (32)));
    static constexpr int size = 8;
};

// An unaligned load. Always inlined, as are the loop bodies that use it, so
// no eight-float value ever crosses a call in the baseline build (the
// warning is about the calling convention such a call would need).
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wpsabi"

template <typename Vector>
EMBRAX_FAST_INLINE Vector loadLanes (const float* source) noexcept
{
    Vector v;
    std::memcpy (&v, source, sizeof (Vector));
    return v;
}
#endif

using Tap = HalfBandOversampler::Tap;

/** out[i] = sum over the taps of (window[i + older] + window[i + newer]) * coefficient,
    then + centre[i] * centreCoefficient when there is a centre, summed from the
    first tap to the last and starting from zero, for every i alike: the
    vector paths compute lanes of consecutive outputs, each lane exactly as
    the scalar path computes one. */
EMBRAX_FAST_INLINE void pairedFirBody (const float* window,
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
            sum0 += (loadLanes<Lanes> (older) + loadLanes<Lanes> (newer)) * c;
            sum1 += (loadLanes<Lanes> (older + lanes) + loadLanes<Lanes> (newer + lanes)) * c;
            sum2 += (loadLanes<Lanes> (older + 2 * lanes) + loadLanes<Lanes> (newer + 2 * lanes)) * c;
            sum3 += (loadLanes<Lanes> (older + 3 * lanes) + loadLanes<Lanes> (newer + 3 * lanes)) * c;
        }

        if (centre != nullptr)
        {
            sum0 += loadLanes<Lanes> (centre + i) * centreCoefficient;
            sum1 += loadLanes<Lanes> (centre + i + lanes) * centreCoefficient;
            sum2 += loadLanes<Lanes> (centre + i + 2 * lanes) * centreCoefficient;
            sum3 += loadLanes<Lanes> (centre + i + 3 * lanes) * centreCoefficient;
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
            sum += (loadLanes<Lanes> (window + i + taps[t].older) + loadLanes<Lanes> (window + i + taps[t].newer))
                   * taps[t].coefficient;

        if (centre != nullptr)
            sum += loadLanes<Lanes> (centre + i) * centreCoefficient;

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

/** The decimating FIR of setFinalDecimation for count outputs. Its taps
    alternate between the two phases of the signal: tap m of output j reads
    first[m / 2 + j] for even m and second[m / 2 + j] for odd m, so that
    partial sum k (of taps m = k mod 8) reads one of them at k / 2 + 4 i +
    j for the i-th of its taps. Each vector lane is one output, computed with
    the operations of the scalar path in its order. */
template <typename Width>
EMBRAX_FAST_INLINE void decimatingFirBody (const float* first,
                                           const float* second,
                                           const float* taps,
                                           int numTaps,
                                           float* out,
                                           int count) noexcept
{
    const auto groups = numTaps / 8, rest = numTaps % 8;
    int j = 0;

#if defined(__GNUC__) || defined(__clang__)
    using Vector = typename Width::Vector;

    for (; j + Width::size <= count; j += Width::size)
    {
        Vector p0 {}, p1 {}, p2 {}, p3 {}, p4 {}, p5 {}, p6 {}, p7 {};
        const auto* a = first + j;
        const auto* b = second + j;
        const auto* t = taps;

        for (int g = 0; g < groups; ++g, a += 4, b += 4, t += 8)
        {
            p0 += t[0] * loadLanes<Vector> (a);
            p1 += t[1] * loadLanes<Vector> (b);
            p2 += t[2] * loadLanes<Vector> (a + 1);
            p3 += t[3] * loadLanes<Vector> (b + 1);
            p4 += t[4] * loadLanes<Vector> (a + 2);
            p5 += t[5] * loadLanes<Vector> (b + 2);
            p6 += t[6] * loadLanes<Vector> (a + 3);
            p7 += t[7] * loadLanes<Vector> (b + 3);
        }

        if (rest > 0)
            p0 += t[0] * loadLanes<Vector> (a);
        if (rest > 1)
            p1 += t[1] * loadLanes<Vector> (b);
        if (rest > 2)
            p2 += t[2] * loadLanes<Vector> (a + 1);
        if (rest > 3)
            p3 += t[3] * loadLanes<Vector> (b + 1);
        if (rest > 4)
            p4 += t[4] * loadLanes<Vector> (a + 2);
        if (rest > 5)
            p5 += t[5] * loadLanes<Vector> (b + 2);
        if (rest > 6)
            p6 += t[6] * loadLanes<Vector> (a + 3);

        const Vector sum = ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7));
        std::memcpy (out + j, &sum, sizeof (Vector));
    }
#endif

    for (; j < count; ++j)
    {
        float p[8] = {};
        const auto* a = first + j;
        const auto* b = second + j;
        const auto* t = taps;

        for (int g = 0; g < groups; ++g, a += 4, b += 4, t += 8)
            for (int k = 0; k < 8; ++k)
                p[k] += t[k] * ((k % 2 == 0 ? a : b)[k / 2]);

        for (int k = 0; k < rest; ++k)
            p[k] += t[k] * ((k % 2 == 0 ? a : b)[k / 2]);

        out[j] = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    }
}

// Each loop twice, for the baseline (SSE2) and for AVX2, and the one
// VectorVariant chose called.
void pairedFirSse2 (const float* window,
                    const Tap* taps,
                    int numTaps,
                    const float* centre,
                    float centreCoefficient,
                    float* out,
                    int count) noexcept
{
    pairedFirBody (window, taps, numTaps, centre, centreCoefficient, out, count);
}

void decimatingFirSse2 (const float* first,
                        const float* second,
                        const float* taps,
                        int numTaps,
                        float* out,
                        int count) noexcept
{
    decimatingFirBody<FourLanes> (first, second, taps, numTaps, out, count);
}

#if EMBRAX_HAS_AVX2_VARIANT
EMBRAX_AVX2_TARGET void pairedFirAvx2 (const float* window,
                                       const Tap* taps,
                                       int numTaps,
                                       const float* centre,
                                       float centreCoefficient,
                                       float* out,
                                       int count) noexcept
{
    pairedFirBody (window, taps, numTaps, centre, centreCoefficient, out, count);
}

EMBRAX_AVX2_TARGET void decimatingFirAvx2 (const float* first,
                                           const float* second,
                                           const float* taps,
                                           int numTaps,
                                           float* out,
                                           int count) noexcept
{
    decimatingFirBody<EightLanes> (first, second, taps, numTaps, out, count);
}
#endif

void pairedFir (const float* window,
                const Tap* taps,
                int numTaps,
                const float* centre,
                float centreCoefficient,
                float* out,
                int count) noexcept
{
#if EMBRAX_HAS_AVX2_VARIANT
    if (VectorVariant::useAvx2())
        return pairedFirAvx2 (window, taps, numTaps, centre, centreCoefficient, out, count);
#endif

    pairedFirSse2 (window, taps, numTaps, centre, centreCoefficient, out, count);
}

void decimatingFir (const float* first,
                    const float* second,
                    const float* taps,
                    int numTaps,
                    float* out,
                    int count) noexcept
{
#if EMBRAX_HAS_AVX2_VARIANT
    if (VectorVariant::useAvx2())
        return decimatingFirAvx2 (first, second, taps, numTaps, out, count);
#endif

    decimatingFirSse2 (first, second, taps, numTaps, out, count);
}

#if defined(__GNUC__) || defined(__clang__)
    #pragma GCC diagnostic pop
#endif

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

HalfBandOversampler::HalfBandOversampler (size_t numStages)
{
    jassert (numStages <= maxStages);

    for (size_t s = 0; s < juce::jmin (numStages, maxStages); ++s)
    {
        using Design = juce::dsp::FilterDesign<float>;
        const auto design = maximumQualityStage (s);

        // Each design has length 4n + 3: the centre at an odd position, zeros
        // at the other odd positions.
        Stage stage;
        const auto up = *Design::designFIRLowpassHalfBandEquirippleMethod (design.upWidth, design.upStopbandDecibels);
        jassert ((up.getFilterOrder() + 1) % 4 == 3);
        const auto upHalf = (int) (up.getFilterOrder() + 1) / 2;
        stage.upTaps = halfBandPairs (up);
        stage.upHistory = upHalf;
        stage.upCentreOffset = upHalf - (upHalf - 1) / 2;
        stage.upCentre = up.getRawCoefficients()[upHalf];

        // The stage nearest the host rate decimates through the final FIR instead.
        if (s > 0)
        {
            const auto down =
                *Design::designFIRLowpassHalfBandEquirippleMethod (design.downWidth, design.downStopbandDecibels);
            jassert ((down.getFilterOrder() + 1) % 4 == 3);
            const auto downHalf = (int) (down.getFilterOrder() + 1) / 2;
            stage.downTaps = halfBandPairs (down);
            stage.downHistory = downHalf;
            stage.downCentreHistory = downHalf / 2 + 1;
            stage.downCentre = down.getRawCoefficients()[downHalf];
        }

        stages.push_back (std::move (stage));
        factor *= 2;
    }
}

void HalfBandOversampler::setFinalDecimation (const std::vector<float>& taps)
{
    jassert (! stages.empty() && ! taps.empty());

    const auto numTaps = (int) taps.size();
    finalTaps.assign (taps.rbegin(), taps.rend());

    // Window position m holds x[2j + d], d = m - numTaps + 2: on the even
    // phase at j + d / 2 when d is even, on the odd one at j + (d - 1) / 2.
    // Both windows start finalHistory samples before the run. Positions m
    // and m + 2 lie on the same phase, one sample apart, so the first two
    // positions say where every other one is.
    finalHistory = numTaps / 2 + 1;

    for (int m = 0; m < 2; ++m)
    {
        const auto d = m - numTaps + 2;
        const auto odd = (d % 2) != 0;
        finalPhase[(size_t) m] = odd ? 1 : 0;
        finalOffset[(size_t) m] = finalHistory + (odd ? (d - 1) / 2 : d / 2);
    }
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

            if (s > 0)
            {
                stage.downEven[c].allocate (stage.downHistory + run);
                stage.downOdd[c].allocate (stage.downCentreHistory + run);
            }
        }
    }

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

    for (size_t c = 0; c < maxChannels; ++c)
    {
        finalEven[c].clear();
        finalOdd[c].clear();
    }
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

void HalfBandOversampler::downsampleRun (size_t channel, const float* input, int outputLength, float* output) noexcept
{
    const auto* twiceRate = input;

    if (stages.size() > 1)
    {
        downToTwiceRate (channel, input, outputLength, scratchA.data());
        twiceRate = scratchA.data();
    }

    finalDecimationRun (channel, twiceRate, outputLength, output);
}

void HalfBandOversampler::downToTwiceRate (size_t channel, const float* input, int outputLength, float* output) noexcept
{
    auto* source = input;
    auto length = outputLength * (int) factor;

    for (auto s = stages.size(); s-- > 1;)
    {
        auto& stage = stages[s];
        const auto outputs = length / 2;

        stage.downEven[channel].append (source, 2, outputs, 1.0f);
        stage.downOdd[channel].append (source + 1, 2, outputs, 1.0f);

        auto* destination = s == 1 ? output : scratchB.data();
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

    decimatingFir (windows[finalPhase[0]] + finalOffset[0],
                   windows[finalPhase[1]] + finalOffset[1],
                   finalTaps.data(),
                   (int) finalTaps.size(),
                   output,
                   outputLength);
}

juce::dsp::AudioBlock<float>
    HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto numChannels = juce::jmin (input.getNumChannels(), maxChannels);
    const auto numSamples = stages.empty() ? 0 : juce::jmin (input.getNumSamples(), maxBlock);
    jassert (! stages.empty() && input.getNumChannels() <= maxChannels && input.getNumSamples() <= maxBlock);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto* source = input.getChannelPointer (c);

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
    const auto numSamples = finalTaps.empty() ? 0 : juce::jmin (output.getNumSamples(), maxBlock);
    jassert (! finalTaps.empty());

    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto* source = upsampled[c].data();
        auto* destination = output.getChannelPointer (c);

        for (size_t start = 0; start < numSamples; start += (size_t) runLength)
            downsampleRun (c,
                           source + start * factor,
                           (int) juce::jmin ((size_t) runLength, numSamples - start),
                           destination + start);
    }
}
