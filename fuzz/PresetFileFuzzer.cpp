// libFuzzer target: the user preset reader with arbitrary bytes.
//
// Every input is either refused with a reason, or read whole: then writing
// what was read and reading that again gives the same contents, and the
// values it gives the parameters (if it gives any) are finite, inside their
// ranges and exactly what the parameters hold once it is applied. A refused
// input, or one whose values cannot be used, changes nothing.

#include "fuzz/FuzzSupport.h"
#include "processor/PresetFile.h"

#include <cstdint>

namespace
{
using namespace embrax::fuzz;

bool sameContents (const PresetFile::Contents& a, const PresetFile::Contents& b)
{
    if (a.name != b.name || a.pluginVersion != b.pluginVersion || a.entries.size() != b.entries.size())
        return false;

    for (size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].id != b.entries[i].id || a.entries[i].value != b.entries[i].value)
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = getEnvironment();
    auto& processor = environment.processor;
    auto& session = processor.presetSession;

    const auto read = PresetFile::parse (data, size);

    if (! read.contents.has_value())
    {
        if (read.error.isEmpty())
            fail ("a refused input gave no reason");

        return 0;
    }

    // What was read survives being written and read again.
    const auto text = PresetFile::write (*read.contents);
    const auto again = PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // A name or value with a line break in it cannot be written as it was
    // read; the reader never gives one, since it reads line by line.
    if (! again.contents.has_value())
        fail ("the text written from a read preset is refused: " + again.error + "\n" + text);

    if (! sameContents (*read.contents, *again.contents))
        fail ("the text written from a read preset reads back differently:\n" + text);

    const auto before = takeSnapshot (processor);
    const auto interpretation = session.interpret (*read.contents);

    if (! interpretation.values.has_value())
    {
        if (interpretation.error.isEmpty())
            fail ("an unusable preset gave no reason");

        if (! (takeSnapshot (processor) == before))
            fail ("judging a preset changed the parameters");

        return 0;
    }

    session.chooseUserValues ("Fuzzed", *interpretation.values);
    checkInRange (processor, "after applying a preset");

    const auto applied = session.currentValues();

    for (size_t slot = 0; slot < applied.size(); ++slot)
        if (! (applied[slot] == (*interpretation.values)[slot]))
            fail (juce::String ("parameter ") + ProgramChanger::parameterIds[slot] + " holds "
                  + juce::String (applied[slot]) + " after the preset gave "
                  + juce::String ((*interpretation.values)[slot]));

    if (session.isModified())
        fail ("a preset just applied counts as modified");

    checkAudioIsFinite (processor, "after applying a preset");

    // The settings as a file give the same values again.
    const auto written = PresetFile::write (session.contentsOfCurrent ("Fuzzed"));
    const auto reread = PresetFile::parse (written.toRawUTF8(), written.getNumBytesAsUTF8());

    if (! reread.contents.has_value())
        fail ("the current settings written as a preset are refused: " + reread.error);

    const auto rereadValues = session.interpret (*reread.contents);

    if (! rereadValues.values.has_value() || *rereadValues.values != applied)
        fail ("the current settings written as a preset read back differently:\n" + written);

    // Keeps the undo history from growing with every input.
    processor.setStateInformation (environment.baseState.getData(), (int) environment.baseState.getSize());
    return 0;
}
