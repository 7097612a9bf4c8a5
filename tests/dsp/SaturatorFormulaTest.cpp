// Each model's formula is written once and used two ways: the curve the
// editor draws (Saturator::shape) and the vectorised block loops. Here both
// are run over the same inputs, for every model at several heats, drives and
// biases, and the heard path must follow the drawn curve: exactly where the
// loops use no approximation, otherwise within the stated error of the fast
// functions. Tape's pull toward its previous
// output and its low-pass are accounted for, and Fuzz's gate held open.

#include "dsp/Decibels.h"
#include "dsp/Saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 176400.0;
constexpr size_t length = 1024;

// Fast tanh: 3e-7 absolute; the transistor's power curve: 1e-6. After the
// models' own gains (Tube divides by 0.7 at most and adds a square term) and
// one rounding, these bounds hold; Tape and Fry use no approximated function.
constexpr float tolerance[Saturator::numModels] = { 1.0e-6f, 0.0f, 2.0e-6f, 5.0e-7f, 0.0f };

/** A ramp over -1.5..1.5 with a few turns, so that every part of the curve is crossed both ways. */
std::vector<float> makeInput()
{
    std::vector<float> input (length);

    for (size_t i = 0; i < length; ++i)
        input[i] = 1.5f * (float) std::sin (0.02 * (double) i) * (float) std::cos (0.0031 * (double) i);

    return input;
}

Saturator makeSaturator (int model, float driveDecibels, float heat, float bias)
{
    Saturator saturator;
    saturator.prepare (rate);
    saturator.setModel (model);
    saturator.setParameters (driveDecibels, heat, bias, true);
    saturator.reset();
    return saturator;
}

/** Loud input long enough for Fuzz's gate to have opened fully: its envelope
    stays far above the threshold through the measured ramp. */
void openTheGate (Saturator& saturator)
{
    std::vector<float> loud (16384);

    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 8) % 2 == 0 ? 1.0f : -1.0f;

    for (size_t start = 0; start < loud.size(); start += 512)
    {
        float* channels[] = { loud.data() + start };
        saturator.process (juce::dsp::AudioBlock<float> (channels, 1, 512));
    }
}
} // namespace

TEST (SaturatorFormula, LoopsFollowTheDrawnCurve)
{
    const auto input = makeInput();

    for (int model = 0; model < Saturator::numModels; ++model)
    {
        const auto* name = Saturator::modelNames[(size_t) model];

        for (const auto heat : { 0.0f, 0.4f, 1.0f })
            for (const auto driveDecibels : { 0.0f, 12.0f, 36.0f })
                for (const auto bias : { 0.0f, 0.3f })
                {
                    auto loop = makeSaturator (model, driveDecibels, heat, bias);

                    // Fuzz's gate, once open, stays where its last step
                    // rounded to nothing, a few 1e-6 short of 1; the drawn
                    // curve is taken times that.
                    auto gate = 1.0f;

                    if (model == (int) SaturationModel::fuzz)
                    {
                        openTheGate (loop);
                        gate = loop.channelState[0].fuzzGate;
                        ASSERT_GT (gate, 0.9999f) << "the gate did not open";
                    }

                    auto heard = input;
                    float* channels[] = { heard.data() };
                    loop.process (juce::dsp::AudioBlock<float> (channels, 1, length));

                    const auto drive = Decibels::toGain (driveDecibels);
                    const auto lowpass = loop.getTapeLowpassCoefficient();
                    float tapeOutput = 0.0f, tapeLowpassed = 0.0f;
                    float worstLoop = 0.0f;

                    for (size_t i = 0; i < length; ++i)
                    {
                        const auto x = drive * input[i];
                        float drawn;

                        if (model == (int) SaturationModel::tape)
                        {
                            // The curve, fed with the input pulled toward the
                            // previous output, then the output low-pass.
                            const auto pulled = x + (tapeOutput - x) * (0.05f + 0.2f * heat);
                            tapeOutput = Saturator::shape (model, pulled, heat, bias);
                            tapeLowpassed += (tapeOutput - tapeLowpassed) * lowpass;
                            drawn = tapeLowpassed;
                        }
                        else
                        {
                            drawn = gate * Saturator::shape (model, x, heat, bias);
                        }

                        worstLoop = std::max (worstLoop, std::abs (heard[i] - drawn));
                    }

                    if (model == (int) SaturationModel::fuzz)
                    {
                        EXPECT_EQ (loop.channelState[0].fuzzGate, gate) << "the gate moved during the ramp";
                    }

                    EXPECT_LE (worstLoop, tolerance[model])
                        << name << ", heat " << heat << ", drive " << driveDecibels << " dB, bias " << bias
                        << ": largest distance of the block loop from the drawn curve";
                }
    }
}
