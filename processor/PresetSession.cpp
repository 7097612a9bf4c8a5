/*
 * Applies factory and user presets to the plugin's parameters, remembers which preset the settings
 * came from, and keeps a second settings slot and an undo history. Undoable changes share one
 * pattern: takeSnapshot(), then the change, then pushStep(), which records the pair if they
 * differ. The slot in use is not stored: its values are read from the parameters, and only the
 * slot not in use is kept in otherSlot. A preset file's contents become values in interpret()
 * before a parameter is touched. The lock guards the choice, the slots and the history, and is not
 * held while parameters are being set.
 */
#include "processor/PresetSession.h"

#include "compat/JuceCompat.h"
#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>

namespace
{
// These names are written into saved states, so changing one makes the session part of existing
// states unreadable.
const juce::Identifier sessionTag { "PRESETS" };
const juce::Identifier chosenTag { "CHOSEN" };
const juce::Identifier otherSlotTag { "OTHERSLOT" };
const juce::Identifier slotProperty { "slot" };
const juce::Identifier userProperty { "user" };
const juce::Identifier programProperty { "program" };

// Written by contentsOfCurrent() and matched without regard to case by interpret(), so both
// directions must keep using the same pair.
const juce::String onText { "on" }, offText { "off" };

void writeValues (juce::ValueTree& tree, const PresetSession::Values& values)
{
    for (size_t slot = 0; slot < values.size(); ++slot)
        tree.setProperty (ProgramChanger::parameterIds[slot], values[slot], nullptr);
}

// All or nothing: one missing or unreadable value gives nullopt, so a caller never gets a
// half-filled array. An invalid tree has no properties and so gives nullopt as well.
std::optional<PresetSession::Values> readValues (const juce::ValueTree& tree)
{
    PresetSession::Values values {};

    for (size_t slot = 0; slot < values.size(); ++slot)
    {
        const juce::Identifier id { ProgramChanger::parameterIds[slot] };

        if (! tree.hasProperty (id))
            return std::nullopt;

        const auto& stored = tree.getProperty (id);
        const auto value = (double) stored;

        // A state that went through XML holds its numbers as strings, and casting a string such as
        // "abc" to double gives 0 rather than an error. Strings must therefore pass readNumber()
        // too, and infinities and NaN are refused whatever the type.
        if ((stored.isString() && ! PresetFile::readNumber (stored.toString()).has_value()) || ! std::isfinite (value))
            return std::nullopt;

        values[slot] = (float) value;
    }

    return values;
}
} // namespace

// userValues count only with a user preset: followHostProgram() clears the path but leaves the old
// values behind, and these must not make two equal factory choices differ.
bool PresetSession::Choice::operator== (const Choice& other) const
{
    return program == other.program && userPreset == other.userPreset
           && (userPreset.isEmpty() || userValues == other.userValues);
}

// pushStep() relies on this to tell whether anything changed, so a field added to Snapshot has to
// be compared here too.
bool PresetSession::Snapshot::operator== (const Snapshot& other) const
{
    return values == other.values && choice == other.choice && activeSlot == other.activeSlot
           && otherSlot == other.otherSlot;
}

// The parameters must already exist in the tree state, since the pointers looked up here are used
// without a null check. They must also outlive the session, whose destructor takes its listener
// off them again.
PresetSession::PresetSession (juce::AudioProcessor& p,
                              juce::AudioProcessorValueTreeState& parameters,
                              std::atomic<int>& program,
                              const ProgramChanger& changer) :
    processor (p),
    currentProgram (program),
    programChanger (changer)
{
    for (size_t slot = 0; slot < slotParameters.size(); ++slot)
        slotParameters[slot] = parameters.getParameter (ProgramChanger::parameterIds[slot]);

    // Listening covers all parameters, including those no preset sets, so that a gesture on bypass
    // becomes an undo step as well.
    for (size_t i = 0; i < allParameters.size(); ++i)
    {
        allParameters[i] = parameters.getParameter (ParameterIds::all[i]);
        allParameters[i]->addListener (this);
    }
}

PresetSession::~PresetSession()
{
    for (auto* parameter : allParameters)
        parameter->removeListener (this);
}

// getValue() is the host's 0 to 1 form. Presets, slots and snapshots all hold the converted value
// in the parameter's own units.
float PresetSession::plainValueOf (const juce::RangedAudioParameter& parameter) const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

PresetSession::Values PresetSession::currentValues() const
{
    Values values {};

    for (size_t slot = 0; slot < values.size(); ++slot)
        values[slot] = plainValueOf (slotParameter (slot));

    return values;
}

// A program outside the table is clamped to its nearest end, so -1 gives the values of program 0.
PresetSession::Values PresetSession::factoryValues (int program) const
{
    return programChanger.valuesOf (juce::jlimit (0, (int) std::size (factoryPresets) - 1, program));
}

// Each slot needs an entry in the file: a missing or unreadable one ends the method with an error
// and no values. Surplus entries only add a note. No parameter is changed, so this also serves to
// judge files for the list.
PresetSession::Interpretation PresetSession::interpret (const PresetFile::Contents& contents) const
{
    Interpretation result;
    Values values {};

    for (size_t slot = 0; slot < values.size(); ++slot)
    {
        const juce::String id (ProgramChanger::parameterIds[slot]);
        // With a repeated id the first entry is the one used.
        const auto entry = std::find_if (contents.entries.begin(),
                                         contents.entries.end(),
                                         [&id] (const auto& e) { return e.id == id; });

        if (entry == contents.entries.end())
            return { std::nullopt, "it has no value for \"" + id + "\"", {} };

        auto& parameter = slotParameter (slot);
        float value = 0.0f;

        // The parameter's own type decides how the text is read. Choice and bool must be tested
        // first, because anything left over is read as a plain number.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            // A choice parameter's plain value is the index of its text, so the third choice
            // becomes 2.0. The comparison ignores case.
            const auto index = choice->choices.indexOf (entry->value, true);

            if (index < 0)
                return { std::nullopt,
                         "\"" + id + "\" is \"" + entry->value + "\", which is none of "
                             + choice->choices.joinIntoString (", "),
                         {} };

            value = (float) index;
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            if (! entry->value.equalsIgnoreCase (onText) && ! entry->value.equalsIgnoreCase (offText))
                return { std::nullopt, "\"" + id + "\" is \"" + entry->value + "\", which is neither on nor off", {} };

            value = entry->value.equalsIgnoreCase (onText) ? 1.0f : 0.0f;
        }
        else
        {
            const auto number = PresetFile::readNumber (entry->value);

            if (! number.has_value())
                return { std::nullopt, "\"" + id + "\" is \"" + entry->value + "\", which is not a number", {} };

            value = *number;
            const auto& range = parameter.getNormalisableRange();

            // Out of range is a note and not an error: with a range of 0 .. 10, a value of 12 is
            // reported here and becomes 10 in the conversion below.
            if (value < range.start || value > range.end)
                result.notes.add ("\"" + id + "\" of " + entry->value + " is outside "
                                  + PresetFile::numberText (range.start) + " .. " + PresetFile::numberText (range.end)
                                  + " and was clamped");
        }

        // As a host's value is: clamped to the range and snapped to its grid.
        values[slot] = parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
    }

    // The second pass looks from the file's side, for entries that match no slot and were
    // therefore not met above.
    for (const auto& entry : contents.entries)
    {
        if (std::any_of (ProgramChanger::parameterIds.begin(),
                         ProgramChanger::parameterIds.end(),
                         [&entry] (const char* id) { return entry.id == id; }))
            continue;

        if (entry.id == ParameterIds::bypass)
            result.notes.add ("\"bypass\" is never part of a preset and was ignored");
        else
            result.notes.add ("the unknown parameter \"" + entry.id + "\" was ignored");
    }

    // Set only at the very end, so that values being present means every slot was filled.
    result.values = values;
    return result;
}

// The reverse of interpret(): choices are written as their text and switches as on or off, which
// is what interpret() looks up again.
PresetFile::Contents PresetSession::contentsOfCurrent (const juce::String& name) const
{
    PresetFile::Contents contents;
    contents.name = name;
    contents.pluginVersion = JucePlugin_VersionString;

    const auto values = currentValues();

    for (size_t slot = 0; slot < values.size(); ++slot)
    {
        auto& parameter = slotParameter (slot);
        juce::String text;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
            text = choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (values[slot]))];
        else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
            text = values[slot] > 0.5f ? onText : offText;
        else
            text = PresetFile::numberText (values[slot]);

        contents.entries.push_back ({ ProgramChanger::parameterIds[slot], text, 0 });
    }

    return contents;
}

std::vector<PresetLibrary::Item> PresetSession::listUserPresets() const
{
    // An empty string tells the library that the file can be used. Notes about ignored or clamped
    // entries do not count as a problem.
    return presetLibrary.scan (
        [this] (const PresetFile::Contents& contents)
        {
            const auto interpretation = interpret (contents);
            return interpretation.values.has_value() ? juce::String() : interpretation.error;
        });
}

//==============================================================================
void PresetSession::followHostProgram() const
{
    // A factory program chosen since (by the host, or the editor) ends the
    // user preset's choice.
    if (factoryChosen.exchange (false))
    {
        // exchange() reads and clears the flag in one step, so a program chosen right after it
        // raises the flag anew and is taken in by the next call. The lock is needed only when
        // there is something to clear.
        const juce::ScopedLock scope (lock);
        userPreset.clear();
    }
}

// The flag is taken in first, so that a user preset ended by a factory program is no longer
// reported. The three parts are then copied under one lock.
PresetSession::Choice PresetSession::getChoice() const
{
    followHostProgram();
    const juce::ScopedLock scope (lock);
    return { currentProgram.load(), userPreset, userValues };
}

juce::String PresetSession::nameOf (const Choice& choice) const
{
    // "Bass/Deep" gives "Deep"; a path without a slash comes back whole.
    if (choice.userPreset.isNotEmpty())
        return choice.userPreset.fromLastOccurrenceOf ("/", false, false);

    return factoryPresets[(size_t) juce::jlimit (0, (int) std::size (factoryPresets) - 1, choice.program)].name;
}

juce::String PresetSession::getChosenName() const { return nameOf (getChoice()); }

bool PresetSession::isModified() const
{
    const auto choice = getChoice();
    // A user preset is compared with the values remembered when it was chosen, not with its file,
    // so a later change to the file does not count as a modification.
    const auto reference = choice.userPreset.isNotEmpty() ? choice.userValues : factoryValues (choice.program);
    const auto values = currentValues();

    for (size_t slot = 0; slot < values.size(); ++slot)
    {
        const auto& range = slotParameter (slot).getNormalisableRange();

        // The tolerance follows the width of the range, to absorb rounding in the conversions to
        // and from 0 to 1: for a range of 0 .. 100, differences up to 0.001 count as equal.
        if (std::abs (values[slot] - reference[slot]) > 1.0e-5f * (range.end - range.start))
            return true;
    }

    return false;
}

PresetSession::Slot PresetSession::liveSlot() const { return { currentValues(), getChoice() }; }

PresetSession::Snapshot PresetSession::takeSnapshot() const
{
    Snapshot snapshot;

    for (size_t i = 0; i < allParameters.size(); ++i)
        snapshot.values[i] = plainValueOf (*allParameters[i]);

    // getChoice() may clear the user preset, so it comes before the other fields are copied.
    snapshot.choice = getChoice();
    const juce::ScopedLock scope (lock);
    snapshot.activeSlot = activeSlot;
    snapshot.otherSlot = otherSlot;
    return snapshot;
}

//==============================================================================
void PresetSession::setValues (const Values& values)
{
    // Held for the whole loop, so that another holder of this lock cannot set values in between
    // and leave a mix of two presets.
    const juce::ScopedLock valuesLock (programChanger.getValuesLock());
    // The gestures made below come back to parameterGestureChanged() while the loop runs. The
    // raised depth makes it ignore them; otherwise each parameter would become an undo step of its
    // own.
    const juce::ScopedValueSetter<int> applying (applyingDepth, applyingDepth + 1);

    for (size_t slot = 0; slot < values.size(); ++slot)
    {
        auto& parameter = slotParameter (slot);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (values[slot]));
        parameter.endChangeGesture();
    }
}

void PresetSession::pushStep (const Snapshot& before)
{
    auto after = takeSnapshot();

    // Choosing what is already in place leaves no step, so undo does not seem to do nothing.
    if (! (after == before))
    {
        const juce::ScopedLock scope (lock);
        history.push (before, std::move (after));
    }
}

void PresetSession::chooseFactory (int program)
{
    // Must be taken before the program change, as it is what undo returns to.
    const auto before = takeSnapshot();
    {
        // Gestures made during the program change are not steps of their own; the whole change is
        // recorded once by pushStep() below.
        const juce::ScopedValueSetter<int> applying (applyingDepth, applyingDepth + 1);
        processor.setCurrentProgram (program);
    }
    followHostProgram();
    pushStep (before);
}

void PresetSession::chooseUserValues (const juce::String& path, const Values& values)
{
    const auto before = takeSnapshot();
    setValues (values);
    // A flag still pending here belongs to an earlier factory choice. Taken in later, it would
    // clear the path about to be stored.
    followHostProgram();
    {
        // currentProgram stays as it is, so the last factory program is what the choice falls back
        // to once the user preset is cleared.
        const juce::ScopedLock scope (lock);
        userPreset = path;
        userValues = values;
    }
    pushStep (before);
}

juce::String PresetSession::chooseUser (const PresetLibrary::Item& item)
{
    // Reading and interpreting both finish before anything is applied, so a file that fails at
    // either leaves the settings, the choice and the history alone.
    const auto read = PresetFile::load (item.file);

    if (! read.contents.has_value())
        return read.error;

    const auto interpretation = interpret (*read.contents);

    if (! interpretation.values.has_value())
        return interpretation.error;

    chooseUserValues (item.path(), *interpretation.values);
    return {};
}

PresetLibrary::Outcome
    PresetSession::saveCurrent (const juce::String& category, const juce::String& name, bool overwrite)
{
    const auto contents = contentsOfCurrent (name);
    auto outcome = presetLibrary.save (category, name, PresetFile::write (contents), overwrite);

    // A refused or failed save leaves the choice as it was. After a good one the current values
    // become the reference for isModified().
    if (outcome.ok)
    {
        followHostProgram();
        const juce::ScopedLock scope (lock);
        userPreset = PresetLibrary::Item { category, name, {}, {} }.path();
        userValues = currentValues();
    }

    return outcome;
}

PresetLibrary::Outcome PresetSession::rename (const PresetLibrary::Item& item, const juce::String& newName)
{
    auto outcome = presetLibrary.rename (item, newName);
    followHostProgram();
    const juce::ScopedLock scope (lock);

    // The chosen preset is known by its path alone, so it has to follow the new name. Its values
    // stay, and with them the answer of isModified().
    if (outcome.ok && userPreset == item.path())
        userPreset = PresetLibrary::Item { item.category, newName, {}, {} }.path();

    return outcome;
}

PresetLibrary::Outcome PresetSession::remove (const PresetLibrary::Item& item) { return presetLibrary.remove (item); }

PresetLibrary::Outcome PresetSession::exportTo (const juce::File& file)
{
    // The chosen name goes into the file if it is valid as a preset name; otherwise the export's
    // own file name stands in. The choice itself does not change.
    const auto name =
        PresetFile::problemWithName (getChosenName()).isEmpty() ? getChosenName() : file.getFileNameWithoutExtension();
    return PresetLibrary::writeSafely (file, PresetFile::write (contentsOfCurrent (name)));
}

//==============================================================================
int PresetSession::getActiveSlot() const
{
    const juce::ScopedLock scope (lock);
    return activeSlot;
}

void PresetSession::switchSlot()
{
    // Both are read before any parameter moves: before is for undo, live is what the slot being
    // left will hold.
    const auto before = takeSnapshot();
    const auto live = liveSlot();
    Slot target;
    {
        const juce::ScopedLock scope (lock);
        // A slot never used takes the live settings. From A with no other slot, the first switch
        // keeps the values, stores A in otherSlot and makes slot 1 active; the next one brings A
        // back and stores B.
        target = otherSlot.value_or (live);
    }

    setValues (target.values);
    // The target slot brings its own choice, so a factory choice flagged until now must not clear
    // its user preset afterwards.
    factoryChosen.store (false);
    {
        const juce::ScopedLock scope (lock);
        otherSlot = live;
        activeSlot = 1 - activeSlot;
        currentProgram.store (target.choice.program);
        userPreset = target.choice.userPreset;
        userValues = target.choice.userValues;
    }
    pushStep (before);
}

void PresetSession::copySlot (int from, int to)
{
    if (from == to || from < 0 || from > 1 || to < 0 || to > 1)
        return;

    const auto before = takeSnapshot();

    // Copying from the slot in use only fills otherSlot and touches no parameter. Copying the
    // other way sets the parameters and takes over the other slot's choice. The active slot stays
    // the same in both cases.
    if (from == getActiveSlot())
    {
        const auto live = liveSlot();
        const juce::ScopedLock scope (lock);
        otherSlot = live;
    }
    else
    {
        Slot source;
        {
            const juce::ScopedLock scope (lock);
            // value_or() evaluates its argument even when the slot is filled, so liveSlot() takes
            // the lock again here. That works because a juce::CriticalSection can be entered
            // repeatedly by the same thread.
            source = otherSlot.value_or (liveSlot());
        }
        setValues (source.values);
        factoryChosen.store (false);
        const juce::ScopedLock scope (lock);
        currentProgram.store (source.choice.program);
        userPreset = source.choice.userPreset;
        userValues = source.choice.userValues;
    }

    pushStep (before);
}

//==============================================================================
void PresetSession::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Only the editor's own gestures are steps: a preset, A/B switch or undo
    // being applied (ours, or a host's program change) is not one. A host's
    // program change may come on its own thread: it is recognised first, so
    // that only the message thread reads what the message thread writes.
    if (programChanger.isApplying() || applyingDepth > 0)
        return;

    if (gestureIsStarting)
    {
        // Only the first of several overlapping gestures takes the snapshot. With two knobs held
        // the count runs 1, 2, 1, 0, and both movements become one step when the last is let go.
        if (openGestures++ == 0)
        {
            beforeGesture = takeSnapshot();
            restoresBeforeGesture = restores.load();
        }

        return;
    }

    // An end whose start was not counted, for instance because it came while values were being
    // applied, must not take the count below zero.
    if (openGestures == 0)
        return;

    // A state restored in the middle of a gesture ends it as a step.
    if (--openGestures == 0 && restores.load() == restoresBeforeGesture)
        pushStep (beforeGesture);
}

// from is the state being left and to the one being reached, so undo() and redo() pass the same
// step's two snapshots in opposite order.
void PresetSession::setAll (const Snapshot& from, const Snapshot& to)
{
    {
        // Only what the step changed, so that a host's changes made since stay.
        const juce::ScopedLock valuesLock (programChanger.getValuesLock());
        const juce::ScopedValueSetter<int> applying (applyingDepth, applyingDepth + 1);

        for (size_t i = 0; i < allParameters.size(); ++i)
        {
            // If a step moved only one knob from 2 to 5, undo sets that knob alone; another one
            // the host has automated since keeps its value. The test can be exact because an
            // untouched parameter converts to the same float in both snapshots.
            if (embrax::compat::exactlyEqual (from.values[i], to.values[i]))
                continue;

            auto& parameter = *allParameters[i];
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (to.values[i]));
            parameter.endChangeGesture();
        }
    }

    // The choice and slots are restored whole, unlike the parameters. A pending factory choice is
    // dropped first, as it would clear the restored user preset.
    factoryChosen.store (false);
    const juce::ScopedLock scope (lock);
    currentProgram.store (to.choice.program);
    userPreset = to.choice.userPreset;
    userValues = to.choice.userValues;
    activeSlot = to.activeSlot;
    otherSlot = to.otherSlot;
}

bool PresetSession::canUndo() const
{
    const juce::ScopedLock scope (lock);
    return history.canUndo();
}

bool PresetSession::canRedo() const
{
    const juce::ScopedLock scope (lock);
    return history.canRedo();
}

size_t PresetSession::numUndoSteps() const
{
    const juce::ScopedLock scope (lock);
    return history.numUndoable();
}

void PresetSession::undo()
{
    // The step is copied out under the lock and applied after its release, because setAll()
    // notifies the host and takes the values lock and then this lock itself.
    std::optional<EditHistory<Snapshot>::Step> step;
    {
        const juce::ScopedLock scope (lock);
        step = history.undo();
    }

    if (step.has_value())
        setAll (step->after, step->before);
}

void PresetSession::redo()
{
    std::optional<EditHistory<Snapshot>::Step> step;
    {
        const juce::ScopedLock scope (lock);
        step = history.redo();
    }

    if (step.has_value())
        setAll (step->before, step->after);
}

//==============================================================================
void PresetSession::writeInto (juce::ValueTree& state) const
{
    followHostProgram();
    const juce::ScopedLock scope (lock);

    // Slot A in use, no user preset and an untouched slot B are what restoreFrom() gives when it
    // finds no session element, so leaving it out loses nothing.
    if (userPreset.isEmpty() && activeSlot == 0 && ! otherSlot.has_value())
        return;

    juce::ValueTree session (sessionTag);
    session.setProperty (slotProperty, activeSlot, nullptr);

    if (userPreset.isNotEmpty())
    {
        session.setProperty (userProperty, userPreset, nullptr);
        juce::ValueTree chosen (chosenTag);
        // The values are stored beside the path, so that isModified() works after a restore
        // without reading the preset's file.
        writeValues (chosen, userValues);
        session.appendChild (chosen, nullptr);
    }

    if (otherSlot.has_value())
    {
        juce::ValueTree other (otherSlotTag);
        // Only the other slot's program and values are stored; those of the slot in use are not
        // put into this element.
        other.setProperty (programProperty, otherSlot->choice.program, nullptr);
        writeValues (other, otherSlot->values);

        if (otherSlot->choice.userPreset.isNotEmpty())
        {
            other.setProperty (userProperty, otherSlot->choice.userPreset, nullptr);
            juce::ValueTree chosen (chosenTag);
            writeValues (chosen, otherSlot->choice.userValues);
            other.appendChild (chosen, nullptr);
        }

        session.appendChild (other, nullptr);
    }

    state.appendChild (session, nullptr);
}

namespace
{
/** A choice as a state element holds it: the user preset's path and values, if any. */
bool readUserChoice (const juce::ValueTree& tree, juce::String& path, PresetSession::Values& values)
{
    // No user property at all is a valid factory choice and gives true with an empty path. A
    // property that is present but empty counts as damaged, as does an invalid path or a missing
    // value.
    path = tree.getProperty (userProperty).toString();

    if (path.isEmpty())
        return ! tree.hasProperty (userProperty);

    if (! PresetLibrary::splitPath (path).has_value())
        return false;

    const auto read = readValues (tree.getChildWithName (chosenTag));

    if (! read.has_value())
        return false;

    values = *read;
    return true;
}
} // namespace

void PresetSession::restoreFrom (juce::ValueTree& state)
{
    juce::ValueTree session;

    // Going backwards keeps the remaining indices right while children are removed. Every session
    // element is taken out, and the last one in the tree is the one restored; it stays readable
    // because the ValueTree handle keeps it alive.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        if (state.getChild (i).hasType (sessionTag))
        {
            if (! session.isValid())
                session = state.getChild (i);

            state.removeChild (i, nullptr);
        }
    }

    // Whatever of it cannot be read leaves the session as a fresh one's: the
    // parameters still come back as stored.
    juce::String user;
    Values values {};
    std::optional<Slot> other;
    int slot = 0;
    bool readable = session.isValid();

    if (readable)
    {
        const auto& storedSlot = session.getProperty (slotProperty);
        slot = (int) storedSlot;
        // Comparing the text refuses what the cast to int lets through: "1x" would be read as 1
        // but does not equal "1". A missing property is neither an int nor a string and fails too.
        readable = (storedSlot.isInt() || storedSlot.isString()) && (slot == 0 || slot == 1)
                   && storedSlot.toString() == juce::String (slot) && readUserChoice (session, user, values);

        // A missing element just means the other slot was never used. One that is present but
        // unreadable makes the whole session count as damaged.
        if (const auto otherTree = session.getChildWithName (otherSlotTag); readable && otherTree.isValid())
        {
            Slot read;
            const auto otherValues = readValues (otherTree);
            readable =
                otherValues.has_value() && readUserChoice (otherTree, read.choice.userPreset, read.choice.userValues);

            if (readable)
            {
                read.values = *otherValues;
                read.choice.program = juce::jlimit (0,
                                                    (int) std::size (factoryPresets) - 1,
                                                    (int) otherTree.getProperty (programProperty));

                // Stored values are clamped and snapped as the parameters would hold them.
                for (size_t s = 0; s < read.values.size(); ++s)
                {
                    auto& parameter = slotParameter (s);
                    read.values[s] = parameter.convertFrom0to1 (parameter.convertTo0to1 (read.values[s]));
                    read.choice.userValues[s] =
                        parameter.convertFrom0to1 (parameter.convertTo0to1 (read.choice.userValues[s]));
                }

                other = read;
            }
        }
    }

    // Parts read before the failure are dropped as well, so a good user preset beside a damaged
    // other slot is not restored alone.
    if (! readable)
    {
        user.clear();
        other.reset();
        slot = 0;
    }

    // Done even without a user preset, where the values play no part. With one, it makes the
    // reference comparable with what the parameters can really hold.
    for (size_t s = 0; s < values.size(); ++s)
        values[s] = slotParameter (s).convertFrom0to1 (slotParameter (s).convertTo0to1 (values[s]));

    // Everything was parsed into locals first, so the lock is held only for taking the results
    // over. The flag is cleared so that a program chosen before the restore does not end the
    // restored user preset.
    factoryChosen.store (false);
    const juce::ScopedLock scope (lock);
    userPreset = user;
    userValues = values;
    activeSlot = slot;
    otherSlot = other;
    // The old steps hold choices and slots from before the restore, and undoing one would bring
    // those back.
    history.clear();
    // Tells a gesture still under way that its starting snapshot is out of date, so that
    // parameterGestureChanged() pushes no step when it ends.
    restores.fetch_add (1);
}
