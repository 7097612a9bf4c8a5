#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

namespace embrax::render::testing
{

struct ToolRun
{
    int exitCode = -1;
    std::string out, err;
};

/** Runs embrax-render with the arguments in the given working directory and
    waits for it. Standard output and error are captured separately. */
ToolRun
    runTool (const std::vector<std::string>& arguments, const juce::File& workingDirectory, bool withDisplay = true);

/** The text without the lines that a debug build of JUCE writes to standard
    error on its own, in the tool or in the plug-in it hosts: its version line,
    assertion messages and leak reports. What is left is the tool's own. */
std::string withoutJuceDebugOutput (const std::string& text);

/** Runs any command (for the tool under xvfb-run). */
ToolRun runCommand (const std::vector<std::string>& command, const juce::File& workingDirectory);

/** Starts the tool and returns its process ID without waiting (for signal tests). */
int startTool (const std::vector<std::string>& arguments, const juce::File& workingDirectory);
ToolRun waitForTool (int processId, const juce::File& workingDirectory);

/** A fresh folder per test, removed afterwards. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& folder() const noexcept { return root; }
    juce::File file (const juce::String& name) const { return root.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }

    /** Every file in the folder apart from the named ones (to find leftovers). */
    juce::StringArray filesOtherThan (const juce::StringArray& expected) const;

private:
    juce::File root;
};

/** Writes a buffer as an audio file, in the format of the file's extension. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

struct ReadAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

ReadAudio readAudio (const juce::File& file);

} // namespace embrax::render::testing
