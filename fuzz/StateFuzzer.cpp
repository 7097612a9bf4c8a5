// libFuzzer target: setStateInformation with arbitrary bytes.
//
// An input that starts with '<' is taken as XML text and wrapped in a correct
// binary header, so that mutations reach the parser and the tree handling
// rather than dying at the magic number; anything else goes in as it is.
//
// After every restore the processor must be in one of two states: unchanged
// (the block was refused: unreadable, not UTF-8, with a processing instruction
// after the declaration, repeating an attribute, holding a value that is no
// number, or not readable once written back) or fully restored (every parameter named in the
// block holds the block's value, snapped and clamped, every other one its
// default, and the program is the block's, clamped). In both cases every
// parameter is finite and in range, a save and restore of the result gives back
// the same values (and the same bytes, for a block shaped as the plug-in writes
// them), and a block of audio comes out finite.

#include "fuzz/FuzzSupport.h"
#include "processor/StrictUtf8.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace
{
using namespace embrax::fuzz;

juce::MemoryBlock makeBlock (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;

    if (size > 0 && data[0] == '<')
    {
        // The layout getXmlFromBinary reads: magic, length, text, a zero byte.
        const juce::uint32 magic = 0x21324356;
        const auto length = (juce::uint32) size;
        block.append (&magic, sizeof (magic));
        block.append (&length, sizeof (length));
        block.append (data, size);
        const char zero = 0;
        block.append (&zero, 1);
    }
    else
    {
        block.append (data, size);
    }

    return block;
}

/** No "base64:" attribute of the tree announces more bytes than its characters
    carry (or fewer than none): JUCE's value tree would allocate the announced
    size before reading the data. */
bool binaryAttributesAreSafe (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (! element.getAttributeName (i).startsWith ("base64:"))
            continue;

        const auto value = element.getAttributeValue (i);
        const auto dot = value.indexOfChar ('.');

        if (dot < 0)
            continue;

        const auto announced = value.substring (0, dot).getIntValue();
        const auto characters = (juce::int64) value.substring (dot + 1).length();

        if (announced < 0 || (juce::int64) announced > (characters * 6 + 7) / 8)
            return false;
    }

    for (auto* child : element.getChildIterator())
        if (! binaryAttributesAreSafe (*child))
            return false;

    return true;
}

/** No element of the tree names an attribute twice. */
bool hasUniqueAttributes (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        auto name = element.getAttributeName (i);
        juce::MemoryBlock decoded;

        // As the value tree reads it: "base64:x" is x when its value decodes.
        if (name.startsWith ("base64:") && decoded.fromBase64Encoding (element.getAttributeValue (i)))
            name = name.substring (7);

        if (names.contains (name))
            return false;

        names.add (name);
    }

    for (auto* child : element.getChildIterator())
        if (! hasUniqueAttributes (*child))
            return false;

    return true;
}

/** Whether the block's text may go to JUCE's parser and parses: valid UTF-8,
    no processing instruction after the declaration. */
bool isReadable (const juce::MemoryBlock& block)
{
    // Text that is not valid UTF-8 is damage (and JUCE's parser must not see it).
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = (int) block.getSize();

    if (size > 8)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length > 0 && ! StateText::isStrictUtf8 (bytes + 8, juce::jmin (size - 8, length)))
            return false;

        // Nor may the parser see a processing instruction after the
        // declaration: followed by text it makes JUCE 7's parser loop for ever.
        if (length > 0)
        {
            const std::string text (bytes + 8, ::strnlen (bytes + 8, (size_t) juce::jmin (size - 8, length)));
            auto start = text.find_first_not_of (" \t\r\n");

            if (start != std::string::npos && text.compare (start, 3, "\xef\xbb\xbf") == 0)
                start += 3;

            auto from = std::string::size_type (0);

            if (start != std::string::npos && text.compare (start, 2, "<?") == 0)
            {
                const auto end = text.find ("?>", start + 2);
                from = end == std::string::npos ? std::string::npos : end + 2;
            }

            if (from != std::string::npos && text.find ("<?", from) != std::string::npos)
                return false;
        }
    }

    return juce::AudioProcessor::getXmlFromBinary (bytes, size) != nullptr;
}

/** Whether the tree is shaped as this plug-in writes it: a root with no more
    than a "program" attribute, and PARAM children with only "id" and "value".
    JUCE carries anything else along, but not always byte for byte (element
    names with "--" in them lose a character at each save). */
bool isShapedAsWritten (const juce::XmlElement& root)
{
    for (int i = 0; i < root.getNumAttributes(); ++i)
        if (root.getAttributeName (i) != "program")
            return false;

    for (auto* child : root.getChildIterator())
    {
        if (! child->hasTagName ("PARAM") || child->getNumChildElements() > 0)
            return false;

        for (int i = 0; i < child->getNumAttributes(); ++i)
            if (child->getAttributeName (i) != "id" && child->getAttributeName (i) != "value")
                return false;
    }

    return true;
}

bool shapedAsWritten (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr && isShapedAsWritten (*xml);
}

/** What a restore of this block must produce, or nothing if it must be refused. */
std::optional<Snapshot>
    expectedAfterRestore (EmbraxAudioProcessor& processor, const juce::MemoryBlock& block, const Snapshot& before)
{
    if (! isReadable (block))
        return std::nullopt;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr || ! xml->hasTagName ("EMBRAX"))
        return std::nullopt;

    // Binary data announcing a size its text cannot hold is damage; so is an
    // attribute given twice, which is malformed XML.
    if (! binaryAttributesAreSafe (*xml) || ! hasUniqueAttributes (*xml))
        return std::nullopt;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return std::nullopt;

    // Nor one that JUCE could not read back once written (an element name
    // spelt with an overlong UTF-8 sequence, for one): the project would not
    // reopen. Judged by this same oracle, on the block a save would write.
    if (const auto written = tree.createXml(); written == nullptr)
        return std::nullopt;
    else
    {
        juce::MemoryBlock writtenBlock;
        juce::AudioProcessor::copyXmlToBinary (*written, writtenBlock);

        if (! isReadable (writtenBlock))
            return std::nullopt;
    }

    // A value that is no number, or whose exponent is too long for JUCE's
    // number reader, anywhere among the children makes the block damaged.
    for (const auto& child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;

        const auto& value = child.getProperty ("value");

        if (value.isString() && ParameterText::withBoundedExponents (value.toString()) != value.toString())
            return std::nullopt;

        if (! std::isfinite ((float) value))
            return std::nullopt;
    }

    Snapshot expected = before;
    const int program = tree.getProperty ("program", 0);
    expected.program = juce::jlimit (0, EmbraxAudioProcessor::numPrograms - 1, program);

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (ParameterIds::all[i]));

        // The last child naming a parameter is the one the parameter follows; a
        // child without a value gives the default.
        std::optional<float> stored;

        // (The presets' part of the state is no parameter's, whatever it holds.)
        for (const auto& child : tree)
            if (! child.hasType ("PRESETS") && child.getProperty ("id").toString() == ParameterIds::all[i])
                stored = (float) child.getProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));

        // A parameter the block does not name goes to its default.
        if (! stored.has_value())
            stored = parameter->convertFrom0to1 (parameter->getDefaultValue());

        expected.values[i] = parameter->convertFrom0to1 (parameter->convertTo0to1 (*stored));
    }

    return expected;
}

bool matches (EmbraxAudioProcessor& processor, const Snapshot& actual, const Snapshot& expected)
{
    if (actual.program != expected.program)
        return false;

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
    {
        const auto& range =
            dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (ParameterIds::all[i]))
                ->getNormalisableRange();

        if (std::abs (actual.values[i] - expected.values[i]) > 1.0e-5f * (range.end - range.start))
            return false;
    }

    return true;
}

/** The XML text of a saved block, for failure messages. */
juce::String textOf (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 9)
        return "(" + juce::String (block.getSize()) + " bytes)";

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

juce::String describe (const Snapshot& snapshot)
{
    juce::String text = "program " + juce::String (snapshot.program);

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        text << ", " << ParameterIds::all[i] << " " << juce::String (snapshot.values[i], 4);

    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = getEnvironment();
    auto& processor = environment.processor;

    // Every input starts from the same state, so that a failure reproduces.
    processor.setStateInformation (environment.baseState.getData(), (int) environment.baseState.getSize());

    const auto block = makeBlock (data, size);
    const auto before = takeSnapshot (processor);
    const auto expected = expectedAfterRestore (processor, block, before);

    processor.setStateInformation (block.getData(), (int) block.getSize());

    const auto after = takeSnapshot (processor);
    checkInRange (processor, "after restoring the block");

    if (! expected.has_value() && ! (after == before))
        fail ("a block that must be refused changed the state: before " + describe (before) + "; after "
              + describe (after));

    if (expected.has_value() && ! matches (processor, after, *expected))
        fail ("a readable block was not fully restored: wanted " + describe (*expected) + "; got " + describe (after));

    // The result survives its own save and restore, byte for byte.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (environment.baseState.getData(), (int) environment.baseState.getSize());
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    if (! (takeSnapshot (processor) == after))
        fail ("restoring the saved result gave " + describe (takeSnapshot (processor)) + ", wanted " + describe (after)
              + "; the saved text: " + textOf (saved));

    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);

    // (A refused block left the base state, which is shaped as written; an
    // accepted one is valid UTF-8, so the parser may look at it.)
    const auto checkBytes = ! expected.has_value() || shapedAsWritten (block);

    if (checkBytes && savedAgain != saved)
        fail ("saving the restored result again gave " + juce::String (savedAgain.getSize())
              + " bytes that differ from the " + juce::String (saved.getSize())
              + " saved before:\n  before: " + textOf (saved) + "\n  again:  " + textOf (savedAgain));

    checkAudioIsFinite (processor, "after restoring the block");
    return 0;
}
