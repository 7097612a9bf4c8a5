#pragma once

// The built plug-in as the host-level tests load it, through the hosting
// library: the build tree's EMBRAX.vst3, or its EMBRAX.lv2 where a test asks.

#include "compat/JuceCompat.h"
#include "hosting/HostedPlugin.h"

#include <gtest/gtest.h>

#include <vector>

namespace embrax::test
{
using hosting::closeEditor;
using hosting::Format;
using hosting::pumpMessages;

/** The bundle of the given format in the build tree. */
inline juce::File builtBundle (Format format)
{
#if defined(EMBRAX_VST3_PATH) && defined(EMBRAX_LV2_PATH)
    return juce::File (format == Format::vst3 ? EMBRAX_VST3_PATH : EMBRAX_LV2_PATH);
#else
    juce::ignoreUnused (format);
    return {};
#endif
}

class HostedPlugin : public hosting::HostedPlugin
{
public:
    explicit HostedPlugin (Format bundleFormat = Format::vst3, double sampleRate = 44100.0, int blockSize = 512) :
        hosting::HostedPlugin (builtBundle (bundleFormat), sampleRate, blockSize)
    {
    }
};

/** Sets a parameter, found by ID or name, the way a user types a value into the host. */
inline void setByText (HostedPlugin& plugin, const juce::String& idOrName, const juce::String& text)
{
    auto* parameter = plugin.findParameter (idOrName);
    ASSERT_NE (parameter, nullptr) << idOrName;
    HostedPlugin::setNormalised (*parameter, parameter->getValueForText (text));
}

/** Feeds eight 512-sample blocks of noise (the same in both channels) and
    counts the left output samples after the first 2048 (well after a 20 ms
    crossfade) that differ from the input delayed by latency. */
inline int samplesOffTheDelayedInput (HostedPlugin& plugin, int latency)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (5);
    std::vector<float> sent;
    int mismatches = 0;

    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto x = random.nextFloat() - 0.5f;
            sent.push_back (x);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        plugin.process (buffer);

        for (int i = 0; i < 512; ++i)
        {
            const auto index = block * 512 + i;

            if (index >= 2048)
                mismatches += compat::exactlyEqual (buffer.getSample (0, i), sent[(size_t) (index - latency)]) ? 0 : 1;
        }
    }

    return mismatches;
}

} // namespace embrax::test
