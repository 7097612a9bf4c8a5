// Audio through the hosted module: the dry and wet paths line up at every
// oversampling factor, and nothing blows up at the most extreme settings.

#include "dsp/OversamplerBank.h"
#include "dsp/Saturator.h"
#include "support/HostedPlugin.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;
using embrax::test::setByText;

namespace
{
/** Runs the given input through the plug-in in blocks and returns the output (channel 0). */
std::vector<float> run (HostedPlugin& plugin, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto index = start + (size_t) i;
            const auto x = index < input.size() ? input[index] : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        plugin.process (buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    return output;
}

class DryWetAlignment : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (DryWetAlignment, HalfMixOfANearLinearSettingIsFlat)
{
    // Quiet input through Tube at heat 0 and 0 dB drive is a linear wet path;
    // mixed half and half with the dry path, any misalignment between the two
    // would cut comb notches (one sample off already costs 1.5 dB at 8 kHz;
    // aligned, the response measures within 0.07 dB of flat).
    const auto index = GetParam();
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));

    const char* factors[] = { "1x", "2x", "4x", "8x" };
    setByText (plugin, "Model", "Tube");
    setByText (plugin, "Heat", "0");
    setByText (plugin, "Drive", "0");
    setByText (plugin, "Auto Gain", "Off");
    setByText (plugin, "Mix", "50");
    setByText (plugin, "Oversampling", factors[index]);
    plugin.processBlocks (20); // parameters reach the plug-in and settle
    pumpMessages (20);

    constexpr int order = 13, size = 1 << order;
    constexpr float amplitude = 0.01f;
    std::vector<float> input ((size_t) size, 0.0f);
    input[0] = amplitude;
    const auto output = run (plugin, input, 512);

    std::vector<float> spectrum ((size_t) size * 2, 0.0f);
    std::copy (output.begin(), output.begin() + size, spectrum.begin());
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (spectrum.data());

    double worstLow = 0.0, worstHigh = 0.0, worstLowHz = 0.0, worstHighHz = 0.0;

    for (int bin = 1; bin < size / 2; ++bin)
    {
        const auto hz = bin * 44100.0 / size;

        if (hz < 150.0 || hz > 8000.0)
            continue;

        const auto decibels = 20.0 * std::log10 (spectrum[(size_t) bin] / amplitude);

        if (decibels < worstLow)
        {
            worstLow = decibels;
            worstLowHz = hz;
        }

        if (decibels > worstHigh)
        {
            worstHigh = decibels;
            worstHighHz = hz;
        }
    }

    EXPECT_GT (worstLow, -0.5) << "deepest dip " << worstLow << " dB at " << worstLowHz << " Hz at " << factors[index];
    EXPECT_LT (worstHigh, 0.25) << "highest peak " << worstHigh << " dB at " << worstHighHz << " Hz at "
                                << factors[index];
    // The latency reaches the host through the message loops of both sides,
    // which a loaded machine can hold up for a while.
    const int latencies[] = { 0, 66, 77, 81 };

    for (int attempt = 0; attempt < 2000 && plugin->getLatencySamples() != latencies[index]; ++attempt)
        pumpMessages (1);

    EXPECT_EQ (plugin->getLatencySamples(), latencies[index]);
}

INSTANTIATE_TEST_SUITE_P (EveryFactor, DryWetAlignment, ::testing::Values (0, 1, 2, 3));

TEST (HostedExtremes, FullScaleNoiseStaysFiniteAndBoundedForEveryModelAndFactor)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));

    for (const auto* setting : { "Drive=48",
                                 "Heat=100",
                                 "Crunch=100",
                                 "Tone=6",
                                 "Low Cut=20",
                                 "High Cut=20k",
                                 "Mix=100",
                                 "Output=12",
                                 "Auto Gain=On" })
        setByText (plugin,
                   juce::String (setting).upToFirstOccurrenceOf ("=", false, false),
                   juce::String (setting).fromFirstOccurrenceOf ("=", false, false));

    juce::Random random (11);
    std::vector<float> noise (11025);

    for (auto& x : noise)
        x = 2.0f * random.nextFloat() - 1.0f;

    const auto& models = Saturator::modelNames;
    const auto& factors = OversamplerBank::factorNames;
    float loudest = 0.0f;
    juce::String loudestCase;

    for (const auto* model : models)
        for (const auto* factor : factors)
            for (const auto* bias : { "100", "-100" })
            {
                setByText (plugin, "Model", model);
                setByText (plugin, "Oversampling", factor);
                setByText (plugin, "Bias", bias);

                const auto output = run (plugin, noise, 512);
                const juce::String name = juce::String (model) + " " + factor + " bias " + bias;

                for (size_t i = 0; i < output.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (output[i])) << name << " sample " << i;

                    if (std::abs (output[i]) > loudest)
                    {
                        loudest = std::abs (output[i]);
                        loudestCase = name;
                    }
                }
            }

    // Models peak near 1.4, auto gain adds at most 12 dB and the output 12 dB
    // more; about 13.4 is measured (Fry at 8x). Far above that is a blow-up.
    EXPECT_LT (loudest, 32.0f) << "loudest sample, in " << loudestCase;
}
