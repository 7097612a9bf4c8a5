#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The text format of a user preset file: a first line naming the format, a
    header (format version, the plug-in's version, the preset's name), one line
    per parameter ("drive: 12.5", values in the parameter's own units, choices
    by name, switches "on" or "off") and a closing "end" line, so that a file
    cut short is known as such. Lines starting with '#' are comments.

    This part knows only the form of the text, not the parameters: which IDs
    exist and what their values may be is for the caller to judge. Nothing here
    needs more than JUCE's core, so the renderer and the fuzzer use it too. */
namespace PresetFile
{
/** The first line of every preset file. */
inline constexpr const char* firstLine = "EMBRAX preset";

/** The version of the format this code writes, and the newest it reads. */
inline constexpr int formatVersion = 1;

/** The file name ending of a preset. */
inline constexpr const char* extension = ".embraxpreset";

/** The largest file read as a preset, in bytes; written ones are about 300. */
inline constexpr juce::int64 maxBytes = 64 * 1024;

/** One parameter's line: its ID and its value as written. */
struct Entry
{
    juce::String id, value;
    int line = 0; // 1-based, for messages
};

struct Contents
{
    juce::String name; // the preset's name as its header gives it
    juce::String pluginVersion; // of the plug-in that wrote it
    int format = formatVersion;
    std::vector<Entry> entries; // in the file's order
};

/** What reading a file gave: its contents, or why it cannot be used. */
struct ReadResult
{
    std::optional<Contents> contents;
    juce::String error; // a sentence for the user when contents is empty
};

/** Reads preset text. Refuses, with the reason, anything that is not the
    whole of a preset this version can read: not UTF-8 text, another kind of
    file, a newer format, a missing or repeated header line or parameter, text
    after "end" or no "end" at all (a file cut short). */
ReadResult parse (const void* data, size_t numBytes);

/** Reads a file: as parse(), and refuses a file larger than maxBytes unread. */
ReadResult load (const juce::File& file);

/** The text of a preset with these contents (its format is always formatVersion). */
juce::String write (const Contents& contents);

/** A float value in the shortest plain decimal text that reads back as the same float. */
juce::String numberText (float value);

/** The value of text that is a plain decimal number and nothing else (an
    optional sign, digits with an optional point, an optional exponent), and
    finite; nothing for any other text. */
std::optional<float> readNumber (const juce::String& text);

/** Why a name cannot be a preset's (or a category's) name, or an empty string
    when it can: 1 to 64 characters, no '/', '\', control characters or
    leading dot, and short enough for a file name. */
juce::String problemWithName (const juce::String& name);

/** The folder user presets live in: $XDG_DATA_HOME/EMBRAX/Presets, with
    XDG_DATA_HOME defaulting to ~/.local/share (as it does when unset, empty or
    not an absolute path). */
juce::File defaultFolder();
} // namespace PresetFile
