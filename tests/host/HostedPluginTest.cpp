// What a VST3 host sees of the built module, loaded through JUCE's VST3
// hosting exactly as a DAW loads it: identity, buses, parameters and their
// texts, the bypass designation, programs, state, latency and audio.

#include "support/HostedPlugin.h"
#include "processor/Parameters.h"

#include "compat/JuceCompat.h"

#include <gtest/gtest.h>

#include <cmath>

using embrax::compat::exactlyEqual;
using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;

namespace
{
// Gives each test a newly loaded instance, so parameter values, programs and preparation never
// carry over from one test to another. Tests that process audio have to call prepare themselves.
class HostedPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<HostedPlugin>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // instance without checking it again.
        ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
    }

    void TearDown() override { plugin.reset(); }

    juce::AudioPluginInstance& instance() const { return plugin->get(); }

    juce::AudioProcessorParameter& parameter (const juce::String& name) const
    {
        auto* p = plugin->findParameter (name);
        // ASSERT_NE can't be used in a function that returns a value. An unknown name is therefore
        // recorded as a failure, and the first parameter is returned so that the test can go on
        // without dereferencing null.
        EXPECT_NE (p, nullptr) << "no hosted parameter named " << name;
        return p != nullptr ? *p : *instance().getParameters()[0];
    }

    /** Sets a parameter the way a user types a value into the host. */
    void setByText (const juce::String& name, const juce::String& text) const
    {
        // The hosted parameter turns the text into a normalised value, which is then set. The text
        // parsing is therefore exercised along with the change.
        auto& p = parameter (name);
        HostedPlugin::setNormalised (p, p.getValueForText (text));
    }

    std::unique_ptr<HostedPlugin> plugin;
};

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet input, juce::AudioChannelSet output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// The order matters: the tables of default and Deep Fry texts below are matched to these names by
// index, and Bypass is expected at index 12.
const char* const parameterNames[] = { "Drive", "Tone",   "Heat",      "Crunch", "Bias",         "Low Cut", "High Cut",
                                       "Mix",   "Output", "Auto Gain", "Model",  "Oversampling", "Bypass" };
} // namespace

TEST_F (HostedPluginTest, IdentityAndCategory)
{
    const auto& description = plugin->getDescription();
    EXPECT_EQ (description.name, "EMBRAX");
    EXPECT_EQ (description.manufacturerName, "Quorvel Industries");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    EXPECT_EQ (instance().getName(), "EMBRAX");
    EXPECT_FALSE (instance().acceptsMidi());
    EXPECT_FALSE (instance().producesMidi());
    EXPECT_TRUE (instance().hasEditor());
    EXPECT_EQ (instance().getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance().getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance().getTailLengthSeconds(), 0.0);
}

TEST_F (HostedPluginTest, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (instance().checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (instance().checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance().checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance().checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    // Matching channel counts are not enough: 5.1 on both sides must still be refused.
    EXPECT_FALSE (instance().checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));

    // The last argument asks for one channel. Preparing and processing show that mono works in use
    // and is not merely reported as supported.
    ASSERT_TRUE (plugin->prepare (44100.0, 256, 1)) << "mono/mono refused by the host";
    EXPECT_EQ (instance().getTotalNumOutputChannels(), 1);
    plugin->processBlocks (2);
}

TEST_F (HostedPluginTest, ThirteenParametersInOrderWithDefaultTexts)
{
    const char* const defaults[] = { "12.0 dB", "0.0 dB", "40 %", "0 %",  "0 %", "20 Hz", "20.0 kHz",
                                     "100 %",   "0.0 dB", "On",   "Tube", "4x",  "Off" };
    const auto& parameters = instance().getParameters();

    // JUCE's VST3 client adds its program-change parameter after ours.
    ASSERT_GE (parameters.size(), (int) std::size (defaults));

    // Runs over the thirteen expected texts and not over all hosted parameters, since the list may
    // be longer.
    for (int i = 0; i < (int) std::size (defaults); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), parameterNames[i]) << "parameter " << i;
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), defaults[i]) << parameterNames[i];
        EXPECT_TRUE (parameters[i]->isAutomatable()) << parameterNames[i];
    }

    // For these two choice parameters the step count equals the number of choices, five models and
    // four factors.
    EXPECT_EQ (parameter ("Model").getNumSteps(), 5);
    EXPECT_EQ (parameter ("Oversampling").getNumSteps(), 4);
}

TEST_F (HostedPluginTest, TextEntryThroughTheHost)
{
    struct Case
    {
        const char* name;
        const char* typed;
        const char* shown;
    };

    // Besides plain values, the cases cover limits and unreadable text. "5 K" means 5000 Hz and
    // ends at the Low Cut maximum of 500 Hz, "30k" ends at 20.0 kHz, "150" at 100 %, and "letters"
    // reads as zero.
    const Case cases[] = {
        { "High Cut", "20k", "20.0 kHz" }, { "High Cut", "30k", "20.0 kHz" }, { "High Cut", "6.5 kHz", "6.50 kHz" },
        { "Low Cut", "5 K", "500 Hz" },    { "Drive", "letters", "0.0 dB" },  { "Output", "+6 dB", "+6.0 dB" },
        { "Mix", "150", "100 %" },         { "Bias", "-12", "-12 %" },        { "Model", "Fuzz", "Fuzz" },
        { "Oversampling", "8x", "8x" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.name);
        // The text goes to a normalised value and back without the parameter being set, so no case
        // depends on the one before.
        EXPECT_EQ (p.getText (p.getValueForText (c.typed), 64), c.shown) << c.name << " typed as \"" << c.typed << "\"";
    }
}

TEST_F (HostedPluginTest, BypassIsTheDesignatedBypassParameter)
{
    auto* bypass = instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    // Compares pointers: the designated bypass has to be the plug-in's own thirteenth parameter,
    // not an extra one with the same name.
    EXPECT_EQ (bypass, instance().getParameters()[12]);

    // Switching the host's bypass gives the input back untouched but delayed
    // by the latency: the chain's own crossfade, not JUCE's default
    // processBlockBypassed (which would pass the input through undelayed).
    ASSERT_TRUE (plugin->prepare (44100.0, 512));
    HostedPlugin::setNormalised (*bypass, 1.0f);
    // With 48 dB of drive, any processed signal that leaked into the bypassed output would differ
    // clearly from the input.
    setByText ("Drive", "48");

    // Read after prepare and at the default 4x, for which the latency test below expects 77
    // samples.
    const auto latency = instance().getLatencySamples();
    EXPECT_EQ (embrax::test::samplesOffTheDelayedInput (*plugin, latency), 0)
        << "samples differing from the input delayed by " << latency;
}

TEST_F (HostedPluginTest, ProgramsAsTheHostSeesThem)
{
    const char* names[] = { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" };
    ASSERT_EQ (instance().getNumPrograms(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (instance().getProgramName (i), names[i]);

    EXPECT_EQ (instance().getCurrentProgram(), 0);

    ASSERT_TRUE (plugin->prepare());
    // The program change is queued on the message loop, so the first pump lets it run. The blocks
    // and the second pump then give the resulting changes time to reach the host's side before
    // anything is checked.
    instance().setCurrentProgram (2);
    pumpMessages (50);
    plugin->processBlocks (2);
    pumpMessages (50);

    EXPECT_EQ (instance().getCurrentProgram(), 2);
    // The plug-in's own parameters take the indices below numParameters, so this index is the
    // first one after them.
    EXPECT_EQ (instance().getParameters()[(int) numParameters]->getCurrentValueAsText(), "Deep Fry")
        << "JUCE's program parameter";

    // A project reopened from the state saved now shows Deep Fry (what the
    // host's own view shows, and when, is in ProgramChangeTest.cpp).
    juce::MemoryBlock saved;
    instance().getStateInformation (saved);

    HostedPlugin reopened;
    ASSERT_TRUE (reopened.isLoaded()) << reopened.getError();
    // The state is restored into an instance that has never been prepared, so restoring must not
    // depend on prepare having been called.
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (50);

    EXPECT_EQ (reopened->getCurrentProgram(), 2);

    const char* deepFry[] = { "30.0 dB", "-1.5 dB", "70 %", "20 %",       "+10 %", "60 Hz", "11.0 kHz",
                              "100 %",   "-1.0 dB", "On",   "Transistor", "4x",    "Off" };

    // Every own parameter is compared, so a state that kept only the program number without its
    // values would fail here.
    for (int i = 0; i < (int) std::size (deepFry); ++i)
        EXPECT_EQ (reopened->getParameters()[i]->getCurrentValueAsText(), juce::String (deepFry[i]))
            << parameterNames[i];
}

TEST_F (HostedPluginTest, StateSavedAndRestoredThroughTheHost)
{
    ASSERT_TRUE (plugin->prepare());
    // All four values differ from the defaults, so a restore that fell back to defaults would be
    // noticed.
    setByText ("Drive", "33.3");
    setByText ("Model", "Fry");
    setByText ("High Cut", "7k");
    setByText ("Bypass", "On");
    // Values set from the host reach the plug-in with a processed block, so one has to run before
    // the state is saved.
    plugin->processBlocks (1);
    pumpMessages (50);

    juce::MemoryBlock saved;
    instance().getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 9u);

    // Moves the same four parameters elsewhere, so that the restore has to change each of them
    // back.
    setByText ("Drive", "3");
    setByText ("Model", "Tape");
    setByText ("High Cut", "3k");
    setByText ("Bypass", "Off");
    plugin->processBlocks (1);
    pumpMessages (50);
    // Makes sure the second set of values arrived. Without this, a restore that did nothing could
    // pass, because 33.3 dB would still be in place.
    ASSERT_EQ (parameter ("Drive").getCurrentValueAsText(), "3.0 dB");

    instance().setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (100);

    EXPECT_EQ (parameter ("Drive").getCurrentValueAsText(), "33.3 dB");
    EXPECT_EQ (parameter ("Model").getCurrentValueAsText(), "Fry");
    EXPECT_EQ (parameter ("High Cut").getCurrentValueAsText(), "7.00 kHz");
    EXPECT_EQ (parameter ("Bypass").getCurrentValueAsText(), "On");

    // A second instance restored from the same block, as when a project is reopened.
    HostedPlugin reopened;
    ASSERT_TRUE (reopened.isLoaded()) << reopened.getError();
    // The new instance starts from its defaults, 12.0 dB and 20.0 kHz, so the values checked below
    // can only have come from the saved block.
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (100);
    EXPECT_EQ (reopened.findParameter ("Drive")->getCurrentValueAsText(), "33.3 dB");
    EXPECT_EQ (reopened.findParameter ("High Cut")->getCurrentValueAsText(), "7.00 kHz");
}

TEST_F (HostedPluginTest, ReportsLatencyAndItsChanges)
{
    ASSERT_TRUE (plugin->prepare());
    EXPECT_EQ (instance().getLatencySamples(), 77) << "default 4x";

    struct Step
    {
        const char* factor;
        int latency;
    };

    // Starting from 4x, each step picks another factor, so the latency has to move every time: 77,
    // 81, 0, 66 and back to 77. The sequence covers both rises and falls.
    for (const auto& step : { Step { "8x", 81 }, Step { "1x", 0 }, Step { "2x", 66 }, Step { "4x", 77 } })
    {
        setByText ("Oversampling", step.factor);
        // The block carries the new factor to the plug-in. The pump after it lets the changed
        // latency get back to the host, so both are needed before the check.
        plugin->processBlocks (1);
        pumpMessages (100);
        EXPECT_EQ (instance().getLatencySamples(), step.latency) << "after switching to " << step.factor;
    }
}

TEST_F (HostedPluginTest, ProcessesAudio)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 480));
    juce::AudioBuffer<float> buffer (2, 480);
    double energy = 0.0;

    for (int block = 0; block < 20; ++block)
    {
        // The phase counts samples across blocks, so sample 0 of block 1 continues at 480.
        // Restarting it would put a jump at each block boundary.
        for (int i = 0; i < 480; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (block * 480 + i)));

        plugin->process (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
            {
                // Stops at the first sample that is infinite or not a number, before it can spoil
                // the energy sum.
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                energy += buffer.getSample (c, i) * buffer.getSample (c, i);
            }
    }

    // The input itself has an energy of about 2400: a mean square of 0.125 over 20 blocks of 480
    // samples in two channels. The limit of 100 is about 4 % of that, so it catches silent or
    // nearly silent output without pinning down the level.
    EXPECT_GT (energy, 100.0) << "output energy of 20 blocks of a 0.5 sine";
}
