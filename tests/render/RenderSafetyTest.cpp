// End-to-end tests of what embrax-render does to protect the user's files and
// to explain what it made of their values: outputs that are the input,
// clamped or doubtful values, formats that cannot hold the samples asked for,
// and folders of inputs rendered in one run.

#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace embrax::render::testing;

namespace
{
constexpr double rate = 44100.0;

// Fills all channels with the same sine at amplitude 0.3. It starts at phase zero, so equal
// arguments give equal samples, and inputs made this way can be compared between runs.
juce::AudioBuffer<float> tone (int channels, int length, double frequency)
{
    juce::AudioBuffer<float> buffer (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel,
                              i,
                              0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return buffer;
}

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

// A file that can't be read gives an empty block, not an error, so it compares unequal to the
// contents of a real input.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Buffers of different shape count as hugely different, so a result of 0 also proves that channel
// count and length agree.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 1.0e9f;

    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}
} // namespace

//==============================================================================
TEST (RenderProtection, AnOutputThatIsTheInputIsRefusedAndTheInputKept)
{
    ScratchFolder scratch;
    scratch.file ("takes").createDirectory();
    writeAudio (scratch.file ("takes/in.wav"), tone (2, 4410, 220.0), rate, 24);
    // A relative link target is resolved from the link's own folder, so "in.wav" here means
    // takes/in.wav.
    ASSERT_EQ (symlink ("in.wav", scratch.path ("takes/soft.wav").c_str()), 0);
    // A hard link is a second name for the same file, with no target to follow. Comparing resolved
    // paths would miss it; the tool has to recognise the file itself.
    ASSERT_EQ (link (scratch.path ("takes/in.wav").c_str(), scratch.path ("takes/hard.wav").c_str()), 0);
    // Here the folder is the link, so alias/in.wav reaches the input although its last part is an
    // ordinary file.
    ASSERT_EQ (symlink ("takes", scratch.path ("alias").c_str()), 0);
    // Read before any run, so each case can check that the input still holds these bytes.
    const auto original = bytesOf (scratch.file ("takes/in.wav"));

    struct Case
    {
        const char* input;
        const char* output;
        const char* message;
    };

    // The second case differs from the first only in spelling: "./takes/../takes/in.wav" is the
    // same path once its dots are resolved, so neither message needs to mention a link. The other
    // four reach the input through a soft link on either side, a hard link or a linked folder.
    const Case cases[] = {
        { "takes/in.wav", "takes/in.wav", "is the input file; rendering it would destroy the input" },
        { "takes/in.wav", "./takes/../takes/in.wav", "is the input file" },
        { "takes/in.wav", "takes/soft.wav", "is the input file (through a link)" },
        { "takes/soft.wav", "takes/in.wav", "is the input file (through a link)" },
        { "takes/in.wav", "takes/hard.wav", "is the input file (through a link)" },
        { "takes/in.wav", "alias/in.wav", "is the input file (through a link)" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (std::string (testCase.input) + " -> " + testCase.output);
        // A drive of 30 would change the audio, so a render that went ahead would show in the
        // bytes of the input.
        const auto run = runTool ({ testCase.input, testCase.output, "--set", "drive=30" }, scratch.folder());
        EXPECT_EQ (run.exitCode, 2) << run.err;
        EXPECT_TRUE (contains (run.err, testCase.message)) << run.err;
        EXPECT_EQ (run.out, "");
        EXPECT_TRUE (bytesOf (scratch.file ("takes/in.wav")) == original) << "the input was changed";
        // The listing follows the folder's link too.
        EXPECT_EQ (scratch
                       .filesOtherThan ({ "takes",
                                          "takes/in.wav",
                                          "takes/soft.wav",
                                          "takes/hard.wav",
                                          "alias",
                                          "alias/in.wav",
                                          "alias/soft.wav",
                                          "alias/hard.wav" })
                       .joinIntoString (", "),
                   "")
            << "files left behind";
    }
}

//==============================================================================
TEST (RenderNotes, ClampedValuesAndDoubtfulUnitsAreReportedAndStrictRefusesThem)
{
    struct Case
    {
        const char* setting;
        const char* note; // empty: the value is taken as written, silently
        const char* shown; // the parameter's text afterwards, as --list shows it
    };

    // Out-of-range values move to the nearest limit: highCut=8 means 8 Hz and becomes 2 kHz, and
    // "5 K" is 5000 Hz and becomes lowCut's 500. A unit that doesn't fit is dropped without
    // scaling, so drive=3k is 3 dB and not 3000. highCut=9 % has both troubles and reports both. A
    // value exactly on a limit, like drive=48, is taken without a note.
    const Case cases[] = {
        { "highCut=8", "highCut=8 → 8 Hz is below the range; using 2.00 kHz (for 8 kHz write 8k)", "2.00 kHz" },
        { "lowCut=12", "lowCut=12 → 12 Hz is below the range; using 20 Hz (for 12 kHz write 12k)", "20 Hz" },
        { "lowCut=5 K", "lowCut=5 K → 5.00 kHz is above the range; using 500 Hz", "500 Hz" },
        { "drive=100", "drive=100 → 100.0 dB is above the range; using 48.0 dB", "48.0 dB" },
        { "output=-40 dB", "output=-40 dB → -40.0 dB is below the range; using -24.0 dB", "-24.0 dB" },
        { "mix=150", "mix=150 → 150 % is above the range; using 100 %", "100 %" },
        { "drive=3k", "drive=3k → \"k\" is not a unit of drive (dB); using 3.0 dB", "3.0 dB" },
        { "mix=6 dB", "mix=6 dB → \"dB\" is not a unit of mix (%); using 6 %", "6 %" },
        { "highCut=9 %",
          "highCut=9 % → \"%\" is not a unit of highCut (Hz or kHz); 9 Hz is below the range",
          "2.00 kHz" },
        { "highCut=8k", "", "8.00 kHz" },
        { "highCut=2.5 kHz", "", "2.50 kHz" },
        { "lowCut=100 Hz", "", "100 Hz" },
        { "drive=48", "", "48.0 dB" },
        { "output=+6 dB", "", "+6.0 dB" },
        { "bias=-30 %", "", "-30 %" },
        { "model=fuzz", "", "Fuzz" },
    };

    // All cases share this folder, so whatever one of them writes has to be removed before the
    // next.
    ScratchFolder scratch;

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.setting);
        const auto id = juce::String (testCase.setting).upToFirstOccurrenceOf ("=", false, false);

        const auto run = runTool ({ "--set", testCase.setting, "--list" }, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // JUCE's own debug lines would otherwise break the check that nothing was printed.
        const auto err = withoutJuceDebugOutput (run.err);

        // An empty text has the terminator as its first character, which marks the cases that
        // expect silence.
        if (*testCase.note == 0)
            EXPECT_EQ (err, "") << "a value taken as written needs no note";
        else
            EXPECT_TRUE (contains (err, std::string ("embrax-render: ") + testCase.note)) << "stderr was: " << err;

        // The note tells the truth: the plug-in holds the value it names.
        juce::StringArray lines;
        // The output may hold characters outside ASCII, so it is decoded as UTF-8, with its length
        // given.
        lines.addLines (juce::String::fromUTF8 (run.out.data(), (int) run.out.size()));
        // Without this flag, a list that lacked the parameter's line would pass, because the check
        // inside the loop would never run.
        auto found = false;

        // The space after the ID keeps it from matching a longer name that merely begins with the
        // same letters.
        for (const auto& line : lines)
            if (line.trim().startsWith (id + " "))
            {
                found = true;
                EXPECT_TRUE (line.endsWith (testCase.shown)) << "--list shows: " << line;
            }

        EXPECT_TRUE (found) << run.out;

        // Saving a state gives the run something to write, so the missing file proves that the
        // refusal came before any output.
        const auto strict =
            runTool ({ "--strict", "--set", testCase.setting, "--save-state", scratch.path ("strict.state") },
                     scratch.folder());

        if (*testCase.note == 0)
        {
            EXPECT_EQ (strict.exitCode, 0) << strict.err;
        }
        else
        {
            EXPECT_EQ (strict.exitCode, 2) << "--strict makes the note an error";
            EXPECT_TRUE (contains (strict.err, "--strict refuses it")) << strict.err;
            EXPECT_FALSE (scratch.file ("strict.state").exists()) << "--strict wrote a state";
        }

        // A silent case does write the state; left in place, it would make the next refused case
        // look as if it had written one.
        scratch.file ("strict.state").deleteFile();
    }
}

TEST (RenderNotes, TheValueANoteNamesIsTheValueRendered)
{
    ScratchFolder scratch;
    // A 3 kHz tone lies above the 2 kHz limit that highCut=8 is moved to, so the filter clearly
    // shapes it and a different cutoff would change the samples.
    writeAudio (scratch.file ("in.wav"), tone (2, 8820, 3000.0), rate, 24);

    const auto clamped = runTool ({ "in.wav", "clamped.wav", "--set", "highCut=8" }, scratch.folder());
    const auto meant = runTool ({ "in.wav", "meant.wav", "--set", "highCut=2k" }, scratch.folder());
    ASSERT_EQ (clamped.exitCode, 0) << clamped.err;
    ASSERT_EQ (meant.exitCode, 0) << meant.err;
    EXPECT_TRUE (contains (clamped.err, "using 2.00 kHz")) << clamped.err;
    // One run was moved to the limit and the other asked for it, so a difference of 0 means the
    // note named the value really used.
    EXPECT_EQ (largestDifference (readAudio (scratch.file ("clamped.wav")).audio,
                                  readAudio (scratch.file ("meant.wav")).audio),
               0.0f);

    const auto strict = runTool ({ "in.wav", "strict.wav", "--set", "highCut=8", "--strict" }, scratch.folder());
    EXPECT_EQ (strict.exitCode, 2);
    EXPECT_EQ (scratch.filesOtherThan ({ "in.wav", "clamped.wav", "meant.wav" }).joinIntoString (", "), "");
}

//==============================================================================
TEST (RenderFormats, FloatSamplesAreRefusedForFormatsThatCannotHoldThem)
{
    ScratchFolder scratch;
    // This input already holds 32-bit float samples, so the refusal is about the output's format
    // and not about converting the input.
    writeAudio (scratch.file ("in.wav"), tone (1, 2205, 440.0), rate, 32);
    scratch.file ("takes").createDirectory();
    writeAudio (scratch.file ("takes/a.wav"), tone (1, 2205, 440.0), rate, 16);

    // Covers both spellings of the option, "--bits 32f" and "--bits=32f", and both ways to name
    // the format: by the output's extension and, for a folder, by --format.
    const std::vector<std::vector<std::string>> commands = {
        { "in.wav", "out.flac", "--bits", "32f" },
        { "in.wav", "out.aiff", "--bits", "32f" },
        { "in.wav", "out.aif", "--bits=32f" },
        { "takes", "--out-dir", "done", "--format", "flac", "--bits", "32f" },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command[1]);
        const auto run = runTool (command, scratch.folder());
        EXPECT_EQ (run.exitCode, 2) << run.err;
        EXPECT_TRUE (contains (run.err, "32-bit float is WAV only")) << run.err;
        EXPECT_TRUE (contains (run.err, "hold whole-number samples (16 or 24 bits)")) << run.err;
        // The folder case must not leave even an empty "done" behind, since the list of known
        // files doesn't include it.
        EXPECT_EQ (scratch.filesOtherThan ({ "in.wav", "takes", "takes/a.wav" }).joinIntoString (", "), "");
    }
}

//==============================================================================
class RenderBatch : public ::testing::Test
{
protected:
    // The two good inputs differ in channels, length, depth and container, so mixing them up would
    // show. broken.wav has an audio extension but no audio, so it is tried and fails, while
    // notes.txt must not be tried at all.
    void SetUp() override
    {
        scratch.file ("takes").createDirectory();
        writeAudio (scratch.file ("takes/one.wav"), tone (2, 6000, 110.0), rate, 24);
        writeAudio (scratch.file ("takes/two.flac"), tone (1, 9000, 330.0), rate, 16);
        scratch.file ("takes/broken.wav").replaceWithText ("RIFF, but no audio");
        scratch.file ("takes/notes.txt").replaceWithText ("not audio, not an input");
    }

    ToolRun run (std::vector<std::string> arguments) { return runTool (arguments, scratch.folder()); }

    // What SetUp puts into the scratch folder, including the folder itself. Tests add the outputs
    // they expect to a copy, and filesOtherThan then names whatever is left over.
    const juce::StringArray inputs { "takes",
                                     "takes/one.wav",
                                     "takes/two.flac",
                                     "takes/broken.wav",
                                     "takes/notes.txt" };
    ScratchFolder scratch;
};

TEST_F (RenderBatch, EachInputIsRenderedIntoTheFolderAndAFailureStopsNoOther)
{
    const auto result = run ({ "takes", "--out-dir", "done", "--preset", "Deep Fry" });
    // Exit code 1 stands for a run that did its work but lost a file; a run refused before it
    // starts gives 2, as the last batch test shows.
    EXPECT_EQ (result.exitCode, 1) << "one file failed: " << result.err;

    auto expected = inputs;
    expected.addArray ({ "done", "done/one.wav", "done/two.flac" });
    EXPECT_EQ (scratch.filesOtherThan (expected).joinIntoString (", "), "") << "no partial output of broken.wav";

    // The check above only finds files too many; reading the outputs back shows that they exist
    // and are whole.
    const auto one = readAudio (scratch.file ("done/one.wav"));
    const auto two = readAudio (scratch.file ("done/two.flac"));
    EXPECT_EQ (one.audio.getNumChannels(), 2);
    EXPECT_EQ (one.bits, 24);
    EXPECT_EQ (two.audio.getNumChannels(), 1);
    EXPECT_EQ (two.bits, 16);
    // The output may be longer than the 9000 samples of the input, but must not be shorter.
    EXPECT_GE (two.audio.getNumSamples(), 9000);

    // The table: one row per input in name order, then the count.
    juce::StringArray lines;
    lines.addLines (juce::String (result.out));
    lines.removeEmptyStrings();
    // Five lines are the heading, one row for each of the three audio files and the count. A
    // different number ends the test here, because the lines are indexed below.
    ASSERT_EQ (lines.size(), 5) << result.out;
    EXPECT_TRUE (lines[0].startsWith ("input")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("broken.wav") && lines[1].contains ("FAILED: unsupported or damaged"))
        << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("one.wav") && lines[2].endsWith ("ok")) << lines[2];
    EXPECT_TRUE (lines[3].startsWith ("two.flac") && lines[3].endsWith ("ok")) << lines[3];
    // The count covers broken.wav but not notes.txt: 2 of 3, not 2 of 4.
    EXPECT_TRUE (lines[4].startsWith ("2 of 3 files rendered into ") && lines[4].endsWith (", 1 failed")) << lines[4];
    EXPECT_TRUE (contains (result.err, "broken.wav: unsupported or damaged input file")) << result.err;

    // Each file sounds as it does rendered on its own: nothing carries over
    // from the file before.
    ASSERT_EQ (run ({ "takes/two.flac", "alone.flac", "--preset", "Deep Fry" }).exitCode, 0);
    // two.flac came after two other inputs in the folder run, so equal samples show that the
    // plug-in started afresh for it.
    EXPECT_EQ (largestDifference (two.audio, readAudio (scratch.file ("alone.flac")).audio), 0.0f);
}

TEST_F (RenderBatch, FormatChangesTheContainerAndAllGoodMeansExitZero)
{
    // Here the inputs are named one by one instead of through their folder, and the broken one is
    // left out.
    const auto result = run ({ "takes/one.wav", "takes/two.flac", "--out-dir", "done", "--format", "aiff", "-q" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "") << "--quiet leaves out the table";

    auto expected = inputs;
    expected.addArray ({ "done", "done/one.aiff", "done/two.aiff" });
    EXPECT_EQ (scratch.filesOtherThan (expected).joinIntoString (", "), "");
    // Only the container changes: the depth of 24 bits comes from the input, as does the single
    // channel of two.flac below.
    EXPECT_EQ (readAudio (scratch.file ("done/one.aiff")).bits, 24);
    EXPECT_EQ (readAudio (scratch.file ("done/two.aiff")).audio.getNumChannels(), 1);
}

TEST_F (RenderBatch, OtherWorkOfTheSameRunIsDoneTooAndEachNoteIsPrintedOnce)
{
    // The drive above the range produces a note, and two inputs give it two chances to appear,
    // although the settings belong to the whole run.
    const auto result = run ({ "takes/one.wav",
                               "takes/two.flac",
                               "--out-dir",
                               "done",
                               "--set",
                               "drive=100",
                               "--save-state",
                               "s.state",
                               "-q" });
    EXPECT_EQ (result.exitCode, 0) << result.err;

    auto expected = inputs;
    expected.addArray ({ "done", "done/one.wav", "done/two.flac", "s.state" });
    EXPECT_EQ (scratch.filesOtherThan (expected).joinIntoString (", "), "");

    const auto note = std::string ("drive=100 → 100.0 dB is above the range; using 48.0 dB");
    const auto first = result.err.find (note);
    EXPECT_NE (first, std::string::npos) << result.err;
    // Searching from one character further skips the match already found. If there was no first
    // match, npos + 1 wraps to 0 and the search finds nothing again, so only the check above
    // fails.
    EXPECT_EQ (result.err.find (note, first + 1), std::string::npos) << "the note came more than once:\n" << result.err;
}

TEST_F (RenderBatch, OutputsThatWouldOverwriteAnInputOrEachOtherAreRefusedBeforeAnythingIsWritten)
{
    // These files share their base names with those in takes, which sets up the clashes between
    // outputs below.
    scratch.file ("other").createDirectory();
    writeAudio (scratch.file ("other/one.wav"), tone (1, 2000, 220.0), rate, 16);
    writeAudio (scratch.file ("other/two.wav"), tone (1, 2000, 220.0), rate, 16);
    const auto before = bytesOf (scratch.file ("takes/one.wav"));

    // With --format wav, takes/two.flac would become other/two.wav, which is itself an input. In
    // the third case both inputs are called one.wav and would meet at done/one.wav. The rest are
    // refused for their options: a note under --strict, an unknown format, --format without
    // --out-dir, and several inputs with a single output file.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        { { "takes/one.wav", "--out-dir", "takes" }, "would be the input" },
        { { "takes/two.flac", "other/two.wav", "--out-dir", "other", "--format", "wav" }, "would be the input" },
        { { "takes/one.wav", "other/one.wav", "--out-dir", "done" }, "two inputs would both be rendered to" },
        { { "takes/one.wav", "--out-dir", "done", "--set", "drive=100", "--strict" }, "--strict refuses it" },
        { { "takes/one.wav", "--out-dir", "done", "--format", "mp3" }, "--format takes wav, flac or aiff" },
        { { "takes/one.wav", "out.wav", "--format", "flac" }, "--format goes with --out-dir" },
        { { "takes/one.wav", "takes/two.flac", "done.wav" }, "several inputs with --out-dir DIR" },
    };

    for (const auto& [arguments, message] : cases)
    {
        SCOPED_TRACE (message);
        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, 2) << result.err;
        EXPECT_TRUE (contains (result.err, message)) << result.err;
        EXPECT_EQ (result.out, "");

        auto expected = inputs;
        expected.addArray ({ "other", "other/one.wav", "other/two.wav" });
        // "done" is missing from the expected names, so creating the output folder before the
        // refusal would fail here as well.
        EXPECT_EQ (scratch.filesOtherThan (expected).joinIntoString (", "), "") << "something was written";
        EXPECT_TRUE (bytesOf (scratch.file ("takes/one.wav")) == before);
    }
}

TEST (RenderCommandLine, VersionPrintsTheToolsVersion)
{
    ScratchFolder scratch;
    const auto run = runTool ({ "--version" }, scratch.folder());
    EXPECT_EQ (run.exitCode, 0);
    // Checks only the name and the major version, so a new 1.x release doesn't break the test.
    EXPECT_TRUE (juce::String (run.out).startsWith ("embrax-render 1.")) << run.out;
}
