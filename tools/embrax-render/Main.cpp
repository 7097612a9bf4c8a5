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

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <iostream>

namespace embrax::render
{
namespace
{
constexpr double demoSampleRate = 44100.0;
constexpr int demoBits = 24; // of the dry file, and of the renders unless --bits says otherwise

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String decibelText (double decibels)
{
    return std::isfinite (decibels) ? juce::String (decibels, 1) + " dBFS" : juce::String ("-inf dBFS");
}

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

void printSummary (const juce::String& inputName,
                   const juce::String& outputName,
                   const RenderResult& result,
                   const juce::AudioFormatReader& reader,
                   const WrittenFormat& written,
                   const PluginSession& plugin)
{
    const auto channels = (int) reader.numChannels;
    const auto audioSeconds = (double) result.outputSamples / result.sampleRate;

    std::cout << inputName << " -> " << outputName << "\n"
              << "  input   "
              << formatText (reader.sampleRate,
                             channels,
                             (int) reader.bitsPerSample,
                             reader.usesFloatingPointData,
                             result.inputSamples)
              << "   peak " << decibelText (result.input.peakDecibels()) << ", RMS "
              << decibelText (result.input.rmsDecibels()) << "\n"
              << "  output  "
              << formatText (written.sampleRate, channels, written.bits, written.isFloat, result.outputSamples)
              << "   peak " << decibelText (result.output.peakDecibels()) << ", RMS "
              << decibelText (result.output.rmsDecibels()) << "\n"
              << "  latency compensated: " << result.latency << " samples ("
              << juce::String (1000.0 * result.latency / result.sampleRate, 2) << " ms), tail "
              << juce::String ((double) (result.outputSamples - result.inputSamples) / result.sampleRate, 3) << " s\n"
              << "  time " << juce::String (result.seconds, 2) << " s, "
              << juce::String (result.seconds > 0.0 ? audioSeconds / result.seconds : 0.0, 1) << " x real time\n"
              << "  settings: " << plugin.describeSettings() << "\n";

    if (result.output.peak > 1.0f && ! written.isFloat)
        std::cerr << "embrax-render: warning: " << outputName << " peaks at +"
                  << juce::String (result.output.peakDecibels(), 2) << " dBFS and is clipped in a "
                  << juce::String (written.bits) << "-bit file (lower --set output, or use --bits 32f)\n";
}

/** Renders one file through an instance that already holds its settings, at
    the given bits per sample (0: the input's, or --bits). */
void renderFile (PluginSession& plugin,
                 const juce::File& inputFile,
                 const juce::File& outputFile,
                 int bits,
                 const Options& options)
{
    const auto reader = openInput (inputFile);
    plugin.setChannelCount ((int) reader->numChannels);

    OutputFile output (outputFile);
    auto& writer = output.makeAudioWriter (reader->sampleRate,
                                           (int) reader->numChannels,
                                           bits > 0 ? bits : resolveBitDepth (options.bits, *reader));
    const auto latency = plugin.prepare (reader->sampleRate, options.blockSize);

    ProgressBar progress (! options.quiet, outputFile.getFileName());
    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.onProgress = [&progress] (double fraction) { progress.update (fraction); };

    const auto result = render (plugin, latency, *reader, writer, settings);
    const WrittenFormat written { writer.getSampleRate(), writer.getBitsPerSample(), writer.isFloatingPoint() };
    output.commit();

    if (! options.quiet)
        printSummary (inputFile.getFileName(), outputFile.getFileName(), result, *reader, written, plugin);
}

void applySettings (PluginSession& plugin, const Options& options, const std::optional<juce::String>& preset)
{
    if (options.stateFile.isNotEmpty())
        plugin.loadState (fileFromArgument (options.stateFile));

    if (preset.has_value())
        plugin.applyPreset (*preset);

    for (const auto& [id, value] : options.settings)
        plugin.setParameter (id, value);
}

void printList (PluginSession& plugin)
{
    const auto presets = plugin.getPresetNames();
    const auto current = plugin.instance().getCurrentProgram();

    std::cout << "Presets (--preset NAME or NUMBER):\n";

    for (int i = 0; i < presets.size(); ++i)
        std::cout << "  " << i << "  " << presets[i] << (i == current ? "   (current program)" : "") << "\n";

    std::cout << "\nParameters (--set ID=VALUE):\n";

    for (const auto& entry : plugin.getParameters())
    {
        auto& parameter = *entry.parameter;
        const auto range = entry.values.isEmpty() ? parameter.getText (0.0f, 64) + " to " + parameter.getText (1.0f, 64)
                                                  : entry.values.joinIntoString (" | ");

        std::cout << "  " << entry.id.paddedRight (' ', 14) << parameter.getName (64).paddedRight (' ', 14)
                  << range.paddedRight (' ', 40) << parameter.getCurrentValueAsText() << "\n";
    }
}

juce::String slugOf (const juce::String& name)
{
    juce::String slug;

    for (auto character : name.toLowerCase())
        slug += juce::CharacterFunctions::isLetterOrDigit (character) ? juce::String::charToString (character)
                                                                      : juce::String ("-");

    while (slug.contains ("--"))
        slug = slug.replace ("--", "-");

    return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

void runDemo (const juce::File& bundle, const Options& options)
{
    const auto folder = fileFromArgument (options.outDir);

    if (! folder.isDirectory() && ! folder.createDirectory())
        fail (ExitCode::output, "cannot create the folder " + folder.getFullPathName());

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

    if (options.preset.has_value())
        presets.add (*options.preset);
    else
        presets = PluginSession (bundle, demoSampleRate, options.blockSize).getPresetNames();

    juce::StringArray written { dryFile.getFileName() };

    for (const auto& preset : presets)
    {
        PluginSession plugin (bundle, demoSampleRate, options.blockSize);
        applySettings (plugin, options, preset);

        const auto name = plugin.getPresetNames()[plugin.instance().getCurrentProgram()];
        const auto target = folder.getChildFile (slugOf (name) + ".wav");
        renderFile (plugin, dryFile, target, options.bits == BitDepth::asInput ? demoBits : 0, options);
        written.add (target.getFileName());
    }

    if (! options.quiet)
        std::cout << "demo written to " << folder.getFullPathName() << ": " << written.joinIntoString (", ") << "\n";
}

int run (const Options& options)
{
    const auto bundle = PluginSession::locate (options.pluginPath);

    if (options.list || options.saveStateFile.isNotEmpty() || options.snapshotFile.isNotEmpty()
        || options.rendersFile())
    {
        PluginSession plugin (bundle, 44100.0, options.blockSize);
        applySettings (plugin, options, options.preset);

        if (options.list)
            printList (plugin);

        if (options.saveStateFile.isNotEmpty())
        {
            plugin.saveState (fileFromArgument (options.saveStateFile));

            if (! options.quiet)
                std::cout << "state saved to " << options.saveStateFile << "\n";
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
            renderFile (plugin,
                        fileFromArgument (options.inputFile),
                        fileFromArgument (options.outputFile),
                        0,
                        options);
    }

    if (options.demo)
        runDemo (bundle, options);

    return 0;
}

/** The first signal asks for a clean stop; a second one ends the process at once. */
extern "C" void onInterrupt (int signalNumber)
{
    if (interruptionFlag().exchange (true))
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}
} // namespace
} // namespace embrax::render

int main (int argc, char* argv[])
{
    using namespace embrax::render;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    try
    {
        const auto options = parseOptions (arguments);

        if (options.help)
        {
            std::cout << usageText();
            return 0;
        }

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        return run (options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "embrax-render: " << failure.message << "\n";
        return (int) failure.exitCode;
    }
}
