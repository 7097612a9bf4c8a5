// The chain's oversampler against the path it replaced: JUCE's dsp::Oversampling
// stages (the first stage on the way up, the upper stages both ways, built
// as the chain built them) followed by the anti-alias decimator, sample by
// sample at every factor, in mono and stereo, across block sizes.

#include "dsp/Oversampler.h"
#include "dsp/AntiAliasDecimator.h"
#include "dsp/HalfBandOversampler.h"
#include "tests/dsp/JuceOversamplingStages.h"
#include "tests/dsp/VectorVariants.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int maxBlock = 256;
constexpr int signalLength = 3000;
using Oversampling = juce::dsp::Oversampling<float>;

std::unique_ptr<Oversampling> juceStages (int from, int to)
{
    return embrax::test::juceStages ((size_t) from, (size_t) to, maxBlock);
}

void shape (juce::dsp::AudioBlock<float> block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            block.setSample ((int) c, (int) i, std::tanh (3.0f * block.getSample ((int) c, (int) i)));
}

std::vector<std::vector<float>> testSignal (int numChannels)
{
    std::vector<std::vector<float>> signal ((size_t) numChannels, std::vector<float> ((size_t) signalLength));
    juce::Random random (3);

    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.5f * std::sin (0.02f * (float) i) + 0.3f * (random.nextFloat() * 2.0f - 1.0f);

    return signal;
}

/** The last decimation written out plainly: the decimator's taps run at
    twice the host's rate over the last numTaps samples and computed at every
    second one, in the order of partial sums the oversampler promises. */
class ReferenceDecimator
{
public:
    explicit ReferenceDecimator (const AntiAliasDecimator& design)
    {
        const auto& taps = design.getTaps();
        std::copy (taps.rbegin(), taps.rend(), reversedTaps.begin());
    }

    /** Takes 2 * numOutputSamples samples per channel and writes numOutputSamples. */
    void process (const float* const* input, float* const* output, int numChannels, int numOutputSamples) noexcept
    {
        for (int j = 0; j < numOutputSamples; ++j)
        {
            const auto start = position + 2 >= numTaps ? position + 2 - numTaps : position + 2;

            for (int c = 0; c < numChannels; ++c)
            {
                auto& h = history[(size_t) c];
                const auto first = position, second = position + 1 >= numTaps ? position + 1 - numTaps : position + 1;
                h[(size_t) first] = h[(size_t) (first + numTaps)] = input[c][2 * j];
                h[(size_t) second] = h[(size_t) (second + numTaps)] = input[c][2 * j + 1];

                // The last numTaps samples, oldest first, against the taps last to first.
                const auto* window = h.data() + start;
                float partial[8] = {};

                for (int m = 0; m < numTaps; ++m)
                    partial[m % 8] += reversedTaps[(size_t) m] * window[m];

                output[c][j] = ((partial[0] + partial[1]) + (partial[2] + partial[3]))
                               + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
            }

            position = start;
        }
    }

private:
    static constexpr int numTaps = AntiAliasDecimator::numTaps;
    std::array<float, numTaps> reversedTaps {};
    // Each channel's last numTaps samples, held twice so that they read as one run.
    std::array<std::array<float, 2 * numTaps>, 2> history {};
    int position = 0;
};
} // namespace

TEST (Oversampler, MatchesJucesStagesFollowedByTheDecimator)
{
    auto largest = 0.0f;

    // With each build of the loops the processor can run.
    for (const auto variant : embrax::test::availableVectorVariants())
        for (int stages = 1; stages < 4; ++stages)
            for (const auto numChannels : { 1, 2 })
                for (const auto size : { 1, 7, 64, 256, 0 })
                {
                    const embrax::test::ScopedVectorVariant build (variant);
                    SCOPED_TRACE (embrax::test::vectorVariantName (variant) + ", " + std::to_string (1 << stages)
                                  + "x, " + std::to_string (numChannels) + " channel(s), blocks of "
                                  + std::to_string (size));
                    juce::ScopedNoDenormals noDenormals;
                    auto first = juceStages (0, 1);
                    auto upper = stages > 1 ? juceStages (1, stages) : nullptr;
                    AntiAliasDecimator design;
                    Oversampler ours (stages);
                    ours.initProcessing (maxBlock);

                    // The decimator set up as the chain set it up over JUCE's
                    // stages: its delay shortened to make the latency whole.
                    const auto firstUp = HalfBandOversampler::maximumQualityStage (0);
                    const auto partial =
                        0.5
                            * (double) juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (
                                  firstUp.upWidth,
                                  firstUp.upStopbandDecibels)
                                  ->getFilterOrder()
                        + (upper != nullptr ? (double) upper->getLatencyInSamples() : 0.0)
                        + AntiAliasDecimator::longestDelay - 1.0;
                    const auto whole = 2.0 * std::floor (0.5 * partial + 1.0e-9);
                    design.prepare (whole - partial);
                    ReferenceDecimator decimator (design);
                    EXPECT_EQ (ours.getLatencyInSamples(), (int) std::lround (0.5 * whole));
                    auto reference = testSignal (numChannels);
                    auto actual = reference;
                    juce::Random random (size);

                    for (int start = 0; start < signalLength;)
                    {
                        const auto length =
                            juce::jmin (signalLength - start, size > 0 ? size : 1 + random.nextInt (maxBlock));
                        float* r[2] = { reference[0].data() + start,
                                        numChannels > 1 ? reference[1].data() + start : nullptr };
                        float* a[2] = { actual[0].data() + start,
                                        numChannels > 1 ? actual[1].data() + start : nullptr };
                        juce::dsp::AudioBlock<float> referenceBlock (r, (size_t) numChannels, (size_t) length);
                        juce::dsp::AudioBlock<float> actualBlock (a, (size_t) numChannels, (size_t) length);

                        auto twiceRate = first->processSamplesUp (referenceBlock);
                        shape (upper != nullptr ? upper->processSamplesUp (twiceRate) : twiceRate);

                        if (upper != nullptr)
                            upper->processSamplesDown (twiceRate);

                        const float* in[2] = { twiceRate.getChannelPointer (0),
                                               numChannels > 1 ? twiceRate.getChannelPointer (1) : nullptr };
                        decimator.process (in, r, numChannels, length);

                        shape (ours.processSamplesUp (actualBlock));
                        ours.processSamplesDown (actualBlock);
                        start += length;
                    }

                    for (size_t c = 0; c < (size_t) numChannels; ++c)
                        for (size_t i = 0; i < (size_t) signalLength; ++i)
                            largest = juce::jmax (largest, std::abs (reference[c][i] - actual[c][i]));
                }

    std::printf ("largest difference from JUCE's stages and the decimator: %g\n", (double) largest);
    EXPECT_LE (largest, 1.0e-6f);
}
