#include "dsp/Saturator.h"

Saturator::Saturator()
{
    driveGain.setCurrentAndTargetValue (1.0f);
    heat.setCurrentAndTargetValue (0.4f);
    bias.setCurrentAndTargetValue (0.0f);
}

void Saturator::prepare (double oversampledRate) { sampleRate = oversampledRate; }
void Saturator::reset() noexcept {}
void Saturator::setModel (int newModel) noexcept { model = newModel; }
void Saturator::setParameters (float, float, float, bool) noexcept {}
void Saturator::process (juce::dsp::AudioBlock<float>) noexcept {}

float Saturator::processSample (int modelIndex, float x, ChannelState&, float heatAmount, float biasAmount) noexcept
{
    return shape (modelIndex, x, heatAmount, biasAmount);
}

float Saturator::shape (int, float x, float, float biasAmount) noexcept { return x + 0.5f * biasAmount; }
