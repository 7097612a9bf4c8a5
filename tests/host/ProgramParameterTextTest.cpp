// The text a VST3 host shows for the program parameter, at any value the host
// may set: JUCE's client applies a value as one of equal bins but named it by
// rounding to the nearest program, so that between the programs' own values
// the host named one program while another was applied.

#include "PresetTexts.h"
#include "processor/Parameters.h"
#include "support/HostedPlugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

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

TEST (ProgramParameterText, AtTheBinsEdgesNamesTheProgramApplied)
{
    // Each edge, and the float just below it, set the three ways a host's value
    // reaches the plug-in: on the host's message thread (the controller at
    // once), from another thread (JUCE's host hands the controller the value on
    // a timer) and from another thread with a block processed at once (the
    // process call carries it before the timer runs). The program applied, the host's
    // current program (which JUCE's host reads back from its value by rounding),
    // the program the value's text names and the one whose values the host
    // shows are one program.
    enum class Route
    {
        messageThread,
        otherThread,
        processCallFirst
    };

    for (const auto route : { Route::messageThread, Route::otherThread, Route::processCallFirst })
    {
        for (int edge = 1; edge < 5; ++edge)
        {
            for (const auto below : { false, true })
            {
                const auto exact = (float) edge / 5.0f;
                const auto value = below ? std::nextafter (exact, 0.0f) : exact;
                const auto wanted = below ? edge - 1 : edge;
                SCOPED_TRACE (juce::String ("route ") + juce::String ((int) route) + ", value "
                              + juce::String (value, 9));

                HostedPlugin plugin;
                ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
                ASSERT_TRUE (plugin.prepare (44100.0, 512));
                auto* program = plugin->getParameters()[(int) numParameters];

                if (route == Route::messageThread)
                    HostedPlugin::setNormalised (*program, value);
                else
                    std::thread ([program, value] { program->setValue (value); }).join();

                if (route == Route::processCallFirst)
                    plugin.processBlocks (1); // before JUCE's timer hands the value to the controller

                const auto name = juce::String (presetTexts[(size_t) wanted].name);

                for (int waited = 0;
                     waited < 2000 && (programShown (plugin) != name || plugin->getCurrentProgram() != wanted);
                     waited += 10)
                {
                    plugin.processBlocks (1);
                    pumpMessages (10);
                }

                EXPECT_EQ (plugin->getCurrentProgram(), wanted);
                EXPECT_EQ (programShown (plugin), name);
                EXPECT_EQ (program->getText (value, 100), name);
                EXPECT_EQ (program->getCurrentValueAsText(), name) << "host value " << program->getValue();
            }
        }
    }
}
