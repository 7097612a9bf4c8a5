#include "dsp/Oversampler.h"

#include <cmath>
#include <vector>

Oversampler::Oversampler (int stages) :
    numStages (stages),
    halfBands ((size_t) stages)
{
    initProcessing (1);
}

void Oversampler::initProcessing (int maxSamples)
{
    if (numStages == 0)
        return;

    // Delays at twice the host's rate: the first stage's up filter, the upper
    // stages both ways, and the decimator, whose output for host sample j is
    // its filter's output at the later of the two samples it takes.
    using Design = juce::dsp::FilterDesign<float>;
    const auto firstStage = HalfBandOversampler::maximumQualityStage (0);
    const auto upDelay =
        0.5
        * (double) Design::designFIRLowpassHalfBandEquirippleMethod (firstStage.upWidth, firstStage.upStopbandDecibels)
              ->getFilterOrder();

    // Each upper stage's filters delay by half their orders at its own rate.
    auto upperDelay = 0.0;

    for (int n = 1; n < numStages; ++n)
    {
        const auto stage = HalfBandOversampler::maximumQualityStage ((size_t) n);
        const auto orders =
            Design::designFIRLowpassHalfBandEquirippleMethod (stage.upWidth, stage.upStopbandDecibels)->getFilterOrder()
            + Design::designFIRLowpassHalfBandEquirippleMethod (stage.downWidth, stage.downStopbandDecibels)
                  ->getFilterOrder();
        upperDelay += 0.5 * (double) orders / (double) (1 << n);
    }

    const auto partial = upDelay + upperDelay + AntiAliasDecimator::longestDelay - 1.0;

    // The decimator's delay is shortened by what lies beyond a whole number
    // of host samples.
    const auto whole = 2.0 * std::floor (0.5 * partial + 1.0e-9);
    decimator.prepare (whole - partial);
    latency = (int) std::lround (0.5 * whole);

    // The half-band stages go all the way up, and down to twice the host's
    // rate; the decimator's filter takes it from there, in the same runs.
    const auto& taps = decimator.getTaps();
    halfBands.setFinalDecimation (std::vector<float> (taps.begin(), taps.end()));
    halfBands.initProcessing ((size_t) maxSamples);
}

void Oversampler::reset() noexcept
{
    if (numStages == 0)
        return;

    halfBands.reset();
}

juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (juce::dsp::AudioBlock<float> block) noexcept
{
    if (numStages == 0)
        return block;

    return halfBands.processSamplesUp (block);
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float> block) noexcept
{
    if (numStages == 0)
        return;

    halfBands.processSamplesDown (block);
}
