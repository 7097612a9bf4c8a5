#pragma once

// One sample of one saturation model written plainly, with the library's
// math: the reference the saturator's vectorised block loops are checked
// against.

#include "dsp/Saturator.h"
#include "dsp/SaturatorFormulas.h"

#include <cmath>

namespace embrax::test
{

/** One sample of a model, updating that channel's memory. x is the driven
    sample; heat 0..1, bias -1..1. The Tape low-pass is the saturator's
    (set by its last process call); Fuzz's envelope follows |x| with 0.5 ms
    attack and 30 ms release, its gate opens in 2 ms and closes in 120 ms. */
inline float referenceSample (const Saturator& saturator,
                              int model,
                              float x,
                              Saturator::ChannelState& state,
                              float heat,
                              float bias)
{
    if (model == (int) SaturationModel::tape)
    {
        const auto pulled = (state.tapeMemory - x) * (0.05f + 0.2f * heat) + x;
        const auto y = Saturator::shape (model, pulled, heat, bias);
        state.tapeMemory = y;
        state.tapeLowpass += (y - state.tapeLowpass) * saturator.getTapeLowpassCoefficient();
        return state.tapeLowpass;
    }

    if (model == (int) SaturationModel::fuzz)
    {
        const auto rate = saturator.getSampleRate();
        const auto coefficient = [rate] (double seconds) { return Saturator::coefficientFromTime (seconds, rate); };

        const auto a = std::abs (x);
        state.fuzzEnvelope +=
            (a - state.fuzzEnvelope) * (a > state.fuzzEnvelope ? coefficient (0.0005) : coefficient (0.03));

        // Below the threshold the gate closes along a cubic law.
        const auto r = state.fuzzEnvelope / (0.02f + 0.06f * heat);
        const auto target = r < 1.0f ? r * r * r : 1.0f;
        state.fuzzGate +=
            (target - state.fuzzGate) * (target > state.fuzzGate ? coefficient (0.002) : coefficient (0.12));

        return state.fuzzGate * Saturator::shape (model, x, heat, bias);
    }

    return Saturator::shape (model, x, heat, bias);
}

} // namespace embrax::test
