/*
 * Turns preset text into a name, a version and a list of key and value pairs, and turns those back
 * into text. load bounds the file's size and hands the bytes to parse, which checks that they are
 * text, splits them into lines and walks these once in order, ending at the first problem with a
 * message for the user. The format line must come before other content, because it decides whether
 * the rest can be judged at all. parse keeps parameter values as text; readNumber and numberText
 * are the separate conversions between such text and floats. The functions share constants but no
 * changing state.
 */
#include "processor/PresetFile.h"

#include "processor/StrictUtf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace PresetFile
{
namespace
{
// These names are reserved: parse takes lines with them as header lines or as the closing line, so
// a parameter whose ID was "name" would never reach the entries.
const juce::String formatKey { "format" };
const juce::String versionKey { "version" };
const juce::String nameKey { "name" };
const juce::String endLine { "end" };

constexpr int maxNameLength = 64;
// A Linux file name holds 255 bytes; the ending takes the rest.
constexpr int maxNameBytes = 255 - 13;

ReadResult refuse (const juce::String& why) { return { std::nullopt, why }; }

juce::String lineText (int line) { return "line " + juce::String (line); }

bool isKeyCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == '.';
}

// A key is 1 to 64 ASCII letters, digits, "_", "-" or ".". Spaces inside are refused, so "low cut:
// 20" is not a valid line while "lowCut: 20" is.
bool isKey (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 64)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! isKeyCharacter (p.getAndAdvance()))
            return false;

    return true;
}

bool isDigits (const char* begin, const char* end)
{
    // An empty range counts as no digits, which lets readNumber tell "5." and ".5" from a lone
    // ".".
    if (begin == end)
        return false;

    for (auto* p = begin; p != end; ++p)
        if (*p < '0' || *p > '9')
            return false;

    return true;
}
/** Why the bytes are not a preset's text, or an empty string; else the text's lines, after a
    byte order mark (as some editors write) if there is one. */
juce::String problemWithText (const char* bytes, size_t numBytes, juce::StringArray& lines)
{
    // The size comes first, so the scans below stay short and the casts of numBytes to int cannot
    // overflow.
    if ((juce::int64) numBytes > maxBytes)
        return "it is too large for a preset (" + juce::String ((juce::int64) numBytes)
               + " bytes; a preset file has at most " + juce::String (maxBytes / 1024) + " KB)";

    // Must come before the bytes are touched, since data of size 0 may come with a null pointer.
    if (numBytes == 0)
        return "it is empty";

    // A zero byte is valid UTF-8 but ends a juce::String, so text behind it would silently vanish.
    if (std::memchr (bytes, 0, numBytes) != nullptr)
        return "it is not a text file";

    if (! StateText::isStrictUtf8 (bytes, (int) numBytes))
        return "it is not UTF-8 text";

    // The mark would otherwise stick to the first line, which then would not equal firstLine.
    if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }

    // The empty set of quote characters makes quotation marks ordinary, so a quote in a name
    // cannot join two lines. Line endings of "\r\n" leave a "\r" here, which parse trims off each
    // line.
    lines.addTokens (juce::String::fromUTF8 (bytes, (int) numBytes), "\n", {});
    return {};
}

/** Why a format line's value is not a version this code reads, or an empty string. A file cut
    short is refused here too, once its version says it is not a newer one. */
juce::String problemWithFormat (const juce::String& value, bool hasEndLine)
{
    const auto version = value.getLargeIntValue();

    // Nine digits at most (999999999) fit an int, so parse can later take the same value with
    // getIntValue. An empty value passes the first two tests, but reads as 0 and fails the last.
    if (! value.containsOnly ("0123456789") || value.length() > 9 || version < 1)
        return "its format version \"" + value + "\" is not a version number";

    // Tested before the end line, because a newer format might close its files in another way.
    if (version > formatVersion)
        return "it was made by a newer version of EMBRAX (preset format " + juce::String (version)
               + "; this version reads format " + juce::String (formatVersion) + ")";

    if (! hasEndLine)
        return "it is cut short (no \"end\" line)";

    return {};
}
} // namespace

// Checks the shape by hand and leaves the arithmetic to from_chars. For "-1.5e3" the sign is
// stepped over, point and exponent split the rest into "1", "5" and "3", each is checked for
// digits, and the result is -1500.
std::optional<float> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto* begin = trimmed.toRawUTF8();
    const auto length = std::strlen (begin);

    // Longer than any number a person writes: no reason to look further.
    if (length == 0 || length > 40)
        return std::nullopt;

    const auto* end = begin + length;
    auto* p = begin;

    if (*p == '+' || *p == '-')
        ++p;

    const auto* mantissa = p;
    const auto* point = std::find (mantissa, end, '.');
    const auto* exponent = std::find_if (mantissa, end, [] (char c) { return c == 'e' || c == 'E'; });

    // With no point, or one behind the exponent letter, the mantissa has no fraction. In "1e2.5"
    // the point is moved back to the "e", and the exponent text "2.5" then fails the digit check.
    if (point > exponent)
        point = exponent;

    const auto intDigits = isDigits (mantissa, point);
    const auto fracDigits = point != exponent && isDigits (point + 1, exponent);

    if (! intDigits && ! fracDigits)
        return std::nullopt;

    // "5." is allowed, with nothing between point and exponent, but "5.x" is not: whatever follows
    // the point has to be digits.
    if (point != exponent && point + 1 != exponent && ! fracDigits)
        return std::nullopt;

    if (exponent != end)
    {
        auto* digits = exponent + 1;

        if (digits != end && (*digits == '+' || *digits == '-'))
            ++digits;

        if (! isDigits (digits, end) || end - digits > 4)
            return std::nullopt;
    }

    // from_chars takes no leading '+', and reads without regard to the locale.
    if (*begin == '+')
        ++begin;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);

    // The limit lies below the largest float, about 3.4e38, so the cast cannot overflow: "1e39"
    // fits a double but is refused here.
    if (result.ptr != end || ! std::isfinite (value) || std::abs (value) > 3.0e38)
        return std::nullopt;

    return (float) value;
}

juce::String numberText (float value)
{
    // Infinity and NaN have no decimal form, so they are written as zero.
    if (! std::isfinite (value))
        return "0";

    // The shortest plain decimal text that reads back as this very float.
    char buffer[64] {};
    // Fixed notation avoids exponents, and the shortest form gives "0.1" for 0.1f instead of a
    // long tail of digits. One byte of the buffer is held back for the terminating zero set below.
    const auto result = std::to_chars (std::begin (buffer), std::end (buffer) - 1, value, std::chars_format::fixed);
    *result.ptr = 0;
    return juce::String (buffer);
}

// The name becomes both a file name and one line of the preset's text, so the rules serve both: a
// slash would change the folder, and a line break would split the "name" line.
juce::String problemWithName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "A name needs at least one character other than spaces.";

    if (name.length() > maxNameLength)
        return "A name has at most " + juce::String (maxNameLength) + " characters; this one has "
               + juce::String (name.length()) + ".";

    if (name.startsWithChar ('.'))
        return "A name cannot start with a dot.";

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '/' || c == '\\')
            return "A name cannot contain \"/\" or \"\\\".";

        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            return "A name cannot contain control characters.";
    }

    // The limit above counts characters, this one bytes. 61 characters of four bytes each make 244
    // bytes, which is over the 242 allowed, though 61 is under 64.
    if ((int) name.getNumBytesAsUTF8() > maxNameBytes)
        return "This name is too long for a file name (" + juce::String ((int) name.getNumBytesAsUTF8())
               + " bytes as UTF-8; at most " + juce::String (maxNameBytes) + ").";

    return {};
}

ReadResult parse (const void* data, size_t numBytes)
{
    juce::StringArray lines;

    if (const auto problem = problemWithText (static_cast<const char*> (data), numBytes, lines); problem.isNotEmpty())
        return refuse (problem);

    // The test for no lines comes first; it also makes begin() + 1 below valid.
    if (lines.isEmpty() || lines[0].trimEnd() != firstLine)
        return refuse ("it is not an EMBRAX preset (its first line is not \"" + juce::String (firstLine) + "\")");

    // A file cut short is told as such, whatever its last, broken line looks like.
    const auto hasEndLine =
        std::any_of (lines.begin() + 1, lines.end(), [] (const auto& l) { return l.trim() == endLine; });

    // From here on the lines are read in one pass. seenOn maps each key to the line it first stood
    // on, for the message about duplicates.
    Contents contents;
    bool sawFormat = false, sawVersion = false, sawName = false, sawEnd = false;
    std::map<juce::String, int> seenOn;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto lineNumber = i + 1;
        const auto line = lines[i].trim();

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        if (sawEnd)
            return refuse ("there is text after its \"end\" line (" + lineText (lineNumber) + ")");

        if (line == endLine)
        {
            sawEnd = true;
            continue;
        }

        const auto colon = line.indexOfChar (':');
        // Only the first colon splits the line, so "name: A: B" gives the value "A: B". Without a
        // colon the index is -1, the key comes out empty and the next check refuses the line.
        const auto key = line.substring (0, juce::jmax (0, colon)).trim();
        const auto value = line.substring (colon + 1).trim();

        if (colon <= 0 || ! isKey (key))
            return refuse (lineText (lineNumber) + " is not of the form \"name: value\"");

        // The version of the format comes first, so that a newer file is
        // recognised before anything else in it is judged.
        if (! sawFormat)
        {
            if (key != formatKey)
                return refuse ("it does not say its format version before " + lineText (lineNumber));

            // hasEndLine was found by looking ahead, so a truncated file is refused here, before a
            // half-written line can cause a more puzzling message.
            if (const auto problem = problemWithFormat (value, hasEndLine); problem.isNotEmpty())
                return refuse (problem);

            contents.format = value.getIntValue();
            sawFormat = true;
            continue;
        }

        if (const auto seen = seenOn.find (key); seen != seenOn.end())
            return refuse ("\"" + key + "\" is given twice (lines " + juce::String (seen->second) + " and "
                           + juce::String (lineNumber) + ")");

        seenOn[key] = lineNumber;

        // The first format line left the loop before being entered in seenOn, so the lookup above
        // cannot catch a second one.
        if (key == formatKey)
            return refuse ("\"format\" is given twice");

        if (key == versionKey)
        {
            contents.pluginVersion = value;
            sawVersion = true;
        }
        else if (key == nameKey)
        {
            contents.name = value;
            sawName = true;
        }
        else
        {
            // Unknown keys are kept, not refused; the line number lets the caller point at the
            // line when it rejects an ID or value.
            contents.entries.push_back ({ key, value, lineNumber });
        }
    }

    juce::ignoreUnused (sawVersion);

    if (! sawFormat)
        return refuse ("it is cut short (no format version)");

    if (! sawEnd)
        return refuse ("it is cut short (no \"end\" line)");

    if (! sawName)
        return refuse ("it has no \"name\" line");

    return { std::move (contents), {} };
}

ReadResult load (const juce::File& file)
{
    if (! file.existsAsFile())
        return refuse ("the file does not exist");

    // The size is looked at before anything is read, and no more than one
    // byte past the limit is read, should the file grow meanwhile.
    const auto size = file.getSize();

    if (size > maxBytes)
        return refuse ("it is too large for a preset (" + juce::String (size) + " bytes; a preset file has at most "
                       + juce::String (maxBytes / 1024) + " KB)");

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return refuse ("it cannot be read (" + stream.getStatus().getErrorMessage() + ")");

    juce::MemoryBlock block;
    // If the file grew past the limit, the block holds 65537 bytes and parse refuses it for its
    // size.
    stream.readIntoMemoryBlock (block, (ssize_t) maxBytes + 1);
    return parse (block.getData(), block.getSize());
}

// Nothing is checked or escaped here. For parse to accept the result, names and values must be
// single lines, and IDs must be valid keys that are neither repeated nor header names.
juce::String write (const Contents& contents)
{
    juce::String text;
    text << firstLine << "\n";
    text << formatKey << ": " << formatVersion << "\n";
    text << versionKey << ": " << contents.pluginVersion << "\n";
    text << nameKey << ": " << contents.name << "\n";
    text << "# values in the parameters' own units (dB, %, Hz); choices by name\n";

    for (const auto& entry : contents.entries)
        text << entry.id << ": " << entry.value << "\n";

    text << endLine << "\n";
    return text;
}

juce::File defaultFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // juce::File expects an absolute path, hence the test before dataHome is used. The folder is
    // only named here, not created.
    const auto base =
        juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome) : juce::File ("~").getChildFile (".local/share");
    return base.getChildFile ("EMBRAX").getChildFile ("Presets");
}
} // namespace PresetFile
