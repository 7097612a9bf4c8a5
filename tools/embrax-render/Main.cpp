// embrax-render: renders audio files through EMBRAX.vst3 or EMBRAX.lv2, loaded
// through JUCE's VST3 or LV2 hosting exactly as a DAW loads it. Run with --help
// for the usage.

#include "AudioFiles.h"
#include "DemoMaterial.h"
#include "EditorSnapshot.h"
#include "Failure.h"
#include "Options.h"
#include "PluginSession.h"
#include "ProgressBar.h"
#include "Renderer.h"
#include "UserPresets.h"
#include "processor/StrictUtf8.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>

namespace embrax::render
{
namespace
{
// Rate of the generated dry file, and the rate at which runDemo creates its plug-in instances. The
// other instances start at a literal 44100 as well, but renderFile prepares each one again at the
// rate of its input.
constexpr double demoSampleRate = 44100.0;
constexpr int demoBits = 24; // of the dry file, and of the renders unless --bits says otherwise

// A relative path is taken from the current working directory; an absolute path is used as it is,
// because getChildFile returns it unchanged.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// One decimal, so -3.04 reads "-3.0 dBFS". The level of silence is not finite and could not be
// printed as a number, so any such value becomes "-inf dBFS".
juce::String decibelText (double decibels)
{
    return std::isfinite (decibels) ? juce::String (decibels, 1) + " dBFS" : juce::String ("-inf dBFS");
}

// samples counts the samples of one channel, so dividing by the rate gives the length: 66150 at
// 44100 Hz reads "1.500 s". Any channel count but 1 reads as stereo.
juce::String formatText (double sampleRate, int channels, int bits, bool isFloat, juce::int64 samples)
{
    return juce::String (sampleRate, 0) + " Hz, " + (channels == 1 ? "mono" : "stereo") + ", " + juce::String (bits)
           + (isFloat ? "-bit float" : "-bit") + ", " + juce::String ((double) samples / sampleRate, 3) + " s";
}

/** What was written, kept for the summary (the writer is gone by then). */
struct WrittenFormat
{
    double sampleRate;
    int bits;
    bool isFloat;
};

/** One file's render, for the summaries. */
struct FileRender
{
    RenderResult result;
    WrittenFormat written;
    juce::String inputFormat; // as formatText writes it
    // Holds for input and output alike, since renderFile opens the writer with the reader's
    // channel count.
    int channels = 2;
};

// Returns an empty string when there is nothing to warn about. The peak is linear with full scale
// at 1.0, so exactly 1.0 still passes, while 1.12 is reported as about +0.98 dBFS. Float files
// keep samples above full scale and therefore get no warning.
juce::String clippingWarning (const juce::String& outputName, const FileRender& render)
{
    if (render.result.output.peak <= 1.0f || render.written.isFloat)
        return {};

    return outputName + " peaks at +" + juce::String (render.result.output.peakDecibels(), 2)
           + " dBFS and is clipped in a " + juce::String (render.written.bits)
           + "-bit file (lower --set output, or use --bits 32f)";
}

// Works only from the figures gathered in FileRender, since the reader and the writer are closed
// by now. The plug-in is still needed for its settings line and must be the instance that did the
// render.
void printSummary (const juce::String& inputName,
                   const juce::String& outputName,
                   const FileRender& render,
                   const PluginSession& plugin)
{
    const auto& result = render.result;
    const auto& written = render.written;
    const auto audioSeconds = (double) result.outputSamples / result.sampleRate;

    // The tail is what the output has beyond the input: 529200 samples out for 441000 in at 44100
    // Hz is 2.000 s. The speed is audio length over render time, and a render time of zero prints
    // 0.0 instead of dividing by it.
    std::cout << inputName << " -> " << outputName << "\n"
              << "  input   " << render.inputFormat << "   peak " << decibelText (result.input.peakDecibels())
              << ", RMS " << decibelText (result.input.rmsDecibels()) << "\n"
              << "  output  "
              << formatText (written.sampleRate, render.channels, written.bits, written.isFloat, result.outputSamples)
              << "   peak " << decibelText (result.output.peakDecibels()) << ", RMS "
              << decibelText (result.output.rmsDecibels()) << "\n"
              << "  latency compensated: " << result.latency << " samples ("
              << juce::String (1000.0 * result.latency / result.sampleRate, 2) << " ms), tail "
              << juce::String ((double) (result.outputSamples - result.inputSamples) / result.sampleRate, 3) << " s\n"
              << "  time " << juce::String (result.seconds, 2) << " s, "
              << juce::String (result.seconds > 0.0 ? audioSeconds / result.seconds : 0.0, 1) << " x real time\n"
              << "  settings: " << plugin.describeSettings() << "\n";

    // Goes to standard error, so redirecting the summary to a file does not hide it.
    if (const auto warning = clippingWarning (outputName, render); warning.isNotEmpty())
        std::cerr << "embrax-render: warning: " << warning << "\n";
}

/** Renders one file through an instance that already holds its settings, at
    the given bits per sample (0: the input's, or --bits). The output appears
    only once it is complete. */
FileRender renderFile (PluginSession& plugin,
                       const juce::File& inputFile,
                       const juce::File& outputFile,
                       int bits,
                       const Options& options,
                       std::function<void (double)> onProgress)
{
    const auto reader = openInput (inputFile);
    // The input decides the bus layout, which has to stand before prepare below. Doing it before
    // the output is opened means that a refused channel count does not even start a temporary
    // file.
    plugin.setChannelCount ((int) reader->numChannels);

    // From here on a Failure unwinds through this object, which deletes the temporary file. The
    // writer below is only a reference into it, so output has to outlive every use of writer.
    OutputFile output (outputFile);
    auto& writer = output.makeAudioWriter (reader->sampleRate,
                                           (int) reader->numChannels,
                                           bits > 0 ? bits : resolveBitDepth (options.bits, *reader));
    // The latency depends on the settings and the sample rate, so it is asked for here, with both
    // in place, and handed to render. A figure taken from an earlier prepare could belong to
    // another file's rate.
    const auto latency = plugin.prepare (reader->sampleRate, options.blockSize);

    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.onProgress = std::move (onProgress);

    FileRender rendered;
    rendered.result = render (plugin, latency, *reader, writer, settings);
    // Read back from the writer and not from the options, so the summary shows the format really
    // opened. It has to happen while output still holds the writer.
    rendered.written = { writer.getSampleRate(), writer.getBitsPerSample(), writer.isFloatingPoint() };
    rendered.channels = (int) reader->numChannels;
    rendered.inputFormat = formatText (reader->sampleRate,
                                       (int) reader->numChannels,
                                       (int) reader->bitsPerSample,
                                       reader->usesFloatingPointData,
                                       rendered.result.inputSamples);
    // The last step that can fail: until it succeeds there is no file under the final name. An
    // interrupted run is not renamed into place either.
    output.commit();
    return rendered;
}

/** Renders one file with its own progress bar and, unless quiet, its summary. */
void renderOneFile (PluginSession& plugin,
                    const juce::File& inputFile,
                    const juce::File& outputFile,
                    int bits,
                    const Options& options)
{
    // The callback below holds a reference to this bar, which is sound because renderFile returns
    // before the bar goes out of scope.
    ProgressBar progress (! options.quiet, outputFile.getFileName());
    const auto rendered =
        renderFile (plugin, inputFile, outputFile, bits, options, [&progress] (double f) { progress.update (f); });
    // The bar is taken off the terminal before the summary is printed, so the two do not share a
    // line.
    progress.clear();

    if (! options.quiet)
        printSummary (inputFile.getFileName(), outputFile.getFileName(), rendered, plugin);
}

/** What becomes of the notes on clamped values and doubtful units. */
enum class Notes
{
    report, // on standard error, or as an error with --strict
    ignore // already reported for an earlier instance with the same settings
};

// Applies the sources from the broadest to the narrowest: state file, then preset, then each
// --set. A later one overrides an earlier one, so --set has the last word on its parameter. The
// preset is passed separately from the options because runDemo calls this once for each preset it
// renders.
void applySettings (PluginSession& plugin,
                    const Options& options,
                    const std::optional<juce::String>& preset,
                    Notes notes = Notes::report)
{
    if (options.stateFile.isNotEmpty())
        plugin.loadState (fileFromArgument (options.stateFile));

    juce::StringArray presetNotes;

    // Factory presets are tried first, so a user preset with the same name as a factory one is not
    // reached by that name. A preset file counts only when no preset was named.
    if (preset.has_value() && plugin.isFactoryPreset (*preset))
        plugin.applyPreset (*preset);
    else if (preset.has_value())
    {
        const auto file = UserPresets::find (plugin, *preset);

        // An empty File is how find reports that no user preset matches.
        if (file == juce::File())
            plugin.applyPreset (*preset); // says which presets there are
        else
            presetNotes = UserPresets::apply (plugin, file);
    }
    else if (options.presetFile.isNotEmpty())
        presetNotes = UserPresets::apply (plugin, fileFromArgument (options.presetFile));

    std::vector<juce::String> notesToReport (presetNotes.begin(), presetNotes.end());

    // In the order given, so when an ID is repeated the last value stands. setParameter returns a
    // note about what it made of the text, which is empty when there is nothing to tell.
    for (const auto& [id, value] : options.settings)
        notesToReport.push_back (plugin.setParameter (id, value));

    for (const auto& note : notesToReport)
    {
        // Ignoring concerns the message only: the value itself has been applied above. It also
        // skips the --strict test, which the earlier instance with these settings has already been
        // through.
        if (note.isEmpty() || notes == Notes::ignore)
            continue;

        // The first note ends the run. The values are already set in the plug-in by then, so after
        // this Failure the instance must not be used for a render.
        if (options.strict)
            fail (ExitCode::usage, note + "; --strict refuses it");

        std::cerr << "embrax-render: " << note << "\n";
    }
}

/** Refuses, before anything is loaded, an output that would overwrite the
    input or that cannot hold the asked-for samples. */
void checkOutputFor (const juce::File& input, const juce::File& output, const Options& options)
{
    // isSameFile also recognises a link to the input, where the two paths differ. The message
    // mentions the link only in that case, since equal paths explain themselves.
    if (isSameFile (input, output))
        fail (ExitCode::usage,
              "the output " + output.getFullPathName() + " is the input file"
                  + (output == input ? juce::String() : " (through a link)")
                  + "; rendering it would destroy the input: name another output file");

    checkBitsFitFormat (options.bits, output);
}

// Expects the settings to be applied already: the last column shows the current values, and the
// mark shows the current program, after any state, preset and --set options.
void printList (PluginSession& plugin)
{
    const auto presets = plugin.getPresetNames();
    const auto current = plugin.instance().getCurrentProgram();

    std::cout << "Presets (--preset NAME or NUMBER):\n";

    for (int i = 0; i < presets.size(); ++i)
        std::cout << "  " << i << "  " << presets[i] << (i == current ? "   (current program)" : "") << "\n";

    UserPresets::print (plugin);

    std::cout << "\nParameters (--set ID=VALUE):\n";

    for (const auto& entry : plugin.getParameters())
    {
        auto& parameter = *entry.parameter;
        // A number has no list of texts, so its range is the text of the two ends of the
        // normalised scale, 0 and 1. A choice or switch shows its texts, such as "Off | On".
        const auto range = entry.values.isEmpty() ? parameter.getText (0.0f, 64) + " to " + parameter.getText (1.0f, 64)
                                                  : entry.values.joinIntoString (" | ");

        std::cout << "  " << entry.id.paddedRight (' ', 14) << parameter.getName (64).paddedRight (' ', 14)
                  << range.paddedRight (' ', 40) << parameter.getCurrentValueAsText() << "\n";
    }
}

// Makes a file name from a preset name: lower case, with each run of other characters turned into
// one hyphen and none at the ends. "Tape & Glue!" becomes "tape-glue".
juce::String slugOf (const juce::String& name)
{
    juce::String slug;

    for (auto character : name.toLowerCase())
        slug += juce::CharacterFunctions::isLetterOrDigit (character) ? juce::String::charToString (character)
                                                                      : juce::String ("-");

    // One replacement pass is not enough for longer runs: "tape---glue-" first becomes
    // "tape--glue-" and only the second pass gives "tape-glue-". The trim below removes the last
    // hyphen.
    while (slug.contains ("--"))
        slug = slug.replace ("--", "-");

    return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

// Writes the generated dry file first and then renders that file once per preset, through the same
// path as a user's own file. A given --preset narrows the demo to that one.
void runDemo (const juce::File& bundle, const Options& options)
{
    const auto folder = fileFromArgument (options.outDir);

    if (! folder.isDirectory() && ! folder.createDirectory())
        fail (ExitCode::output, "cannot create the folder " + folder.getFullPathName());

    // The braces below end the life of the output and its writer before the first render opens the
    // file for reading.
    const auto dryFile = folder.getChildFile ("dry.wav");
    {
        const auto material = makeDemoMaterial (demoSampleRate);
        OutputFile output (dryFile);
        auto& writer = output.makeAudioWriter (demoSampleRate, material.getNumChannels(), demoBits);

        if (! writer.writeFromAudioSampleBuffer (material, 0, material.getNumSamples()))
            fail (ExitCode::output, "cannot write " + dryFile.getFullPathName());

        output.commit();
    }

    // Each preset gets an instance of its own, fresh as a DAW's new insert.
    juce::StringArray presets;

    // Without a named preset, a short-lived instance is loaded just to ask for the names. It is
    // gone at the end of the statement, before the first render creates its own.
    if (options.preset.has_value())
        presets.add (*options.preset);
    else
        presets = PluginSession (bundle, demoSampleRate, options.blockSize).getPresetNames();

    juce::StringArray written { dryFile.getFileName() };

    for (const auto& preset : presets)
    {
        PluginSession plugin (bundle, demoSampleRate, options.blockSize);
        // The settings are the same for every preset, so only the first instance reports notes on
        // them.
        applySettings (plugin, options, preset, preset == presets[0] ? Notes::report : Notes::ignore);

        // A user preset keeps the host's program at the last factory one: its own name names the file.
        const auto name = plugin.isFactoryPreset (preset)
                              ? plugin.getPresetNames()[plugin.instance().getCurrentProgram()]
                              : preset.fromLastOccurrenceOf ("/", false, false);
        // Taking the name from the program list means that --preset 3 gives a file named after the
        // preset and not "3.wav". For a user preset only the part after the last slash counts:
        // "Drums/Warm Glue" gives "warm-glue.wav".
        const auto target = folder.getChildFile (slugOf (name) + ".wav");
        // Without --bits the render gets the dry file's depth explicitly. With --bits, 0 tells
        // renderFile to work the depth out from the options.
        renderOneFile (plugin, dryFile, target, options.bits == BitDepth::asInput ? demoBits : 0, options);
        written.add (target.getFileName());
    }

    if (! options.quiet)
        std::cout << "demo written to " << folder.getFullPathName() << ": " << written.joinIntoString (", ") << "\n";
}

// Goes by the extension alone and does not open the file. Names that start with a dot are left
// out, which covers hidden companions such as "._song.wav".
bool isAudioFileName (const juce::File& file)
{
    return audioFormats().findFormatForFileExtension (file.getFileExtension()) != nullptr
           && ! file.getFileName().startsWithChar ('.');
}

/** The batch's inputs: each file named, and the audio files (by extension) of
    each folder named, in name order. */
juce::Array<juce::File> expandInputs (const juce::StringArray& arguments)
{
    juce::Array<juce::File> inputs;

    for (const auto& argument : arguments)
    {
        const auto file = fileFromArgument (argument);

        // A named file is taken without a check that it exists or has an audio extension. A bad
        // one therefore becomes a failed row in the batch and does not stop the others.
        if (! file.isDirectory())
        {
            inputs.add (file);
            continue;
        }

        // Looks at the folder itself and not at its subfolders. The search promises no order, so
        // sorting keeps the order of rendering and of the table the same from run to run.
        auto found = file.findChildFiles (juce::File::findFiles, false);
        found.sort();
        const auto before = inputs.size();

        for (const auto& child : found)
            if (isAudioFileName (child))
                inputs.add (child);

        // Nothing was added for this folder. That is treated as a mistake in the command and stops
        // the batch, even when other arguments did supply files.
        if (inputs.size() == before)
            fail (ExitCode::input, "the folder " + file.getFullPathName() + " holds no WAV, AIFF or FLAC file");
    }

    return inputs;
}

// One line of the closing table, with its texts ready to print. A failed file leaves length, peak
// and time empty, and the flag is what the count and the exit code go by.
struct BatchRow
{
    juce::String input, output, result, length, peak, time;
    bool failed = false;
};

void printBatchTable (const std::vector<BatchRow>& rows, const juce::File& folder)
{
    BatchRow heading;
    heading.input = "input";
    heading.output = "output";
    heading.result = "result";
    heading.length = "length";
    heading.peak = "peak out";
    heading.time = "time";
    // Collects the longest text of each measured column; only the lengths are used. Starting from
    // the heading keeps a column at least as wide as its title.
    auto widest = heading;

    for (const auto& row : rows)
        for (auto [text, width] : { std::pair { &row.input, &widest.input },
                                    std::pair { &row.output, &widest.output },
                                    std::pair { &row.length, &widest.length },
                                    std::pair { &row.peak, &widest.peak } })
            if (text->length() > width->length())
                *width = *text;

    // The time column has a fixed width of 7, enough for "12.34 s". The result comes last and is
    // not padded, so a long failure message does not widen the table.
    const auto line = [&widest] (const BatchRow& row)
    {
        return row.input.paddedRight (' ', widest.input.length()) + "  "
               + row.output.paddedRight (' ', widest.output.length()) + "  "
               + row.length.paddedLeft (' ', widest.length.length()) + "  "
               + row.peak.paddedLeft (' ', widest.peak.length()) + "  " + row.time.paddedLeft (' ', 7) + "  "
               + row.result;
    };

    std::cout << line (heading).trimEnd() << "\n";

    for (const auto& row : rows)
        std::cout << line (row).trimEnd() << "\n";

    const auto failed = (int) std::count_if (rows.begin(), rows.end(), [] (const auto& row) { return row.failed; });
    std::cout << (int) rows.size() - failed << " of " << (int) rows.size() << " files rendered into "
              << folder.getFullPathName() << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String())
              << "\n";
}

/** Renders several inputs into one folder, each in an instance of its own
    with the same settings. A file that fails leaves nothing behind and the
    others go on; the exit code says whether any failed. */
int runBatch (const juce::File& bundle, const Options& options, Notes notes)
{
    const auto folder = fileFromArgument (options.outDir);
    const auto inputs = expandInputs (options.batchInputs);
    juce::Array<juce::File> outputs;

    // Every output name is settled and checked before any plug-in is loaded or file written.
    // Dropping the input's extension can make names collide: a/kick.wav and b/kick.aiff both
    // become kick.flac when the format is FLAC.
    for (const auto& input : inputs)
    {
        const auto output =
            folder.getChildFile (input.getFileNameWithoutExtension() + extensionFor (options.format, input));

        if (outputs.contains (output))
            fail (ExitCode::usage,
                  "two inputs would both be rendered to " + output.getFullPathName() + " (" + input.getFileName()
                      + " is named twice, or in two folders)");

        // An output must not be any input, its own or one rendered later.
        for (const auto& other : inputs)
            if (isSameFile (other, output))
                fail (ExitCode::usage,
                      "the output " + output.getFullPathName() + " would be the input " + other.getFullPathName()
                          + "; choose another --out-dir");

        checkBitsFitFormat (options.bits, output);
        outputs.add (output);
    }

    // The settings are tried once before anything is rendered, so that a
    // mistyped preset or value stops the batch at once, and each note is
    // printed once, not once per file.
    {
        // The rate is only a starting value, since no audio passes through this trial instance. A
        // Failure here leaves the batch before the folder is created.
        PluginSession plugin (bundle, 44100.0, options.blockSize);
        applySettings (plugin, options, options.preset, notes);
    }

    if (! folder.isDirectory() && ! folder.createDirectory())
        fail (ExitCode::output, "cannot create the folder " + folder.getFullPathName());

    // One bar over the whole batch, weighted by the files' lengths.
    std::vector<double> lengths;
    double total = 0.0;

    for (const auto& input : inputs)
    {
        double length = 0.0;

        // A file that cannot be opened counts as length zero and stays silent here. The render
        // below meets the same problem and reports it as that file's failure.
        try
        {
            length = (double) openInput (input)->lengthInSamples;
        }
        catch (const Failure&)
        {
        }

        lengths.push_back (length);
        total += length;
    }

    ProgressBar progress (! options.quiet, {});
    std::vector<BatchRow> rows;
    // Length of the files already dealt with, in samples, where the current file's share of the
    // bar begins.
    double done = 0.0;

    for (int i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs.getReference (i);
        const auto& output = outputs.getReference (i);
        BatchRow row;
        row.input = input.getFileName();
        row.output = output.getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
        progress.setLabel (juce::String (i + 1) + "/" + juce::String (inputs.size()) + " " + input.getFileName());

        try
        {
            // A new instance per file keeps anything the plug-in remembers of one file, such as a
            // ringing tail, out of the next.
            PluginSession plugin (bundle, 44100.0, options.blockSize);
            applySettings (plugin, options, options.preset, Notes::ignore);
            // The bar's position is the finished length plus the current share. With lengths 100
            // and 300, the second file half done gives (100 + 150) / 400 = 0.625. If no length is
            // known, total is 0 and the bar shows 1.0 instead of dividing by it.
            const auto rendered =
                renderFile (plugin,
                            input,
                            output,
                            0,
                            options,
                            [&, i] (double fraction)
                            { progress.update (total > 0.0 ? (done + fraction * lengths[(size_t) i]) / total : 1.0); });

            row.result = "ok";
            row.length = juce::String ((double) rendered.result.outputSamples / rendered.result.sampleRate, 2) + " s";
            row.peak = decibelText (rendered.result.output.peakDecibels());
            row.time = juce::String (rendered.result.seconds, 2) + " s";

            // The render still counts as a success: the row keeps failed at false, so clipping
            // does not change the exit code.
            if (const auto warning = clippingWarning (output.getFileName(), rendered); warning.isNotEmpty())
            {
                row.result = "ok, clipped";
                progress.clear();
                std::cerr << "embrax-render: warning: " << warning << "\n";
            }
        }
        catch (const Failure& failure)
        {
            // An interruption concerns the whole batch, not this file. Passing it on to main skips
            // the remaining files and the table and ends with the exit code for interruptions.
            if (failure.exitCode == ExitCode::interrupted)
                throw;

            row.failed = true;
            row.result = "FAILED: " + failure.message;
            progress.clear();
            std::cerr << "embrax-render: " << input.getFileName() << ": " << failure.message << "\n";
        }

        // Failed files are added too, so the next file's share starts where this one's would have
        // ended.
        done += lengths[(size_t) i];
        rows.push_back (row);
    }

    progress.clear();

    if (! options.quiet)
        printBatchTable (rows, folder);

    // The code is the same for every kind of failure, even a missing input, since the files may
    // have failed for different reasons. Each row carries its own message.
    const auto anyFailed = std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row.failed; });
    return anyFailed ? (int) ExitCode::processing : (int) ExitCode::success;
}

int run (const Options& options)
{
    // Comes before the plug-in is looked for, so a dangerous output name is refused without
    // loading anything.
    if (options.rendersFile())
        checkOutputFor (fileFromArgument (options.inputFile), fileFromArgument (options.outputFile), options);

    const auto bundle = PluginSession::locate (options.pluginPath);

    // Whether any task needs the shared instance below. A batch or demo on its own skips it,
    // because both create their own instances.
    const auto otherWork = options.list || options.saveStateFile.isNotEmpty() || options.snapshotFile.isNotEmpty()
                           || options.savePreset.isNotEmpty() || options.rendersFile();

    if (otherWork)
    {
        PluginSession plugin (bundle, 44100.0, options.blockSize);
        // All tasks in this block use this one instance in a fixed order: list, state, preset,
        // snapshot, render. The state and preset are thus saved before any audio has run through
        // the plug-in.
        applySettings (plugin, options, options.preset);

        if (options.list)
            printList (plugin);

        if (options.saveStateFile.isNotEmpty())
        {
            plugin.saveState (fileFromArgument (options.saveStateFile));

            if (! options.quiet)
                std::cout << "state saved to " << options.saveStateFile << "\n";
        }

        if (options.savePreset.isNotEmpty())
        {
            const auto file = UserPresets::save (plugin, options.savePreset);

            if (! options.quiet)
                std::cout << "preset saved to " << file.getFullPathName() << "\n";
        }

        if (options.snapshotFile.isNotEmpty())
        {
            const auto size =
                saveEditorSnapshot (plugin, fileFromArgument (options.snapshotFile), options.snapshotScale);

            if (! options.quiet)
                std::cout << "editor snapshot (" << size.getWidth() << " x " << size.getHeight() << ") saved to "
                          << options.snapshotFile << "\n";
        }

        if (options.rendersFile())
            renderOneFile (plugin,
                           fileFromArgument (options.inputFile),
                           fileFromArgument (options.outputFile),
                           0,
                           options);
    }

    // After --list, --save-state and the like, whose instance has reported the settings' notes already.
    if (options.rendersBatch())
        return runBatch (bundle, options, otherWork ? Notes::ignore : Notes::report);

    // Reached only without a batch, which returns above.
    if (options.demo)
        runDemo (bundle, options);

    return 0;
}

/** The first signal asks for a clean stop; a second one ends the process at once. */
extern "C" void onInterrupt (int signalNumber)
{
    // exchange sets the flag and returns its former value, so one call tells the first signal from
    // the second. Both signals share the flag: SIGINT followed by SIGTERM also counts as a second
    // one.
    if (interruptionFlag().exchange (true))
    {
        // The default action is restored before raising, since with this handler still installed
        // the signal would only lead back here. The process then ends by the signal itself,
        // without unwinding.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}
} // namespace
} // namespace embrax::render

int main (int argc, char* argv[])
{
    using namespace embrax::render;

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    try
    {
        juce::StringArray arguments;

        // JUCE's own UTF-8 check lets some malformed bytes through, which its
        // decoder then reads past; an argument that is not UTF-8 is refused.
        for (int i = 1; i < argc; ++i)
        {
            // Has to come before fromUTF8 below sees the bytes. Counting starts at 1 because
            // argv[0] is the program, so the number in the message matches the user's first,
            // second and later arguments.
            if (! StateText::isStrictUtf8 (argv[i], (int) std::strlen (argv[i])))
                fail (ExitCode::usage, "argument " + juce::String (i) + " is not UTF-8 text");

            arguments.add (juce::String::fromUTF8 (argv[i]));
        }

        const auto options = parseOptions (arguments);

        // Help and version are answered before JUCE is initialised or a plug-in is looked for, so
        // they work without either.
        if (options.help)
        {
            std::cout << usageText();
            return 0;
        }

        if (options.version)
        {
            std::cout << "embrax-render " << EMBRAX_VERSION_TEXT << " (" << juce::SystemStats::getJUCEVersion()
                      << ")\n";
            return 0;
        }

        // Starts the message manager that the plug-in's message loop needs. It must outlive run,
        // whose plug-in instances are all destroyed before this object is.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        return run (options);
    }
    catch (const Failure& failure)
    {
        // By now unwinding has run the destructors of everything in the try block, so temporary
        // outputs are already deleted when the message appears. The enum's value becomes the exit
        // status, for example 130 after an interruption.
        std::cerr << "embrax-render: " << failure.message << "\n";
        return (int) failure.exitCode;
    }
}
