// embrax-render through EMBRAX.lv2 (JUCE's LV2 hosting) against the same tool
// through EMBRAX.vst3: the same settings, given the same way, give the same
// audio, and a state saved through one format loads through the other.

#include "ToolRunner.h"

#include "compat/JuceCompat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace embrax::render::testing;

namespace
{
/** A second of a chord of sines with a noise burst, after a quarter second of silence. */
juce::AudioBuffer<float> material()
{
    juce::AudioBuffer<float> audio (2, 55125);
    audio.clear();
    juce::Random random (3);

    for (int i = 11025; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel,
                             i,
                             0.3f * (float) std::sin (0.031 * i + channel) + 0.2f * (float) std::sin (0.0071 * i)
                                 + (i > 30000 && i < 33000 ? 0.3f * (random.nextFloat() - 0.5f) : 0.0f));

    return audio;
}

class RenderThroughLv2 : public ::testing::Test
{
protected:
    void SetUp() override { writeAudio (scratch.file ("in.wav"), material(), 44100.0, 32); }

    /** The render through one format, with the given settings. */
    juce::AudioBuffer<float> render (const char* plugin, const std::vector<std::string>& settings)
    {
        const auto out = scratch.path (juce::String (juce::File (plugin).getFileExtension()).substring (1) + ".wav");
        std::vector<std::string> arguments {
            scratch.path ("in.wav"), out, "--plugin", plugin, "--bits", "32f", "--tail", "0", "--quiet"
        };
        arguments.insert (arguments.end(), settings.begin(), settings.end());
        const auto result = runTool (arguments, scratch.folder(), false);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (juce::File (out)).audio;
    }

    ScratchFolder scratch;
};

int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return -1;

    int differing = 0;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differing += embrax::compat::exactlyEqual (a.getSample (channel, i), b.getSample (channel, i)) ? 0 : 1;

    return differing;
}
} // namespace

TEST_F (RenderThroughLv2, TheSameSettingsGiveTheSameAudioAsThroughTheVst3)
{
    // The same plug-in code in the same blocks, with the latency taken off in
    // both: bit for bit, with the defaults and with settings given as text
    // (which through LV2 the tool reads itself: a number in the parameter's
    // unit with "k" for thousands, or a choice's name).
    const std::vector<std::vector<std::string>> cases {
        {},
        { "--set", "drive=18", "--set", "highCut=8k", "--set", "model=Fuzz", "--set", "autoGain=off" },
        { "--set", "oversampling=8x", "--set", "mix=40", "--set", "tone=-3.5", "--set", "bypass=off" },
    };

    for (const auto& settings : cases)
    {
        const auto lv2 = render (EMBRAX_LV2_PATH, settings);
        const auto vst3 = render (EMBRAX_VST3_PATH, settings);
        ASSERT_GT (vst3.getNumSamples(), 0);
        EXPECT_GT (vst3.getRMSLevel (0, 11025, 44100), 0.05f);
        EXPECT_EQ (differingSamples (lv2, vst3), 0) << settings.size() / 2 << " settings";
    }
}

TEST_F (RenderThroughLv2, AStateSavedThroughLv2LoadsThroughTheVst3)
{
    const auto saved = runTool ({ "--plugin",
                                  EMBRAX_LV2_PATH,
                                  "--preset",
                                  "Deep Fry",
                                  "--set",
                                  "bias=-20",
                                  "--set",
                                  "lowCut=120",
                                  "--save-state",
                                  scratch.path ("lv2.state") },
                                scratch.folder(),
                                false);
    ASSERT_EQ (saved.exitCode, 0) << saved.err;

    const auto listed = runTool ({ "--state", scratch.path ("lv2.state"), "--list" }, scratch.folder(), false);
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_NE (listed.out.find ("-20 %"), std::string::npos) << listed.out; // bias, set after the preset
    EXPECT_NE (listed.out.find ("120 Hz"), std::string::npos) << listed.out;
    EXPECT_NE (listed.out.find ("30.0 dB"), std::string::npos) << listed.out; // Deep Fry's drive
    EXPECT_NE (listed.out.find ("Transistor"), std::string::npos) << listed.out;
}

TEST_F (RenderThroughLv2, AThousandsSuffixMultipliesOnlyAFrequencyThroughEitherFormat)
{
    struct Case
    {
        const char* setting;
        double value; // in the parameter's unit, as --list then shows it
        const char* note; // empty: taken as written, silently
    };

    const Case cases[] = {
        { "drive=3k", 3.0, "drive=3k \xe2\x86\x92 \"k\" is not a unit of drive (dB)" },
        { "mix=50k", 50.0, "mix=50k \xe2\x86\x92 \"k\" is not a unit of mix (%)" },
        { "highCut=8k", 8000.0, "" },
        { "lowCut=0.2 kHz", 200.0, "" },
    };

    for (const auto* plugin : { EMBRAX_VST3_PATH, EMBRAX_LV2_PATH })
    {
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE (juce::String (plugin).fromLastOccurrenceOf (".", true, false) + " " + testCase.setting);
            const auto id = juce::String (testCase.setting).upToFirstOccurrenceOf ("=", false, false);
            const auto run =
                runTool ({ "--plugin", plugin, "--set", testCase.setting, "--list" }, scratch.folder(), false);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            const auto err = withoutJuceDebugOutput (run.err);

            if (*testCase.note == 0)
                EXPECT_EQ (err, "");
            else
                EXPECT_NE (err.find (std::string ("embrax-render: ") + testCase.note), std::string::npos) << err;

            // The parameter's line of the list ends in its value ("3.0 dB" through the VST3, "3" through the LV2).
            juce::StringArray lines;
            lines.addLines (juce::String::fromUTF8 (run.out.data(), (int) run.out.size()));
            auto shown = -1.0;

            for (const auto& line : lines)
                if (line.trim().startsWith (id + " "))
                {
                    const auto text = line.fromLastOccurrenceOf ("  ", false, false).trim();
                    shown = text.getDoubleValue() * (text.endsWith ("kHz") ? 1000.0 : 1.0);
                }

            EXPECT_NEAR (shown, testCase.value, 1.0e-6) << run.out;
        }

        // --strict makes the note an error, with nothing written.
        const auto strict =
            runTool ({ "--plugin", plugin, "--strict", "--set", "drive=3k", "--save-state", scratch.path ("k.state") },
                     scratch.folder(),
                     false);
        EXPECT_NE (strict.exitCode, 0);
        EXPECT_NE (strict.err.find ("\"k\" is not a unit of drive (dB); using 3"), std::string::npos) << strict.err;
        EXPECT_NE (strict.err.find ("--strict refuses it"), std::string::npos) << strict.err;
        EXPECT_FALSE (scratch.file ("k.state").exists());
    }
}
