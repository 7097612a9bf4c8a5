// The hosted module gives the same output at any block size the host uses,
// auto gain included, and settings made between preparation and the first
// block take effect at once.

#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;
using embrax::test::setByText;

namespace
{
juce::AudioBuffer<float> makeInput (int numSamples)
{
    // Noise with a loud stretch in the middle, so that the auto gain moves.
    juce::AudioBuffer<float> buffer (2, numSamples);
    // The fixed seed gives the same noise on every run, so a sample number reported by a failing
    // test can be reproduced.
    juce::Random random (42);

    for (int i = 0; i < numSamples; ++i)
    {
        // Both divisions are integer divisions and both comparisons are strict. With 11025 samples
        // the limits are 3675 and 5512, so the loud stretch covers samples 3676 to 5511.
        const auto level = i > numSamples / 3 && i < numSamples / 2 ? 0.8f : 0.1f;

        // Each channel draws its own random number, so left and right carry different noise at the
        // same level.
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }

    return buffer;
}

/** Processes the input in blocks of the given size, or of random sizes from 1
    to 4096 when blockSize is 0. */
juce::AudioBuffer<float> processInBlocks (HostedPlugin& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    // Works on a copy, so the caller can feed the same input to the next block size.
    auto buffer = input;
    juce::Random random (7);

    // The loop header has no increment: start moves on by n, which is at least 1 while samples
    // remain, so the loop ends.
    for (int start = 0; start < buffer.getNumSamples();)
    {
        // The last block is cut to what is left. 11025 samples in blocks of 512 make 21 full
        // blocks and one of 273.
        const auto n =
            juce::jmin (buffer.getNumSamples() - start, blockSize > 0 ? blockSize : 1 + random.nextInt (4096));
        // This buffer refers to the samples from start onwards and owns none, so processing writes
        // straight into the copy that is returned.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
        plugin.process (block);
        start += n;
    }

    return buffer;
}

// Returns the first sample at which either channel differs, or -1 if none does. Bytes are
// compared, so even 0.0 and -0.0 count as different. The length comes from a alone, so b must be
// at least as long.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                return i;

    return -1;
}
} // namespace

TEST (HostedBlockSizes, AutoGainOnTheOutputIsBitIdenticalAtEveryBlockSize)
{
    const auto input = makeInput (11025);

    for (const auto* model : { "Tube", "Tape", "Transistor", "Fuzz", "Fry" })
    {
        for (const auto* factor : { "1x", "2x", "4x", "8x" })
        {
            SCOPED_TRACE (juce::String (model) + " " + factor);
            juce::AudioBuffer<float> reference;

            // 512 has to stay first: its output is the reference that the other sizes are compared
            // with. The 0 at the end selects random sizes.
            for (const auto blockSize : { 512, 1, 7, 16, 100, 4096, 0 })
            {
                // A fresh instance for each size keeps filter and gain state of one run out of the
                // next.
                HostedPlugin plugin;
                ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
                setByText (plugin, "Model", model);
                setByText (plugin, "Oversampling", factor);
                setByText (plugin, "Drive", "24");
                // The maximum is 4096 for every size, so the runs differ only in the blocks passed
                // in.
                ASSERT_TRUE (plugin.prepare (44100.0, 4096));

                const auto output = processInBlocks (plugin, input, blockSize);

                if (blockSize == 512)
                    reference = output;
                else
                    EXPECT_EQ (firstDifference (output, reference), -1)
                        << "block size " << (blockSize > 0 ? juce::String (blockSize) : juce::String ("random"))
                        << " differs from 512 from this sample on";
            }
        }
    }
}

TEST (HostedBlockSizes, SettingsMadeBeforeTheFirstBlockDoNotGlideIn)
{
    const auto input = makeInput (8192);
    const std::pair<const char*, const char*> settings[] = {
        { "Auto Gain", "Off" }, { "Model", "Fry" },     { "Oversampling", "8x" }, { "Drive", "30" },
        { "Low Cut", "200" },   { "High Cut", "6000" }, { "Mix", "70" },          { "Output", "-6" },
        { "Crunch", "50" },     { "Tone", "4" },        { "Heat", "80" },         { "Bias", "20" },
    };

    juce::AudioBuffer<float> outputs[2];

    // The run with settings made before preparation fills outputs[0], the reference for the other
    // order.
    for (const bool afterPrepare : { false, true })
    {
        HostedPlugin plugin;
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();

        if (! afterPrepare)
            for (const auto& [name, text] : settings)
                setByText (plugin, name, text);

        ASSERT_TRUE (plugin.prepare (44100.0, 512));

        if (afterPrepare)
            for (const auto& [name, text] : settings)
                setByText (plugin, name, text);

        // No block is processed between the late settings and this call, so a value that ramped
        // from its default would show up in these samples.
        outputs[afterPrepare ? 1 : 0] = processInBlocks (plugin, input, 512);
        // The latency report needs the message loop. Pumping after the audio keeps it from
        // affecting the samples compared below.
        pumpMessages (20);
        EXPECT_EQ (plugin->getLatencySamples(), 81) << "the 8x latency, either way";
    }

    EXPECT_EQ (firstDifference (outputs[1], outputs[0]), -1) << "settings made after preparation glide in";
}
