#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace embrax::render
{

/** Exit codes, one per kind of problem, so that scripts can tell them apart. */
enum class ExitCode
{
    success = 0,
    processing = 1, // something went wrong while rendering or taking the snapshot
    usage = 2, // the command line: options, presets, parameter IDs, value texts
    input = 3, // an input file (audio or state) is missing, unreadable or unsupported
    plugin = 4, // the plug-in cannot be found or loaded, or refuses the audio
    output = 5, // an output file cannot be written
    interrupted = 130
};

/** Thrown for every problem the tool reports. Unwinding to main() lets each
    half-written output delete its temporary file on the way out, so a failed
    run never leaves a partial file behind. */
struct Failure
{
    ExitCode exitCode;
    juce::String message;
};

[[noreturn]] inline void fail (ExitCode code, const juce::String& message) { throw Failure { code, message }; }

/** Set by the SIGINT/SIGTERM handler. Rendering stops at the next block, and
    no output is renamed into place once it is set. */
inline std::atomic<bool>& interruptionFlag() noexcept
{
    static std::atomic<bool> flag { false };
    return flag;
}

inline void throwIfInterrupted()
{
    if (interruptionFlag().load())
        fail (ExitCode::interrupted, "interrupted; the unfinished output was removed");
}

} // namespace embrax::render
