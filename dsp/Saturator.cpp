#include "dsp/Saturator.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

float Saturator::coefficientFromTime (double seconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

float Saturator::coefficientFromFrequency (double rate, double hz) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / rate));
}

float Saturator::driveDecibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

Saturator::Saturator()
{
    driveGain.setCurrentAndTargetValue (1.0f);
    heat.setCurrentAndTargetValue (0.4f);
    bias.setCurrentAndTargetValue (0.0f);
}

void Saturator::prepare (double oversampledRate)
{
    sampleRate = oversampledRate;

    // reset() keeps the target and makes the current value jump to it.
    driveGain.reset (sampleRate, 0.03);
    heat.reset (sampleRate, 0.05);
    bias.reset (sampleRate, 0.05);

    crossfadeLength = juce::jmax (1, (int) (sampleRate * 0.012));
    crossfadeRemaining = juce::jmin (crossfadeRemaining, crossfadeLength);

    envelopeAttackCoefficient = coefficientFromTime (0.0005, sampleRate);
    envelopeReleaseCoefficient = coefficientFromTime (0.03, sampleRate);
    gateOpenCoefficient = coefficientFromTime (0.002, sampleRate);
    gateCloseCoefficient = coefficientFromTime (0.12, sampleRate);
}

void Saturator::reset() noexcept
{
    for (auto& state : channelState)
        state = {};

    previousModel = model;
    crossfadeRemaining = 0;
}

void Saturator::setModel (int newModel) noexcept
{
    if (newModel == model)
        return;

    // A change during a running crossfade restarts it from the model that was
    // fading in, so the sound never jumps back to an older model.
    previousModel = model;
    crossfadeRemaining = crossfadeLength;
    model = newModel;
}

void Saturator::setParameters (float driveDecibels, float heatAmount, float biasAmount, bool force) noexcept
{
    const auto gain = driveDecibelsToGain (driveDecibels);

    // A multiplicative ramp cannot start from 0 (its step ratio would be
    // infinite and the ramp NaN), so from a muted drive the gain jumps.
    if (force || driveGain.getCurrentValue() <= 0.0f)
        driveGain.setCurrentAndTargetValue (gain);
    else
        driveGain.setTargetValue (gain);

    if (force)
    {
        heat.setCurrentAndTargetValue (heatAmount);
        bias.setCurrentAndTargetValue (biasAmount);
    }
    else
    {
        heat.setTargetValue (heatAmount);
        bias.setTargetValue (biasAmount);
    }
}

void Saturator::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();

    // The Tape low-pass follows the heat target, 18 kHz at heat 0 down to
    // 10 kHz at heat 1, and stays clear of the oversampled Nyquist.
    tapeLowpassCoefficient =
        coefficientFromFrequency (sampleRate,
                                  juce::jmin (0.45 * sampleRate, 18000.0 - 8000.0 * (double) heat.getTargetValue()));

    float* channels[2] = { numChannels > 0 ? block.getChannelPointer (0) : nullptr,
                           numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto d = driveGain.getNextValue();
        const auto h = heat.getNextValue();
        const auto b = bias.getNextValue();

        if (crossfadeRemaining > 0)
        {
            const auto w = 1.0f - (float) crossfadeRemaining / (float) crossfadeLength;
            --crossfadeRemaining;

            for (size_t c = 0; c < numChannels; ++c)
            {
                const auto x = d * channels[c][i];
                const auto yNew = processSample (model, x, channelState[c], h, b);
                const auto yOld = processSample (previousModel, x, channelState[c], h, b);
                channels[c][i] = yNew * w + yOld * (1.0f - w);
            }
        }
        else
        {
            for (size_t c = 0; c < numChannels; ++c)
                channels[c][i] = processSample (model, d * channels[c][i], channelState[c], h, b);
        }
    }
}

float Saturator::processSample (int modelIndex,
                                float x,
                                ChannelState& state,
                                float heatAmount,
                                float biasAmount) noexcept
{
    if (modelIndex == (int) SaturationModel::tape)
    {
        // The input is pulled toward the previous shaped output by a fraction
        // that grows with heat: a simple hysteresis.
        const auto u =
            ((state.tapeMemory - x) * (0.05f + 0.2f * heatAmount) + x + 0.5f * biasAmount) * (1.0f + 0.5f * heatAmount);
        const auto y = u / std::sqrt (u * u + 1.0f);
        state.tapeMemory = y;
        state.tapeLowpass += (y - state.tapeLowpass) * tapeLowpassCoefficient;
        return state.tapeLowpass;
    }

    if (modelIndex == (int) SaturationModel::fuzz)
    {
        const auto a = std::abs (x);
        state.fuzzEnvelope += (a - state.fuzzEnvelope)
                              * (a > state.fuzzEnvelope ? envelopeAttackCoefficient : envelopeReleaseCoefficient);

        // Below the threshold the gate closes along a cubic law.
        const auto r = state.fuzzEnvelope / (0.02f + 0.06f * heatAmount);
        const auto target = r < 1.0f ? r * r * r : 1.0f;
        state.fuzzGate +=
            (target - state.fuzzGate) * (target > state.fuzzGate ? gateOpenCoefficient : gateCloseCoefficient);

        return state.fuzzGate * shape (modelIndex, x, heatAmount, biasAmount);
    }

    return shape (modelIndex, x, heatAmount, biasAmount);
}

float Saturator::shape (int modelIndex, float x, float heatAmount, float biasAmount) noexcept
{
    const auto u = x + 0.5f * biasAmount;

    switch (modelIndex)
    {
        case (int) SaturationModel::tube:
        {
            // Positive half-waves compress harder as heat rises; the t^2 term
            // adds an even-order component.
            const auto k = u >= 0.0f ? 1.0f + 0.8f * heatAmount : 0.7f;
            const auto t = std::tanh (k * u) / k;
            return t + 0.18f * heatAmount * t * t;
        }

        case (int) SaturationModel::tape:
        {
            const auto v = (1.0f + 0.5f * heatAmount) * u;
            return v / std::sqrt (v * v + 1.0f);
        }

        case (int) SaturationModel::transistor:
        {
            // Far out the formula's power overflows; its limit is +-1.
            if (std::abs (u) > 40.0f)
                return u > 0.0f ? 1.0f : -1.0f;

            const auto p = 2.0f + 8.0f * heatAmount;
            return u / std::pow (std::pow (std::abs (u), p) + 1.0f, 1.0f / p);
        }

        case (int) SaturationModel::fuzz:
        {
            // Rectified more as heat rises; negative half-waves clip at 0.45.
            const auto v = (1.0f + 2.0f * heatAmount) * u;
            const auto m = 0.15f + 0.35f * heatAmount;
            const auto w = m * std::abs (v) + (1.0f - m) * v;
            return w >= 0.0f ? std::tanh (2.0f * w) : 0.45f * std::tanh (2.0f * w / 0.45f);
        }

        case (int) SaturationModel::fry:
        {
            // A triangle fold of period 4 in the driven input (0 at 0), then
            // quantised in steps of 1/L, L from 2^15 at heat 0 to 8 at heat 1.
            const auto f = ((1.0f + 3.0f * heatAmount) * u + 1.0f) * 0.25f;
            const auto tri = 1.0f - 4.0f * std::abs (f - std::floor (f) - 0.5f);
            const auto levels = std::exp2 (15.0f - 12.0f * heatAmount);
            return std::round (tri * levels) / levels;
        }

        default:
            return u;
    }
}
