// The chain's filter stages, each run as one loop over the chunk, against the
// same filters applied one at a time: the same bits for every combination of
// the stages in use, mono and stereo. (GCC's vectoriser once moved the loops'
// results in the last bit when it packed the two channels.)

#include "dsp/FilterLoops.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

using namespace embrax::filterloops;

namespace
{
constexpr int length = 256;
constexpr double rate = 48000.0;

// Noise in two channels, fixed by the seed: two signals made from one seed hold the same samples,
// which gives the fused loop and the reference the same input. Do not copy one: the copy's
// pointerArray would still point into the channels of the signal it was copied from.
struct Signal
{
    explicit Signal (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (auto& channel : channels)
            for (auto& x : channel)
                x = sample (random);
    }

    float* const* pointers() { return pointerArray.data(); }

    std::array<std::vector<float>, 2> channels { std::vector<float> (length), std::vector<float> (length) };
    // Declared after channels because members are initialised in the order of declaration, and
    // these pointers are taken from vectors that must exist by then. They hold as long as the
    // vectors are not resized.
    std::array<float*, 2> pointerArray { channels[0].data(), channels[1].data() };
};

/** Each filter of a stage and its memory, with some history already in them. */
struct Filters
{
    // Nothing here is random, so two objects start with equal coefficients and equal memories. The
    // tests rely on that when they give one to the loop and one to the reference.
    Filters()
    {
        lowCut.setHighPass (rate, 80.0);
        crunch.setHighShelf (rate, 1800.0, 7.5);
        deEmphasis.setHighShelf (rate, 1800.0, -4.5);
        tone.setHighShelf (rate, 900.0, 3.0);
        highCut.setLowPass (rate, 12000.0);
        inputDc.prepare (rate, 5.0);
        outputDc.prepare (rate, 8.0);

        // Channel 0 gets 0.25 and channel 1 gets 0.5. With different histories, a loop that took
        // one channel's memory for the other's would give different output. The two DC blockers
        // are not in this list and start as prepare leaves them.
        for (int c = 0; c < 2; ++c)
            for (auto* filter : { &lowCut, &crunch, &deEmphasis, &tone, &highCut })
                filter->setSteadyState (c, 0.25f * (float) (c + 1));
    }

    StereoBiquad lowCut, crunch, deEmphasis, tone, highCut;
    DcBlocker inputDc, outputDc;
};

/** One filter over the whole signal, as a pass of its own. */
template <typename Filter>
void onePass (Signal& signal, int numChannels, Filter& filter, float gain = 1.0f)
{
    // Each call moves the filter's memory for channel c on by one sample, so the samples must be
    // taken in order and once only. The gain multiplies the filter's output, and its default of 1
    // leaves that output unchanged.
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < numChannels; ++c)
            signal.channels[(size_t) c][(size_t) i] =
                gain * filter.processSample (c, signal.channels[(size_t) c][(size_t) i]);
}

/** A cut filter blended in by the weights, as a pass of its own. */
void blendedPass (Signal& signal, int numChannels, StereoBiquad& filter, const std::vector<float>& weights)
{
    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& x = signal.channels[(size_t) c][(size_t) i];
            const auto w = weights[(size_t) i];
            // The filter runs even where the weight is 0, so its memory follows the signal through
            // the whole fade. With the fade below, sample 64 has weight 0.25 and becomes 0.25 of
            // the filtered value plus 0.75 of the unfiltered one. Keep the expression in this
            // form: an algebraic equal such as x + w * (y - x) can round differently, and the
            // comparison is by bits.
            x = filter.processSample (c, x) * w + x * (1.0f - w);
        }
    }
}

// Cut::out matches neither branch, so it leaves both the signal and the filter's memory as they
// were.
void cutPass (Signal& signal, int numChannels, Cut cut, StereoBiquad& filter, const std::vector<float>& weights)
{
    if (cut == Cut::whole)
        onePass (signal, numChannels, filter);
    else if (cut == Cut::blended)
        blendedPass (signal, numChannels, filter, weights);
}

// Compares bytes, not values, so 0 and -0 count as different and no tolerance hides a change in
// the last bit. Only the channels in use are looked at; in a mono run the second one is ignored.
bool sameBits (const Signal& a, const Signal& b, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        if (std::memcmp (a.channels[(size_t) c].data(), b.channels[(size_t) c].data(), length * sizeof (float)) != 0)
            return false;

    return true;
}

std::vector<float> fadeIn()
{
    std::vector<float> weights (length);

    // Runs from 0 to 255/256 and never reaches 1. The multiples of 1/256 are exact in a float, and
    // so is one minus each of them, so the weights themselves bring in no rounding.
    for (int i = 0; i < length; ++i)
        weights[(size_t) i] = (float) i / length;

    return weights;
}
} // namespace

// Goes through 2 x 3 x 2 = 12 combinations. EXPECT_TRUE does not stop the test, so one run reports
// every combination that differs, each named by its trace.
TEST (FilterLoops, BeforeTheSaturatorTheyGiveTheFiltersOneAtATime)
{
    const auto weights = fadeIn();

    for (const int numChannels : { 1, 2 })
    {
        for (const auto cutMode : { Cut::out, Cut::whole, Cut::blended })
        {
            for (const bool crunch : { false, true })
            {
                SCOPED_TRACE (testing::Message()
                              << numChannels << " channels, cut " << (int) cutMode << ", crunch " << crunch);
                // Made anew for each combination, so no samples or filter memories carry over from
                // the one before. The filters need two sets because processing changes them: with
                // a shared set, the reference would start from the memories the loop had left.
                Signal fused (7), reference (7);
                Filters loopFilters, referenceFilters;

                // The loop takes its modes as template arguments, which must be constants, while
                // the test has them as run-time values. The helpers call the lambda with an object
                // whose type carries the value, so decltype (cut)::value can be used as a constant
                // inside.
                withCut (cutMode,
                         [&] (auto cut)
                         {
                             withFlag (crunch,
                                       [&] (auto withCrunch)
                                       {
                                           const auto run = [&] (auto channels)
                                           {
                                               preFilterLoop<decltype (channels)::value,
                                                             decltype (cut)::value,
                                                             decltype (withCrunch)::value> (fused.pointers(),
                                                                                            length,
                                                                                            loopFilters.lowCut,
                                                                                            weights.data(),
                                                                                            loopFilters.inputDc,
                                                                                            loopFilters.crunch);
                                           };

                                           // The number of channels is turned into a type in the
                                           // same way, here by hand.
                                           if (numChannels > 1)
                                               run (std::integral_constant<int, 2> {});
                                           else
                                               run (std::integral_constant<int, 1> {});
                                       });
                         });

                // The order is part of what is tested: low cut, DC blocker, then crunch. In exact
                // arithmetic linear filters could change places once settled, but in floats
                // another order rounds differently and the bits would no longer match.
                cutPass (reference, numChannels, cutMode, referenceFilters.lowCut, weights);
                onePass (reference, numChannels, referenceFilters.inputDc);

                if (crunch)
                    onePass (reference, numChannels, referenceFilters.crunch);

                EXPECT_TRUE (sameBits (fused, reference, numChannels));
            }
        }
    }
}

TEST (FilterLoops, AfterTheSaturatorTheyGiveTheFiltersOneAtATime)
{
    const auto weights = fadeIn();
    // Belongs to the tone filter: the loop is handed it in every case, but the reference applies
    // it only when tone is on, so with tone off the loop must leave the level alone.
    const auto toneGain = 0.84f;

    for (const int numChannels : { 1, 2 })
    {
        for (const auto cutMode : { Cut::out, Cut::whole, Cut::blended })
        {
            for (const bool crunch : { false, true })
            {
                for (const bool tone : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << numChannels << " channels, cut " << (int) cutMode << ", crunch "
                                                     << crunch << ", tone " << tone);
                    Signal fused (11), reference (11);
                    Filters loopFilters, referenceFilters;

                    // Here there are 2 x 3 x 2 x 2 = 24 combinations, with one more nested helper
                    // for the second flag.
                    withFlag (crunch,
                              [&] (auto withCrunch)
                              {
                                  withFlag (tone,
                                            [&] (auto withTone)
                                            {
                                                withCut (cutMode,
                                                         [&] (auto cut)
                                                         {
                                                             const auto run = [&] (auto channels)
                                                             {
                                                                 // The template arguments come in another order than
                                                                 // in preFilterLoop, with the cut last instead of
                                                                 // second. Crunch and tone are both flags, so
                                                                 // exchanging them would still compile and run the
                                                                 // wrong filters.
                                                                 postFilterLoop<decltype (channels)::value,
                                                                                decltype (withCrunch)::value,
                                                                                decltype (withTone)::value,
                                                                                decltype (cut)::value> (
                                                                     fused.pointers(),
                                                                     length,
                                                                     loopFilters.deEmphasis,
                                                                     loopFilters.tone,
                                                                     toneGain,
                                                                     loopFilters.highCut,
                                                                     weights.data(),
                                                                     loopFilters.outputDc);
                                                             };

                                                             if (numChannels > 1)
                                                                 run (std::integral_constant<int, 2> {});
                                                             else
                                                                 run (std::integral_constant<int, 1> {});
                                                         });
                                            });
                              });

                    // The crunch flag now selects the de-emphasis, a shelf at the same 1800 Hz as
                    // the crunch filter but with -4.5 where that has 7.5.
                    if (crunch)
                        onePass (reference, numChannels, referenceFilters.deEmphasis);

                    if (tone)
                        onePass (reference, numChannels, referenceFilters.tone, toneGain);

                    // The high cut follows the tone gain, so a blended cut mixes samples that
                    // already carry the gain. The output DC blocker comes last and runs in every
                    // combination.
                    cutPass (reference, numChannels, cutMode, referenceFilters.highCut, weights);
                    onePass (reference, numChannels, referenceFilters.outputDc);

                    EXPECT_TRUE (sameBits (fused, reference, numChannels));
                }
            }
        }
    }
}
