// The built EMBRAX.vst3, hosted as a DAW hosts it, under treatment no sensible
// host would give it all at once: random block sizes from 1 to 4096 (and now
// and then more than it was prepared for), sample rates from 22050 to 192000
// with prepareToPlay again and again, mono and stereo, every parameter
// automated every block, program changes and state restores between blocks,
// silence, full-scale noise and DC. Whatever happens, every output sample is
// finite and never subnormal, and the latency the host sees is the one of the
// oversampling factor in use.

#include "PresetTexts.h"
#include "support/HostedPlugin.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>

using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;

namespace
{
constexpr const char* parameterNames[] = { "Drive",   "Tone",         "Heat",  "Crunch", "Bias",
                                           "Low Cut", "High Cut",     "Mix",   "Output", "Auto Gain",
                                           "Model",   "Oversampling", "Bypass" };

/** The latency of each oversampling factor: JUCE's half-band stages up and
    down to twice the host's rate and the plug-in's own steep last decimation,
    in whole host samples at any rate. */
std::array<int, 4> expectedLatencies() { return { 0, 66, 77, 81 }; }

enum class Signal
{
    silence,
    fullScaleNoise,
    dc,
    sine
};

void fill (juce::AudioBuffer<float>& buffer, Signal signal, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float x = 0.0f;

            if (signal == Signal::fullScaleNoise)
                x = random.nextFloat() * 2.0f - 1.0f;
            else if (signal == Signal::dc)
                x = channel == 0 ? 1.0f : -0.5f;
            else if (signal == Signal::sine)
                x = 0.9f * std::sin (0.03f * (float) i);

            buffer.setSample (channel, i, x);
        }
}

/** The first output sample that is not finite or is subnormal, as text, or empty. */
juce::String findBadSample (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto y = buffer.getSample (channel, i);

            if (! std::isfinite (y) || (std::abs (y) > 0.0f && std::abs (y) < FLT_MIN))
                return "sample " + juce::String (i) + " of channel " + juce::String (channel) + " is "
                       + juce::String (y, 12) + " (wanted finite and not subnormal)";
        }

    return {};
}

class HostStress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<HostedPlugin>();
        ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();

        for (const auto* name : parameterNames)
        {
            auto* parameter = plugin->findParameter (name);
            ASSERT_NE (parameter, nullptr) << "the host finds no parameter named " << name;
            parameters.push_back (parameter);
        }
    }

    void TearDown() override { plugin.reset(); }

    juce::AudioProcessorParameter& oversampling() const { return *parameters[11]; }

    int oversamplingIndexRequested() const { return juce::roundToInt (oversampling().getValue() * 3.0f); }

    std::string shownValues() const
    {
        juce::StringArray shown;

        for (auto* parameter : parameters)
            shown.add (parameter->getCurrentValueAsText());

        return shown.joinIntoString (", ").toStdString();
    }

    /** Waits until the host shows every value of the preset. */
    bool waitForPreset (int program) const
    {
        const auto& texts = embrax::test::presetTexts[(size_t) program].texts;
        const auto shows = [&]
        {
            for (size_t i = 0; i < texts.size(); ++i)
                if (parameters[i]->getCurrentValueAsText() != texts[i])
                    return false;

            return true;
        };

        for (int attempt = 0; attempt < 2000 && ! shows(); ++attempt)
            pumpMessages (1);

        return shows();
    }

    /** Waits (pumping the message loop, where JUCE forwards the plug-in's
        latency change to the host, and where the plug-in's parameter values
        after a program change reach it) until the host sees the latency of the
        oversampling its own view shows; returns {seen, wanted}. */
    std::pair<int, int> waitForLatency (const std::array<int, 4>& latencies) const
    {
        const auto wanted = [&] { return latencies[(size_t) oversamplingIndexRequested()]; };

        for (int attempt = 0; attempt < 200 && plugin->get().getLatencySamples() != wanted(); ++attempt)
            pumpMessages (1);

        return { plugin->get().getLatencySamples(), wanted() };
    }

    std::unique_ptr<HostedPlugin> plugin;
    std::vector<juce::AudioProcessorParameter*> parameters;
};
} // namespace

TEST_F (HostStress, SurvivesRandomBlocksRatesLayoutsAutomationProgramsAndStates)
{
    constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    constexpr int numSegments = 12;
    constexpr int blocksPerSegment = 60;

    const auto latencies = expectedLatencies();
    juce::Random random (20260101);
    juce::MemoryBlock state;
    int numBlocks = 0, numLatencyChecks = 0;
    long long numSamples = 0;

    for (int segment = 0; segment < numSegments; ++segment)
    {
        const auto sampleRate = sampleRates[random.nextInt ((int) std::size (sampleRates))];
        const auto numChannels = segment % 3 == 1 ? 1 : 2;
        const auto preparedBlock = 4096;
        ASSERT_TRUE (plugin->prepare (sampleRate, preparedBlock, numChannels))
            << "the " << numChannels << "-channel layout was refused";

        for (int block = 0; block < blocksPerSegment; ++block)
        {
            // A block either edits every parameter or changes the program, not
            // both: JUCE 8's host keeps the values it set and hands them to the
            // controller on its own timer, after a program change made at the
            // same moment, which would then overwrite the preset's values.
            auto program = random.nextInt (10) == 0 ? random.nextInt (5) : -1;

            if (program >= 0)
                plugin->get().setCurrentProgram (program);
            else
                for (auto* parameter : parameters)
                    HostedPlugin::setNormalised (*parameter, random.nextFloat());

            if (random.nextInt (12) == 0)
                plugin->get().getStateInformation (state);
            else if (state.getSize() > 0 && random.nextInt (12) == 0)
            {
                plugin->get().setStateInformation (state.getData(), (int) state.getSize());
                program = -1; // the restored state wins
            }

            // Mostly within the size announced in prepareToPlay; now and then more
            // (the build's JUCE copy has its VST3 wrapper slice such blocks).
            const auto length = random.nextInt (25) == 0 ? preparedBlock + 1 + random.nextInt (preparedBlock)
                                                         : 1 + random.nextInt (preparedBlock);
            juce::AudioBuffer<float> buffer (numChannels, length);
            fill (buffer, (Signal) random.nextInt (4), random);

            plugin->process (buffer);
            ++numBlocks;
            numSamples += length;

            const auto bad = findBadSample (buffer);
            ASSERT_TRUE (bad.isEmpty()) << "block " << numBlocks << " (" << length << " samples at " << sampleRate
                                        << " Hz, " << numChannels << " channels): " << bad;

            // A program change reaches the host's view of the parameters from
            // the plug-in's message thread; the next edits wait for it, as a
            // person at a host would. JUCE's host then hands the values it was
            // told back to the plug-in's controller on its own timer (at 60 Hz),
            // which would overwrite edits made before that.
            if (program >= 0)
            {
                ASSERT_TRUE (waitForPreset (program))
                    << "after block " << numBlocks << " the host does not show program " << program
                    << "'s values: " << shownValues();
                pumpMessages (50);
            }

            const auto [seen, wanted] = waitForLatency (latencies);
            ASSERT_EQ (seen, wanted) << "after block " << numBlocks
                                     << " the host sees a latency other than that of the "
                                     << (1 << oversamplingIndexRequested()) << "x oversampling in use";
            ++numLatencyChecks;
        }
    }

    RecordProperty ("blocks", numBlocks);
    RecordProperty ("samples", juce::String (numSamples).toStdString());
    std::cout << "[ stress   ] " << numBlocks << " blocks, " << numSamples << " samples, " << numLatencyChecks
              << " latency checks\n";
}

TEST_F (HostStress, StateWithEveryParameterAtARandomValueRestoresEachAndSavesTheSameBytes)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2));
    juce::Random random (77);

    for (int round = 0; round < 5; ++round)
    {
        for (auto* parameter : parameters)
            HostedPlugin::setNormalised (*parameter, random.nextFloat());

        plugin->processBlocks (2);
        pumpMessages (20);

        juce::MemoryBlock state;
        plugin->get().getStateInformation (state);

        // The host's own copies of the values are what it sent, before the
        // plug-in snapped them to their grids; one restore brings them in line.
        plugin->get().setStateInformation (state.getData(), (int) state.getSize());
        plugin->processBlocks (2);
        pumpMessages (20);

        std::vector<float> saved;
        std::vector<juce::String> savedTexts;
        for (auto* parameter : parameters)
        {
            saved.push_back (parameter->getValue());
            savedTexts.push_back (parameter->getCurrentValueAsText());
        }

        // Move everything elsewhere, then restore.
        for (auto* parameter : parameters)
            HostedPlugin::setNormalised (*parameter, random.nextFloat());

        plugin->processBlocks (2);
        pumpMessages (20);

        int numMoved = 0;
        for (size_t i = 0; i < parameters.size(); ++i)
            numMoved += std::abs (parameters[i]->getValue() - saved[i]) > 1.0e-4f ? 1 : 0;

        EXPECT_GE (numMoved, 8) << "round " << round << ": too few parameters moved away from the saved state";

        plugin->get().setStateInformation (state.getData(), (int) state.getSize());
        plugin->processBlocks (2);
        pumpMessages (20);

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            // A switch or choice the restore left where it was keeps the host's
            // own unsnapped copy of its value: compare those by their text.
            if (parameters[i]->isDiscrete() || parameters[i]->isBoolean())
                EXPECT_EQ (parameters[i]->getCurrentValueAsText(), savedTexts[i])
                    << "round " << round << ": " << parameterNames[i] << " was not restored";
            else
                EXPECT_NEAR (parameters[i]->getValue(), saved[i], 1.0e-6f)
                    << "round " << round << ": " << parameterNames[i] << " restored to "
                    << parameters[i]->getCurrentValueAsText() << ", not to the saved value";
        }

        juce::MemoryBlock again;
        plugin->get().getStateInformation (again);
        EXPECT_TRUE (again == state) << "round " << round << ": saving the restored state gave " << again.getSize()
                                     << " bytes that differ from the " << state.getSize() << " restored";
    }
}

TEST_F (HostStress, EmptyBlocksBetweenOthersChangeNothing)
{
    // Two instances get the same audio and the same automation; one of them
    // also gets a 0-sample block before every block. Their outputs must agree
    // to the bit.
    HostedPlugin other;
    ASSERT_TRUE (other.isLoaded()) << other.getError();
    std::vector<juce::AudioProcessorParameter*> otherParameters;
    for (const auto* name : parameterNames)
        otherParameters.push_back (other.findParameter (name));

    ASSERT_TRUE (plugin->prepare (44100.0, 1024, 2));
    ASSERT_TRUE (other.prepare (44100.0, 1024, 2));

    juce::Random random (5);

    for (int block = 0; block < 60; ++block)
    {
        // Slow automation of the continuous parameters; no factor switch, whose
        // fresh oversampler state would be the same anyway.
        if (block % 10 == 0)
            for (size_t i = 0; i < 9; ++i)
            {
                const auto value = random.nextFloat();
                HostedPlugin::setNormalised (*parameters[i], value);
                HostedPlugin::setNormalised (*otherParameters[i], value);
            }

        juce::AudioBuffer<float> empty (2, 0);
        other.process (empty);

        const auto length = 1 + random.nextInt (1024);
        juce::AudioBuffer<float> a (2, length);
        fill (a, Signal::fullScaleNoise, random);
        juce::AudioBuffer<float> b (a);

        plugin->process (a);
        other.process (b);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                    << "block " << block << ", channel " << channel << ", sample " << i
                    << ": the instance that also got empty blocks put out something else";
    }
}

TEST_F (HostStress, BlocksLongerThanAnnouncedComeOutAsIfSentInSlices)
{
    // A host breaking its word (more samples than the maximum it announced)
    // gets the same audio as one that sends the block in pieces of that
    // maximum, and nothing is written past the wrapper's buffers.
    HostedPlugin other;
    ASSERT_TRUE (other.isLoaded()) << other.getError();
    ASSERT_TRUE (plugin->prepare (44100.0, 512, 2));
    ASSERT_TRUE (other.prepare (44100.0, 512, 2));

    juce::Random random (8);

    for (int block = 0; block < 6; ++block)
    {
        const auto length = 513 + random.nextInt (2000);
        juce::AudioBuffer<float> whole (2, length);
        fill (whole, Signal::fullScaleNoise, random);
        juce::AudioBuffer<float> pieces (whole);

        plugin->process (whole);

        for (int start = 0; start < length; start += 512)
        {
            const auto n = juce::jmin (512, length - start);
            juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, n);
            other.process (piece);
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (whole.getSample (channel, i), pieces.getSample (channel, i))
                    << "block " << block << " of " << length << " samples, channel " << channel << ", sample " << i
                    << ": the long block came out differently from its 512-sample pieces";
    }
}
