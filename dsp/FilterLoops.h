#pragma once

#include "dsp/DcBlocker.h"
#include "dsp/StereoBiquad.h"

#include <type_traits>

/** The signal chain's filter stages as loops over a chunk: the filters before
    the saturator (low cut, the input's DC blocker, crunch pre-emphasis) in one
    loop and those after it (crunch de-emphasis, tone, high cut, DC blocker) in
    another, one or two channels. */
namespace embrax::filterloops
{
// The filters before the saturator run as one loop over the chunk, and those
// after it as another: each biquad is a recursion through its own last
// output, and with the filters of a stage and both channels in one loop the
// processor overlaps their recursions where pass after pass it would wait on
// each of them in turn. The filters are worked on as local copies, which the
// compiler keeps in registers, and written back afterwards. Per filter and
// channel the arithmetic is exactly that of one filter at a time.
//
// A stage that is a pass-through (a shelf at 0 dB, a cut filter at its end)
// is left out of the loop: a shelf at 0 dB is exact (its memory stays 0), so
// leaving it out changes nothing.

/** How a cut filter takes part in a chunk. */
enum class Cut
{
    out,
    whole,
    blended
};

// A cut filter's share of the path, w: f * w + x * (1 - w) is exact at w = 0
// (the input) and at w = 1 (the filter).
template <Cut cut>
float cutSample (StereoBiquad& f, int c, float x, float w) noexcept
{
    if constexpr (cut == Cut::whole)
        return f.processSample (c, x);
    else if constexpr (cut == Cut::blended)
        return f.processSample (c, x) * w + x * (1.0f - w);
    else
        return x;
}

/** Calls body with the cut's mode as a type. */
template <typename Body>
void withCut (Cut cut, Body&& body)
{
    switch (cut)
    {
        case Cut::whole:
            body (std::integral_constant<Cut, Cut::whole> {});
            break;
        case Cut::blended:
            body (std::integral_constant<Cut, Cut::blended> {});
            break;
        case Cut::out:
            body (std::integral_constant<Cut, Cut::out> {});
            break;
    }
}

/** Calls body with the flag as a type. */
template <typename Body>
void withFlag (bool flag, Body&& body)
{
    if (flag)
        body (std::true_type {});
    else
        body (std::false_type {});
}

// GCC's straight-line vectoriser, packing the two channels of these loops,
// moves their results in the last bit against the same arithmetic done one
// channel at a time (seen with GCC 12); the loops keep to the latter.
#if defined(__GNUC__) && ! defined(__clang__)
    #define EMBRAX_CHANNELS_UNPACKED __attribute__ ((optimize ("no-tree-slp-vectorize")))
#else
    #define EMBRAX_CHANNELS_UNPACKED
#endif

/** Low cut, the input's DC blocker and the crunch pre-emphasis. */
template <int numChannels, Cut cut, bool crunch>
EMBRAX_CHANNELS_UNPACKED void preFilterLoop (float* const* samples,
                                             int n,
                                             StereoBiquad& lowCutFilter,
                                             const float* cutWeights,
                                             DcBlocker& dcBlocker,
                                             StereoBiquad& preEmphasis) noexcept
{
    auto lowCut = lowCutFilter;
    auto dc = dcBlocker;
    auto pre = preEmphasis;

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto x = cutSample<cut> (lowCut, c, samples[c][i], cutWeights[i]);
            x = dc.processSample (c, x);

            if constexpr (crunch)
                x = pre.processSample (c, x);

            samples[c][i] = x;
        }
    }

    lowCutFilter = lowCut;
    dcBlocker = dc;
    preEmphasis = pre;
}

/** The crunch de-emphasis, the tone tilt, the high cut and the DC blocker. */
template <int numChannels, bool crunch, bool tone, Cut cut>
EMBRAX_CHANNELS_UNPACKED void postFilterLoop (float* const* samples,
                                              int n,
                                              StereoBiquad& deEmphasis,
                                              StereoBiquad& toneShelf,
                                              float toneGain,
                                              StereoBiquad& highCutFilter,
                                              const float* cutWeights,
                                              DcBlocker& dcBlocker) noexcept
{
    auto de = deEmphasis;
    auto shelf = toneShelf;
    auto highCut = highCutFilter;
    auto dc = dcBlocker;

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto x = samples[c][i];

            if constexpr (crunch)
                x = de.processSample (c, x);

            if constexpr (tone)
                x = toneGain * shelf.processSample (c, x);

            x = cutSample<cut> (highCut, c, x, cutWeights[i]);
            samples[c][i] = dc.processSample (c, x);
        }
    }

    deEmphasis = de;
    toneShelf = shelf;
    highCutFilter = highCut;
    dcBlocker = dc;
}
} // namespace embrax::filterloops
