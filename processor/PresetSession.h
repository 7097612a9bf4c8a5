#pragma once

#include "processor/EditHistory.h"
#include "processor/Parameters.h"
#include "processor/PresetLibrary.h"
#include "processor/ProgramChanger.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

/** What the editor does with presets beyond the host's programs: the user's
    preset files, which preset was chosen last (and whether the settings still
    match it), the A and B settings slots, and the undo history of the editor's
    changes.

    Message thread, except the state calls and factoryProgramChosen(), which
    may come from any thread. The audio thread meets none of this except
    through the parameters. */
class PresetSession : private juce::AudioProcessorParameter::Listener
{
public:
    /** The values a preset sets, in ProgramChanger's slot order, as the
        parameters hold them (clamped and snapped). */
    using Values = std::array<float, ProgramChanger::numSlots>;

    /** The preset the settings came from: a factory program, or a user preset
        with the values it had when chosen. */
    struct Choice
    {
        int program = 0;
        juce::String userPreset; // "category/name" or "name"; empty for the factory program
        Values userValues {};

        bool operator== (const Choice& other) const;
    };

    /** One settings slot: the values and where they came from. */
    struct Slot
    {
        Values values {};
        Choice choice;

        bool operator== (const Slot& other) const { return values == other.values && choice == other.choice; }
    };

    /** Everything an undo step restores. */
    struct Snapshot
    {
        std::array<float, ParameterIds::all.size()> values {}; // all parameters, bypass too
        Choice choice;
        int activeSlot = 0;
        std::optional<Slot> otherSlot;

        bool operator== (const Snapshot& other) const;
    };

    /** A file's contents turned into values for the parameters. */
    struct Interpretation
    {
        std::optional<Values> values;
        juce::String error; // when values is empty
        juce::StringArray notes; // what was ignored or clamped
    };

    static constexpr size_t maxUndoSteps = 200;

    PresetSession (juce::AudioProcessor& processor,
                   juce::AudioProcessorValueTreeState& parameters,
                   std::atomic<int>& currentProgram,
                   const ProgramChanger& programChanger);
    ~PresetSession() override;

    //==========================================================================
    // Values and files

    Values currentValues() const;
    Values factoryValues (int program) const;

    /** The values a preset file gives, or why it gives none; never partial. */
    Interpretation interpret (const PresetFile::Contents& contents) const;

    /** The current settings as a preset file of this name. */
    PresetFile::Contents contentsOfCurrent (const juce::String& name) const;

    PresetLibrary& library() noexcept { return presetLibrary; }

    /** The user's presets, each file judged as a load would judge it. */
    std::vector<PresetLibrary::Item> listUserPresets() const;

    //==========================================================================
    // Choosing (each one undo step)

    /** A factory preset, as the host's program change applies it. */
    void chooseFactory (int program);

    /** Applies a user preset file; returns why not (nothing changes then). */
    juce::String chooseUser (const PresetLibrary::Item& item);

    /** Applies values as the user preset of that path. */
    void chooseUserValues (const juce::String& path, const Values& values);

    /** Saves the current settings as a user preset, which becomes the chosen one. */
    PresetLibrary::Outcome saveCurrent (const juce::String& category, const juce::String& name, bool overwrite);

    /** Renames or deletes a user preset, following it if it is the chosen one. */
    PresetLibrary::Outcome rename (const PresetLibrary::Item& item, const juce::String& newName);
    PresetLibrary::Outcome remove (const PresetLibrary::Item& item);

    /** Writes the current settings to a file anywhere (an export). */
    PresetLibrary::Outcome exportTo (const juce::File& file);

    /** Any thread (the host's program change may arrive on the audio thread):
        notes that a factory program was chosen, so that the user preset is no
        longer the chosen one. Lock-free. */
    void factoryProgramChosen() noexcept { factoryChosen.store (true); }

    Choice getChoice() const;

    /** The chosen preset's name: the factory program's or the user preset's. */
    juce::String getChosenName() const;

    /** Whether any of the values a preset sets differs from the chosen preset's. */
    bool isModified() const;

    //==========================================================================
    // A and B

    /** 0 for A, 1 for B. */
    int getActiveSlot() const;

    /** Switches to the other slot (one undo step). A slot never used starts as
        a copy of the one in use. */
    void switchSlot();

    /** Copies slot from (0 or 1) to slot to (one undo step). */
    void copySlot (int from, int to);

    //==========================================================================
    // Undo

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    size_t numUndoSteps() const;

    //==========================================================================
    // State (any thread)

    /** Adds the chosen user preset and the other slot to a state about to be
        saved; adds nothing while neither holds anything, so that such a state
        is exactly what earlier versions wrote. */
    void writeInto (juce::ValueTree& state) const;

    /** Takes the session's part out of a restored state (before the parameters
        are replaced with it) and restores it; a state without one, or with a
        damaged one, gives slot A with no user preset. Drops the undo history. */
    void restoreFrom (juce::ValueTree& state);

    Snapshot takeSnapshot() const;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::RangedAudioParameter& slotParameter (size_t slot) const { return *slotParameters[slot]; }
    float plainValueOf (const juce::RangedAudioParameter&) const;
    void setValues (const Values& values);
    void setAll (const Snapshot& from, const Snapshot& to);
    void followHostProgram() const;
    Slot liveSlot() const;
    void pushStep (const Snapshot& before);
    juce::String nameOf (const Choice&) const;

    juce::AudioProcessor& processor;
    std::atomic<int>& currentProgram;
    const ProgramChanger& programChanger;
    std::array<juce::RangedAudioParameter*, ProgramChanger::numSlots> slotParameters {};
    std::array<juce::RangedAudioParameter*, ParameterIds::all.size()> allParameters {};

    PresetLibrary presetLibrary;

    // Guards what the state calls may read or write from another thread.
    juce::CriticalSection lock;
    mutable juce::String userPreset; // cleared by the const readers once a factory program was chosen
    mutable Values userValues {};
    int activeSlot = 0;
    std::optional<Slot> otherSlot;
    mutable std::atomic<bool> factoryChosen { false }; // set from any thread, taken in by followHostProgram()

    EditHistory<Snapshot> history { maxUndoSteps };
    int openGestures = 0; // the editor's gestures under way: several knobs can be held at once
    std::atomic<int> restores { 0 }; // state restores so far; one during a gesture ends it without a step
    int restoresBeforeGesture = 0;
    int applyingDepth = 0; // above 0 while the session sets values itself, whose gestures are no steps
    Snapshot beforeGesture; // what the first open gesture's undo step goes back to

    JUCE_DECLARE_NON_COPYABLE (PresetSession)
};
