/*
 * Runs a command-line tool as a child process for tests and provides the scratch folders and audio
 * files they work with. A command is forked with its output redirected to two files in the working
 * directory; waiting for the child turns its status into an exit code, then reads and deletes
 * those files. Because their names are fixed, only one run at a time may use a given working
 * directory. The audio helpers write and read back whole buffers through one shared format
 * manager.
 */
#include "ToolRunner.h"

#include "compat/JuceCompat.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace embrax::render::testing
{
namespace
{
constexpr const char *capturedOut = ".tool-stdout", *capturedErr = ".tool-stderr";

// Deleting the file after reading leaves the working directory as the tool left it. A file that
// cannot be opened gives an empty string.
std::string readAndRemove (const juce::File& file)
{
    auto text = file.loadFileAsString().toStdString();
    file.deleteFile();
    return text;
}
} // namespace

namespace
{
std::vector<std::string> toolCommand (const std::vector<std::string>& arguments, bool withDisplay)
{
    // env removes DISPLAY for the child only.
    std::vector<std::string> command;

    // When DISPLAY must go, env becomes the program that is executed and the tool its argument;
    // env then replaces itself with the tool, so the process ID stays the same.
    if (! withDisplay)
        command = { "/usr/bin/env", "-u", "DISPLAY" };

    command.push_back (EMBRAX_RENDER_TOOL);
    command.insert (command.end(), arguments.begin(), arguments.end());
    return command;
}

// Returns the child's process ID at once; waitForTool has to be called with the same directory to
// collect the result. The command is taken by value because execvp wants pointers to mutable
// characters.
int spawn (std::vector<std::string> command, const juce::File& workingDirectory)
{
    std::vector<char*> argv;

    for (auto& argument : command)
        argv.push_back (argument.data());

    // execvp finds the end of the arguments by this null pointer. The earlier pointers stay valid
    // because the strings in command are not touched again.
    argv.push_back (nullptr);

    // The paths are built before the fork: in a program with several threads, the child may not
    // allocate memory until it has called exec, since another thread could have held the
    // allocator's lock.
    const auto directory = workingDirectory.getFullPathName().toStdString();
    const auto outPath = workingDirectory.getChildFile (capturedOut).getFullPathName().toStdString();
    const auto errPath = workingDirectory.getChildFile (capturedErr).getFullPathName().toStdString();
    const auto processId = fork();

    if (processId == 0)
    {
        // O_TRUNC drops whatever an earlier run left under the same name.
        const auto out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        // _exit skips the exit handlers and stdio buffers copied from the test program, which
        // would otherwise run or be written twice. 127 is the shell's code for a command that
        // could not be run.
        if (chdir (directory.c_str()) != 0 || out < 0 || err < 0)
            _exit (127);

        dup2 (out, STDOUT_FILENO);
        dup2 (err, STDERR_FILENO);
        execvp (argv[0], argv.data());
        _exit (127);
    }

    return processId;
}
} // namespace

int startTool (const std::vector<std::string>& arguments, const juce::File& workingDirectory)
{
    return spawn (toolCommand (arguments, true), workingDirectory);
}

ToolRun waitForTool (int processId, const juce::File& workingDirectory)
{
    ToolRun run;
    int status = 0;

    // A child ended by a signal gets the shell's code: SIGTERM, number 15, gives 143.
    if (waitpid (processId, &status, 0) == processId)
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    // The files are read only after the wait, when the tool has finished writing them.
    run.out = readAndRemove (workingDirectory.getChildFile (capturedOut));
    run.err = readAndRemove (workingDirectory.getChildFile (capturedErr));
    return run;
}

ToolRun runTool (const std::vector<std::string>& arguments, const juce::File& workingDirectory, bool withDisplay)
{
    return waitForTool (spawn (toolCommand (arguments, withDisplay), workingDirectory), workingDirectory);
}

ToolRun runCommand (const std::vector<std::string>& command, const juce::File& workingDirectory)
{
    return waitForTool (spawn (command, workingDirectory), workingDirectory);
}

namespace
{
/** Creates a folder no other process can be handed: mkdtemp picks the name and
    creates the folder in one step, where choosing a name that does not exist
    yet and creating it afterwards lets parallel test processes pick the same
    one and delete each other's files. */
juce::File makeUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("embrax-render-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("embrax render tests: cannot create a scratch folder");
        std::abort();
    }

    return juce::File (pattern);
}
} // namespace

ScratchFolder::ScratchFolder() :
    root (makeUniqueFolder())
{
}

ScratchFolder::~ScratchFolder() { root.deleteRecursively(); }

// Names are paths relative to the root, so a file in a subfolder must be expected as "sub/name".
// Subfolders are listed as entries too. The capture files are skipped only directly under the
// root.
juce::StringArray ScratchFolder::filesOtherThan (const juce::StringArray& expected) const
{
    juce::StringArray others;

    // Hidden files included: that is where unfinished outputs would be.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getRelativePathFrom (root);

        if (! expected.contains (name) && name != capturedOut && name != capturedErr)
            others.add (name);
    }

    return others;
}

namespace
{
juce::AudioFormatManager& formats()
{
    // The formats are registered in the constructor, so that JUCE's leak
    // counters of their classes are made before the manager is complete and
    // outlive it at exit: otherwise a debug build reports them as leaked.
    struct Formats : juce::AudioFormatManager
    {
        Formats() { registerBasicFormats(); }
    };

    static Formats manager;
    return manager;
}
} // namespace

// Empty lines are dropped as well, and the result has no final newline: an assertion line, an
// empty line and "error: x" become just "error: x".
std::string withoutJuceDebugOutput (const std::string& text)
{
    juce::StringArray lines, kept;
    lines.addLines (juce::String::fromUTF8 (text.data(), (int) text.size()));

    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("JUCE v") && ! line.startsWith ("JUCE Assertion failure in ")
            && ! line.startsWith ("*** Leaked objects detected: "))
            kept.add (line);

    return kept.joinIntoString ("\n").toStdString();
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    auto* format = formats().findFormatForFileExtension (file.getFileExtension());
    jassert (format != nullptr);
    // FileOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);

    // The writer is destroyed at the end of this statement, which completes the file's header.
    if (auto writer = compat::createWriterFor (*format, stream, sampleRate, audio.getNumChannels(), bits))
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// A file that no registered format can read gives the default result, with an empty buffer and a
// sample rate of 0.
ReadAudio readAudio (const juce::File& file)
{
    ReadAudio result;
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));

    if (reader != nullptr)
    {
        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bits = (int) reader->bitsPerSample;
        result.isFloat = reader->usesFloatingPointData;
    }

    return result;
}

} // namespace embrax::render::testing
