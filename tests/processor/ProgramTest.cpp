// Factory presets as programs: names, clamping of the program number, the
// values and order of what a program change writes, and what it leaves alone.

#include "ProcessorTestSupport.h"

#include <thread>

using embrax::test::rawValue;
using embrax::test::setParameter;

namespace
{
/** Records every parameter change the processor announces, in order. */
struct ChangeRecorder : juce::AudioProcessorListener
{
    // The recorder registers itself for its whole lifetime, so the processor must outlive it. The
    // tests declare it after the processor, which destroys it first. Changes made before it exists
    // are not recorded.
    explicit ChangeRecorder (EmbraxAudioProcessor& p) :
        processor (p)
    {
        processor.addListener (this);
    }
    ~ChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        auto* parameter = processor.getParameters()[index];
        // An entry reads like "drive=30.0 dB": the parameter ID, an equals sign and the value as
        // the host would display it.
        changes.add (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID() + "="
                     + parameter->getCurrentValueAsText());
        // Sampled inside the callback, so a program number stored only after the parameters were
        // written would show up here as the old one.
        programSeenByListener.push_back (processor.getCurrentProgram());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    EmbraxAudioProcessor& processor;
    juce::StringArray changes;
    std::vector<int> programSeenByListener;
};

/** The changes a program change announced, in order, split into those of the
    given IDs and the others, each of which must set its parameter's default. */
juce::StringArray
    changesOf (EmbraxAudioProcessor& processor, const juce::StringArray& changes, const juce::StringArray& givenIds)
{
    juce::StringArray given;

    for (const auto& change : changes)
    {
        // "drive=30.0 dB" gives "drive".
        const auto id = change.upToFirstOccurrenceOf ("=", false, false);

        if (givenIds.contains (id))
        {
            given.add (change);
            continue;
        }

        auto* parameter = processor.parameters.getParameter (id);
        // slotOf returns numSlots for an ID that presets do not hold, so a program change that
        // touched such a parameter fails here.
        EXPECT_NE (ProgramChanger::slotOf (id.toRawUTF8()), ProgramChanger::numSlots) << change;
        // getDefaultValue is normalised, which is the form getText takes, so both sides are
        // compared as display text.
        EXPECT_EQ (change, id + "=" + parameter->getText (parameter->getDefaultValue(), 0))
            << "not named by the preset";
    }

    return given;
}
} // namespace

TEST (Programs, FiveNamedProgramsAndEmptyNamesOutside)
{
    EmbraxAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 5);

    const char* names[] = { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (processor.getProgramName (i), names[i]);
        EXPECT_STREQ (factoryPresets[(size_t) i].name, names[i]);
    }

    // 5 is the first number past the last program. Names are not clamped as setCurrentProgram
    // clamps its number: outside 0 to 4 the name is empty.
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Crispy Tape") << "program names are fixed";
}

// A new processor reports program 0 while its parameters hold their own defaults, so the number
// alone does not prove that the preset's values are in place.
TEST (Programs, ConstructionRecordsProgramZeroWithoutApplyingIt)
{
    EmbraxAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (rawValue (processor, "drive"), 12.0f) << "the default, not Warm Toast's 9 dB";
    EXPECT_EQ (rawValue (processor, "bias"), 0.0f) << "the default, not Warm Toast's 15 %";
}

TEST (Programs, EveryPresetWritesItsTwelveValues)
{
    for (int program = 0; program < 5; ++program)
    {
        SCOPED_TRACE (factoryPresets[(size_t) program].name);
        // A new processor for each program, so a value left by the previous one cannot hide a
        // value that was not written.
        EmbraxAudioProcessor processor;
        processor.setCurrentProgram (program);
        const auto& p = factoryPresets[(size_t) program];

        EXPECT_EQ (processor.getCurrentProgram(), program);
        EXPECT_EQ (rawValue (processor, "model"), (float) p.model);
        // Continuous values pass through the normalised range and back, so they are compared with
        // a tolerance; the choices and the switch must match exactly.
        EXPECT_NEAR (rawValue (processor, "drive"), p.drive, 1e-4f);
        EXPECT_NEAR (rawValue (processor, "tone"), p.tone, 1e-4f);
        EXPECT_NEAR (rawValue (processor, "heat"), p.heat, 1e-4f);
        EXPECT_NEAR (rawValue (processor, "crunch"), p.crunch, 1e-4f);
        EXPECT_NEAR (rawValue (processor, "bias"), p.bias, 1e-4f);
        EXPECT_NEAR (rawValue (processor, "lowCut"), p.lowCut, 1e-3f);
        // The tolerance grows with the value: near 11000 neighbouring floats are about 0.001
        // apart, so 1e-4 would demand an exact match.
        EXPECT_NEAR (rawValue (processor, "highCut"), p.highCut, 1e-2f);
        EXPECT_NEAR (rawValue (processor, "mix"), p.mix, 1e-4f);
        EXPECT_NEAR (rawValue (processor, "output"), p.output, 1e-4f);
        EXPECT_EQ (rawValue (processor, "autoGain"), p.autoGain ? 1.0f : 0.0f);
        EXPECT_EQ (rawValue (processor, "oversampling"), (float) p.oversampling);
    }
}

TEST (Programs, OutOfRangeNumbersAreClamped)
{
    EmbraxAudioProcessor processor;

    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_EQ (rawValue (processor, "model"), 4.0f) << "Bit Burn applied";
    EXPECT_NEAR (rawValue (processor, "mix"), 70.0f, 1e-4f);

    // Clamps to 0 and must write program 0's values, replacing the ones that program 4 has just
    // set.
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_NEAR (rawValue (processor, "drive"), 9.0f, 1e-4f) << "Warm Toast applied";
}

TEST (Programs, DeepFryReachesListenersInOrderWithTheNewProgramAlreadySet)
{
    EmbraxAudioProcessor processor;
    ChangeRecorder recorder (processor);

    processor.setCurrentProgram (2);

    // The twelve values Deep Fry names, in the order they must be announced. Changes to other
    // parameters are allowed, but changesOf checks that each one sets a default.
    const juce::StringArray expected { "model=Transistor", "drive=30.0 dB",  "tone=-1.5 dB", "heat=70 %",
                                       "crunch=20 %",      "bias=+10 %",     "lowCut=60 Hz", "highCut=11.0 kHz",
                                       "mix=100 %",        "output=-1.0 dB", "autoGain=On",  "oversampling=4x" };
    juce::StringArray ids;

    for (const auto& change : expected)
        ids.add (change.upToFirstOccurrenceOf ("=", false, false));

    // Comparing the joined text checks order and count as well as values, so a change announced
    // twice would also fail.
    EXPECT_EQ (changesOf (processor, recorder.changes, ids).joinIntoString (", "), expected.joinIntoString (", "));

    for (auto seen : recorder.programSeenByListener)
        EXPECT_EQ (seen, 2) << "a listener saw the program number before it was stored";
}

TEST (Programs, ReapplyingTheCurrentProgramStillSendsAllItsChanges)
{
    EmbraxAudioProcessor processor;
    processor.setCurrentProgram (3);

    // Attached after the first program change, so it records only the second, in which no value
    // differs from what is already set.
    ChangeRecorder recorder (processor);
    processor.setCurrentProgram (3);

    // One change per slot, even for unchanged values. This is an ASSERT because the loop below
    // uses the same index into parameterIds.
    ASSERT_EQ (recorder.changes.size(), (int) ProgramChanger::numSlots);

    // The "=" makes the whole ID match, not just the beginning of a longer one.
    for (int i = 0; i < recorder.changes.size(); ++i)
        EXPECT_TRUE (recorder.changes[i].startsWith (juce::String (ProgramChanger::parameterIds[(size_t) i]) + "="))
            << recorder.changes[i];
}

TEST (Programs, LeaveBypassAsItWasAndEditsLeaveTheProgramNumber)
{
    EmbraxAudioProcessor processor;
    // Switched on first, because a program change that reset bypass to off would go unnoticed if
    // it were off already.
    setParameter (processor, "bypass", 1.0f);

    for (int program = 0; program < 5; ++program)
    {
        processor.setCurrentProgram (program);
        EXPECT_EQ (rawValue (processor, "bypass"), 1.0f) << "after program " << program;
    }

    setParameter (processor, "drive", 3.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 4) << "editing a parameter does not change the program";
}

namespace
{
// Does not call prepareToPlay: the caller must have done so, for two channels and at least 512
// samples.
void prepareAndProcessOneBlock (EmbraxAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 512);
    // A new AudioBuffer holds undefined samples, so it is cleared to feed silence.
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** As JUCE's VST3 client does when a host's program change arrives in a process
    call: on the audio thread, which the processor knows from its blocks. */
void setProgramFromTheAudioThread (EmbraxAudioProcessor& processor, int program)
{
    // Joined at once, so the captured reference stays valid and the test thread never runs
    // alongside this one.
    std::thread (
        [&processor, program]
        {
            // The block has to come first, since it is what makes the processor take this thread
            // for the audio thread when the program is set.
            prepareAndProcessOneBlock (processor);
            processor.setCurrentProgram (program);
        })
        .join();
}
} // namespace

// Follows one program change through its stages: number stored, sound changed by the next block,
// state saved, parameters written. An edit to mix made in between must survive them all.
TEST (Programs, AskedForOnTheAudioThreadTheySoundAtOnceAndReachTheParametersLater)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorTestAccess access (processor);
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    setProgramFromTheAudioThread (processor, 2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (rawValue (processor, "drive"), 12.0f) << "the audio thread sets no parameters";

    // Deep Fry sets mix to 100 %, so 40 % shows which of the two won.
    setParameter (processor, "mix", 40.0f); // an edit after the program change
    prepareAndProcessOneBlock (processor);
    EXPECT_EQ (access.saturator().getModel(), 2) << "Transistor, from the next block";
    // Targets are checked because the smoothed values themselves may still be ramping after one
    // block.
    EXPECT_NEAR (access.highCutSmoothed().getTargetValue(), 11000.0f, 0.01f);
    // The chain holds mix as a fraction, so 40 % becomes 0.4.
    EXPECT_NEAR (access.mixSmoothed().getTargetValue(), 0.4f, 1e-6f) << "the later edit wins";

    // Saved before the message thread has caught up, the state holds what is heard.
    juce::MemoryBlock saved;
    // The saved state has to combine two sources: drive 30 from the program still pending and mix
    // 40 from the later edit.
    processor.getStateInformation (saved);
    EmbraxAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (rawValue (reopened, "drive"), 30.0f, 1e-4f);
    EXPECT_NEAR (rawValue (reopened, "mix"), 40.0f, 1e-4f);
    EXPECT_EQ (reopened.getCurrentProgram(), 2);

    // Called directly to do the message thread's part. It writes the pending values but skips mix,
    // which was edited after the program change.
    access.programChanger().applyPending();
    EXPECT_NEAR (rawValue (processor, "drive"), 30.0f, 1e-4f);
    EXPECT_EQ (rawValue (processor, "model"), 2.0f);
    EXPECT_NEAR (rawValue (processor, "mix"), 40.0f, 1e-4f) << "the later edit kept";
    EXPECT_EQ (rawValue (processor, "bypass"), 0.0f);
}

TEST (Programs, AStateRestoredBeforeTheMessageThreadCatchesUpWins)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorTestAccess access (processor);
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, "drive", 23.2f);
    juce::MemoryBlock session;
    // Captures drive 23.2 with model 0 and program 0, before any program is requested.
    processor.getStateInformation (session);

    setProgramFromTheAudioThread (processor, 3);
    // Restoring must also drop the pending program 3. The block and applyPending that follow are
    // the two ways it could still come through, so both run before the checks.
    processor.setStateInformation (session.getData(), (int) session.getSize());
    prepareAndProcessOneBlock (processor);
    access.programChanger().applyPending();

    EXPECT_NEAR (rawValue (processor, "drive"), 23.2f, 1e-4f);
    EXPECT_EQ (access.saturator().getModel(), 0) << "the state's Tube, not Fuzz Pedal's Fuzz";
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "the state's program";
}
