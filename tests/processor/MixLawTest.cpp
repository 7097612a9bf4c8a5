// The dry/wet mix at its wet end and in between, bit for bit: at 100 % the
// output is the wet path alone times the output gain, and at any other
// setting it is the wet and the delayed dry weighted by the mix.

#include "ProcessorTestSupport.h"

#include "compat/JuceCompat.h"
#include "dsp/Decibels.h"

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
