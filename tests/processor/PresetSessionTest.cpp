// User presets, the "modified" mark, the A and B slots and the undo history,
// as the processor keeps them, and their part of the saved state.

#include "ProcessorTestSupport.h"
#include "support/ScratchFolder.h"

#include <cmath>

using embrax::test::rawValue;
using embrax::test::restoreState;
using embrax::test::ScratchFolder;
using embrax::test::setParameter;
using embrax::test::stateOf;

namespace
{
/** Moves a parameter as the editor does: inside a gesture. */
void drag (EmbraxAudioProcessor& processor, const char* id, std::initializer_list<float> values)
{
    // The begin and end calls are what the undo history goes by: everything between them is one
    // step, while setParameter, which stands for the host in these tests, adds none.
    auto* parameter = processor.parameters.getParameter (id);
    parameter->beginChangeGesture();

    for (auto value : values)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    parameter->endChangeGesture();
}

juce::String presetText (std::initializer_list<std::pair<const char*, const char*>> changes = {},
                         std::initializer_list<const char*> left = {})
{
    // A complete valid preset with all twelve values. The tests below rely on some of them, such
    // as a tone of -2 and "Fuzz", which is index 3.
    std::vector<std::pair<juce::String, juce::String>> values {
        { "model", "Fuzz" }, { "drive", "21.5" },  { "tone", "-2" },      { "heat", "60" },
        { "crunch", "10" },  { "bias", "-20" },    { "lowCut", "80" },    { "highCut", "9000" },
        { "mix", "75" },     { "output", "-4.5" }, { "autoGain", "off" }, { "oversampling", "2x" }
    };

    for (const auto& [id, value] : changes)
    {
        // The id is copied into a variable of the lambda's own because C++17 does not let a lambda
        // capture a structured binding directly.
        const auto known =
            std::find_if (values.begin(), values.end(), [id = id] (const auto& v) { return v.first == id; });

        // A known id is replaced in place, so no key is given twice, which the reader would
        // refuse. An unknown one is added at the end; that is how "colour" and "bypass" get into a
        // file.
        if (known != values.end())
            known->second = value;
        else
            values.emplace_back (id, value);
    }

    return embrax::test::presetFileText ("Mine", values, { left.begin(), left.end() });
}

// Takes the text straight to interpret, without a file or a choice, so that a test can look at the
// values and the notes. The text itself has to parse.
PresetSession::Interpretation interpretText (EmbraxAudioProcessor& processor, const juce::String& text)
{
    const auto read = PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (read.contents.has_value()) << read.error;
    return processor.presetSession.interpret (*read.contents);
}

/** A processor whose user presets live in a scratch folder. */
struct Session
{
    // Points the session at the scratch folder before a test does anything, so that no test reads
    // or writes the user's own presets.
    Session() { processor.presetSession.library() = PresetLibrary (scratch.folder); }

    PresetLibrary::Item save (const juce::String& name, const juce::String& text)
    {
        // Saves through the library and not the session, so the chosen preset and the undo history
        // stay as they were; only a later chooseUser changes them.
        processor.presetSession.library().save ({}, name, text, true);
        // Built by hand in the form scan gives: category, name, file and an empty problem. Even a
        // file with a bad value gets no problem here, so chooseUser has to find it by itself.
        return { {}, name, processor.presetSession.library().fileFor ({}, name), {} };
    }

    // The order of these members matters. They are destroyed in reverse, so the processor goes
    // before the folder its library uses, and the reference below can only be bound once the
    // processor exists.
    ScratchFolder scratch;
    EmbraxAudioProcessor processor;
    PresetSession& session = processor.presetSession;
};
} // namespace

TEST (UserPresets, AFileSetsTheTwelveValuesAndNeverBypass)
{
    Session s;
    // Set before the preset is chosen, so that a preset which touched bypass would show.
    setParameter (s.processor, "bypass", 1.0f);
    const auto error = s.session.chooseUser (s.save ("Mine", presetText()));

    ASSERT_TRUE (error.isEmpty()) << error;
    // Choices are checked as indices: "Fuzz" is 3, and "2x" further down is 1.
    EXPECT_FLOAT_EQ (rawValue (s.processor, "model"), 3.0f);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "drive"), 21.5f);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "highCut"), 9000.0f);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "autoGain"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "oversampling"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "bypass"), 1.0f) << "a preset never un-bypasses";
    EXPECT_EQ (s.session.getChosenName(), "Mine");
    EXPECT_EQ (s.processor.getCurrentProgram(), 0) << "the host's program stays the last factory one";
}

TEST (UserPresets, ValuesAreClampedAsAHostsAndUnknownOnesReported)
{
    Session s;
    // One change per rule: 99 is above drive's 48, 1 is below the low cut's 20, 33.333 lies
    // between two steps of 0.01, "fuzz" differs in case only, and the last kind are ids a preset
    // may not set.
    const auto result = interpretText (s.processor,
                                       presetText ({ { "drive", "99" },
                                                     { "lowCut", "1" },
                                                     { "mix", "33.333" },
                                                     { "colour", "12" },
                                                     { "bypass", "on" },
                                                     { "model", "fuzz" } }));

    ASSERT_TRUE (result.values.has_value()) << result.error;
    // The values are an array in the order of the programs' parameters, without names; slotOf
    // turns an id into its place there.
    EXPECT_FLOAT_EQ ((*result.values)[ProgramChanger::slotOf (ParameterIds::drive)], 48.0f);
    EXPECT_FLOAT_EQ ((*result.values)[ProgramChanger::slotOf (ParameterIds::lowCut)], 20.0f);
    EXPECT_NEAR ((*result.values)[ProgramChanger::slotOf (ParameterIds::mix)], 33.33f, 1.0e-4f)
        << "snapped to the grid";
    EXPECT_FLOAT_EQ ((*result.values)[ProgramChanger::slotOf (ParameterIds::model)], 3.0f)
        << "choice names ignore case";

    // Joined so that a note is found wherever it stands in the list.
    const auto notes = result.notes.joinIntoString ("; ");
    EXPECT_TRUE (notes.contains ("\"drive\" of 99 is outside 0 .. 48")) << notes;
    EXPECT_TRUE (notes.contains ("\"lowCut\" of 1")) << notes;
    EXPECT_TRUE (notes.contains ("unknown parameter \"colour\" was ignored")) << notes;
    EXPECT_TRUE (notes.contains ("\"bypass\" is never part of a preset")) << notes;
}

TEST (UserPresets, AFileWithABadValueChangesNothing)
{
    struct Case
    {
        juce::String text;
        const char* reasonContains;
    };

    // Two kinds of fault are treated differently. A number out of range is clamped with a note, as
    // in the test above, but a missing or unreadable value refuses the whole file, since there is
    // nothing sensible to put in its place.
    const Case cases[] {
        { presetText ({}, { "heat" }), "no value for \"heat\"" },
        { presetText ({ { "drive", "loud" } }), "\"drive\" is \"loud\", which is not a number" },
        { presetText ({ { "drive", "nan" } }), "not a number" },
        { presetText ({ { "model", "Valve" } }), "none of Tube, Tape, Transistor, Fuzz, Fry" },
        { presetText ({ { "oversampling", "16x" } }), "none of 1x, 2x, 4x, 8x" },
        { presetText ({ { "autoGain", "maybe" } }), "neither on nor off" },
    };

    for (const auto& c : cases)
    {
        Session s;
        // Starts from a factory program instead of the defaults, so that a value falling back to
        // its default would also show as a change.
        s.processor.setCurrentProgram (2);
        const auto before = s.session.takeSnapshot();
        const auto error = s.session.chooseUser (s.save ("Bad", c.text));

        EXPECT_TRUE (error.contains (c.reasonContains)) << "got \"" << error << "\", wanted " << c.reasonContains;
        EXPECT_TRUE (s.session.takeSnapshot() == before) << c.reasonContains << ": something was applied";
        // A refused preset leaves no step behind, and neither does the program change above, as it
        // came from the host's side.
        EXPECT_FALSE (s.session.canUndo());

        const auto listed = s.session.listUserPresets();
        ASSERT_EQ (listed.size(), 1u);
        // Comparing whole messages keeps the list and the attempt to load from giving two
        // different explanations for one file.
        EXPECT_EQ (listed[0].problem, error) << "the list gives the same reason";
    }
}

TEST (UserPresets, SavedSettingsComeBackExactly)
{
    Session s;
    // Values with fractions, which would show any digit lost on the way through the file's text.
    setParameter (s.processor, "drive", 17.23f);
    setParameter (s.processor, "highCut", 12345.6f);
    setParameter (s.processor, "model", 4.0f);
    setParameter (s.processor, "autoGain", 0.0f);
    const auto saved = s.session.currentValues();

    ASSERT_TRUE (s.session.saveCurrent ("Leads", "Screamer", false).ok);
    EXPECT_EQ (s.session.getChoice().userPreset, "Leads/Screamer");
    EXPECT_FALSE (s.session.isModified());

    // Moves the settings away first; otherwise loading the preset could do nothing and the
    // comparison would still pass.
    s.processor.setCurrentProgram (1);
    EXPECT_TRUE (s.session.getChoice().userPreset.isEmpty()) << "a factory program ends the user preset's choice";

    const auto items = s.session.listUserPresets();
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].path(), "Leads/Screamer");
    ASSERT_TRUE (s.session.chooseUser (items[0]).isEmpty());
    EXPECT_TRUE (s.session.currentValues() == saved) << "every value bit for bit";
}

TEST (ModifiedMark, FollowsTheChosenPresetFactoryOrUser)
{
    Session s;
    // The program number is 0 from the start, yet the parameters hold their own defaults, which
    // differ from that program's values.
    EXPECT_TRUE (s.session.isModified()) << "a fresh instance is on the defaults, not on program 0's values";

    s.session.chooseFactory (2);
    EXPECT_FALSE (s.session.isModified());

    setParameter (s.processor, "bypass", 1.0f);
    EXPECT_FALSE (s.session.isModified()) << "bypass never counts";

    // Moves one parameter at a time, choosing the program again before each, so that a parameter
    // left out of the comparison can't hide behind another.
    for (const auto* id : ProgramChanger::parameterIds)
    {
        s.session.chooseFactory (2);
        auto* parameter = s.processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_TRUE (s.session.isModified()) << id;
    }

    s.session.chooseUser (s.save ("Mine", presetText()));
    EXPECT_FALSE (s.session.isModified());
    setParameter (s.processor, "tone", 3.0f);
    EXPECT_TRUE (s.session.isModified());
    setParameter (s.processor, "tone", -2.0f);
    // The mark comes from comparing values, not from a flag set at the first edit, so moving back
    // by hand clears it.
    EXPECT_FALSE (s.session.isModified()) << "back on the preset's value";

    // A host's program change from another thread (the audio thread, say) ends the user choice too.
    std::thread ([&s] { s.processor.setCurrentProgram (4); }).join();
    // The change was made on another thread, which join has waited for; this call lets the session
    // take notice of it before the name is read.
    s.processor.lookForProgramChange();
    EXPECT_EQ (s.session.getChosenName(), "Bit Burn");
}

TEST (ABSlots, SwitchAndCopyKeepTwoCompleteSettings)
{
    Session s;
    s.session.chooseFactory (1);
    const auto a = s.session.currentValues();

    s.session.switchSlot();
    EXPECT_EQ (s.session.getActiveSlot(), 1);
    // Slot 1 has not been used before, so the first switch fills it with the current settings and
    // nothing changes to the ear.
    EXPECT_TRUE (s.session.currentValues() == a) << "a new B starts as a copy of A";

    s.session.chooseUser (s.save ("Mine", presetText()));
    // An edit on top of the preset: B has to keep its values, its choice and its "modified" mark,
    // three things that are checked after the way to A and back.
    setParameter (s.processor, "drive", 30.0f);
    const auto b = s.session.currentValues();

    s.session.switchSlot();
    EXPECT_EQ (s.session.getActiveSlot(), 0);
    EXPECT_TRUE (s.session.currentValues() == a);
    EXPECT_EQ (s.session.getChosenName(), "Crispy Tape");
    EXPECT_FALSE (s.session.isModified());

    s.session.switchSlot();
    EXPECT_TRUE (s.session.currentValues() == b);
    EXPECT_EQ (s.session.getChosenName(), "Mine");
    EXPECT_TRUE (s.session.isModified()) << "B's edit of its preset is kept";

    s.session.copySlot (0, 1); // "copy A to B" while B is in use
    // Copying into the slot in use takes effect at once, without a switch.
    EXPECT_TRUE (s.session.currentValues() == a);
    EXPECT_EQ (s.session.getActiveSlot(), 1);

    setParameter (s.processor, "heat", 5.0f);
    // Copying into the slot that is not in use changes nothing now, so the test has to switch to A
    // to see the result.
    s.session.copySlot (1, 0); // "copy B to A"
    const auto copied = s.session.currentValues();
    s.session.switchSlot();
    EXPECT_TRUE (s.session.currentValues() == copied);
}

TEST (ABSlots, StateKeepsBothSlotsAndTheUserPreset)
{
    Session s;
    s.session.chooseFactory (3);
    s.session.switchSlot();
    s.session.chooseUser (s.save ("Mine", presetText()));
    setParameter (s.processor, "mix", 42.0f);
    const auto b = s.session.takeSnapshot();
    const auto block = stateOf (s.processor);

    // This instance was not given the scratch folder, so what it knows of "Mine" has to come from
    // the state: its name, and its mix of 75 against which 42 counts as modified.
    EmbraxAudioProcessor other;
    restoreState (other, block);
    const auto restored = other.presetSession.takeSnapshot();

    EXPECT_TRUE (restored == b);
    EXPECT_EQ (other.presetSession.getChosenName(), "Mine");
    EXPECT_TRUE (other.presetSession.isModified()) << "the preset's own values came back with the state";
    // Choosing a user preset leaves the host's program where it was, so the number is still that
    // of the factory preset chosen for A.
    EXPECT_EQ (other.getCurrentProgram(), 3);

    // Slot A was not in use when the state was saved; it comes back with its program's name and
    // values.
    other.presetSession.switchSlot();
    EXPECT_EQ (other.presetSession.getChosenName(), "Fuzz Pedal");
    EXPECT_FALSE (other.presetSession.isModified());
    EXPECT_TRUE (stateOf (other) != block);
}

TEST (ABSlots, EarlierStatesAndDamagedSessionsRestoreTheParametersAsBefore)
{
    // A state as earlier versions wrote it: no session part, and saved again
    // with none while nothing was chosen beyond a factory program.
    EmbraxAudioProcessor processor;
    processor.setCurrentProgram (2);
    setParameter (processor, "drive", 33.0f);
    const auto earlier = stateOf (processor);
    EXPECT_FALSE (earlier.toString().contains ("PRESETS"));

    // Adds a broken session part to a sound state, so that the parameters stay readable and only
    // the session has something to refuse.
    const auto damaged = [&earlier] (const juce::String& session)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (earlier.getData(), (int) earlier.getSize());
        // The parent element owns and deletes its children, so the unique_ptr has to let go of the
        // parsed one.
        xml->addChildElement (juce::XmlDocument::parse (session).release());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };

    // Besides the state with no session part there are three kinds of damage: a slot beyond 0 and
    // 1, a preset path with two slashes, and a value that is no number. Each has to lose the
    // session part only.
    for (const auto& block : { earlier,
                               damaged ("<PRESETS slot=\"7\"/>"),
                               damaged ("<PRESETS slot=\"0\" user=\"a/b/c\"><CHOSEN/></PRESETS>"),
                               damaged ("<PRESETS slot=\"1\"><OTHERSLOT program=\"1\" drive=\"nan\"/></PRESETS>") })
    {
        EmbraxAudioProcessor other;
        // Leaves slot A first; otherwise the check for slot 0 below would pass even if a restore
        // never reset the slot.
        other.presetSession.switchSlot();
        restoreState (other, block);

        EXPECT_EQ (other.getCurrentProgram(), 2);
        EXPECT_FLOAT_EQ (rawValue (other, "drive"), 33.0f);
        EXPECT_EQ (other.presetSession.getActiveSlot(), 0);
        EXPECT_TRUE (other.presetSession.getChoice().userPreset.isEmpty());
        EXPECT_EQ (stateOf (other), earlier) << "saved again exactly as before";
    }
}

TEST (Undo, EachEditorGesturePresetAndSwitchIsOneStep)
{
    Session s;
    const auto start = s.session.takeSnapshot();

    // Three values within one gesture, to be undone together.
    drag (s.processor, "drive", { 13.0f, 14.0f, 15.0f });
    drag (s.processor, "bypass", { 1.0f });
    s.session.chooseFactory (2);
    s.session.chooseUser (s.save ("Mine", presetText()));
    s.session.switchSlot();
    drag (s.processor, "tone", { 4.0f });
    s.session.switchSlot();
    // Three drags, two presets and two switches.
    EXPECT_EQ (s.session.numUndoSteps(), 7u);

    // Neither the host's automation nor its program changes are steps.
    setParameter (s.processor, "heat", 90.0f);
    s.processor.setCurrentProgram (4);
    EXPECT_EQ (s.session.numUndoSteps(), 7u);
    s.processor.setCurrentProgram (1);
    const auto afterHost = s.session.takeSnapshot();

    // Goes back to B with its tone of 4, although the host has changed programs since: a switch is
    // undone with the whole settings of the slot it left.
    s.session.undo(); // the switch back to A
    EXPECT_EQ (s.session.getActiveSlot(), 1);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "tone"), 4.0f);
    s.session.undo(); // the tone drag
    EXPECT_FLOAT_EQ (rawValue (s.processor, "tone"), -2.0f);
    s.session.undo(); // the switch to a fresh B
    EXPECT_EQ (s.session.getActiveSlot(), 0);
    s.session.undo(); // the user preset
    s.session.undo(); // the factory preset
    s.session.undo(); // bypass
    EXPECT_FLOAT_EQ (rawValue (s.processor, "bypass"), 0.0f);
    s.session.undo(); // the drive drag, whole
    EXPECT_FLOAT_EQ (rawValue (s.processor, "drive"), 12.0f);
    EXPECT_FALSE (s.session.canUndo());
    EXPECT_EQ (s.session.getChosenName(), "Warm Toast");

    // All seven steps again, which ends where the last one did: in slot A with the preset's tone
    // of -2, not the program the host chose afterwards.
    for (int i = 0; i < 7; ++i)
        s.session.redo();

    EXPECT_FALSE (s.session.canRedo());
    EXPECT_EQ (s.session.getActiveSlot(), 0);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "tone"), -2.0f);
    juce::ignoreUnused (start, afterHost);

    drag (s.processor, "mix", { 10.0f });
    s.session.undo();
    drag (s.processor, "mix", { 20.0f });
    EXPECT_FALSE (s.session.canRedo()) << "a new step drops what could be redone";
}

TEST (Undo, KeepsAtLeastAHundredStepsAndDropsThemOnRestore)
{
    Session s;

    // The values run from 0.5 to 39.5 and start over, so neighbouring drags always differ and each
    // is a real change.
    for (int i = 0; i < 150; ++i)
        drag (s.processor, "drive", { (float) (i % 40) + 0.5f });

    EXPECT_EQ (s.session.numUndoSteps(), 150u);

    for (int i = 0; i < 150; ++i)
        s.session.undo();

    EXPECT_FLOAT_EQ (rawValue (s.processor, "drive"), 12.0f) << "all the way back";

    // After going all the way back there is nothing left to undo; without this new step the check
    // after the restore would prove nothing.
    drag (s.processor, "drive", { 1.0f });
    restoreState (s.processor, stateOf (s.processor));
    EXPECT_FALSE (s.session.canUndo()) << "a host's restore drops the history";
    EXPECT_FALSE (s.session.canRedo());
}

TEST (Undo, UndoLeavesWhatTheHostChangedSinceAlone)
{
    Session s;
    drag (s.processor, "drive", { 20.0f });
    setParameter (s.processor, "output", -6.0f); // automation
    // Only drive belongs to the step, so it alone returns, from 20 to its default of 12. Putting
    // back a whole earlier snapshot would also overwrite the output level.
    s.session.undo();

    EXPECT_FLOAT_EQ (rawValue (s.processor, "drive"), 12.0f);
    EXPECT_FLOAT_EQ (rawValue (s.processor, "output"), -6.0f);
}

TEST (ABSlots, SwitchingBetweenSlotsOfOneFactorIsClickFree)
{
    // A low sine through two settings far apart in gain and shape, switched
    // mid-stream: no sample-to-sample step may exceed what either setting
    // gives on its own by more than the glide between them adds.
    auto processor = embrax::test::makePrepared (
        { { "autoGain", 0.0f }, { "drive", 3.0f }, { "output", -12.0f }, { "mix", 100.0f }, { "model", 0.0f } });
    auto& session = processor->presetSession;
    // B starts as a copy of A, so auto gain stays off and the oversampling factor is the same in
    // both; the lines below then set B far apart from A.
    session.switchSlot();
    setParameter (*processor, "drive", 18.0f);
    setParameter (*processor, "output", 6.0f);
    setParameter (*processor, "model", 2.0f);
    setParameter (*processor, "heat", 90.0f);
    setParameter (*processor, "mix", 50.0f);
    // Back to A, so that the stream starts there and the first switch leads to B.
    session.switchSlot();

    constexpr int second = 44100;
    // The largest jump between neighbouring samples in a stretch, over all channels. It begins
    // with the second sample, so nothing before the stretch is touched.
    const auto maxStep = [] (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        float largest = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = start + 1; i < start + length; ++i)
                largest = juce::jmax (largest, std::abs (buffer.getSample (c, i) - buffer.getSample (c, i - 1)));

        return largest;
    };

    auto signal = embrax::test::makeSine (2, 4 * second, 50.0, 0.3f);
    juce::MidiBuffer midi;
    float steady = 0.0f, atSwitch = 0.0f;
    // Blocks: 1.16 s, near a crossing of the wave, and 3.01 s, near its peak.
    constexpr int firstSwitch = 100, secondSwitch = 259;

    for (int block = 0; block * 512 < signal.getNumSamples(); ++block)
    {
        const auto start = block * 512;
        // The signal is not a multiple of 512: after 344 full blocks, 272 of the 176400 samples
        // are left for the last one.
        const auto length = juce::jmin (512, signal.getNumSamples() - start);
        // Refers to the signal's own samples and copies nothing, so the output replaces the input
        // in place and can be measured as one stretch afterwards.
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, length);

        // Switched twice, at different points of the wave.
        if (block == firstSwitch || block == secondSwitch)
            session.switchSlot();

        processor->processBlock (view, midi);
    }

    // Both stretches are free of switches: 0.5 to 1.0 s is A before the first switch, and 2.5 to
    // 3.0 s is B, ending just before the second. The louder setting gives the limit.
    for (const auto& [from, to] : { std::pair (second / 2, second), std::pair (5 * second / 2, 3 * second) })
        steady = juce::jmax (steady, maxStep (signal, from, to - from));

    // Each stretch starts 64 samples before its switch, so the jump across the switch itself is
    // included, and lasts half a second to cover the glide.
    atSwitch = juce::jmax (maxStep (signal, firstSwitch * 512 - 64, second / 2),
                           maxStep (signal, secondSwitch * 512 - 64, second / 2));
    // With silent output all jumps would be 0 and the last check would pass.
    EXPECT_GT (steady, 0.0f);
    // Shows that the switch really changed the sound; if it did nothing, there would be no click
    // to find either.
    EXPECT_GT (embrax::test::rms (signal, 5 * second / 2, second / 2),
               2.0 * embrax::test::rms (signal, second / 2, second / 2))
        << "B is far louder than A";
    EXPECT_LE (atSwitch, steady * 1.25f) << "largest step around a switch " << atSwitch << ", in steady playing "
                                         << steady;
}
