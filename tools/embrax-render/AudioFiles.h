#pragma once

#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace embrax::render
{

/** The audio formats the tool reads and writes: WAV, AIFF and FLAC. */
juce::AudioFormatManager& audioFormats();

/** Opens an input file for reading; throws a Failure naming the problem. */
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file);

/** A file that appears under its name only once it is complete: everything is
    written to a hidden temporary file beside the target, which commit()
    renames over the target. Destroyed without commit(), it deletes the
    temporary file and leaves the target as it was. */
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    juce::OutputStream& stream();

    /** Makes the audio writer that then owns the stream; the bit depth is
        resolved against what the format of the target's extension can write. */
    juce::AudioFormatWriter& makeAudioWriter (double sampleRate, int channels, int bitsPerSample);

    void commit();

    const juce::File& target() const noexcept { return targetFile; }

private:
    juce::File targetFile;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::OutputStream> fileStream; // empty once the writer owns it
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* file = nullptr; // the temporary file's stream, whoever owns it
};

/** True when both name the same file: the same path, or the same file
    reached through a link (symbolic or hard). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Refuses (a usage Failure) a bit depth the target's format cannot hold. */
void checkBitsFitFormat (BitDepth requested, const juce::File& target);

/** The extension a batch gives its outputs: the input's, or that of --format. */
juce::String extensionFor (FileFormat format, const juce::File& input);

/** The bits per sample to write: the input's (32 meaning float), or --bits. */
int resolveBitDepth (BitDepth requested, const juce::AudioFormatReader& input);

} // namespace embrax::render
