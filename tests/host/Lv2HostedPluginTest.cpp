// What an LV2 host sees of the built EMBRAX.lv2, loaded through JUCE's LV2
// hosting (lilv) as a DAW loads it: identity, the thirteen parameters under
// their IDs, the bypass as the host's enable control, the latency port, the
// presets, state, and processing at several rates and block sizes.
//
// An LV2 host knows a parameter's range, default and, for choices and
// switches, its labels, but not the plug-in's texts: numbers appear as plain
// values in the parameter's unit ("12" for 12 dB).

#include "support/HostedPlugin.h"

#include "compat/JuceCompat.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

using embrax::compat::exactlyEqual;
using embrax::test::Format;
using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;

namespace
{
class Lv2HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<HostedPlugin> (Format::lv2);
        ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
    }

    void TearDown() override { plugin.reset(); }

    juce::AudioPluginInstance& instance() const { return plugin->get(); }

    const embrax::hosting::HostedParameter& entry (const char* id) const
    {
        const auto* found = plugin->findEntry (id);
        EXPECT_NE (found, nullptr) << "no hosted parameter " << id;
        return found != nullptr ? *found : plugin->getParameters().front();
    }

    juce::String text (const char* id) const { return entry (id).parameter->getCurrentValueAsText(); }

    void set (const char* id, const juce::String& value) const
    {
        HostedPlugin::setNormalised (*entry (id).parameter, plugin->valueForText (entry (id), value));
    }

    /** Runs blocks (a host reads the latency port after each) and the message loop. */
    void settle (int blocks = 2) const
    {
        plugin->processBlocks (blocks);
        pumpMessages (50);
    }

    std::unique_ptr<HostedPlugin> plugin;
};

struct Expected
{
    const char* id;
    const char* name;
    const char *defaultValue, *minimum, *maximum;
    const char* labels;
};

// The plug-in's own ranges, as LV2 carries them.
const Expected expectedParameters[] = {
    { "drive", "Drive", "12", "0", "48", "" },
    { "tone", "Tone", "0", "-6", "6", "" },
    { "heat", "Heat", "40", "0", "100", "" },
    { "crunch", "Crunch", "0", "0", "100", "" },
    { "bias", "Bias", "0", "-100", "100", "" },
    { "lowCut", "Low Cut", "20", "20", "500", "" },
    { "highCut", "High Cut", "20000", "2000", "20000", "" },
    { "mix", "Mix", "100", "0", "100", "" },
    { "output", "Output", "0", "-24", "12", "" },
    { "autoGain", "Auto Gain", "On", "Off", "On", "Off,On" },
    { "model", "Model", "Tube", "Tube", "Fry", "Tube,Tape,Transistor,Fuzz,Fry" },
    { "oversampling", "Oversampling", "4x", "1x", "8x", "1x,2x,4x,8x" },
    { "bypass", "Bypass", "Off", "Off", "On", "Off,On" },
};
} // namespace

TEST_F (Lv2HostedPlugin, IdentityBusesAndParameters)
{
    const auto& description = plugin->getDescription();
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.fileOrIdentifier, "urn:quorvel:embrax");
    EXPECT_EQ (description.name, "EMBRAX");
    EXPECT_EQ (description.manufacturerName, "Quorvel Industries");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (instance().acceptsMidi());
    EXPECT_FALSE (instance().producesMidi());
    EXPECT_TRUE (instance().hasEditor());
    EXPECT_EQ (instance().getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance().getTotalNumOutputChannels(), 2);

    // Every ID of the plug-in's list once (LV2 hosts order them by URI).
    ASSERT_EQ (plugin->getParameters().size(), ParameterIds::all.size());

    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.id);
        const auto& hosted = entry (expected.id);
        auto& parameter = *hosted.parameter;
        EXPECT_EQ (parameter.getName (64), expected.name);
        EXPECT_EQ (parameter.getCurrentValueAsText(), expected.defaultValue);
        EXPECT_EQ (parameter.getText (0.0f, 64), expected.minimum);
        EXPECT_EQ (parameter.getText (1.0f, 64), expected.maximum);
        EXPECT_EQ (hosted.values.joinIntoString (","), expected.labels);
        EXPECT_EQ (parameter.isBoolean(), juce::StringArray::fromTokens (expected.labels, ",", "").size() == 2);
        EXPECT_TRUE (parameter.isAutomatable());
    }

    EXPECT_EQ (entry (ParameterIds::bypass).parameter, instance().getBypassParameter())
        << "the bypass is the host's enable control";
}

TEST_F (Lv2HostedPlugin, ProcessesAtSeveralRatesAndBlockSizesWithItsLatency)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    juce::Random random (11);

    for (const auto& c : { Case { 44100.0, 512 },
                           Case { 48000.0, 32 },
                           Case { 96000.0, 4096 },
                           Case { 22050.0, 100 },
                           Case { 192000.0, 1024 },
                           Case { 44100.0, 1 } })
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize) + " samples");
        ASSERT_TRUE (plugin->prepare (c.sampleRate, c.blockSize));

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        double energy = 0.0;

        for (int block = 0; block < juce::jmax (16, 2048 / c.blockSize); ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < c.blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

            plugin->process (buffer);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < c.blockSize; ++i)
                {
                    const auto y = buffer.getSample (channel, i);
                    ASSERT_TRUE (std::isfinite (y));
                    energy += (double) y * y;
                }
        }

        EXPECT_GT (energy, 1.0);
        EXPECT_EQ (instance().getLatencySamples(), 77) << "from the latency port, default 4x";
    }

    // Its ports are stereo: LV2 has no layouts to negotiate.
    EXPECT_FALSE (plugin->prepare (44100.0, 512, 1));
}

TEST_F (Lv2HostedPlugin, ReportsLatencyChangesThroughItsLatencyPort)
{
    ASSERT_TRUE (plugin->prepare());
    settle();
    EXPECT_EQ (instance().getLatencySamples(), 77);

    struct Step
    {
        const char* factor;
        int latency;
    };

    for (const auto& step : { Step { "8x", 81 }, Step { "1x", 0 }, Step { "2x", 66 }, Step { "4x", 77 } })
    {
        set (ParameterIds::oversampling, step.factor);
        settle();
        EXPECT_EQ (instance().getLatencySamples(), step.latency) << "after switching to " << step.factor;
    }
}

TEST_F (Lv2HostedPlugin, BypassThroughTheEnableControlIsTheChainsOwn)
{
    // Switching the host's enable control off gives the input back untouched
    // but delayed by the latency: the chain's own crossfade.
    ASSERT_TRUE (plugin->prepare (44100.0, 512));
    settle();
    set (ParameterIds::bypass, "On");
    set (ParameterIds::drive, "48");

    const auto latency = instance().getLatencySamples();
    ASSERT_EQ (latency, 77);
    EXPECT_EQ (embrax::test::samplesOffTheDelayedInput (*plugin, latency), 0)
        << "samples differing from the input delayed by " << latency;

    // The enable control switched the plug-in's own bypass, which its state
    // keeps (read back here through a VST3 instance, which shows its texts).
    HostedPlugin vst3 (Format::vst3);
    ASSERT_TRUE (vst3.isLoaded()) << vst3.getError();
    vst3.setPluginState (plugin->getPluginState());
    pumpMessages (100);
    EXPECT_EQ (vst3.findParameter (ParameterIds::bypass)->getCurrentValueAsText(), "On");
    EXPECT_EQ (vst3.findParameter (ParameterIds::drive)->getCurrentValueAsText(), "48.0 dB");
}

TEST_F (Lv2HostedPlugin, FactoryPresetsAreLv2Presets)
{
    ASSERT_EQ (instance().getNumPrograms(), 5);
    const auto names = plugin->getProgramNames();

    for (const auto* name : { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" })
        EXPECT_TRUE (names.contains (name)) << name << " missing from " << names.joinIntoString (", ");

    ASSERT_TRUE (plugin->prepare());
    instance().setCurrentProgram (names.indexOf ("Deep Fry"));

    // The preset sounds from the next block; its values reach the host with a
    // block after the plug-in's message thread has set them.
    for (int attempt = 0; attempt < 40 && text (ParameterIds::drive) != "30"; ++attempt)
        settle (1);

    const std::pair<const char*, const char*> deepFry[] = {
        { "drive", "30" },   { "tone", "-1.5" },   { "heat", "70" },          { "crunch", "20" },
        { "bias", "10" },    { "lowCut", "60" },   { "highCut", "11000" },    { "mix", "100" },
        { "output", "-1" },  { "autoGain", "On" }, { "model", "Transistor" }, { "oversampling", "4x" },
        { "bypass", "Off" },
    };

    for (const auto& [id, value] : deepFry)
        EXPECT_EQ (text (id), value) << id;
}

TEST_F (Lv2HostedPlugin, StateIsThePluginsOwnBlockThroughLv2State)
{
    ASSERT_TRUE (plugin->prepare());
    set (ParameterIds::drive, "33.5");
    set (ParameterIds::model, "Fry");
    set (ParameterIds::highCut, "7k");
    settle();

    // What an LV2 host saves: lilv's state text, holding the plug-in's block.
    juce::MemoryBlock saved;
    instance().getStateInformation (saved);
    const auto block = HostedPlugin::pluginStateIn (saved);
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::String (static_cast<const char*> (block.getData()), 4), "VC2!");

    set (ParameterIds::drive, "3");
    set (ParameterIds::model, "Tape");
    settle();
    ASSERT_EQ (text (ParameterIds::drive), "3");

    instance().setStateInformation (saved.getData(), (int) saved.getSize());
    settle();
    EXPECT_EQ (text (ParameterIds::drive), "33.5");
    EXPECT_EQ (text (ParameterIds::model), "Fry");
    EXPECT_EQ (text (ParameterIds::highCut), "7000");

    // The same block restores a VST3 instance and comes back out of it with
    // the same tree (JUCE's VST3 client appends data of its own after it), as
    // when a session moves from one format to the other.
    HostedPlugin vst3 (Format::vst3);
    ASSERT_TRUE (vst3.isLoaded()) << vst3.getError();
    vst3.setPluginState (block);
    pumpMessages (100);
    EXPECT_EQ (vst3.findParameter (ParameterIds::drive)->getCurrentValueAsText(), "33.5 dB");
    EXPECT_EQ (vst3.findParameter (ParameterIds::model)->getCurrentValueAsText(), "Fry");
    const auto treeOf = [] (const juce::MemoryBlock& data)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        return xml != nullptr ? xml->toString() : juce::String();
    };
    EXPECT_EQ (treeOf (vst3.getPluginState()), treeOf (block));
    EXPECT_TRUE (treeOf (block).isNotEmpty());
}

TEST_F (Lv2HostedPlugin, RefusesABadStateWhole)
{
    ASSERT_TRUE (plugin->prepare());
    set (ParameterIds::drive, "20");
    settle();
    const auto before = plugin->getPluginState();

    // A block that is no state at all, and the plug-in's tree under another name.
    juce::MemoryBlock notAState ("not a state at all", 18);
    auto xml = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setTagName ("SOMETHING_ELSE");
    juce::MemoryBlock wrongTree;
    juce::AudioProcessor::copyXmlToBinary (*xml, wrongTree);

    for (const auto* bad : { &notAState, &wrongTree })
    {
        plugin->setPluginState (*bad);
        settle();
        EXPECT_EQ (text (ParameterIds::drive), "20");
        EXPECT_EQ (plugin->getPluginState(), before);
    }
}

TEST (Lv2Hosting, RefusesABundleThatAnInstalledCopyWouldStandInFor)
{
    // LV2 hosts load the first bundle with a given URI they find, ~/.lv2
    // first: with a copy installed there, the build tree's bundle would
    // silently not be the one loaded, so the hosting library says so instead.
    const auto home = juce::File (EMBRAX_TEST_OUTPUT_DIR).getChildFile ("lv2-installed-home");
    home.deleteRecursively();
    const auto installed = home.getChildFile (".lv2/EMBRAX.lv2");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (embrax::test::builtBundle (Format::lv2).copyDirectoryTo (installed));

    const auto* previousHome = std::getenv ("HOME");
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    HostedPlugin plugin (Format::lv2);
    const auto error = plugin.getError();
    setenv ("HOME", savedHome.c_str(), 1);

    EXPECT_FALSE (plugin.isLoaded());
    EXPECT_TRUE (error.contains (installed.getFullPathName()) && error.contains ("urn:quorvel:embrax")) << error;

    // Given the installed copy itself, it loads.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        embrax::hosting::HostedPlugin fromHome (installed);
        EXPECT_TRUE (fromHome.isLoaded()) << fromHome.getError();
    }
    setenv ("HOME", savedHome.c_str(), 1);
    home.deleteRecursively();
}

namespace
{
/** Counts the values a host is told of, on any thread. */
struct ValueCounter : juce::AudioProcessorParameter::Listener
{
    explicit ValueCounter (juce::AudioPluginInstance& instance) :
        parameters (instance.getParameters())
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    ~ValueCounter() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool) override {}

    int take() { return values.exchange (0); }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::atomic<int> values { 0 };
};
} // namespace

TEST_F (Lv2HostedPlugin, TellsTheHostEveryValueAfterARestoreAndNothingWhileNothingChanges)
{
    // JUCE's LV2 host passes every patch:Set the plug-in sends to its
    // parameter's listeners, changed or not.
    ASSERT_TRUE (plugin->prepare (48000.0, 1024));
    settle();
    ValueCounter counter (instance());

    // Ten seconds at 48 kHz in blocks of 1024, nothing changing.
    plugin->processBlocks (470);
    EXPECT_EQ (counter.take(), 0) << "values the plug-in sent with nothing changed";

    set ("drive", "30");
    settle (1);
    counter.take();
    plugin->processBlocks (100);
    EXPECT_EQ (counter.take(), 0) << "after one change";

    // A restored state (a session reopened, a preset chosen) is sent whole.
    plugin->setPluginState (plugin->getPluginState());
    plugin->processBlocks (1);
    EXPECT_GE (counter.take(), (int) ParameterIds::all.size()) << "every value after a state restore";
    plugin->processBlocks (100);
    EXPECT_EQ (counter.take(), 0);
}
