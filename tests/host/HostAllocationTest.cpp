// Real-time safety as a host sees it: once the hosted EMBRAX.vst3 or
// EMBRAX.lv2 is prepared and running, its process calls make no heap
// allocation at all, JUCE's VST3 and LV2 wrappers (and hosting) included
// (JUCE 7.0.5's VST3 wrapper copied a channel mapping on every call; the build
// carries the fix).

#include "support/AllocationCounter.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

using embrax::test::Format;
using embrax::test::HostedPlugin;
using embrax::test::ScopedAllocationCounter;

namespace
{
struct Layout
{
    Format format;
    int numChannels;
    int blockSize;
    const char* oversampling;
};

// Without it Google Test prints the case as raw bytes, padding included,
// which valgrind reports as a read of uninitialised memory.
[[maybe_unused]] void PrintTo (const Layout& layout, std::ostream* os)
{
    *os << (layout.format == Format::lv2 ? "LV2" : "VST3") << ", " << layout.numChannels << " channels, "
        << layout.blockSize << " samples, " << layout.oversampling;
}

class HostAllocation : public ::testing::TestWithParam<Layout>
{
};
} // namespace

TEST_P (HostAllocation, SteadyProcessCallsAllocateNothing)
{
    const auto layout = GetParam();

    HostedPlugin plugin (layout.format);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();

    const auto* oversampling = plugin.findEntry ("oversampling");
    ASSERT_NE (oversampling, nullptr);
    HostedPlugin::setNormalised (*oversampling->parameter, plugin.valueForText (*oversampling, layout.oversampling));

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

    EXPECT_EQ (allocations, 0u) << numBlocks << " steady process calls (" << embrax::hosting::nameOf (layout.format)
                                << ", " << layout.numChannels << " channels, " << layout.blockSize << " samples, "
                                << layout.oversampling << ") made " << allocations << " heap allocations of " << bytes
                                << " bytes in all (first: " << firstSize << " bytes); wanted none"
                                << (embrax::test::countsCAllocations() ? "" : " (only operator new is counted here)");
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          HostAllocation,
                          ::testing::Values (Layout { Format::vst3, 2, 512, "4x" },
                                             Layout { Format::vst3, 1, 512, "4x" },
                                             Layout { Format::vst3, 2, 64, "1x" },
                                             Layout { Format::vst3, 2, 4096, "8x" },
                                             // LV2 ports are stereo only.
                                             Layout { Format::lv2, 2, 512, "4x" },
                                             Layout { Format::lv2, 2, 64, "1x" },
                                             Layout { Format::lv2, 2, 4096, "8x" }),
                          [] (const auto& testInfo)
                          {
                              return embrax::hosting::nameOf (testInfo.param.format).toStdString()
                                     + (testInfo.param.numChannels == 1 ? "Mono" : "Stereo")
                                     + std::to_string (testInfo.param.blockSize) + "At"
                                     + std::string (testInfo.param.oversampling).substr (0, 1) + "x";
                          });

// Hosts split their cycles at loop points and automation events, so block
// lengths vary within the prepared maximum; a longer block after a shorter one
// must not make a wrapper grow a buffer (JUCE 7.0.5's LV2 client did, until
// the build's copy of JUCE was mended).
class HostAllocationVaryingBlocks : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostAllocationVaryingBlocks, BlocksOfVaryingLengthAllocateNothing)
{
    HostedPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (48000.0, 512));

    juce::AudioBuffer<float> storage (2, 512);
    juce::Random random (9);
    const int lengths[] = { 512, 64, 1, 300, 512, 17, 511, 128 };

    const auto processBlockOf = [&] (int length)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                storage.setSample (channel, i, random.nextFloat() - 0.5f);

        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, length);
        plugin.process (buffer);
    };

    for (int round = 0; round < 2; ++round)
        for (const auto length : lengths)
            processBlockOf (length);

    embrax::test::pumpMessages (20);
    std::size_t allocations = 0;

    for (int round = 0; round < 8; ++round)
        for (const auto length : lengths)
        {
            ScopedAllocationCounter counter;
            processBlockOf (length);
            allocations += counter.getNumAllocations();
        }

    EXPECT_EQ (allocations, 0u) << "heap allocations in " << 8 * std::size (lengths) << " blocks of varying length ("
                                << embrax::hosting::nameOf (GetParam()) << ")";
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostAllocationVaryingBlocks,
                          ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return embrax::hosting::nameOf (testInfo.param).toStdString(); });
