#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace embrax::render
{

/** The sample format of written audio files. */
enum class BitDepth
{
    asInput,
    int16,
    int24,
    float32
};

/** The container of the files a batch writes (--format). */
enum class FileFormat
{
    asInput,
    wav,
    flac,
    aiff
};

/** Everything the command line asks for, already checked for form (not yet
    against the plug-in: presets and parameter IDs are checked once it is loaded). */
struct Options
{
    juce::String inputFile, outputFile;
    juce::StringArray batchInputs; // files or folders rendered into outDir (given with --out-dir)
    FileFormat format = FileFormat::asInput;

    juce::String pluginPath; // empty: the build tree's bundle, then ~/.vst3
    juce::String stateFile, saveStateFile;
    std::optional<juce::String> preset; // a factory preset, or else a user preset
    juce::String presetFile; // a preset file to apply in the preset's place
    juce::String savePreset; // a user preset name, or a path, to save the settings as
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value text

    BitDepth bits = BitDepth::asInput;
    int blockSize = 512; // samples per host block, 16..8192
    std::optional<double> tailSeconds; // empty: render until the output falls silent

    bool demo = false; // set when asked for, or when there is nothing else to do
    juce::String outDir = "embrax-demo";

    bool strict = false; // clamped values and doubtful units are errors, not warnings

    bool list = false;
    juce::String snapshotFile;
    int snapshotScale = 1;

    bool quiet = false;
    bool help = false;
    bool version = false;

    bool rendersFile() const noexcept { return inputFile.isNotEmpty(); }
    bool rendersBatch() const noexcept { return ! batchInputs.isEmpty(); }
};

/** Parses the arguments after the program name; throws a usage Failure. */
Options parseOptions (const juce::StringArray& arguments);

juce::String usageText();

} // namespace embrax::render
