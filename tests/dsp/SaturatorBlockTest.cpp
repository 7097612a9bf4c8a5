// The block path of Saturator::process, with its per-run control arrays and
// vectorised model loops, against the plain per-sample algorithm written out
// here and in SaturatorReference.h: one sample at a time, every smoother
// advanced once per sample, both models of a crossfade run on the same
// memory, new first.

#include "dsp/Saturator.h"
#include "tests/dsp/SaturatorReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Stereo = std::array<std::vector<float>, 2>;

/** The per-sample reference, run over the whole signal in one go. It works
    on the saturator's memory and smoothers; its crossfade count it keeps to
    itself (returned through the last argument). */
Stereo referenceProcess (Saturator& saturator, Stereo signal, int* crossfadeRemaining = nullptr)
{
    saturator.process (juce::dsp::AudioBlock<float>()); // sets the Tape low-pass for the heat target

    auto remaining = saturator.getCrossfadeRemaining();
    const auto length = saturator.getCrossfadeLength();

    for (size_t i = 0; i < signal[0].size(); ++i)
    {
        const auto d = saturator.driveGain.getNextValue();
        const auto h = saturator.heat.getNextValue();
        const auto b = saturator.bias.getNextValue();

        if (remaining > 0)
        {
            const auto w = 1.0f - (float) remaining / (float) length;
            --remaining;

            for (size_t c = 0; c < 2; ++c)
            {
                const auto x = d * signal[c][i];
                const auto yNew =
                    embrax::test::referenceSample (saturator, saturator.getModel(), x, saturator.channelState[c], h, b);
                const auto yOld = embrax::test::referenceSample (saturator,
                                                                 saturator.getPreviousModel(),
                                                                 x,
                                                                 saturator.channelState[c],
                                                                 h,
                                                                 b);
                signal[c][i] = yNew * w + yOld * (1.0f - w);
            }
        }
        else
        {
            for (size_t c = 0; c < 2; ++c)
                signal[c][i] = embrax::test::referenceSample (saturator,
                                                              saturator.getModel(),
                                                              d * signal[c][i],
                                                              saturator.channelState[c],
                                                              h,
                                                              b);
        }
    }

    if (crossfadeRemaining != nullptr)
        *crossfadeRemaining = remaining;

    return signal;
}

/** The same signal through process(), in blocks of the given lengths, cycled. */
Stereo blockProcess (Saturator& saturator, Stereo signal, const std::vector<size_t>& blockLengths)
{
    size_t start = 0;

    for (size_t k = 0; start < signal[0].size(); ++k)
    {
        const auto length = juce::jmin (blockLengths[k % blockLengths.size()], signal[0].size() - start);
        float* channels[] = { signal[0].data() + start, signal[1].data() + start };
        saturator.process (juce::dsp::AudioBlock<float> (channels, 2, length));
        start += length;
    }

    return signal;
}

/** Loud, quiet and silent stretches of two unrelated signals, so that every
    model's memory, gate and fold get exercised. */
Stereo makeSignal (size_t length)
{
    Stereo signal { std::vector<float> (length), std::vector<float> (length) };
    juce::Random random (3);

    for (size_t i = 0; i < length; ++i)
    {
        const auto section = (i / 3000) % 4;
        const auto level = section == 0 ? 1.2f : section == 1 ? 0.05f : section == 2 ? 0.0f : 0.4f;
        signal[0][i] = level * (float) std::sin (0.013 * (double) i) + 0.1f * level * random.nextFloat();
        signal[1][i] = level * (random.nextFloat() * 2.0f - 1.0f);
    }

    return signal;
}

struct Scenario
{
    const char* name;
    int fromModel, toModel; // toModel < 0: no model change
};

// Block lengths that cross the saturator's internal 512-sample runs at odd places.
const std::vector<size_t> blockLengths { 2048, 1, 700, 31, 1024, 513 };
} // namespace

TEST (SaturatorBlock, MatchesThePerSampleAlgorithmForEveryModelAndCrossfade)
{
    std::vector<Scenario> scenarios;
    const int models[] = { 0, 1, 2, 3, 4, 7 };

    for (auto from : models)
        for (auto to : models)
            scenarios.push_back ({ from < Saturator::numModels ? Saturator::modelNames[(size_t) from] : "out of range",
                                   from,
                                   from == to ? -1 : to });

    const auto signal = makeSignal (15000);

    for (const auto& scenario : scenarios)
    {
        Saturator saturator;
        saturator.prepare (176400.0);
        saturator.setModel (scenario.fromModel);
        saturator.setParameters (18.0f, 0.3f, 0.1f, true);
        saturator.reset();

        // Ramps of all three smoothers and, when asked, a model crossfade.
        saturator.setParameters (30.0f, 0.9f, -0.4f, false);
        if (scenario.toModel >= 0)
            saturator.setModel (scenario.toModel);

        auto reference = saturator;
        const auto expected = referenceProcess (reference, signal);
        const auto actual = blockProcess (saturator, signal, blockLengths);

        // Tape and Fry use no approximated function and must agree bit for
        // bit; the others go through the fast tanh and power, within 1e-6 of
        // the library, so within a few 1e-6 after the models' gains.
        const auto approximated = [] (int m) { return m == 0 || m == 2 || m == 3; };
        const auto exact =
            ! approximated (scenario.fromModel) && (scenario.toModel < 0 || ! approximated (scenario.toModel));
        const auto tolerance = exact ? 0.0f : 4.0e-6f;

        for (size_t c = 0; c < 2; ++c)
        {
            float worst = 0.0f;
            size_t worstIndex = 0;

            for (size_t i = 0; i < signal[c].size(); ++i)
            {
                const auto difference = std::abs (actual[c][i] - expected[c][i]);
                if (! (difference <= worst))
                {
                    worst = difference;
                    worstIndex = i;
                }
            }

            EXPECT_LE (worst, tolerance) << scenario.name << " to model " << scenario.toModel << ", channel " << c
                                         << ": largest difference from the per-sample algorithm at sample "
                                         << worstIndex << " (" << actual[c][worstIndex] << " against "
                                         << expected[c][worstIndex] << ")";
        }

        EXPECT_EQ (saturator.getCrossfadeRemaining(), 0);
    }
}

TEST (SaturatorBlock, LeavesTheSameMemoryAndSmootherStateBehind)
{
    // Stopping halfway through a crossfade and the ramps: the state carried
    // into the next block must be what the per-sample algorithm leaves.
    Saturator saturator;
    saturator.prepare (88200.0);
    saturator.setModel (3);
    saturator.setParameters (24.0f, 0.5f, 0.2f, true);
    saturator.reset();
    saturator.setParameters (6.0f, 0.1f, -0.2f, false);
    saturator.setModel (1);

    auto expected = saturator;
    const auto signal = makeSignal (700);
    int expectedRemaining = 0;
    referenceProcess (expected, signal, &expectedRemaining);

    blockProcess (saturator, signal, { 300, 400 });

    EXPECT_EQ (saturator.getCrossfadeRemaining(), expectedRemaining);
    EXPECT_EQ (expectedRemaining, 1058 - 700);
    EXPECT_EQ (saturator.driveGain.getCurrentValue(), expected.driveGain.getCurrentValue());
    EXPECT_EQ (saturator.heat.getCurrentValue(), expected.heat.getCurrentValue());
    EXPECT_EQ (saturator.bias.getCurrentValue(), expected.bias.getCurrentValue());

    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (saturator.channelState[c].tapeMemory, expected.channelState[c].tapeMemory) << "channel " << c;
        EXPECT_EQ (saturator.channelState[c].tapeLowpass, expected.channelState[c].tapeLowpass) << "channel " << c;
        EXPECT_EQ (saturator.channelState[c].fuzzEnvelope, expected.channelState[c].fuzzEnvelope) << "channel " << c;
        EXPECT_EQ (saturator.channelState[c].fuzzGate, expected.channelState[c].fuzzGate) << "channel " << c;
    }
}
