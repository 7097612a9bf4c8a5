// The saved state block: its exact bytes, a faithful round trip, and every
// kind of block that must be refused without touching anything.

#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

using embrax::test::rawValue;
using embrax::test::setParameter;
using embrax::test::stateOf;

namespace
{
// Builds a state block around any text, so tests can compare saved bytes or feed in broken
// content. The layout is 4 bytes of magic, 4 bytes of length, the text, then one closing byte that
// the length leaves out: a text of 100 bytes gives a block of 109.
juce::MemoryBlock blockWithXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto utf8 = xmlText.toRawUTF8();
    // The length counts UTF-8 bytes, not characters, and leaves out the terminator.
    const auto length = (juce::uint32) std::strlen (utf8);
    // Appended in the machine's byte order: on a little-endian machine the bytes are 56 43 32 21,
    // which read "VC2!", the text the default-block test looks for.
    const juce::uint32 magic = 0x21324356;
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (utf8, length);
    block.append ("", 1);
    return block;
}

// Reads the parameters in the fixed order of ParameterIds::all, so two results can be compared
// entry by entry, whichever processor they came from.
std::vector<float> allValues (EmbraxAudioProcessor& processor)
{
    std::vector<float> values;

    for (const auto* id : ParameterIds::all)
        values.push_back (rawValue (processor, id));

    return values;
}

/** A processor moved away from every default, to see whether a refused block changes anything. */
void moveEverything (EmbraxAudioProcessor& processor)
{
    // The program goes first because choosing one sets parameters itself: program 3 brings a drive
    // of 36 dB, which would replace the 21.5 set below.
    processor.setCurrentProgram (3);
    setParameter (processor, "drive", 21.5f);
    setParameter (processor, "bypass", 1.0f);
    setParameter (processor, "tone", -4.0f);
}
} // namespace

TEST (State, DefaultBlockIsExactlyTheDocumentedBytes)
{
    // What a host stores in its projects: changing any byte of this breaks
    // the restoring of saved sessions. One PARAM per parameter, in the order
    // of their IDs, each with its default as JUCE writes a double.
    std::vector<const ParameterInfo*> byId;

    for (const auto& info : parameterTable)
        byId.push_back (&info);

    // The table's own order may differ from the order of the IDs, so pointers to its rows are
    // sorted and the table stays as it is. strcmp compares the text; comparing the pointers with <
    // would sort by address.
    std::sort (byId.begin(), byId.end(), [] (auto* a, auto* b) { return std::strcmp (a->id, b->id) < 0; });
    juce::String expectedXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBRAX program=\"0\">";

    // This text is built from the table, so it would silently follow a changed default. The
    // literal entries checked further down stop that: a drive default other than 12.0 fails there,
    // even if the processor and the table agree.
    for (const auto* info : byId)
        expectedXml << "<PARAM id=\"" << info->id << "\" value=\"" << juce::var ((double) info->defaultValue).toString()
                    << "\"/>";

    expectedXml << "</EMBRAX>";

    // The entries sessions saved so far hold, byte for byte.
    for (const auto* entry : { "<PARAM id=\"autoGain\" value=\"1.0\"/>",
                               "<PARAM id=\"bias\" value=\"0.0\"/>",
                               "<PARAM id=\"bypass\" value=\"0.0\"/>",
                               "<PARAM id=\"crunch\" value=\"0.0\"/>",
                               "<PARAM id=\"drive\" value=\"12.0\"/>",
                               "<PARAM id=\"heat\" value=\"40.0\"/>",
                               "<PARAM id=\"highCut\" value=\"20000.0\"/>",
                               "<PARAM id=\"lowCut\" value=\"20.0\"/>",
                               "<PARAM id=\"mix\" value=\"100.0\"/>",
                               "<PARAM id=\"model\" value=\"0.0\"/>",
                               "<PARAM id=\"output\" value=\"0.0\"/>",
                               "<PARAM id=\"oversampling\" value=\"2.0\"/>",
                               "<PARAM id=\"tone\" value=\"0.0\"/>" })
        EXPECT_TRUE (expectedXml.contains (entry)) << entry;

    EmbraxAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto expected = blockWithXml (expectedXml);

    // A wrong size ends the test here, because the checks below read at fixed offsets and at the
    // last byte.
    ASSERT_EQ (block.getSize(), expected.getSize()) << "block size";
    EXPECT_EQ (block, expected) << "got: " << block.toString();

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0) << "magic";
    juce::uint32 length = 0;
    std::memcpy (&length, bytes + 4, 4);
    // The 9 bytes outside the text are 4 of magic, 4 of length and the closing zero.
    EXPECT_EQ ((size_t) length, block.getSize() - 9) << "length field";
    EXPECT_EQ (bytes[block.getSize() - 1], 0) << "trailing zero";
}

TEST (State, SavesTheProgramAndRealValues)
{
    EmbraxAudioProcessor processor;
    processor.setCurrentProgram (3);
    setParameter (processor, "drive", 40.0f);

    // The parsing happens within this one expression, so the block behind getData() is still alive
    // while it is read. The size comes from a second save, which matches because nothing changes
    // between the two.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (stateOf (processor).getData(), (int) stateOf (processor).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "EMBRAX");
    EXPECT_EQ (xml->getStringAttribute ("program"), "3");
    // With one child per parameter, the loop below can't pass merely because the list is empty.
    EXPECT_EQ (xml->getNumChildElements(), (int) ParameterIds::all.size());

    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (id == "drive")
        {
            EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), 40.0);
        }
        else if (id == "model")
        {
            // The test never sets model itself: the 3 comes from choosing program 3, and it is
            // stored as the choice's index, not scaled to 0..1.
            EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), 3.0);
        }
    }
}

TEST (State, RoundTripRestoresEveryParameterAndTheProgram)
{
    EmbraxAudioProcessor processor;
    processor.setCurrentProgram (3);
    setParameter (processor, "drive", 40.0f); // moved away from the preset's 36 dB
    setParameter (processor, "bypass", 1.0f);
    const auto saved = stateOf (processor);
    const auto savedValues = allValues (processor);

    // Everything checked later is moved away from the saved state first, so a restore that did
    // nothing would leave program 1 and a drive of 2 behind.
    processor.setCurrentProgram (1);
    setParameter (processor, "drive", 2.0f);
    setParameter (processor, "bypass", 0.0f);
    setParameter (processor, "tone", 5.0f);

    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (allValues (processor), savedValues);
    // Restoring the program must not load its preset over the saved values: if it did, drive would
    // come back as 36 instead of 40.
    EXPECT_EQ (rawValue (processor, "drive"), 40.0f) << "the saved value, not Fuzz Pedal's";

    // A new instance starts from the defaults, so this shows that the block alone carries all the
    // values and doesn't lean on what the first processor still held.
    EmbraxAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (other), savedValues) << "restored into a fresh instance";
    EXPECT_EQ (stateOf (other), saved) << "saving again gives the same bytes";
}

TEST (State, ProgramAttributeIsReadLeniently)
{
    struct Case
    {
        const char* rootAndProgram;
        int expectedProgram;
    };

    // A missing program counts as 0, and numbers outside the range go to the nearest end, so 9
    // becomes 4 and -2 becomes 0. Digits before other text still count, as in "3abc", and the root
    // tag matches in either case.
    const Case cases[] = {
        { "<EMBRAX program=\"2\">", 2 },    { "<EMBRAX>", 0 },
        { "<EMBRAX program=\"9\">", 4 },    { "<EMBRAX program=\"-2\">", 0 },
        { "<EMBRAX program=\"3abc\">", 3 }, { "<embrax program=\"1\">", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rootAndProgram);
        EmbraxAudioProcessor processor;
        // Starting from program 3 tells a reset from a program left alone: the block without the
        // attribute must bring it to 0.
        processor.setCurrentProgram (3);

        // XML tags are case-sensitive, so the closing tag has to be spelled like the opening one
        // or the text wouldn't parse at all.
        const juce::String closing = juce::String (c.rootAndProgram).startsWith ("<embrax") ? "</embrax>" : "</EMBRAX>";
        const auto block =
            blockWithXml (juce::String (c.rootAndProgram) + "<PARAM id=\"drive\" value=\"7.5\"/>" + closing);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (processor.getCurrentProgram(), c.expectedProgram);
        EXPECT_EQ (rawValue (processor, "drive"), 7.5f);

        const auto saved = stateOf (processor);
        const auto resaved = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (resaved, nullptr);
        EXPECT_EQ (resaved->getTagName(), "EMBRAX") << "a restored state is saved again under our own root tag";
    }
}

TEST (State, LengthFieldLargerThanTheDataIsTolerated)
{
    EmbraxAudioProcessor source;
    setParameter (source, "mix", 33.0f);
    auto block = stateOf (source);
    auto* bytes = static_cast<char*> (block.getData());
    // The true value would be the block's size minus 9, so this claims 109 bytes more than the
    // text has. The reader has to stop at the data it was given and still find mix.
    const juce::uint32 tooLong = (juce::uint32) block.getSize() + 100;
    std::memcpy (bytes + 4, &tooLong, 4);

    EmbraxAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (rawValue (processor, "mix"), 33.0f);
}

TEST (State, RefusedBlocksChangeNothing)
{
    EmbraxAudioProcessor donor;
    setParameter (donor, "drive", 44.0f);
    donor.setCurrentProgram (1);
    // This block is valid and holds program 1, while the processors under test stand at program 3,
    // so a damaged copy that got accepted would show.
    const auto good = stateOf (donor);

    // Overwrites only the length field, bytes 4 to 7, in a copy of the good block; the text behind
    // it stays whole. The parameter is signed so that a negative length can be written too.
    const auto withLength = [&good] (juce::int32 length)
    {
        auto block = good;
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return block;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    auto otherMagic = good;
    // Changes the last byte of the magic, turning "VC2!" into "VC2?", and leaves the rest valid,
    // so only the magic can be the reason for refusing it.
    static_cast<char*> (otherMagic.getData())[3] = '?';

    // Each block breaks one rule. The 8-byte one is a bare header with no text. The truncated one
    // claims the size minus 30, which is 21 bytes less than the real text, so the closing root tag
    // is lost. The raw XML is exactly 21 characters with no header before it.
    const Case cases[] = {
        { "empty block", {} },
        { "exactly 8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "other magic", otherMagic },
        { "length 0", withLength (0) },
        { "negative length", withLength (-5) },
        { "truncated XML", withLength ((juce::int32) good.getSize() - 30) },
        { "not XML", blockWithXml ("just some words") },
        { "other root tag", blockWithXml ("<OTHER program=\"1\"><PARAM id=\"drive\" value=\"44.0\"/></OTHER>") },
        { "raw XML without header", juce::MemoryBlock ("<EMBRAX program=\"1\"/>", 21) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EmbraxAudioProcessor processor;
        moveEverything (processor);
        const auto before = allValues (processor);
        // Comparing the whole saved block as well covers whatever the state holds besides the
        // program number and the parameter values.
        const auto stateBefore = stateOf (processor);

        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (processor.getCurrentProgram(), 3) << "program changed";
        EXPECT_EQ (allValues (processor), before) << "a parameter changed";
        EXPECT_EQ (stateOf (processor), stateBefore) << "the saved state changed";
    }
}
