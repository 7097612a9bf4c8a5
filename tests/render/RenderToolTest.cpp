// End-to-end tests of embrax-render: each runs the built tool on small
// generated files and checks what a user would: the audio written, the state
// saved, the messages and exit codes, and that nothing half-written remains.

#include "ToolRunner.h"

#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

using namespace embrax::render::testing;

namespace
{
// Sample rate of the generated inputs unless a case names its own, and the rate the demo files are
// expected to have.
constexpr double rate = 44100.0;

// Fills every sample, so the buffer needs no clearing first. The channel index is added to the
// phase in radians: channel 0 starts at 0, channel 1 at amplitude * sin (1), about 0.84 of the
// peak. The channels of a stereo input therefore differ from each other.
juce::AudioBuffer<float> sine (int channels, int length, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (
                channel,
                i,
                amplitude
                    * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + channel));

    return buffer;
}

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

/** The plug-in's own state inside a host state file: program and PARAM values. */
struct SavedState
{
    // Stays at -1 when the file could not be read as a state. Real programs count from 0, so a
    // failed read cannot pass for program 0.
    int program = -1;
    std::map<juce::String, double> values;
};

// Unwraps two layers. The file is a binary XML block written by the host side, whose IComponent
// child holds text-encoded bytes; those bytes are again binary XML, this time the plug-in's own
// EMBRAX element. If either layer is missing or malformed, the default SavedState comes back and
// the caller's checks fail on it.
SavedState readSavedState (const juce::File& file)
{
    SavedState saved;
    juce::MemoryBlock data, component;
    file.loadFileAsData (data);

    const auto host = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    // The order of the conditions matters: each one relies on the pointer tested before it. The
    // text is in the encoding of JUCE's MemoryBlock, which puts the byte count in front, so it has
    // to be decoded by the same class and not by a general Base64 reader.
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr
        || ! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return saved;

    const auto plugin = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());

    if (plugin == nullptr || ! plugin->hasTagName ("EMBRAX"))
        return saved;

    // A missing attribute gives -1 as well, the same value as an unreadable file.
    saved.program = plugin->getIntAttribute ("program", -1);

    // The map is keyed by parameter ID, so its size counts distinct IDs; if an ID occurred twice,
    // the later value would win.
    for (auto* parameter : plugin->getChildWithTagNameIterator ("PARAM"))
        saved.values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");

    return saved;
}

// Compares only the channels and samples that both buffers have. A longer tail in one of them is
// ignored, and buffers with no overlap give 0, so a caller that wants equality has to check the
// lengths itself.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}
} // namespace

//==============================================================================
TEST (RenderLatency, AnImpulseComesOutAtItsInputIndexAtEveryOversamplingFactor)
{
    // With mix at 0 the output is the latency-aligned dry signal, so after the
    // tool's compensation the impulse must land exactly where it went in, in
    // every block size (including blocks shorter than the latency).
    struct Case
    {
        const char* oversampling;
        const char* blockSize;
        int latency; // what the oversampler reports for these settings
    };

    // With 2x and blocks of 16, the 66 samples of latency span more than four blocks. With 4x and
    // blocks of 100, the 77 samples fit inside one. Blocks of 512 do not divide the 6000 samples
    // evenly: 11 full blocks make 5632, which leaves a last one of 368.
    const Case cases[] = { { "1x", "512", 0 }, { "2x", "16", 66 }, { "4x", "100", 77 }, { "8x", "512", 81 } };

    ScratchFolder scratch;
    // The impulse has 2000 samples after it, far more than the largest latency of 81, so even an
    // uncompensated impulse would still be in the output and be reported at its wrong index.
    constexpr int length = 6000, impulseAt = 4000;
    juce::AudioBuffer<float> input (2, length);
    // A new AudioBuffer holds undefined samples, and the search for stray signal below needs true
    // silence around the impulse.
    input.clear();
    // The two channels get different levels and opposite signs, so swapped, duplicated or inverted
    // channels fail the level check.
    input.setSample (0, impulseAt, 0.5f);
    input.setSample (1, impulseAt, -0.25f);
    // Written with 32 bits because the output keeps the input's depth. One step of a 16-bit file
    // is about 3.0e-5, far coarser than the tolerance of 1.0e-6 used below.
    writeAudio (scratch.file ("impulse.wav"), input, rate, 32);

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (std::string ("oversampling ") + testCase.oversampling + ", block " + testCase.blockSize);

        // Each case writes to the same out.wav, so from the second case on the tool also has to
        // replace an existing output.
        const auto run = runTool ({ scratch.path ("impulse.wav"),
                                    scratch.path ("out.wav"),
                                    "--set",
                                    "mix=0",
                                    "--set",
                                    std::string ("oversampling=") + testCase.oversampling,
                                    "--block",
                                    testCase.blockSize,
                                    "--tail",
                                    "0" },
                                  scratch.folder());
        // A failed ASSERT leaves the whole test, not just this case, because the checks that
        // follow need the output file.
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (contains (run.out, "latency compensated: " + std::to_string (testCase.latency) + " samples"))
            << "summary was:\n"
            << run.out;

        const auto output = readAudio (scratch.file ("out.wav"));
        ASSERT_EQ (output.audio.getNumSamples(), length) << "with --tail 0 the output has the input's length";
        ASSERT_EQ (output.audio.getNumChannels(), 2);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = output.audio.getReadPointer (channel);
            // Compares magnitudes, since the impulse in channel 1 is negative: a plain maximum
            // would land on one of the silent samples. If several samples tie, the first one is
            // returned.
            const auto peakAt = (int) (std::max_element (samples,
                                                         samples + length,
                                                         [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                       - samples);
            EXPECT_EQ (peakAt, impulseAt) << "channel " << channel << ": the impulse came out at " << peakAt;
            EXPECT_NEAR (samples[impulseAt], input.getSample (channel, impulseAt), 1.0e-6f) << "channel " << channel;

            // The peak can be in the right place while some signal leaks around it, for example
            // from a wet path that is not fully off or from a filtered dry path. This finds the
            // largest such remainder.
            auto elsewhere = 0.0f;

            for (int i = 0; i < length; ++i)
                if (i != impulseAt)
                    elsewhere = std::max (elsewhere, std::abs (samples[i]));

            EXPECT_LT (elsewhere, 1.0e-6f) << "channel " << channel << ": largest sample away from the impulse";
        }
    }
}

//==============================================================================
TEST (RenderFormats, OutputKeepsTheInputsRateChannelsAndDepthUnlessBitsSaysOtherwise)
{
    // One conversion: the file to generate, the extra options, and the format the output file must
    // then report.
    struct Case
    {
        const char* input;
        double sampleRate;
        int channels, bits;
        std::vector<std::string> options;
        const char* output;
        int expectedBits;
        bool expectedFloat;
    };

    // The first three rows give no options, so the depth must carry over in WAV, AIFF and FLAC.
    // The next two change it in both directions, and only "32f" yields floating point. The last
    // row turns WAV into FLAC, going by the output's extension, and names the plug-in by path.
    const Case cases[] = {
        { "a.wav", 48000.0, 2, 16, {}, "a-out.wav", 16, false },
        { "b.aiff", 44100.0, 1, 24, {}, "b-out.aiff", 24, false },
        { "c.flac", 96000.0, 2, 24, {}, "c-out.flac", 24, false },
        { "d.wav", 44100.0, 1, 24, { "--bits", "32f" }, "d-out.wav", 32, true },
        { "e.wav", 22050.0, 2, 32, { "--bits", "16" }, "e-out.wav", 16, false },
        { "f.wav", 44100.0, 2, 24, { "--plugin", EMBRAX_VST3_PATH }, "f-out.flac", 24, false },
    };

    ScratchFolder scratch;

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (std::string (testCase.input) + " -> " + testCase.output);
        // A fifth of a second at the case's own rate, for example 9600 samples at 48 kHz.
        const auto length = (int) (0.2 * testCase.sampleRate);
        writeAudio (scratch.file (testCase.input),
                    sine (testCase.channels, length, testCase.sampleRate, 220.0, 0.25f),
                    testCase.sampleRate,
                    testCase.bits);

        std::vector<std::string> arguments { scratch.path (testCase.input), scratch.path (testCase.output) };
        arguments.insert (arguments.end(), testCase.options.begin(), testCase.options.end());
        const auto run = runTool (arguments, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (withoutJuceDebugOutput (run.err), "")
            << "nothing on standard error (no progress bar when it is not a terminal)";

        for (const auto* part : { "peak", "RMS", "latency compensated", "x real time" })
            EXPECT_TRUE (contains (run.out, part)) << "the summary lacks \"" << part << "\":\n" << run.out;

        const auto output = readAudio (scratch.file (testCase.output));
        EXPECT_EQ (output.sampleRate, testCase.sampleRate);
        EXPECT_EQ (output.audio.getNumChannels(), testCase.channels);
        EXPECT_EQ (output.bits, testCase.expectedBits);
        EXPECT_EQ (output.isFloat, testCase.expectedFloat);
        // The length is a lower bound here because these runs do not pass --tail 0, so the output
        // may go on after the input ends.
        EXPECT_GE (output.audio.getNumSamples(), length) << "the output is never shorter than the input";
        // The input sine has an RMS level of about 0.25 / 1.414 = 0.18. The low threshold leaves
        // room for whatever the processing does to the level and still catches silence. Only
        // channel 0 is measured.
        EXPECT_GT (output.audio.getRMSLevel (0, 0, length), 0.01f) << "the output carries the processed sine";
    }
}

//==============================================================================
class RenderSettings : public ::testing::Test
{
protected:
    void SetUp() override { writeAudio (scratch.file ("in.wav"), sine (2, 8820, rate, 110.0, 0.3f), rate, 24); }

    ToolRun run (std::vector<std::string> arguments) { return runTool (arguments, scratch.folder()); }

    ScratchFolder scratch;
};

TEST_F (RenderSettings, APresetThenParametersGivenAsTextReachTheSavedState)
{
    struct Setting
    {
        const char* text;
        const char* id;
        // The value as it stands in the saved state. A choice is stored as its zero-based index,
        // so "tape" is 1 in Tube, Tape, Transistor, Fuzz, Fry and "8x" is 3 in 1x, 2x, 4x, 8x. A
        // switch is stored as 0 or 1.
        double value;
    };

    // Texts go through the plug-in's own conversion: units, "k", any case of a
    // choice name, and the nearest end of the range for numbers beyond it.
    const Setting settings[] = {
        { "drive=18", "drive", 18.0 },
        { "tone=-2", "tone", -2.0 },
        { "bias=-30 %", "bias", -30.0 },
        { "lowCut=5 K", "lowCut", 500.0 },
        { "highCut=2.5 kHz", "highCut", 2500.0 },
        { "mix=150", "mix", 100.0 },
        { "output=+6 dB", "output", 6.0 },
        { "model=tape", "model", 1.0 },
        { "oversampling=8x", "oversampling", 3.0 },
        { "autoGain=0", "autoGain", 0.0 },
        { "bypass=on", "bypass", 1.0 },
    };

    // The preset name is given in lower case on purpose, as it has to match "Fuzz Pedal"
    // regardless of case. There is no input or output file: saving a state works without
    // rendering.
    std::vector<std::string> arguments { "--preset", "fuzz pedal", "--save-state", scratch.path ("s.state") };

    for (const auto& setting : settings)
        arguments.insert (arguments.end(), { "--set", setting.text });

    const auto result = run (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto saved = readSavedState (scratch.file ("s.state"));
    // Changing single parameters after the preset must not change which program is current.
    EXPECT_EQ (saved.program, 3) << "the program of \"Fuzz Pedal\"";
    // The state has to hold all parameters, not just those that were set. The eleven settings
    // above together with heat and crunch make thirteen.
    EXPECT_EQ (saved.values.size(), numParameters);

    // at() throws for an ID that is not in the state, which googletest reports as a failure;
    // operator[] would add a 0 instead and could match a setting such as autoGain=0. The tolerance
    // allows for rounding on the way through the plug-in.
    for (const auto& setting : settings)
        EXPECT_NEAR (saved.values.at (setting.id), setting.value, 1.0e-3) << setting.text;

    // Untouched by --set, so still the preset's.
    EXPECT_NEAR (saved.values.at ("heat"), 60.0, 1.0e-3);
    EXPECT_NEAR (saved.values.at ("crunch"), 40.0, 1.0e-3);

    // The state loads back: --list shows its texts and program.
    const auto listed = run ({ "--state", scratch.path ("s.state"), "--list" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;

    for (const auto* line : { "3  Fuzz Pedal   (current program)", "18.0 dB", "500 Hz", "2.50 kHz", "+6.0 dB" })
        EXPECT_TRUE (contains (listed.out, line)) << "--list lacks \"" << line << "\":\n" << listed.out;
}

TEST_F (RenderSettings, ListShowsEveryPresetAndParameterWithRangeAndCurrentText)
{
    // The preset is chosen by its number here, where other tests choose it by name.
    const auto listed = run ({ "--list", "--preset", "4" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;

    for (const auto* name :
         { "0  Warm Toast", "1  Crispy Tape", "2  Deep Fry", "3  Fuzz Pedal", "4  Bit Burn   (current program)" })
        EXPECT_TRUE (contains (listed.out, name)) << "missing preset line \"" << name << "\"";

    juce::StringArray lines;
    lines.addLines (listed.out);
    // Matches the whole line and gives -1 if the heading is absent, which would make the positions
    // computed from it meaningless.
    const auto parametersStart = lines.indexOf ("Parameters (--set ID=VALUE):");
    ASSERT_GE (parametersStart, 0) << listed.out;

    // The order counts, because entry i is looked up i + 1 lines below the heading. The texts are
    // the values after preset 4 has been applied.
    const std::pair<const char*, const char*> expected[] = {
        { "drive", "18.0 dB" },  { "tone", "0.0 dB" },  { "heat", "75 %" },        { "crunch", "0 %" },
        { "bias", "0 %" },       { "lowCut", "20 Hz" }, { "highCut", "20.0 kHz" }, { "mix", "70 %" },
        { "output", "-3.0 dB" }, { "autoGain", "On" },  { "model", "Fry" },        { "oversampling", "4x" },
        { "bypass", "Off" },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        // A StringArray returns an empty string for an index past its end, so a list that is too
        // short fails the two checks below without reading out of bounds.
        const auto line = lines[parametersStart + 1 + (int) i];
        // The line is trimmed first because only the ID is of interest here, not its indentation.
        // The current text is expected at the very end of the line, after the range or the
        // choices.
        EXPECT_TRUE (line.trim().startsWith (expected[i].first)) << "parameter " << i << " is listed as: " << line;
        EXPECT_TRUE (line.endsWith (expected[i].second)) << "current text of " << expected[i].first << ": " << line;
    }

    EXPECT_TRUE (contains (listed.out, "0.0 dB to 48.0 dB")) << "the range of drive";
    EXPECT_TRUE (contains (listed.out, "Tube | Tape | Transistor | Fuzz | Fry")) << "the choices of model";
}

TEST_F (RenderSettings, TheFirstPresetAppliesOnAFreshInstance)
{
    // "Warm Toast" is program 0, the program a fresh instance reports as current.
    const auto listed = run ({ "--list", "--preset", "Warm Toast" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;

    // A request for the program that is already current could be dropped as no change. The
    // preset's own values in the list show that it was applied.
    for (const auto* text : { "0  Warm Toast   (current program)", "9.0 dB", "+15 %", "16.0 kHz" })
        EXPECT_TRUE (contains (listed.out, text)) << "--list lacks \"" << text << "\":\n" << listed.out;

    // Repeats the check for a render, whose summary names the settings used.
    const auto rendered = run ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--preset", "Warm Toast" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    EXPECT_TRUE (contains (rendered.out, "settings: drive 9.0 dB, tone +1.0 dB, heat 35 %")) << rendered.out;
}

TEST_F (RenderSettings, RenderingFromASavedStateSoundsLikeTheSameSettings)
{
    // Three renders follow from this state and its settings: one with the options given directly,
    // one from the saved state, and one with the defaults for comparison.
    ASSERT_EQ (run ({ "--preset", "Deep Fry", "--set", "drive=36", "--save-state", scratch.path ("s.state") }).exitCode,
               0);
    ASSERT_EQ (
        run ({ scratch.path ("in.wav"), scratch.path ("direct.wav"), "--preset", "Deep Fry", "--set", "drive=36" })
            .exitCode,
        0);
    ASSERT_EQ (
        run ({ scratch.path ("in.wav"), scratch.path ("restored.wav"), "--state", scratch.path ("s.state") }).exitCode,
        0);
    ASSERT_EQ (run ({ scratch.path ("in.wav"), scratch.path ("default.wav") }).exitCode, 0);

    const auto direct = readAudio (scratch.file ("direct.wav")).audio;
    const auto restored = readAudio (scratch.file ("restored.wav")).audio;
    const auto plain = readAudio (scratch.file ("default.wav")).audio;

    // largestDifference looks only at the overlap, so a shorter restored file would otherwise pass
    // as equal.
    ASSERT_EQ (direct.getNumSamples(), restored.getNumSamples());
    // Expects exactly 0, which requires that the state keeps the values without loss and that two
    // renders with equal settings give identical samples.
    EXPECT_EQ (largestDifference (direct, restored), 0.0f) << "state and command-line settings rendered differently";
    // Guards the check above: if both runs ignored their settings, they would agree with each
    // other and prove nothing.
    EXPECT_GT (largestDifference (direct, plain), 0.01f) << "the settings made no audible difference to the defaults";
}

//==============================================================================
TEST (RenderDemo, WritesTheDryOriginalAndOneFilePerPresetIntoEmbraxDemo)
{
    ScratchFolder scratch;
    // Without any arguments the tool renders its demo, into a folder below the one it is run in.
    const auto run = runTool ({}, scratch.folder());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (contains (run.out, "demo written to")) << run.out;

    // The preset names in lower case with a hyphen for the space, so "Warm Toast" becomes
    // warm-toast.wav.
    const juce::StringArray presets { "warm-toast.wav",
                                      "crispy-tape.wav",
                                      "deep-fry.wav",
                                      "fuzz-pedal.wav",
                                      "bit-burn.wav" };
    // The folder has its own entry, since filesOtherThan reports folders as well as files.
    juce::StringArray expected { "embrax-demo", "embrax-demo/dry.wav" };

    for (const auto& name : presets)
        expected.add ("embrax-demo/" + name);

    // This finds only files that should not be there. A missing one shows up when the files are
    // read below.
    EXPECT_EQ (scratch.filesOtherThan (expected).joinIntoString (", "), "") << "unexpected files";

    const auto dry = readAudio (scratch.file ("embrax-demo/dry.wav"));
    ASSERT_EQ (dry.audio.getNumChannels(), 2);
    EXPECT_GT (dry.audio.getNumSamples(), (int) (3.0 * rate)) << "a few seconds of material";
    // -6 dBFS is 10^(-6/20), about 0.501. The magnitude is the largest over both channels.
    EXPECT_NEAR (dry.audio.getMagnitude (0, dry.audio.getNumSamples()), 0.5f, 0.01f) << "the demo peaks at -6 dBFS";

    for (const auto& name : presets)
    {
        SCOPED_TRACE (name.toStdString());
        const auto rendered = readAudio (scratch.file ("embrax-demo/" + name));
        EXPECT_EQ (rendered.sampleRate, rate);
        EXPECT_EQ (rendered.bits, 24);
        ASSERT_EQ (rendered.audio.getNumChannels(), 2);
        EXPECT_GE (rendered.audio.getNumSamples(), dry.audio.getNumSamples());
        // A rendered file may be longer than the dry one; the comparison covers the part they
        // share.
        EXPECT_GT (largestDifference (rendered.audio, dry.audio), 0.01f) << "the preset left the material unchanged";
    }
}

TEST (RenderDemo, OnePresetIntoAFolderOfChoice)
{
    ScratchFolder scratch;
    // The output folder is a relative path, and it has to end up inside the scratch folder.
    const auto run = runTool ({ "--preset", "Bit Burn", "--out-dir", "mine", "--quiet" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.out, "") << "--quiet prints nothing";
    // One preset gives one rendered file beside the dry one. The default folder embrax-demo must
    // not appear either, since it would be listed here.
    EXPECT_EQ (scratch.filesOtherThan ({ "mine", "mine/dry.wav", "mine/bit-burn.wav" }).joinIntoString (", "), "");
}

//==============================================================================
struct ErrorCase
{
    const char* name;
    std::vector<std::string> arguments; // "@" is replaced by the scratch folder's path
    // The codes group the causes: 2 for a wrong command line, 3 for an input or state that cannot
    // be used, 4 for the plug-in, 5 for an output that cannot be written, and 1 for the snapshot
    // without a display.
    int exitCode;
    // A part of the expected error text, so the rest of the message may vary, for example by the
    // scratch folder's path.
    const char* message;
    bool withDisplay = true;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const ErrorCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class RenderErrors : public ::testing::TestWithParam<ErrorCase>
{
protected:
    void SetUp() override
    {
        writeAudio (scratch.file ("in.wav"), sine (1, 2205, rate, 440.0, 0.2f), rate, 16);
        writeAudio (scratch.file ("three.wav"), sine (3, 2205, rate, 440.0, 0.2f), rate, 16);
        // Begins like a wave file, so a look at the first four bytes is not enough to reject it.
        scratch.file ("garbage.wav").replaceWithText ("RIFF but not really a wave file");
        scratch.file ("notes.txt").replaceWithText ("not audio");
        scratch.file ("garbage.state").replaceWithText ("not a state");
        // An empty folder with a plug-in's name. It serves as an input that is a folder, as a
        // plug-in that cannot be loaded and as an output that is a folder.
        scratch.file ("Fake.vst3").createDirectory();
        // Used as if it were a parent folder. Creating something below a plain file fails for
        // every user, whereas a write-protected folder would not stop root.
        scratch.file ("afile").replaceWithText ("a file, not a folder");
    }

    // Has to name everything that SetUp creates; a fixture missing from this list would be
    // reported as left behind by the tool.
    const juce::StringArray fixtureFiles { "in.wav",        "three.wav", "garbage.wav", "notes.txt",
                                           "garbage.state", "Fake.vst3", "afile" };
    ScratchFolder scratch;
};

TEST_P (RenderErrors, NamesTheProblemExitsNonZeroAndLeavesNoFileBehind)
{
    const auto& testCase = GetParam();
    std::vector<std::string> arguments;

    // Each argument is copied, because it may be rewritten while the test parameter is constant.
    for (auto argument : testCase.arguments)
    {
        // Tests for "@" at the start only, so "@/in.wav" becomes the folder's path followed by
        // "/in.wav". The cases need this placeholder because they are built before any scratch
        // folder exists.
        if (argument.rfind ("@", 0) == 0)
            argument = scratch.folder().getFullPathName().toStdString() + argument.substr (1);

        arguments.push_back (argument);
    }

    const auto run = runTool (arguments, scratch.folder(), testCase.withDisplay);
    // These are EXPECTs so that one run shows the exit code, the message and any leftover files
    // together.
    EXPECT_EQ (run.exitCode, testCase.exitCode) << "stderr: " << run.err;
    EXPECT_TRUE (contains (run.err, testCase.message))
        << "stderr was \"" << run.err << "\", wanted it to contain \"" << testCase.message << "\"";
    EXPECT_EQ (run.out, "") << "nothing on standard output after an error";
    EXPECT_EQ (scratch.filesOtherThan (fixtureFiles).joinIntoString (", "), "") << "files left behind";
}

// Apart from the fault it is about, a case has valid arguments, so the message can be traced to
// that fault. The name of each case becomes part of the test's name; it has to be unique and may
// contain only letters and digits.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    RenderErrors,
    ::testing::Values (
        ErrorCase { "MissingInput", { "@/nothere.wav", "@/out.wav" }, 3, "input file not found" },
        ErrorCase { "DamagedInput", { "@/garbage.wav", "@/out.wav" }, 3, "unsupported or damaged input file" },
        ErrorCase { "UnsupportedInputFormat", { "@/notes.txt", "@/out.wav" }, 3, "unsupported or damaged input file" },
        ErrorCase { "InputIsAFolder", { "@/Fake.vst3", "@/out.wav" }, 3, "is a folder" },
        ErrorCase { "ThreeChannels", { "@/three.wav", "@/out.wav" }, 3, "has 3 channels; EMBRAX takes mono or stereo" },
        ErrorCase { "UnknownPreset",
                    { "@/in.wav", "@/out.wav", "--preset", "Soggy Toast" },
                    2,
                    "unknown preset \"Soggy Toast\"; the presets are 0 \"Warm Toast\"" },
        ErrorCase { "PresetNumberOutOfRange", { "@/in.wav", "@/out.wav", "--preset", "5" }, 2, "unknown preset \"5\"" },
        ErrorCase { "UnknownParameter",
                    { "@/in.wav", "@/out.wav", "--set", "warmth=3" },
                    2,
                    "unknown parameter ID \"warmth\"; the IDs are drive, tone" },
        ErrorCase { "NumberWithoutANumber",
                    { "@/in.wav", "@/out.wav", "--set", "drive=loud" },
                    2,
                    "invalid value \"loud\" for drive; it takes a number" },
        ErrorCase { "ChoiceNotInTheList",
                    { "@/in.wav", "@/out.wav", "--set", "model=Sitar" },
                    2,
                    "invalid value \"Sitar\" for model; it takes one of Tube, Tape, Transistor, Fuzz, Fry" },
        ErrorCase { "SwitchNotOnOrOff",
                    { "@/in.wav", "@/out.wav", "--set", "bypass=maybe" },
                    2,
                    "invalid value \"maybe\" for bypass; it takes one of Off, On" },
        ErrorCase { "SettingWithoutEquals", { "@/in.wav", "@/out.wav", "--set", "drive" }, 2, "--set takes ID=VALUE" },
        ErrorCase { "UnknownOption", { "@/in.wav", "@/out.wav", "--warp" }, 2, "unknown option --warp" },
        ErrorCase { "BadBits", { "@/in.wav", "@/out.wav", "--bits", "12" }, 2, "--bits takes 16, 24 or 32f" },
        ErrorCase { "InputWithoutOutput", { "@/in.wav" }, 2, "an output file is needed" },
        ErrorCase { "PluginNotFound",
                    { "@/in.wav", "@/out.wav", "--plugin", "@/nowhere/EMBRAX.vst3" },
                    4,
                    "plug-in not found" },
        ErrorCase { "PluginNotLoadable", { "@/in.wav", "@/out.wav", "--plugin", "@/Fake.vst3" }, 4, "cannot load" },
        ErrorCase { "OutputFolderMissing", { "@/in.wav", "@/no/such/folder/out.wav" }, 5, "does not exist" },
        ErrorCase { "OutputUnderAFile", { "@/in.wav", "@/afile/out.wav" }, 5, "is not a folder" },
        ErrorCase { "OutputIsAFolder", { "@/in.wav", "@/Fake.vst3" }, 5, "it is a folder" },
        ErrorCase { "UnsupportedOutputFormat", { "@/in.wav", "@/out.mp3" }, 5, "unsupported output format \".mp3\"" },
        ErrorCase { "StateNotFound",
                    { "@/in.wav", "@/out.wav", "--state", "@/none.state" },
                    3,
                    "state file not found" },
        ErrorCase { "StateNotAState",
                    { "@/in.wav", "@/out.wav", "--state", "@/garbage.state" },
                    3,
                    "is not an EMBRAX state" },
        ErrorCase { "StateUnwritable", { "--save-state", "@/no/folder/s.state" }, 5, "does not exist" },
        ErrorCase { "DemoFolderUnwritable", { "--out-dir", "@/afile/demo" }, 5, "cannot create the folder" },
        ErrorCase { "SnapshotWithoutDisplay", { "--snapshot", "@/editor.png" }, 1, "needs an X display", false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RenderInterruption, AnInterruptedRenderRemovesItsUnfinishedOutput)
{
    ScratchFolder scratch;
    // A minute of stereo, 2,646,000 samples per channel, rendered at the highest oversampling, so
    // that the render is still going on when the signal arrives.
    writeAudio (scratch.file ("long.wav"), sine (2, (int) (60.0 * rate), rate, 100.0, 0.3f), rate, 16);

    const auto processId =
        startTool ({ scratch.path ("long.wav"), scratch.path ("out.wav"), "--set", "oversampling=8x" },
                   scratch.folder());
    // Interrupted once its output has been started, however fast it renders
    // (the captured stdout and stderr are not counted as files).
    for (int wait = 0; wait < 2000 && scratch.filesOtherThan ({ "long.wav" }).isEmpty(); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // The wait above gives up after roughly 2000 * 5 ms = 10 s. The signal is sent in that case
    // too, so a tool that never started its output is not left to render on.
    kill (processId, SIGINT);
    // The files may be checked only after the process has ended, as it removes its output after
    // the signal arrives.
    const auto run = waitForTool (processId, scratch.folder());

    // 130 is 128 + 2, the usual exit code for a program ended by SIGINT, whose number is 2.
    EXPECT_EQ (run.exitCode, 130) << "stderr: " << run.err;
    EXPECT_TRUE (contains (run.err, "interrupted")) << run.err;
    EXPECT_EQ (scratch.filesOtherThan ({ "long.wav" }).joinIntoString (", "), "") << "files left behind";
}

//==============================================================================
TEST (RenderSnapshot, SavesTheEditorAsTheHostOpensItAtEitherScale)
{
    // The snapshot needs an X display, and xvfb-run supplies a virtual one. Where it is not
    // installed the test is skipped, not failed.
    if (! juce::File ("/usr/bin/xvfb-run").existsAsFile())
        GTEST_SKIP() << "xvfb-run is not installed";

    ScratchFolder scratch;

    // Scale 2 doubles both sides of the image: 760 x 920 becomes 1520 x 1840.
    for (const auto& [scale, width, height] : { std::tuple { "1", 760, 920 }, std::tuple { "2", 1520, 1840 } })
    {
        SCOPED_TRACE (std::string ("scale ") + scale);
        // The tool is itself an argument of xvfb-run here, hence runCommand in place of runTool.
        // The option -a picks a free display number, so that runs side by side do not collide, and
        // the screen of 1600 x 1900 is just large enough for the editor at scale 2.
        const auto run = runCommand ({ "xvfb-run",
                                       "-a",
                                       "-s",
                                       "-screen 0 1600x1900x24",
                                       EMBRAX_RENDER_TOOL,
                                       "--preset",
                                       "Deep Fry",
                                       "--snapshot",
                                       scratch.path ("editor.png"),
                                       "--scale",
                                       scale },
                                     scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("editor.png"));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), height);

        // The plug-in's drawing, not the host window's black background.
        std::set<juce::uint32> colours;

        // Looking at every seventh pixel in each direction is enough to judge the variety of
        // colours: at scale 1 that is 109 * 132 = 14,388 pixels out of about 700,000.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                colours.insert (image.getPixelAt (x, y).getARGB());

        // An empty window would give a single colour, and flat areas with a few plain shapes only
        // a handful.
        EXPECT_GT (colours.size(), 100u) << "distinct colours in the snapshot";
    }
}

TEST (RenderCommandLine, HelpPrintsTheUsage)
{
    ScratchFolder scratch;
    const auto run = runTool ({ "--help" }, scratch.folder());
    // Help that was asked for is a success: exit code 0, with the text on standard output and not
    // on standard error.
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (contains (run.out, "Usage:")) << run.out;
    EXPECT_TRUE (contains (run.out, "--set ID=VALUE")) << run.out;
}
