#pragma once

// JUCE's own oversampler built from a run of the half-band stages the chain
// uses, as a reference for our own.

#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace embrax::test
{

/** JUCE's stages from..to-1 as an oversampler of their own, without latency compensation. */
inline std::unique_ptr<juce::dsp::Oversampling<float>> juceStages (size_t from, size_t to, int maxBlock)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    auto oversampling = std::make_unique<Oversampling> (2);
    oversampling->clearOversamplingStages();

    for (auto s = from; s < to; ++s)
    {
        const auto design = HalfBandOversampler::maximumQualityStage (s);
        oversampling->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                            design.upWidth,
                                            design.upStopbandDecibels,
                                            design.downWidth,
                                            design.downStopbandDecibels);
    }

    oversampling->initProcessing ((size_t) maxBlock << from);
    return oversampling;
}

} // namespace embrax::test
