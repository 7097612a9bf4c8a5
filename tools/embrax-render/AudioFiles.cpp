/*
 * Opens audio files for the tool and writes its results through a temporary file that takes the
 * target's place at the end. One shared format manager serves both sides: it finds the reader for
 * an input and the format for an output's extension. An OutputFile is constructed first, then
 * filled through stream() or makeAudioWriter(), and finished with commit(), the one step that
 * replaces the target. Problems go to fail() with an exit code that tells usage, input and output
 * apart.
 */
#include "AudioFiles.h"

#include "Failure.h"

#include "compat/JuceCompat.h"

#include <sys/stat.h>

namespace embrax::render
{
namespace
{
// Both limits are themselves accepted. The message in openInput spells them out as text, so change
// the two together.
constexpr double lowestSampleRate = 8000.0, highestSampleRate = 384000.0;

// Explains a failed open, going from the most basic cause to the general one. The order matters: a
// folder that does not exist would also fail the isDirectory test and get the wrong message.
juce::String describeFolderProblem (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (! folder.exists())
        return "the folder " + folder.getFullPathName() + " does not exist";

    if (! folder.isDirectory())
        return folder.getFullPathName() + " is not a folder";

    if (! folder.hasWriteAccess())
        return "no permission to write in " + folder.getFullPathName();

    return "it cannot be created";
}
} // namespace

juce::AudioFormatManager& audioFormats()
{
    // The formats are registered in the constructor, so that JUCE's leak
    // counters of their classes are made before the manager is complete and
    // outlive it at exit: otherwise a debug build reports them as leaked.
    struct Formats : juce::AudioFormatManager
    {
        Formats()
        {
            registerFormat (new juce::WavAudioFormat(), true);
            registerFormat (new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
            registerFormat (new juce::FlacAudioFormat(), false);
#endif
        }
    };

    // Built on the first call and shared by later ones, so callers may keep the reference.
    static Formats manager;
    return manager;
}

std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
{
    // These checks come before the reader is made because createReaderFor gives the same null for
    // a missing, unreadable or unknown file, which would leave just the vague message below.
    if (! file.exists())
        fail (ExitCode::input, "input file not found: " + file.getFullPathName());

    if (file.isDirectory())
        fail (ExitCode::input, "the input " + file.getFullPathName() + " is a folder, not an audio file");

    if (! file.hasReadAccess())
        fail (ExitCode::input, "cannot read the input file " + file.getFullPathName() + ": no permission");

    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (file));

    if (reader == nullptr)
        fail (ExitCode::input,
              "unsupported or damaged input file " + file.getFullPathName() + " (readable are "
                  + audioFormats().getWildcardForAllFormats() + ")");

    if (reader->sampleRate < lowestSampleRate || reader->sampleRate > highestSampleRate)
        fail (ExitCode::input,
              "unsupported sample rate " + juce::String (reader->sampleRate, 0) + " Hz in " + file.getFileName()
                  + " (8000 to 384000 Hz)");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        fail (ExitCode::input,
              file.getFileName() + " has " + juce::String (reader->numChannels)
                  + " channels; EMBRAX takes mono or stereo");

    return reader;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // Catches equal paths and symbolic links. Hard links have different paths and no link target,
    // so they need the comparison below.
    if (a == b || a.getLinkedTarget() == b.getLinkedTarget())
        return true;

    struct stat first
    {
    }, second {};

    // An inode number is unique only within its device, hence both fields. If either file does not
    // exist yet, stat fails and the answer is false.
    return stat (a.getFullPathName().toRawUTF8(), &first) == 0 && stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void checkBitsFitFormat (BitDepth requested, const juce::File& target)
{
    if (requested != BitDepth::float32)
        return;

    auto* format = audioFormats().findFormatForFileExtension (target.getFileExtension());

    // An unknown extension passes here; makeAudioWriter refuses it with a message of its own.
    if (format != nullptr && dynamic_cast<juce::WavAudioFormat*> (format) == nullptr)
        fail (ExitCode::usage,
              "--bits 32f cannot be written to " + target.getFileName() + ": "
                  + format->getFormatName().upToFirstOccurrenceOf (" file", false, true)
                  + " files hold whole-number samples (16 or 24 bits), and 32-bit float is WAV only"
                  + " (use --bits 24, or a .wav output)");
}

juce::String extensionFor (FileFormat format, const juce::File& input)
{
    switch (format)
    {
        case FileFormat::wav:
            return ".wav";
        case FileFormat::flac:
            return ".flac";
        case FileFormat::aiff:
            return ".aiff";
        case FileFormat::asInput:
            break;
    }

    return input.getFileExtension();
}

int resolveBitDepth (BitDepth requested, const juce::AudioFormatReader& input)
{
    switch (requested)
    {
        case BitDepth::int16:
            return 16;
        case BitDepth::int24:
            return 24;
        case BitDepth::float32:
            return 32;
        case BitDepth::asInput:
            break;
    }

    // The target's format may not offer this depth, for instance 32 bits going to FLAC;
    // makeAudioWriter settles that.
    return (int) input.bitsPerSample;
}

OutputFile::OutputFile (const juce::File& target) :
    targetFile (target),
    temporary (target, juce::TemporaryFile::useHiddenFile)
{
    // Checked up front because the temporary file beside a folder could open without trouble, and
    // the mistake would show only at commit().
    if (target.isDirectory())
        fail (ExitCode::output, "cannot write " + target.getFullPathName() + ": it is a folder");

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    // Kept as a raw pointer because getStatus() belongs to FileOutputStream, not OutputStream, and
    // because ownership later moves to the writer.
    file = stream.get();
    fileStream = std::move (stream);

    if (file->failedToOpen())
        fail (ExitCode::output, "cannot write " + target.getFullPathName() + ": " + describeFolderProblem (target));
}

OutputFile::~OutputFile()
{
    // Close before the temporary file's own destructor deletes it.
    writer.reset();
    fileStream.reset();
}

// Valid until makeAudioWriter() hands the stream to a writer or commit() closes it.
juce::OutputStream& OutputFile::stream()
{
    jassert (fileStream != nullptr);
    return *fileStream;
}

juce::AudioFormatWriter& OutputFile::makeAudioWriter (double sampleRate, int channels, int bitsPerSample)
{
    auto* format = audioFormats().findFormatForFileExtension (targetFile.getFileExtension());

    if (format == nullptr)
        fail (ExitCode::output,
              "unsupported output format \"" + targetFile.getFileExtension() + "\" for " + targetFile.getFileName()
                  + " (writable are .wav, .aif, .aiff and .flac)");

    const auto isWav = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;

    if (bitsPerSample == 32 && ! isWav)
    {
        // Only WAV files hold 32-bit float here; the others get their deepest integer format.
        bitsPerSample = 0;

        for (auto depth : format->getPossibleBitDepths())
            if (depth <= 24)
                bitsPerSample = std::max (bitsPerSample, depth);
    }

    if (! format->getPossibleBitDepths().contains (bitsPerSample))
    {
        // Zero means nothing chosen yet, so the first depth is taken whatever its distance. With
        // 16 and 24 on offer, 8 becomes 16; 20 is 4 away from both, and the strict comparison
        // keeps the one listed first.
        auto closest = 0;

        for (auto depth : format->getPossibleBitDepths())
            if (closest == 0 || std::abs (depth - bitsPerSample) < std::abs (closest - bitsPerSample))
                closest = depth;

        bitsPerSample = closest;
    }

    writer = compat::createWriterFor (*format, fileStream, sampleRate, channels, bitsPerSample);

    if (writer == nullptr)
        fail (ExitCode::output,
              "cannot write " + targetFile.getFileName() + " as " + format->getFormatName() + " at "
                  + juce::String (sampleRate, 0) + " Hz, " + juce::String (channels) + " channels, "
                  + juce::String (bitsPerSample) + " bits");

    return *writer;
}

void OutputFile::commit()
{
    // Comes before anything is finished, so an interrupted run leaves the target as it was.
    throwIfInterrupted();

    if (writer != nullptr)
    {
        // Copied before the reset, because the writer owns the stream and deletes it, after which
        // file must not be used.
        const auto status = file->getStatus();
        writer.reset(); // writes the header and closes the file

        if (status.failed())
            fail (ExitCode::output, "cannot write " + targetFile.getFullPathName() + ": " + status.getErrorMessage());
    }
    else if (fileStream != nullptr)
    {
        // Pushes out buffered bytes first, so that the status below also covers them.
        fileStream->flush();

        if (file->getStatus().failed())
            fail (ExitCode::output,
                  "cannot write " + targetFile.getFullPathName() + ": " + file->getStatus().getErrorMessage());

        // The stream must be closed before the temporary file is moved over the target.
        fileStream.reset();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        fail (ExitCode::output, "cannot replace " + targetFile.getFullPathName());
}

} // namespace embrax::render
