// The SSE2 and AVX2 builds of the vectorised loops, each forced in turn: the
// oversamplers (half-band stages both ways, the decimation low-pass, the
// steep last decimation) and the saturator's model loops give the same bits
// in both, over block lengths that leave every vector remainder.

#include "dsp/HalfBandOversampler.h"
#include "dsp/Oversampler.h"
#include "dsp/Saturator.h"
#include "tests/dsp/VectorVariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>;
using Kind = VectorVariant::Kind;
constexpr int maxBlock = 256;
constexpr int signalLength = 5000;

Signal testSignal (int numChannels, float level)
{
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) signalLength));
    juce::Random random (5);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < signalLength; ++i)
        {
            const auto section = (i / 1200) % 3; // loud, quiet, silent
            const auto gain = section == 0 ? level : section == 1 ? 0.05f * level : 0.0f;
            signal[(size_t) c][(size_t) i] =
                gain * (0.6f * std::sin (0.011f * (float) (i + 300 * c)) + 0.4f * (random.nextFloat() * 2.0f - 1.0f));
        }

    return signal;
}

/** Random lengths from 1 to maxBlock, the same for every build. */
std::vector<int> blockLengths()
{
    std::vector<int> lengths;
    juce::Random random (29);

    for (int total = 0; total < signalLength;)
    {
        const auto length = juce::jmin (signalLength - total, 1 + random.nextInt (maxBlock));
        lengths.push_back (length);
        total += length;
    }

    return lengths;
}

/** Runs process over the signal block by block with one build of the loops. */
Signal runWith (Kind kind, Signal signal, const std::function<void (juce::dsp::AudioBlock<float>)>& process)
{
    const embrax::test::ScopedVectorVariant build (kind);
    EXPECT_TRUE (build.isForced());
    EXPECT_EQ (VectorVariant::current(), kind);
    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    int start = 0;

    for (const auto length : blockLengths())
    {
        float* channels[2] = { signal[0].data() + start, signal.size() > 1 ? signal[1].data() + start : nullptr };
        process (juce::dsp::AudioBlock<float> (channels, signal.size(), (size_t) length));
        start += length;
    }

    return signal;
}

bool identical (const Signal& a, const Signal& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        if (std::memcmp (a[c].data(), b[c].data(), a[c].size() * sizeof (float)) != 0)
            return false;

    return true;
}

/** Makes a fresh processor, runs it with each build, and wants the same bits from both. */
void expectSameBitsFromBothBuilds (const std::function<std::function<void (juce::dsp::AudioBlock<float>)>()>& make,
                                   const Signal& input)
{
    const auto baseline = runWith (Kind::sse2, input, make());
    const auto wide = runWith (Kind::avx2, input, make());
    EXPECT_TRUE (identical (baseline, wide));
}

bool bothBuildsAvailable()
{
    return VectorVariant::isAvailable (Kind::sse2) && VectorVariant::isAvailable (Kind::avx2);
}
} // namespace

TEST (VectorVariant, TheBaselineBuildIsAlwaysThereAndTheBestOneIsChosenAtLoad)
{
    EXPECT_TRUE (VectorVariant::isAvailable (Kind::sse2));
    EXPECT_EQ (VectorVariant::current(), VectorVariant::isAvailable (Kind::avx2) ? Kind::avx2 : Kind::sse2);

    {
        const embrax::test::ScopedVectorVariant build (Kind::sse2);
        EXPECT_FALSE (VectorVariant::useAvx2());
    }

    EXPECT_EQ (VectorVariant::useAvx2(), VectorVariant::isAvailable (Kind::avx2));
}

TEST (VectorVariant, OversamplersGiveTheSameBitsInBothBuilds)
{
    if (! bothBuildsAvailable())
        GTEST_SKIP() << "this processor runs only the baseline build";

    for (int stages = 1; stages < 4; ++stages)
        for (const auto numChannels : { 1, 2 })
        {
            SCOPED_TRACE (std::to_string (1 << stages) + "x, " + std::to_string (numChannels) + " channel(s)");
            const auto input = testSignal (numChannels, 0.9f);
            const auto shape = [] (juce::dsp::AudioBlock<float> block)
            {
                for (size_t c = 0; c < block.getNumChannels(); ++c)
                    for (size_t i = 0; i < block.getNumSamples(); ++i)
                        block.getChannelPointer (c)[i] = std::tanh (3.0f * block.getChannelPointer (c)[i]);
            };

            // The chain's oversampler: half-bands up and down to twice the
            // rate, then the steep last decimation.
            expectSameBitsFromBothBuilds (
                [&]
                {
                    auto oversampler = std::make_shared<Oversampler> (stages);
                    oversampler->initProcessing (maxBlock);
                    return [oversampler, shape] (juce::dsp::AudioBlock<float> block)
                    {
                        shape (oversampler->processSamplesUp (block));
                        oversampler->processSamplesDown (block);
                    };
                },
                input);
        }
}

TEST (VectorVariant, SaturatorModelsGiveTheSameBitsInBothBuilds)
{
    if (! bothBuildsAvailable())
        GTEST_SKIP() << "this processor runs only the baseline build";

    const auto input = testSignal (2, 1.5f);

    for (int from = 0; from < Saturator::numModels; ++from)
        for (int to = 0; to < Saturator::numModels; ++to)
        {
            SCOPED_TRACE (std::string (Saturator::modelNames[(size_t) from]) + " to "
                          + Saturator::modelNames[(size_t) to]);

            // Ramps of drive, heat and bias, and a crossfade when the models differ.
            expectSameBitsFromBothBuilds (
                [&]
                {
                    auto saturator = std::make_shared<Saturator>();
                    saturator->prepare (96000.0);
                    saturator->setModel (from);
                    saturator->setParameters (20.0f, 0.3f, 0.2f, true);
                    saturator->reset();
                    saturator->setParameters (32.0f, 0.8f, -0.3f, false);
                    saturator->setModel (to);
                    return [saturator] (juce::dsp::AudioBlock<float> block) { saturator->process (block); };
                },
                input);
        }
}
