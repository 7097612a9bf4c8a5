#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace embrax::test
{

/** A program the test starts, with its environment extended, its standard
    input a pipe the test writes to, and its output (both streams) in a log
    file. Ended with SIGTERM (then SIGKILL) when the object goes. */
class Process
{
public:
    Process (const juce::StringArray& arguments, const juce::StringPairArray& environment, const juce::File& log);
    ~Process();

    bool isRunning();

    /** Writes a line to the program's standard input. */
    void writeLine (const juce::String& line);

    /** Sends the signal and waits up to the given time for the program to
        end; returns its exit status (as waitpid gives it), or -1 when it is
        still running. */
    int stop (int signal, int timeoutMilliseconds);

    /** Waits for the program to end by itself; its status, or -1 on timeout. */
    int waitForExit (int timeoutMilliseconds);

    juce::String getLog() const { return logFile.loadFileAsString(); }

    /** Runs a program to its end and returns what it wrote, or an empty string
        when it failed or took longer than the given time. */
    static juce::String output (const juce::StringArray& arguments,
                                const juce::StringPairArray& environment,
                                int timeoutMilliseconds = 20000);

private:
    pid_t pid = -1;
    int input = -1;
    int status = -1;
    juce::File logFile;
};

} // namespace embrax::test
