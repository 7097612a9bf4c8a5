// The dry/wet mix at its wet end and in between, bit for bit: at 100 % the
// output is the wet path alone times the output gain, and at any other
// setting it is the wet and the delayed dry weighted by the mix. Then the
// glides of the mix, the output gain and the bypass, sample by sample.

#include "ProcessorTestSupport.h"

#include "compat/JuceCompat.h"
#include "dsp/Decibels.h"

#include <cstring>

using embrax::test::makeNoise;
using embrax::test::makePrepared;
using embrax::test::processInBlocks;
using Access = EmbraxAudioProcessorTestAccess;
using Settings = std::initializer_list<std::pair<const char*, float>>;

namespace
{
constexpr int length = 3000;

/** Hot settings of a model with the auto gain off, so that the wet path's
    gain is its own; each model at another oversampling factor. */
std::unique_ptr<EmbraxAudioProcessor> makeHot (int model, float mix, float outputDecibels, int factorIndex = -1)
{
    return makePrepared ({ { "model", (float) model },
                           { "drive", 30.0f },
                           { "bias", 25.0f },
                           { "crunch", 40.0f },
                           { "oversampling", (float) (factorIndex >= 0 ? factorIndex : model % 4) },
                           { "autoGain", 0.0f },
                           { "mix", mix },
                           { "output", outputDecibels } });
}

juce::AudioBuffer<float> rendered (EmbraxAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    auto buffer = input;
    processInBlocks (processor, buffer, 700);
    return buffer;
}

int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int differences = 0;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differences += embrax::compat::exactlyEqual (a.getSample (c, i), b.getSample (c, i)) ? 0 : 1;

    return differences;
}
} // namespace

TEST (Mix, HundredLetsNoDryThrough)
{
    // Two processors run the same input, and one of them has its dry delay
    // cleared halfway: from there its dry signal differs for a latency's
    // worth of samples, while both wet paths go on alike. At 100 % that must
    // not show in a single bit; just below, it must.
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const auto input = makeNoise (2, length, 0.8f, model + 20);

        const auto differencesAt = [&] (float mix)
        {
            // Oversampled, so that there is a latency and a dry delay to clear.
            auto intact = makeHot (model, mix, -7.5f, 1 + model % 3);
            auto cleared = makeHot (model, mix, -7.5f, 1 + model % 3);

            auto first = rendered (*intact, input), second = rendered (*cleared, input);
            Access (*cleared).dryDelay().reset();
            return countDifferences (rendered (*intact, input), rendered (*cleared, input))
                   + countDifferences (first, second);
        };

        EXPECT_EQ (differencesAt (100.0f), 0);

        EXPECT_GT (differencesAt (99.0f), 0) << "the test sees the dry at 99 %";
    }
}

TEST (Mix, HundredIsTheWetPathTimesTheOutputGain)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const auto input = makeNoise (2, length, 0.8f, model + 30);
        const auto unity = rendered (*makeHot (model, 100.0f, 0.0f), input);

        for (const auto outputDecibels : { -7.5f, 12.0f })
        {
            const auto out = rendered (*makeHot (model, 100.0f, outputDecibels), input);
            const auto gain = Decibels::toGain (outputDecibels);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (out.getSample (c, i), unity.getSample (c, i) * gain)
                        << outputDecibels << " dB, channel " << c << " sample " << i;
        }
    }
}

TEST (Mix, BetweenTheEndsWeighsTheWetAndTheDelayedDry)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE (model);
        const auto input = makeNoise (2, length, 0.8f, model + 40);
        auto wetProcessor = makeHot (model, 100.0f, 0.0f);
        const auto latency = wetProcessor->getLatencySamples();
        const auto wet = rendered (*wetProcessor, input);

        for (const auto mixPercent : { 1.0f, 30.0f, 50.0f, 85.5f, 99.0f })
        {
            const auto out = rendered (*makeHot (model, mixPercent, 0.0f), input);
            const auto m = mixPercent * 0.01f;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const auto dry = i >= latency ? input.getSample (c, i - latency) : 0.0f;
                    ASSERT_EQ (out.getSample (c, i), wet.getSample (c, i) * m + dry * (1.0f - m))
                        << mixPercent << " %, channel " << c << " sample " << i;
                }
        }
    }
}

TEST (Bypass, CrossfadesLinearlyOverTwentyMillisecondsBothWays)
{
    // Bypass toggled at sample 1000 and back at 3000: over the 882 samples
    // after each (20 ms at 44.1 kHz) the output moves linearly between the
    // running chain's output (its twin, never bypassed) and the delayed dry.
    const std::initializer_list<std::pair<const char*, float>> hot = {
        { "model", 3.0f }, { "drive", 40.0f }, { "mix", 80.0f }, { "output", 6.0f }, { "oversampling", 1.0f },
    };
    auto bypassed = makePrepared (hot);
    auto twin = makePrepared (hot);
    const auto latency = bypassed->getLatencySamples();
    const auto input = makeNoise (2, 5000, 0.7f, 7);
    const auto chain = rendered (*twin, input);

    auto out = input;
    const auto processRange = [&] (int start, int count)
    {
        juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 2, start, count);
        processInBlocks (*bypassed, part, 500);
    };

    processRange (0, 1000);
    embrax::test::setParameter (*bypassed, "bypass", 1.0f);
    processRange (1000, 2000);
    embrax::test::setParameter (*bypassed, "bypass", 0.0f);
    processRange (3000, 2000);

    constexpr int crossfade = 882;

    for (const auto& [start, engaging] : { std::pair { 1000, true }, std::pair { 3000, false } })
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < crossfade + 100; ++k)
            {
                const auto i = start + k;
                const auto ramp = juce::jmin (1.0, (double) (k + 1) / crossfade);
                const auto p = engaging ? ramp : 1.0 - ramp;
                const auto dry = (double) input.getSample (c, i - latency);
                const auto wanted = dry * p + (double) chain.getSample (c, i) * (1.0 - p);
                ASSERT_NEAR (out.getSample (c, i), wanted, 1.0e-4 * (1.0 + std::abs (wanted)))
                    << (engaging ? "engaging" : "releasing") << ", channel " << c << ", sample " << k
                    << " of the crossfade";
            }
}

TEST (Mix, MixAndOutputGainGlideLinearlyOverThirtyMilliseconds)
{
    // Mix from 100 % to 20 % and the output from 0 dB to -12 dB, each changed
    // at sample 1000 of a running chain (auto gain off, so that the wet path
    // is the same at any mix): over the next 1323 samples (30 ms at 44.1 kHz)
    // each moves linearly, then holds.
    struct Case
    {
        const char* id;
        float from, to;
    };

    for (const auto& c : { Case { "mix", 100.0f, 20.0f }, Case { "output", 0.0f, -12.0f } })
    {
        SCOPED_TRACE (c.id);
        auto gliding = makeHot (2, 100.0f, 0.0f, 2);
        const auto latency = gliding->getLatencySamples();
        const auto input = makeNoise (2, 4000, 0.7f, 9);
        const auto wet = rendered (*makeHot (2, 100.0f, 0.0f, 2), input);

        auto out = input;
        juce::AudioBuffer<float> head (out.getArrayOfWritePointers(), 2, 0, 1000);
        processInBlocks (*gliding, head, 500);
        embrax::test::setParameter (*gliding, c.id, c.to);
        juce::AudioBuffer<float> tail (out.getArrayOfWritePointers(), 2, 1000, 3000);
        processInBlocks (*gliding, tail, 500);

        const auto isMix = std::strcmp (c.id, "mix") == 0;
        const auto valueAt = [&c, isMix] (double ramp)
        {
            const auto from = isMix ? c.from * 0.01 : (double) Decibels::toGain (c.from);
            const auto to = isMix ? c.to * 0.01 : (double) Decibels::toGain (c.to);
            return from + (to - from) * ramp;
        };

        constexpr int glide = 1323;

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < glide + 200; ++k)
            {
                const auto i = 1000 + k;
                const auto value = valueAt (juce::jmin (1.0, (double) (k + 1) / glide));
                const auto dry = (double) input.getSample (ch, i - latency);
                const auto w = (double) wet.getSample (ch, i);
                const auto wanted = isMix ? w * value + dry * (1.0 - value) : w * value;
                ASSERT_NEAR (out.getSample (ch, i), wanted, 1.0e-4 * (1.0 + std::abs (wanted)))
                    << "channel " << ch << ", sample " << k << " of the glide";
            }
    }
}
