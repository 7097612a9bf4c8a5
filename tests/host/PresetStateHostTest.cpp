// The A/B slots and the chosen user preset travel in the plug-in's state as a
// host keeps it, through the VST3 and the LV2 client alike.

#include "processor/Parameters.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <array>

using namespace embrax::test;

namespace
{
/** Each parameter's ID and default, taken from the table when this compiles. */
struct TableDefault
{
    const char* id = nullptr;
    float value = 0.0f;
};

constexpr auto tableDefaults = []
{
    std::array<TableDefault, numParameters> defaults {};

    for (size_t i = 0; i < numParameters; ++i)
    {
        defaults[i].id = parameterTable[i].id;
        defaults[i].value = parameterTable[i].defaultValue;
    }

    return defaults;
}();

/** The XML tree of a plug-in state block, as text. */
juce::String treeOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

/** A state as the plug-in writes it with slot B in use, a user preset chosen in
    it and slot A holding a factory program's settings. */
juce::MemoryBlock stateWithSlots (HostedPlugin& plugin)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (plugin.getPluginState().getData(),
                                                       (int) plugin.getPluginState().getSize());
    const auto values = [] (float drive)
    {
        juce::String text ("model=\"3\" drive=\"" + juce::String (drive)
                           + "\" tone=\"1\" heat=\"50\" crunch=\"0\" bias=\"0\" lowCut=\"20\" highCut=\"20000\" "
                             "mix=\"100\" output=\"0\" autoGain=\"1\" oversampling=\"2\"");

        // Every other parameter a preset holds, at its default.
        for (const auto& entry : tableDefaults)
            if (! (" " + text).contains (" " + juce::String (entry.id) + "=")
                && juce::String (entry.id) != ParameterIds::bypass)
                text << " " << entry.id << "=\"" << entry.value << "\"";

        return text;
    };
    xml->addChildElement (juce::XmlDocument::parse ("<PRESETS slot=\"1\" user=\"Bass/Fat\"><CHOSEN " + values (30.0f)
                                                    + "/><OTHERSLOT program=\"2\" " + values (17.5f) + "/></PRESETS>")
                              .release());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

class PresetStateThroughHosts : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (PresetStateThroughHosts, BothSlotsAndTheUserPresetSurviveASaveAndRestore)
{
    HostedPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare());

    const auto block = stateWithSlots (plugin);
    plugin.setPluginState (block);
    pumpMessages (100);
    const auto saved = plugin.getPluginState();

    EXPECT_TRUE (treeOf (saved).contains ("<PRESETS slot=\"1\" user=\"Bass/Fat\">")) << treeOf (saved);
    EXPECT_TRUE (treeOf (saved).contains ("<OTHERSLOT program=\"2\" model=\"3.0\" drive=\"17.5\"")) << treeOf (saved);
    EXPECT_TRUE (treeOf (saved).contains ("<CHOSEN model=\"3.0\" drive=\"30.0\"")) << treeOf (saved);

    // And into a new instance, as a reopened project does.
    HostedPlugin reopened (GetParam());
    ASSERT_TRUE (reopened.isLoaded()) << reopened.getError();
    reopened.setPluginState (saved);
    pumpMessages (100);
    EXPECT_EQ (treeOf (reopened.getPluginState()), treeOf (saved));
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          PresetStateThroughHosts,
                          ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& format) { return format.param == Format::vst3 ? "Vst3" : "Lv2"; });
