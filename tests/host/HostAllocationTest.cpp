// Real-time safety as a host sees it: once the hosted EMBRAX.vst3 is prepared
// and running, its process calls make no heap allocation at all, JUCE's VST3
// wrapper included (JUCE 7.0.5's wrapper copied a channel mapping on every
// call; the build carries the fix).

#include "support/AllocationCounter.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

using embrax::test::HostedPlugin;
using embrax::test::ScopedAllocationCounter;

namespace
{
struct Layout
{
    int numChannels;
    int blockSize;
    const char* oversampling;
};

class HostAllocation : public ::testing::TestWithParam<Layout>
{
};
} // namespace

TEST_P (HostAllocation, SteadyProcessCallsAllocateNothing)
{
    const auto layout = GetParam();

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();

    auto* oversampling = plugin.findParameter ("Oversampling");
    ASSERT_NE (oversampling, nullptr);
    HostedPlugin::setNormalised (*oversampling, oversampling->getValueForText (layout.oversampling));

    ASSERT_TRUE (plugin.prepare (48000.0, layout.blockSize, layout.numChannels));

    juce::AudioBuffer<float> buffer (layout.numChannels, layout.blockSize);
    juce::Random random (3);

    const auto fillNoise = [&]
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);
    };

    // The first blocks settle whatever is done once (the parameter change, the
    // latency notification).
    for (int i = 0; i < 8; ++i)
    {
        fillNoise();
        plugin.process (buffer);
    }

    embrax::test::pumpMessages (20);

    for (int i = 0; i < 4; ++i)
    {
        fillNoise();
        plugin.process (buffer);
    }

    constexpr int numBlocks = 64;
    std::size_t allocations = 0, bytes = 0, firstSize = 0;

    for (int i = 0; i < numBlocks; ++i)
    {
        fillNoise();

        ScopedAllocationCounter counter;
        plugin.process (buffer);

        if (allocations == 0)
            firstSize = counter.getFirstAllocationSize();

        allocations += counter.getNumAllocations();
        bytes += counter.getNumBytes();
    }

    EXPECT_EQ (allocations, 0u) << numBlocks << " steady process calls (" << layout.numChannels << " channels, "
                                << layout.blockSize << " samples, " << layout.oversampling << ") made " << allocations
                                << " heap allocations of " << bytes << " bytes in all (first: " << firstSize
                                << " bytes); wanted none"
                                << (embrax::test::countsCAllocations() ? "" : " (only operator new is counted here)");
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          HostAllocation,
                          ::testing::Values (Layout { 2, 512, "4x" },
                                             Layout { 1, 512, "4x" },
                                             Layout { 2, 64, "1x" },
                                             Layout { 2, 4096, "8x" }),
                          [] (const auto& testInfo)
                          {
                              return std::string (testInfo.param.numChannels == 1 ? "Mono" : "Stereo")
                                     + std::to_string (testInfo.param.blockSize) + "At"
                                     + std::string (testInfo.param.oversampling).substr (0, 1) + "x";
                          });
