// Our half-band oversampler against juce::dsp::Oversampling set up as the
// chain set it up before (maximum-quality equiripple FIR half-bands, integer
// latency): sample by sample, upsampled and decimated, at every factor, in
// mono and in stereo, across block sizes; and against itself across block
// cuts.

#include "dsp/HalfBandOversampler.h"
#include "dsp/AntiAliasDecimator.h"
#include "tests/dsp/JuceOversamplingStages.h"
#include "tests/dsp/VectorVariants.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

/** Runs the stages of the block last upsampled down to twice the host's
    rate and no further (the oversampler's own path to its last decimation),
    into output: 2 * numHostSamples samples per channel. */
struct HalfBandOversamplerTestAccess
{
    static void processSamplesDownToTwiceRate (HalfBandOversampler& oversampler,
                                               float* const* output,
                                               size_t numChannels,
                                               size_t numHostSamples)
    {
        constexpr auto run = (size_t) HalfBandOversampler::runLength;

        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto* upsampled = oversampler.upsampled[c].data();

            if (oversampler.stages.size() == 1)
            {
                std::copy (upsampled, upsampled + 2 * numHostSamples, output[c]);
                continue;
            }

            for (size_t start = 0; start < numHostSamples; start += run)
                oversampler.downToTwiceRate (c,
                                             upsampled + start * oversampler.factor,
                                             (int) std::min (run, numHostSamples - start),
                                             output[c] + 2 * start);
        }
    }
};

namespace
{
constexpr int maxBlock = 256;
constexpr int signalLength = 4000;

using Signal = std::vector<std::vector<float>>;

/** Noise, a low and a high sine and a few full-scale steps, different on the two channels. */
Signal testSignal (int numChannels)
{
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) signalLength));
    juce::Random random (7);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < signalLength; ++i)
        {
            const auto t = (double) i / 48000.0;
            auto x = 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (97.0 + 31.0 * c) * t)
                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 17000.0 * t)
                     + 0.2 * (random.nextDouble() * 2.0 - 1.0);

            if ((i / 500) % 4 == 3)
                x = (i % 2 == 0) ? 1.0 : -1.0;

            signal[(size_t) c][(size_t) i] = (float) x;
        }

    return signal;
}

/** What the chain does between the two passes, here a plain saturating curve
    so that the decimator has harmonics to remove. */
void shape (juce::dsp::AudioBlock<float> block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = std::tanh (3.0f * samples[i]);
    }
}

/** Block lengths: a fixed one, or (size 0) seeded random ones from 1 to maxBlock. */
std::vector<int> blockLengths (int size)
{
    std::vector<int> lengths;
    juce::Random random (size + 11);

    for (int total = 0; total < signalLength;)
    {
        const auto length = juce::jmin (signalLength - total, size > 0 ? size : 1 + random.nextInt (maxBlock));
        lengths.push_back (length);
        total += length;
    }

    return lengths;
}

struct Output
{
    Signal upsampled, decimated;
};

/** Runs a signal through an oversampler (ours or JUCE's) block by block. */
template <typename Oversampler>
Output run (Oversampler& oversampler,
            const Signal& input,
            const std::vector<int>& lengths,
            const std::function<void (juce::dsp::AudioBlock<float>)>& between = shape)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread

    const auto numChannels = input.size();
    const auto factor = oversampler.getOversamplingFactor();
    Output output { Signal (numChannels), input };
    int start = 0;

    for (const auto length : lengths)
    {
        std::vector<float*> pointers;

        for (auto& channel : output.decimated)
            pointers.push_back (channel.data() + start);

        juce::dsp::AudioBlock<float> block (pointers.data(), numChannels, (size_t) length);
        auto up = oversampler.processSamplesUp (block);

        for (size_t c = 0; c < numChannels; ++c)
            output.upsampled[c].insert (output.upsampled[c].end(),
                                        up.getChannelPointer (c),
                                        up.getChannelPointer (c) + (size_t) length * factor);

        between (up);
        oversampler.processSamplesDown (block);
        start += length;
    }

    return output;
}

float largestDifference (const Signal& a, const Signal& b)
{
    auto largest = 0.0f;

    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = juce::jmax (largest, std::abs (a[c][i] - b[c][i]));

    return largest;
}

bool identical (const Signal& a, const Signal& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() || std::memcmp (a[c].data(), b[c].data(), a[c].size() * sizeof (float)) != 0)
            return false;

    return true;
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeReference (size_t stages)
{
    auto reference =
        std::make_unique<juce::dsp::Oversampling<float>> (2,
                                                          stages,
                                                          juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                          true,
                                                          true);
    reference->initProcessing ((size_t) maxBlock);
    return reference;
}

/** Ours with the chain's last decimation. */
std::unique_ptr<HalfBandOversampler> makeOurs (size_t stages)
{
    auto ours = std::make_unique<HalfBandOversampler> (stages);
    AntiAliasDecimator decimator;
    decimator.prepare (0.0);
    ours->setFinalDecimation (std::vector<float> (decimator.getTaps().begin(), decimator.getTaps().end()));
    ours->initProcessing ((size_t) maxBlock);
    return ours;
}
} // namespace

// Every factor, mono and stereo, blocks of 1, 3, 64, 100 and 256 samples and
// random ones, with each build of the loops the processor can run: the
// upsampled signal equals JUCE's within float rounding. The largest
// difference found is printed; with the same operations in the same order it
// is zero. (The way down is JUCE's upper stages, below, and then the chain's
// own last decimation, in OversamplerTest.cpp.)
TEST (HalfBandOversampler, UpsamplesAsJucesOversamplingSampleBySample)
{
    auto largestUp = 0.0f;

    for (const auto variant : embrax::test::availableVectorVariants())
        for (size_t stages = 1; stages < 4; ++stages)
            for (const auto numChannels : { 1, 2 })
                for (const auto size : { 1, 3, 64, 100, 256, 0 })
                {
                    const embrax::test::ScopedVectorVariant build (variant);
                    SCOPED_TRACE (embrax::test::vectorVariantName (variant) + ", " + std::to_string (1 << stages)
                                  + "x, " + std::to_string (numChannels) + " channel(s), blocks of "
                                  + (size > 0 ? std::to_string (size) : std::string ("random length")));

                    const auto input = testSignal (numChannels);
                    const auto lengths = blockLengths (size);
                    auto reference = makeReference (stages);
                    auto ours = makeOurs (stages);
                    const auto expected = run (*reference, input, lengths);
                    const auto actual = run (*ours, input, lengths);

                    const auto up = largestDifference (expected.upsampled, actual.upsampled);
                    EXPECT_LE (up, 1.0e-6f);
                    largestUp = juce::jmax (largestUp, up);
                }

    std::printf ("largest difference from juce::dsp::Oversampling: %g upsampled\n", (double) largestUp);
    RecordProperty ("largestDifferenceUpsampled", std::to_string (largestUp));
}

// Where the blocks are cut changes nothing: the runs and the vector and
// scalar paths that a cut moves samples between compute the same sums, in
// each build of the loops.
TEST (HalfBandOversampler, OutputDoesNotDependOnBlockCuts)
{
    for (const auto variant : embrax::test::availableVectorVariants())
        for (size_t stages = 1; stages < 4; ++stages)
            for (const auto numChannels : { 1, 2 })
            {
                const embrax::test::ScopedVectorVariant build (variant);
                SCOPED_TRACE (embrax::test::vectorVariantName (variant));
                const auto input = testSignal (numChannels);
                auto whole = makeOurs (stages);
                const auto expected = run (*whole, input, blockLengths (maxBlock));

                for (const auto size : { 1, 5, 17, 64, 65, 200, 0 })
                {
                    auto cut = makeOurs (stages);
                    const auto actual = run (*cut, input, blockLengths (size));
                    EXPECT_TRUE (identical (expected.upsampled, actual.upsampled))
                        << (1 << stages) << "x, blocks " << size;
                    EXPECT_TRUE (identical (expected.decimated, actual.decimated))
                        << (1 << stages) << "x, blocks " << size;
                }
            }
}

// reset() brings back the state of a fresh oversampler.
TEST (HalfBandOversampler, ResetForgetsThePast)
{
    const auto input = testSignal (2);
    const auto lengths = blockLengths (0);

    for (size_t stages = 1; stages < 4; ++stages)
    {
        auto used = makeOurs (stages);
        run (*used, input, lengths);
        used->reset();
        auto fresh = makeOurs (stages);
        EXPECT_TRUE (identical (run (*used, input, lengths).decimated, run (*fresh, input, lengths).decimated));
    }
}

// Down to twice the host's rate only, for a last decimation of one's own:
// the same as JUCE's upper stages alone (built as an oversampler of their own,
// without latency compensation) on the output of its first stage.
TEST (HalfBandOversampler, StopsAtTwiceTheHostRateAsJucesUpperStagesDo)
{
    const auto makeJuce = [] (size_t from, size_t to) { return embrax::test::juceStages (from, to, maxBlock); };

    for (size_t stages = 1; stages < 4; ++stages)
    {
        juce::ScopedNoDenormals noDenormals;
        auto first = makeJuce (0, 1);
        auto upper = stages > 1 ? makeJuce (1, stages) : nullptr;
        auto ours = makeOurs (stages);

        const auto input = testSignal (2);
        auto largest = 0.0f;
        int start = 0;

        for (const auto length : blockLengths (0))
        {
            const float* channels[] = { input[0].data() + start, input[1].data() + start };
            const juce::dsp::AudioBlock<const float> block (channels, 2, (size_t) length);

            auto twiceRate = first->processSamplesUp (block);
            auto top = upper != nullptr ? upper->processSamplesUp (twiceRate) : twiceRate;
            shape (top);

            if (upper != nullptr)
                upper->processSamplesDown (twiceRate);

            shape (ours->processSamplesUp (block));
            std::vector<float> left ((size_t) (2 * length)), right ((size_t) (2 * length));
            float* outputs[] = { left.data(), right.data() };
            HalfBandOversamplerTestAccess::processSamplesDownToTwiceRate (*ours, outputs, 2, (size_t) length);

            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < (size_t) (2 * length); ++i)
                    largest = juce::jmax (largest, std::abs (outputs[c][i] - twiceRate.getSample ((int) c, (int) i)));

            start += length;
        }

        EXPECT_LE (largest, 1.0e-6f) << (1 << stages) << "x";
    }
}
