#pragma once

// The built plug-in as the host-level tests load it, through the hosting
// library: the build tree's EMBRAX.vst3, or its EMBRAX.lv2 where a test asks.

#include "hosting/HostedPlugin.h"

namespace embrax::test
{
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

} // namespace embrax::test
