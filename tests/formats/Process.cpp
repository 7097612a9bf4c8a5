/*
 * Starts a program in its own process group with a pipe as its standard input and a log file for
 * its output, then follows it by polling. The constructor sets up pid and input; isRunning is
 * where an ended program is reaped and its status kept, and waitForExit, stop and the destructor
 * all rely on it. If the pipe or the spawn fails, pid stays -1 and the object acts as a program
 * that is not running, with status -1.
 */
#include "formats/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace embrax::test
{

Process::Process (const juce::StringArray& arguments, const juce::StringPairArray& environment, const juce::File& log) :
    logFile (log)
{
    std::vector<std::string> argumentStrings, environmentStrings;

    for (const auto& argument : arguments)
        argumentStrings.push_back (argument.toStdString());

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text (*entry);

        // A variable the caller sets replaces the inherited one: with HOME in environment, the
        // inherited HOME entry is skipped, so the name isn't passed twice.
        if (! environment.containsKey (text.upToFirstOccurrenceOf ("=", false, false)))
            environmentStrings.emplace_back (*entry);
    }

    for (const auto& key : environment.getAllKeys())
        environmentStrings.push_back ((key + "=" + environment[key]).toStdString());

    // These point into the strings above, so both string vectors must be complete first: growing
    // one later could move its text.
    std::vector<char*> argv, envp;

    for (auto& argument : argumentStrings)
        argv.push_back (argument.data());

    for (auto& entry : environmentStrings)
        envp.push_back (entry.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        return;

    logFile.deleteFile();
    const auto logPath = logFile.getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[0], STDIN_FILENO);
    // Without this the child would hold a writer to its own standard input and never see its end.
    posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    // Its own process group, so that whatever it starts goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    close (pipeEnds[0]);
    input = pipeEnds[1];
    // Keeps programs started later from inheriting this end and holding the pipe open after the
    // destructor closes it.
    fcntl (input, F_SETFD, FD_CLOEXEC);
}

Process::~Process()
{
    if (stop (SIGTERM, 3000) == -1)
        stop (SIGKILL, 3000);

    if (input >= 0)
        close (input);
}

bool Process::isRunning()
{
    if (pid <= 0)
        return false;

    int result = 0;

    if (waitpid (pid, &result, WNOHANG) == pid)
    {
        // The program is reaped now and its number may be reused, so pid is cleared and later
        // calls neither wait for it nor signal it.
        status = result;
        pid = -1;
        return false;
    }

    return true;
}

void Process::writeLine (const juce::String& line)
{
    const auto text = (line + "\n").toStdString();

    if (input >= 0)
        juce::ignoreUnused (write (input, text.data(), text.size()));
}

int Process::waitForExit (int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return -1;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return status;
}

int Process::stop (int signal, int timeoutMilliseconds)
{
    // A negative number signals the whole group, whose id equals pid because the spawn asked for
    // group 0.
    if (isRunning())
        kill (-pid, signal);

    return waitForExit (timeoutMilliseconds);
}

juce::String Process::output (const juce::StringArray& arguments,
                              const juce::StringPairArray& environment,
                              int timeoutMilliseconds)
{
    const auto log = juce::File::createTempFile (".log");
    juce::String text;
    {
        // The inner scope ends a program that timed out before its log is deleted.
        Process process (arguments, environment, log);

        if (process.waitForExit (timeoutMilliseconds) != -1)
            text = process.getLog();
    }
    log.deleteFile();
    return text;
}

} // namespace embrax::test
