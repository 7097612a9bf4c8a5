// The user preset file: its text, what a reader refuses and why, the rules
// for names, and the folder of presets with its safe writing.

#include "processor/PresetLibrary.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using embrax::test::ScratchFolder;

namespace
{
PresetFile::Contents sampleContents (const juce::String& name = "Night Drive")
{
    PresetFile::Contents contents;
    contents.name = name;
    contents.pluginVersion = "1.0.0";
    // Twelve entries, without bypass. Drive has to stay second, because the hand-written file
    // below is checked through entries[1].
    contents.entries = { { "model", "Tape", 0 }, { "drive", "12.34", 0 },   { "tone", "-1.5", 0 },
                         { "heat", "55", 0 },    { "crunch", "35", 0 },     { "bias", "0", 0 },
                         { "lowCut", "40", 0 },  { "highCut", "14000", 0 }, { "mix", "85", 0 },
                         { "output", "0", 0 },   { "autoGain", "on", 0 },   { "oversampling", "4x", 0 } };
    return contents;
}

// The length is in bytes, not characters: a name with an umlaut has more bytes than characters,
// and a character count would cut off the end of the text.
PresetFile::ReadResult parseText (const juce::String& text)
{
    return PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Takes raw bytes, so a test can pass a zero byte in the middle or broken UTF-8, which a
// juce::String would not carry unchanged.
PresetFile::ReadResult parseBytes (const std::string& bytes) { return PresetFile::parse (bytes.data(), bytes.size()); }

/** A header line and whatever follows, as a test's own preset text. */
juce::String withHeader (const juce::String& body)
{
    return juce::String ("EMBRAX preset\nformat: 1\nversion: 1.0.0\nname: Test\n") + body;
}
} // namespace

TEST (PresetFile, WrittenTextIsReadableAndReadsBackTheSame)
{
    const auto text = PresetFile::write (sampleContents());

    EXPECT_TRUE (text.startsWith ("EMBRAX preset\nformat: 1\nversion: 1.0.0\nname: Night Drive\n")) << text;
    EXPECT_TRUE (text.contains ("\ndrive: 12.34\n")) << "values in their own units: " << text;
    EXPECT_TRUE (text.contains ("\nmodel: Tape\n")) << "choices by name: " << text;
    EXPECT_TRUE (text.endsWith ("\nend\n")) << text;

    const auto read = parseText (text);
    // Stops the test before the optional is dereferenced, and prints the reader's own reason.
    ASSERT_TRUE (read.contents.has_value()) << read.error;
    EXPECT_EQ (read.contents->name, "Night Drive");
    EXPECT_EQ (read.contents->pluginVersion, "1.0.0");
    // Has to hold before the loop, which indexes both lists by the size of the one read back.
    ASSERT_EQ (read.contents->entries.size(), sampleContents().entries.size());

    for (size_t i = 0; i < read.contents->entries.size(); ++i)
    {
        EXPECT_EQ (read.contents->entries[i].id, sampleContents().entries[i].id);
        EXPECT_EQ (read.contents->entries[i].value, sampleContents().entries[i].value);
    }

    // Written by hand: CRLF line ends, a byte order mark, comments, blank lines.
    const auto handWritten = juce::String::fromUTF8 ("\xef\xbb\xbf")
                             + text.replace ("\n", "\r\n").replace ("drive:", "# hotter\r\n\r\ndrive:");
    // The drive is still the second entry with the value "12.34", so the comment and the blank
    // line made no entries and the carriage return did not become part of the value.
    const auto readHandWritten = parseText (handWritten);
    ASSERT_TRUE (readHandWritten.contents.has_value()) << readHandWritten.error;
    EXPECT_EQ (readHandWritten.contents->entries[1].value, "12.34");
}

TEST (PresetFile, EveryFileCutShortIsRefused)
{
    // However a crash or a full disk cut a file, no part of it is taken as a preset.
    const std::string text = PresetFile::write (sampleContents()).toStdString();
    // Searched from the back, because the same three letters could also occur in a name or a
    // value; the last match is the closing line.
    const auto endLine = text.rfind ("end");

    // The longest text tried stops after "en". Any cut before the whole word "end" has to be
    // refused, since values could be missing or a number could have lost digits: "14000" cut to
    // "140" would still be a number.
    for (size_t length = 0; length < endLine + 3; ++length)
    {
        const auto read = parseBytes (text.substr (0, length));
        EXPECT_FALSE (read.contents.has_value()) << "a file cut after " << length << " bytes was read";
        EXPECT_TRUE (read.error.isNotEmpty());
    }

    EXPECT_TRUE (parseBytes (text.substr (0, endLine + 3)).contents.has_value()) << "only the last newline missing";
}

TEST (PresetFile, RefusesWhatIsNoPresetOfThisVersionWithTheReason)
{
    struct Case
    {
        // A std::string, so that a row can hold a zero byte; the row that does gives its length,
        // because a C string would end at that byte.
        std::string text;
        const char* reasonContains;
    };

    // The order of the checks shows in the rows. Format 2 is refused as newer although its next
    // line is no "key: value" pair, so the version is judged before the body. The format line also
    // has to come before the name. In the broken UTF-8 row, 0xc3 announces a second byte that 0x28
    // is not. The "ELF" text is a separate literal because a hex escape would otherwise take in
    // the E.
    const Case cases[] {
        { "", "empty" },
        { std::string ("EMBRAX preset\nformat: 1\0name: x\nend\n", 34), "not a text file" },
        { "EMBRAX preset\nformat: 1\nname: \xc3\x28\nend\n", "not UTF-8" },
        { "\x7f"
          "ELF\x02\x01\x01",
          "not an EMBRAX preset" },
        { "[preset]\nname=x\n", "not an EMBRAX preset" },
        { "EMBRAX preset\nname: x\nformat: 1\nend\n", "format version" },
        { "EMBRAX preset\nformat: 2\nwhatever the future holds\n", "newer version of EMBRAX (preset format 2" },
        { "EMBRAX preset\nformat: one\nname: x\nend\n", "not a version number" },
        { "EMBRAX preset\nformat: 0\nname: x\nend\n", "not a version number" },
        { withHeader ("drive: 1\ndrive: 2\nend\n").toStdString(), "\"drive\" is given twice (lines 5 and 6)" },
        { withHeader ("name: again\nend\n").toStdString(), "\"name\" is given twice" },
        { withHeader ("drive 12\nend\n").toStdString(), "line 5 is not of the form" },
        { withHeader ("dri ve: 12\nend\n").toStdString(), "line 5 is not of the form" },
        { withHeader ("end\ndrive: 12\n").toStdString(), "text after its \"end\" line (line 6)" },
        { withHeader ("drive: 12\n").toStdString(), "cut short (no \"end\" line)" },
        { "EMBRAX preset\nformat: 1\ndrive: 1\nend\n", "no \"name\" line" },
    };

    for (const auto& c : cases)
    {
        const auto read = parseBytes (c.text);
        EXPECT_FALSE (read.contents.has_value()) << "accepted: " << c.text;
        EXPECT_TRUE (read.error.contains (c.reasonContains))
            << "for " << juce::String (c.text).quoted() << " got \"" << read.error << "\", wanted \""
            << c.reasonContains << "\"";
    }
}

TEST (PresetFile, LargeFilesAndRandomBytesAreRefusedWithoutHarm)
{
    ScratchFolder scratch;
    const auto big = scratch.folder.getChildFile ("big.embraxpreset");

    // Ten megabytes of a preset's own lines: refused for its size, unread.
    {
        // The braces close the stream, which flushes it; without them load could see a file whose
        // last part is still in the buffer.
        juce::FileOutputStream stream (big);
        // Each line is 2 + 1020 + 1 = 1023 bytes, so 10240 of them make 10,475,520 bytes.
        const auto line = juce::String ("# ") + juce::String::repeatedString ("x", 1020) + "\n";

        for (int i = 0; i < 10 * 1024; ++i)
            stream << line;
    }

    const auto read = PresetFile::load (big);
    EXPECT_FALSE (read.contents.has_value());
    EXPECT_TRUE (read.error.contains ("too large")) << read.error;

    // The seed is fixed so that a failure comes back with the same bytes on the next run.
    juce::Random random (7);

    for (int i = 0; i < 200; ++i)
    {
        // Lengths run from 0 to 599, so an empty input may be among them; it too has to give a
        // reason.
        std::string bytes ((size_t) random.nextInt (600), '\0');

        for (auto& b : bytes)
            b = (char) random.nextInt (256);

        const auto garbage = parseBytes (bytes);
        EXPECT_FALSE (garbage.contents.has_value());
        EXPECT_TRUE (garbage.error.isNotEmpty());
    }

    EXPECT_TRUE (PresetFile::load (scratch.folder.getChildFile ("missing.embraxpreset")).error.contains ("not exist"));
}

TEST (PresetFile, NumbersArePlainDecimalsAndReadBackExactly)
{
    struct Case
    {
        const char* text;
        std::optional<float> value;
    };

    // The whole text has to be a number, apart from spaces around it: "12dB" and "1,5" are refused
    // rather than read up to the first odd character. "1e39" is a valid number but lies above the
    // largest float, about 3.4e38, so it is refused instead of becoming infinity.
    const Case cases[] {
        { "12", 12.0f },          { "-3.5", -3.5f },       { "+1", 1.0f },
        { ".5", 0.5f },           { "5.", 5.0f },          { "1e3", 1000.0f },
        { " 7 ", 7.0f },          { "1E-2", 0.01f },       { "", std::nullopt },
        { "nan", std::nullopt },  { "inf", std::nullopt }, { "12dB", std::nullopt },
        { "0x10", std::nullopt }, { "1,5", std::nullopt }, { "1e99999", std::nullopt },
        { "1e39", std::nullopt }, { "-", std::nullopt },   { ".", std::nullopt },
        { "1e", std::nullopt },   { "--1", std::nullopt }, { "1.2.3", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFile::readNumber (c.text), c.value) << "\"" << c.text << "\"";

    // Whatever float is written comes back as the very same float.
    juce::Random random (3);

    for (int i = 0; i < 2000; ++i)
    {
        // Values run from about -500000 to 500000 on ten scales, the factor being 10 to the power
        // of -3 up to 6, so that small and large exponents are both tried.
        const auto value = (random.nextFloat() - 0.5f) * std::pow (10.0f, (float) random.nextInt (10) - 3.0f);
        const auto text = PresetFile::numberText (value);
        const auto back = PresetFile::readNumber (text);
        ASSERT_TRUE (back.has_value()) << text;
        // Exact equality on purpose: the text needs enough digits to single out this one float, so
        // rounding to a fixed number of decimals would fail here.
        EXPECT_EQ (*back, value) << text;
    }

    // The float nearest to 12.34 is not exactly 12.34, yet the text has no stray digits. Together
    // with the loop above this asks for a short text that still reads back exactly.
    EXPECT_EQ (PresetFile::numberText (12.34f), "12.34");
    EXPECT_EQ (PresetFile::numberText (20000.0f), "20000");
    EXPECT_EQ (PresetFile::numberText (-1.5f), "-1.5");
}

TEST (PresetFile, NameRules)
{
    struct Case
    {
        juce::String name;
        const char* problemContains; // nullptr: a good name
    };

    // Two limits apply. The first counts characters, so 64 pass and 65 do not; the second counts
    // bytes, and 64 * 4 = 256 is more than the 255 that common Linux file systems allow in a name.
    // A slash would turn the name into a path, and a leading dot would make a hidden file, which
    // the library's list leaves out. "\xc2\x85" is U+0085, a control character outside ASCII.
    const Case cases[] {
        { "Warm Toast 2", nullptr },
        { juce::String::repeatedString ("a", 64), nullptr },
        { juce::String::fromUTF8 ("Gr\xc3\xbcn \xe2\x80\x93 sch\xc3\xb6n"), nullptr },
        { "", "at least one character" },
        { "   ", "at least one character" },
        { juce::String::repeatedString ("a", 65), "at most 64 characters; this one has 65" },
        { "a/b", "\"/\" or \"\\\"" },
        { "a\\b", "\"/\" or \"\\\"" },
        { ".hidden", "start with a dot" },
        { "tab\there", "control characters" },
        { "line\nbreak", "control characters" },
        { juce::String::fromUTF8 ("c1\xc2\x85"), "control characters" },
        // 64 characters of four bytes each do not fit a file name.
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x94\xa5"), 64), "too long for a file name" },
    };

    for (const auto& c : cases)
    {
        // An empty result means the name is good; otherwise it is the message for the user.
        const auto problem = PresetFile::problemWithName (c.name);

        if (c.problemContains == nullptr)
            EXPECT_TRUE (problem.isEmpty()) << c.name << ": " << problem;
        else
            EXPECT_TRUE (problem.contains (c.problemContains)) << c.name.quoted() << " gave \"" << problem << "\"";
    }
}

TEST (PresetFile, FolderFollowsXdgDataHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // Needed besides the saved text, which is empty both for an unset variable and for one set to
    // nothing.
    const auto hadIt = std::getenv ("XDG_DATA_HOME") != nullptr;

    ::setenv ("XDG_DATA_HOME", "/tmp/embrax-data", 1);
    EXPECT_EQ (PresetFile::defaultFolder().getFullPathName(), "/tmp/embrax-data/EMBRAX/Presets");

    const auto home = juce::File ("~").getFullPathName();

    // The XDG rules treat an empty variable as unset and tell programs to ignore a relative path,
    // so both fall back to .local/share in the home folder.
    for (const char* unusable : { "", "relative/path" })
    {
        ::setenv ("XDG_DATA_HOME", unusable, 1);
        EXPECT_EQ (PresetFile::defaultFolder().getFullPathName(), home + "/.local/share/EMBRAX/Presets") << unusable;
    }

    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (PresetFile::defaultFolder().getFullPathName(), home + "/.local/share/EMBRAX/Presets");

    // The variable belongs to the whole process and later tests would see it. If it was not set
    // before, the unsetenv above has already put things right.
    if (hadIt)
        ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

TEST (PresetLibrary, SavesListsRenamesAndDeletesByCategory)
{
    ScratchFolder scratch;
    // The folder does not exist yet; the first save has to make it, and the category folders as
    // well.
    const PresetLibrary library (scratch.folder.getChildFile ("Presets"));
    const auto text = [] (const char* name) { return PresetFile::write (sampleContents (name)); };

    EXPECT_TRUE (library.scan().empty()) << "no folder yet: no presets";

    for (const auto& [category, name] : { std::pair ("", "zeta"),
                                          std::pair ("", "Alpha"),
                                          std::pair ("Bass", "Fat"),
                                          std::pair ("Amp", "Clean 10"),
                                          std::pair ("Amp", "Clean 9") })
        ASSERT_TRUE (library.save (category, name, text (name), false).ok) << name;

    // Things that are no presets of the list: hidden files, other endings, a hidden folder.
    scratch.folder.getChildFile ("Presets/.zz_temp1.embraxpreset").replaceWithText (text ("hidden"));
    scratch.folder.getChildFile ("Presets/notes.txt").replaceWithText ("x");
    scratch.folder.getChildFile ("Presets/.trash/Gone.embraxpreset").create();

    juce::StringArray paths;

    // The " !" would show up in the joined text, so the one comparison below covers both the order
    // and the absence of problems.
    for (const auto& item : library.scan())
        paths.add (item.path() + (item.problem.isEmpty() ? "" : " !"));

    // Presets without a category come first, then the categories by name. Numbers inside names are
    // compared as numbers: plain text order would put "Clean 10" before "Clean 9".
    EXPECT_EQ (paths.joinIntoString (", "), "Alpha, zeta, Amp/Clean 9, Amp/Clean 10, Bass/Fat");

    // The last argument permits overwriting. Without it the result sets exists, so a caller can
    // tell this refusal from a real failure and ask the user.
    const auto exists = library.save ("", "Alpha", text ("Alpha"), false);
    EXPECT_FALSE (exists.ok);
    EXPECT_TRUE (exists.exists) << "an existing name asks before it is overwritten";
    EXPECT_TRUE (library.save ("", "Alpha", text ("Alpha"), true).ok);

    // Saving applies the name rules itself; "a/b" would otherwise point into a folder named "a".
    const auto refused = library.save ("", "a/b", text ("x"), false);
    EXPECT_FALSE (refused.ok);
    EXPECT_TRUE (refused.message.contains ("\"/\"")) << refused.message;

    auto items = library.scan();
    const auto fat = *std::find_if (items.begin(), items.end(), [] (const auto& i) { return i.name == "Fat"; });
    // A rename stays inside the item's category, so this becomes Bass/Clean 9 beside Amp/Clean 9.
    EXPECT_TRUE (library.rename (fat, "Clean 9").ok) << "the same name in another category is another preset";

    // By the order shown above, items[0] is Alpha. The refused rename leaves its file alone, so
    // the same item can be used again below.
    const auto clash = library.rename (items[0], "zeta");
    EXPECT_TRUE (clash.exists) << "a rename never overwrites";

    ASSERT_TRUE (library.rename (items[0], "Beta").ok);
    // The file is read again because a rename has two parts: the file's own name and the "name:"
    // line inside it.
    const auto renamed = PresetFile::load (library.fileFor ("", "Beta"));
    ASSERT_TRUE (renamed.contents.has_value());
    EXPECT_EQ (renamed.contents->name, "Beta") << "the name inside follows the file's";
    EXPECT_FALSE (library.fileFor ("", "Alpha").exists());

    // Beta now sorts first, ahead of zeta and of the presets in categories.
    ASSERT_TRUE (library.remove (library.scan()[0]).ok);
    EXPECT_FALSE (library.fileFor ("", "Beta").exists());

    // Nothing half-written is left beside the presets.
    EXPECT_EQ (scratch.folder.getChildFile ("Presets").findChildFiles (juce::File::findFiles, true, "*temp*").size(), 1)
        << "only the test's own hidden file";
}

TEST (PresetLibrary, UnreadableFilesShowTheirReasonAndSpoilNothingElse)
{
    ScratchFolder scratch;
    const PresetLibrary library (scratch.folder);

    ASSERT_TRUE (library.save ("", "Good", PresetFile::write (sampleContents ("Good")), false).ok);
    // Half of a valid file: the header is intact, but the closing "end" line is gone.
    const auto full = PresetFile::write (sampleContents ("Cut")).toStdString();
    scratch.folder.getChildFile ("Cut.embraxpreset").replaceWithText (full.substr (0, full.size() / 2));
    scratch.folder.getChildFile ("Future.embraxpreset").replaceWithText ("EMBRAX preset\nformat: 9\n");
    juce::MemoryBlock noise;
    juce::Random random (5);

    // Adds one to three bytes at a time, starting with 0x80 each time. That byte can't begin a
    // UTF-8 character, so the file is broken from its first byte.
    for (int i = 0; i < 300; ++i)
        noise.append ("\x80\xff\x01", 1 + (size_t) random.nextInt (3));

    scratch.folder.getChildFile ("Noise.embraxpreset").replaceWithData (noise.getData(), noise.getSize());
    juce::FileOutputStream (scratch.folder.getChildFile ("Huge.embraxpreset"))
        .writeRepeatedByte ('#', 10 * 1024 * 1024);

    // What the caller's judge says about readable files shows too.
    const auto items =
        library.scan ([] (const PresetFile::Contents& c) { return c.name == "Good" ? juce::String() : "judged"; });

    // An ASSERT, because problemOf below dereferences what it finds and needs all five files in
    // the list.
    ASSERT_EQ (items.size(), 5u);

    for (const auto& item : items)
    {
        if (item.name == "Good")
            EXPECT_TRUE (item.problem.isEmpty()) << item.problem;
        else
            EXPECT_TRUE (item.problem.isNotEmpty()) << item.name;
    }

    // Looks items up by name. A noise file has no readable name line, so the listed name has to
    // come from the file's name.
    const auto problemOf = [&items] (const char* name)
    { return std::find_if (items.begin(), items.end(), [name] (const auto& i) { return i.name == name; })->problem; };

    // Unreadable files show the reader's own reason, not the word "judged": the judge is given
    // parsed contents, which these files don't have.
    EXPECT_TRUE (problemOf ("Cut").contains ("cut short")) << problemOf ("Cut");
    EXPECT_TRUE (problemOf ("Future").contains ("newer version")) << problemOf ("Future");
    EXPECT_TRUE (problemOf ("Noise").contains ("not UTF-8")) << problemOf ("Noise");
    EXPECT_TRUE (problemOf ("Huge").contains ("too large")) << problemOf ("Huge");
}

TEST (PresetLibrary, AFolderThatCannotBeWrittenSaysSo)
{
    ScratchFolder scratch;

    // A file where the folder should be: it can be neither made nor written into.
    const auto blocker = scratch.folder.getChildFile ("EMBRAX");
    blocker.replaceWithText ("not a folder");
    const PresetLibrary library (blocker.getChildFile ("Presets"));

    const auto outcome = library.save ("Bass", "Fat", PresetFile::write (sampleContents ("Fat")), false);
    EXPECT_FALSE (outcome.ok);
    // The message has to name the folder that could not be made, including the category, so that
    // the user knows where to look.
    EXPECT_TRUE (outcome.message.contains (blocker.getChildFile ("Presets/Bass").getFullPathName())) << outcome.message;
    EXPECT_TRUE (outcome.message.contains ("cannot be made")) << outcome.message;
    EXPECT_TRUE (library.scan().empty());

    // A preset saved over keeps its old text until the new one is complete.
    const PresetLibrary good (scratch.folder.getChildFile ("ok"));
    // The library stores the text as it is given: "first" is no valid preset, and saving it still
    // succeeds.
    ASSERT_TRUE (good.save ("", "P", "first", false).ok);
    const auto file = good.fileFor ("", "P");
    juce::FileInputStream openBefore (file); // a reader that has the old file open
    ASSERT_TRUE (good.save ("", "P", "second", true).ok);
    // On POSIX systems an open file keeps its content when another file is renamed over its path.
    // Had the save written into the same file, this reader would no longer see the old text.
    EXPECT_EQ (openBefore.readEntireStreamAsString(), "first") << "replaced by a rename, not rewritten in place";
    EXPECT_EQ (file.loadFileAsString(), "second");
}
