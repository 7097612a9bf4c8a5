// The dry path's delay against JUCE's DelayLine without interpolation, as the
// chain used it before: the same samples out, sample for sample, across runs
// of any length, changes of delay while running, and resets.

#include "dsp/DryDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST (DryDelay, GivesWhatJucesDelayLineGivesAcrossRunsDelayChangesAndResets)
{
    // JUCE limits a delay to the maximum given here, so this must be no smaller than
    // DryDelay::maxDelay for the two to stay comparable.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> reference { 4096 };
    reference.prepare ({ 48000.0, (juce::uint32) DryDelay::maxRun, 2 });
    reference.reset();
    DryDelay ours;
    ours.reset();

    juce::Random random (17);
    // Each entry holds for twenty rounds, so the 200 rounds go through the list once: round 60
    // takes index 3, a delay of 81. The jumps go both up and down, and from and to 0.
    const int delays[] = { 0, 66, 77, 81, 0, 5, 81, 66, DryDelay::maxDelay, 1 };
    int mismatches = 0, compared = 0;

    for (int round = 0; round < 200; ++round)
    {
        if (round % 20 == 0)
        {
            const auto delay = delays[(round / 20) % 10];
            reference.setDelay ((float) delay);
            ours.setDelay (delay);
        }

        // Round 150 falls inside the stretch with a delay of 66 (rounds 140 to 159). No setDelay
        // follows until round 160, so a reset has to drop the old samples and keep the delay.
        if (round == 150)
        {
            reference.reset();
            ours.reset();
        }

        // Rounds 0, 7, 14 and so on are runs of a single sample; the others have 1 to maxRun
        // samples, as nextInt leaves out its bound.
        const auto length = round % 7 == 0 ? 1 : 1 + random.nextInt (DryDelay::maxRun);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> input ((size_t) length), expected ((size_t) length), actual ((size_t) length);

            for (auto& x : input)
                x = random.nextFloat() * 2.0f - 1.0f;

            for (size_t i = 0; i < input.size(); ++i)
            {
                // The push comes before the pop, so that a delay of 0 gives back the sample just
                // pushed.
                reference.pushSample (channel, input[i]);
                expected[i] = reference.popSample (channel);
            }

            ours.process (channel, input.data(), actual.data(), length);

            for (size_t i = 0; i < input.size(); ++i, ++compared)
                mismatches += std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0 ? 1 : 0;
        }
    }

    EXPECT_EQ (mismatches, 0) << "of " << compared << " samples";
}

TEST (DryDelay, ClampsTheDelayToItsRange)
{
    DryDelay delay;
    delay.setDelay (-3);
    EXPECT_EQ (delay.getDelay(), 0);
    delay.setDelay (100000);
    EXPECT_EQ (delay.getDelay(), DryDelay::maxDelay);
}
