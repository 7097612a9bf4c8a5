// The text a VST3 host shows for the program parameter, at any value the host
// may set: JUCE's client applies a value as one of equal bins but named it by
// rounding to the nearest program, so that between the programs' own values
// the host named one program while another was applied.

#include "PresetTexts.h"
#include "processor/Parameters.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

using embrax::test::HostedPlugin;
using embrax::test::presetParameterNames;
using embrax::test::presetTexts;
using embrax::test::pumpMessages;

namespace
{
/** The name of the factory program whose values the host shows, or "" for none. */
juce::String programShown (const HostedPlugin& plugin)
{
    for (const auto& preset : presetTexts)
    {
        bool same = true;

        for (size_t i = 0; i < presetParameterNames.size(); ++i)
            same = same && plugin.findParameter (presetParameterNames[i])->getCurrentValueAsText() == preset.texts[i];

        if (same)
            return preset.name;
    }

    return {};
}
} // namespace

TEST (ProgramParameterText, NamesTheProgramThatEachValueApplies)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));
    auto* program = plugin->getParameters()[(int) numParameters]; // JUCE's client adds it after ours

    // Off the bins' edges, where float and double part ways.
    for (int step = 0; step < 50; ++step)
    {
        const auto value = ((float) step + 0.5f) / 50.0f;
        HostedPlugin::setNormalised (*program, value);

        // As a host plays on, until the host shows the program named (at most
        // two seconds, so that a loaded machine does not fail the test).
        const auto named = program->getText (value, 100);

        for (int waited = 0; waited < 2000 && programShown (plugin) != named; waited += 10)
        {
            plugin.processBlocks (1);
            pumpMessages (10);
        }

        EXPECT_EQ (named, programShown (plugin)) << "the program parameter at " << value;
    }
}
