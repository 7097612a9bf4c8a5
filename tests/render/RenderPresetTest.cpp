// embrax-render with user presets: --save-preset, --preset NAME for the
// user's presets, --preset-file, and --list, on a preset folder of the test's own.

#include "tests/render/ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace embrax::render::testing;

namespace
{
constexpr double rate = 44100.0;

// Every channel gets the same samples, starting at phase zero, so the result depends on the
// arguments alone and can be repeated exactly.
juce::AudioBuffer<float> sine (int channels, int samples, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c,
                              i,
                              amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return buffer;
}

// Compares only the channels and samples both buffers have, so buffers of different length can
// still give 0, and an empty one always does. Where the length matters, compare it separately.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

/** A preset folder for each test: XDG_DATA_HOME points into its scratch folder. */
class RenderPresets : public ::testing::Test
{
protected:
    // Changes the environment of the test process itself, so the old value has to be kept and put
    // back in TearDown, or later tests would use this test's folder.
    void SetUp() override
    {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after the setenv below.
        if (const auto* before = std::getenv ("XDG_DATA_HOME"))
            savedDataHome = before;

        ::setenv ("XDG_DATA_HOME", scratch.path ("data").c_str(), 1);
        // 8820 samples are 0.2 seconds at 44100 Hz, or 22 cycles of the 110 Hz tone.
        writeAudio (scratch.file ("in.wav"), sine (2, 8820, 110.0, 0.3f), rate, 24);
    }

    void TearDown() override
    {
        // A variable that wasn't set before is removed again; setting it to an empty text would
        // leave a different environment.
        if (savedDataHome.has_value())
            ::setenv ("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");
    }

    ToolRun run (std::vector<std::string> arguments) { return runTool (arguments, scratch.folder(), false); }

    juce::File presets() const { return scratch.file ("data/EMBRAX/Presets"); }

    // A failed run is reported with EXPECT because googletest's ASSERT macros return without a
    // value and can't be used in a function that returns a buffer. The file is therefore read even
    // after a failure.
    juce::AudioBuffer<float> render (const std::string& name, std::vector<std::string> settings)
    {
        std::vector<std::string> arguments { scratch.path ("in.wav"), scratch.path (name), "--quiet" };
        arguments.insert (arguments.end(), settings.begin(), settings.end());
        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (scratch.file (name)).audio;
    }

    ScratchFolder scratch;
    // Stays empty when the variable wasn't set, which differs from a variable set to an empty
    // text.
    std::optional<std::string> savedDataHome;
};

// Values such as 17.23, 66.67 and 123.45 would show any rounding on the way through the preset's
// text. Tests append their own arguments to a copy, so the list stays the same for all of them.
const std::vector<std::string> settings { "--set", "drive=17.23",     "--set", "model=Fry",     "--set", "highCut=8k",
                                          "--set", "mix=66.67",       "--set", "lowCut=123.45", "--set", "autoGain=off",
                                          "--set", "oversampling=2x", "--set", "bias=-33" };
} // namespace

TEST_F (RenderPresets, ASavedPresetRendersBitIdenticalToTheSameSettings)
{
    auto saving = settings;
    saving.insert (saving.end(), { "--save-preset", "Leads/Scream" });
    const auto saved = run (saving);
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    // The part before the slash becomes a subfolder, the part after it the file's name.
    const auto file = presets().getChildFile ("Leads/Scream.embraxpreset");
    ASSERT_TRUE (file.existsAsFile()) << saved.out;
    EXPECT_TRUE (contains (saved.out, file.getFullPathName().toStdString())) << saved.out;
    // The newlines on both sides tie the match to a whole line, so a value such as 17.234 wouldn't
    // pass.
    EXPECT_TRUE (file.loadFileAsString().contains ("\ndrive: 17.23\n")) << file.loadFileAsString();
    EXPECT_TRUE (file.loadFileAsString().contains ("\nmodel: Fry\n"));

    const auto direct = render ("direct.wav", settings);
    const auto byName = render ("by-name.wav", { "--preset", "Scream" });
    // Category and name are found regardless of case: "leads/scream" means Leads/Scream.
    const auto byPath = render ("by-path.wav", { "--preset", "leads/scream" });
    const auto byFile = render ("by-file.wav", { "--preset-file", file.getFullPathName().toStdString() });
    const auto plain = render ("plain.wav", {});

    // largestDifference ignores samples that only one buffer has, so the equal length is checked
    // here first.
    ASSERT_EQ (direct.getNumSamples(), byName.getNumSamples());
    EXPECT_EQ (largestDifference (direct, byName), 0.0f) << "--preset NAME and --set rendered differently";
    EXPECT_EQ (largestDifference (direct, byPath), 0.0f);
    EXPECT_EQ (largestDifference (direct, byFile), 0.0f);
    // Zero differences would also come from a tool that ignored every setting; the render without
    // settings rules that out.
    EXPECT_GT (largestDifference (direct, plain), 0.01f) << "the settings made no difference";

    // A file path saves there; a preset is never replaced.
    auto toPath = settings;
    toPath.insert (toPath.end(), { "--save-preset", scratch.path ("Shared.embraxpreset") });
    ASSERT_EQ (run (toPath).exitCode, 0);
    EXPECT_TRUE (scratch.file ("Shared.embraxpreset").loadFileAsString().contains ("name: Shared\n"));

    // The drive of 1 differs from the saved 17.23, so a file that was overwritten despite the
    // error would show in the last check.
    const auto again = run ({ "--set", "drive=1", "--save-preset", "Leads/Scream" });
    EXPECT_EQ (again.exitCode, 5);
    EXPECT_TRUE (contains (again.err, "exists already")) << again.err;
    EXPECT_TRUE (file.loadFileAsString().contains ("\ndrive: 17.23\n")) << "the old preset is kept";
}

TEST_F (RenderPresets, ListShowsTheFolderAndEachPresetWithItsCategoryOrWhyItCannotBeUsed)
{
    // Nothing has been saved yet, so the list must name the preset folder and say that it holds
    // none.
    const auto empty = run ({ "--list" });
    ASSERT_EQ (empty.exitCode, 0) << empty.err;
    EXPECT_TRUE (contains (empty.out, "in " + presets().getFullPathName().toStdString() + ":\n  none")) << empty.out;

    ASSERT_EQ (run ({ "--save-preset", "Bass/Fat" }).exitCode, 0);
    ASSERT_EQ (run ({ "--save-preset", "Clean" }).exitCode, 0);
    // Written by hand into the folder that saving Bass/Fat created. The text stops in the middle
    // of a line and has no closing "end", which the list must report without dropping the presets
    // around it.
    presets().getChildFile ("Bass/Cut.embraxpreset").replaceWithText ("EMBRAX preset\nformat: 1\nname: Cut\ndr");

    const auto listed = run ({ "--list" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_TRUE (contains (listed.out, "  Clean\n")) << listed.out;
    EXPECT_TRUE (contains (listed.out, "  Bass/Cut")) << listed.out;
    EXPECT_TRUE (contains (listed.out, "(unreadable: it is cut short")) << listed.out;
    EXPECT_TRUE (contains (listed.out, "  Bass/Fat\n")) << listed.out;
}

TEST_F (RenderPresets, FactoryNamesWinAndAmbiguousOrBadPresetsAreRefused)
{
    // A user preset with a factory preset's name: the factory one is applied.
    auto saving = settings;
    // Saves the test's own settings under the factory name, so the two presets called Deep Fry
    // sound different and the render below tells which one was used.
    saving.insert (saving.end(), { "--save-preset", "Deep Fry" });
    ASSERT_EQ (run (saving).exitCode, 0);
    const auto factory = render ("factory.wav", { "--preset", "Deep Fry" });
    // A number picks a factory program, which no user preset can stand in for, so equal audio
    // proves that the name led to the factory preset.
    const auto program = render ("program.wav", { "--preset", "2" });
    EXPECT_EQ (largestDifference (factory, program), 0.0f);

    ASSERT_EQ (run ({ "--save-preset", "A/Twin" }).exitCode, 0);
    ASSERT_EQ (run ({ "--save-preset", "B/Twin" }).exitCode, 0);
    // "twin" without a category fits both presets, and the tool names the candidates instead of
    // picking one. With the category, as in B/Twin below, the choice is clear.
    const auto ambiguous = run ({ "--preset", "twin", "--list" });
    EXPECT_EQ (ambiguous.exitCode, 2);
    EXPECT_TRUE (contains (ambiguous.err, "ambiguous: \"A/Twin\", \"B/Twin\"")) << ambiguous.err;
    EXPECT_EQ (run ({ "--preset", "B/Twin", "--list" }).exitCode, 0);

    const auto unknown = run ({ "--preset", "Nowhere", "--list" });
    EXPECT_EQ (unknown.exitCode, 2);

    struct Case
    {
        std::string text, reason;
    };

    // Three ways to be unusable: a format number of 4, where the cut-short preset above is written
    // with 1; a text without the first line of a preset; and a complete file that gives drive but
    // no other value.
    for (const auto& c : { Case { "EMBRAX preset\nformat: 4\nname: x\nend\n", "newer version of EMBRAX" },
                           Case { "not a preset at all", "not an EMBRAX preset" },
                           Case { "EMBRAX preset\nformat: 1\nname: x\ndrive: 3\nend\n", "no value for" } })
    {
        const auto bad = scratch.file ("bad.embraxpreset");
        bad.replaceWithText (c.text);
        const auto refused = run ({ scratch.path ("in.wav"),
                                    scratch.path ("never.wav"),
                                    "--preset-file",
                                    bad.getFullPathName().toStdString() });
        // Unusable preset files end with 3, while a wrong command line, as in the checks around
        // this loop, ends with 2.
        EXPECT_EQ (refused.exitCode, 3) << c.reason;
        EXPECT_TRUE (contains (refused.err, bad.getFullPathName().toStdString())) << refused.err;
        EXPECT_TRUE (contains (refused.err, c.reason)) << refused.err;
        EXPECT_FALSE (scratch.file ("never.wav").exists());
    }

    const auto badName = run ({ "--save-preset", ".hidden" });
    EXPECT_EQ (badName.exitCode, 2);
    EXPECT_TRUE (contains (badName.err, "cannot start with a dot")) << badName.err;
    // The two options exclude each other.
    EXPECT_EQ (run ({ "--preset", "Warm Toast", "--preset-file", "x.embraxpreset" }).exitCode, 2);
}
