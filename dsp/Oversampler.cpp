#include "dsp/Oversampler.h"

#include <cmath>

namespace
{
using Oversampling = juce::dsp::Oversampling<float>;

// The designs JUCE's oversampler uses for stage n (0 next to the host) at
// maximum quality.
float transitionUp (int n) { return 0.10f * (n == 0 ? 0.5f : 1.0f); }
float transitionDown (int n) { return 0.12f * (n == 0 ? 0.5f : 1.0f); }
float stopbandUp (int n) { return -90.0f + 10.0f * (float) n; }
float stopbandDown (int n) { return -75.0f + 10.0f * (float) n; }

void addStage (Oversampling& oversampling, int n)
{
    oversampling.addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                       transitionUp (n),
                                       stopbandUp (n),
                                       transitionDown (n),
                                       stopbandDown (n));
}
} // namespace

Oversampler::Oversampler (int stages) :
    numStages (stages)
{
    if (numStages == 0)
        return;

    // The host-side stage is used on the way up only; the way down ends in
    // the decimator instead.
    first = std::make_unique<Oversampling> (2);
    first->clearOversamplingStages();
    addStage (*first, 0);

    if (numStages > 1)
    {
        upper = std::make_unique<Oversampling> (2);
        upper->clearOversamplingStages();

        for (int n = 1; n < numStages; ++n)
            addStage (*upper, n);
    }

    initProcessing (1);
}

void Oversampler::initProcessing (int maxSamples)
{
    if (numStages == 0)
        return;

    first->initProcessing ((size_t) maxSamples);

    if (upper != nullptr)
        upper->initProcessing ((size_t) (2 * maxSamples));

    // Delays at twice the host's rate: the first stage's up filter, the upper
    // stages both ways, and the decimator, whose output for host sample j is
    // its filter's output at the later of the two samples it takes.
    const auto upDelay =
        0.5
        * (double) juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionUp (0),
                                                                                             stopbandUp (0))
              ->getFilterOrder();
    const auto upperDelay = upper != nullptr ? (double) upper->getLatencyInSamples() : 0.0;
    const auto partial = upDelay + upperDelay + 0.5 * (AntiAliasDecimator::numTaps - 1) - 1.0;

    // The decimator's delay is shortened by what lies beyond a whole number
    // of host samples.
    const auto whole = 2.0 * std::floor (0.5 * partial + 1.0e-9);
    decimator.prepare (whole - partial);
    latency = (int) std::lround (0.5 * whole);
}

void Oversampler::reset() noexcept
{
    if (numStages == 0)
        return;

    first->reset();

    if (upper != nullptr)
        upper->reset();

    decimator.reset();
}

juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (juce::dsp::AudioBlock<float> block) noexcept
{
    if (numStages == 0)
        return block;

    twiceRate = first->processSamplesUp (block);
    return upper != nullptr ? upper->processSamplesUp (twiceRate) : twiceRate;
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float> block) noexcept
{
    if (numStages == 0)
        return;

    if (upper != nullptr)
        upper->processSamplesDown (twiceRate);

    const float* input[2] = { twiceRate.getChannelPointer (0),
                              twiceRate.getNumChannels() > 1 ? twiceRate.getChannelPointer (1) : nullptr };
    float* output[2] = { block.getChannelPointer (0),
                         block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr };
    decimator.process (input, output, (int) block.getNumChannels(), (int) block.getNumSamples());
}
