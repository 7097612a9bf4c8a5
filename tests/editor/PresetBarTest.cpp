// The preset bar in the editor: the list of factory and user presets, the
// chevrons through both, saving with its questions, rename, delete, import and
// export, the modified mark, the A/B buttons, and undo and redo with their keys.

#include "editor/EmbraxLookAndFeel.h"
#include "editor/MainView.h"
#include "processor/ProcessorTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using embrax::test::rawValue;
using embrax::test::ScratchFolder;
using embrax::test::setParameter;

namespace
{
// The tests drive the main view's preset bar by calling its controls' callbacks directly, then
// check the outcome in raw parameter values, in the box's text and in files on disk. The fixture
// points the processor's library at a scratch folder with three usable presets and one cut short,
// and then opens a view on that processor. The processor outlives the view, so a test can close
// and reopen the editor and still find the chosen preset. What the message loop or a real click
// would set off is called by hand: onPopup before using the list's actions, showCurrentProgram
// after a parameter change, askToSave after choosing the save item.
juce::String presetText (const juce::String& name, float drive, const char* model = "Tape")
{
    return embrax::test::presetFileText (name,
                                         { { "model", model },
                                           { "drive", PresetFile::numberText (drive) },
                                           { "tone", "0" },
                                           { "heat", "50" },
                                           { "crunch", "0" },
                                           { "bias", "0" },
                                           { "lowCut", "20" },
                                           { "highCut", "20000" },
                                           { "mix", "100" },
                                           { "output", "0" },
                                           { "autoGain", "on" },
                                           { "oversampling", "2x" } });
}

// Members are destroyed in reverse order, so the view has to stay declared after the processor and
// the look-and-feel it refers to.
struct PresetBarFixture : ::testing::Test
{
    ScratchFolder scratch;
    EmbraxAudioProcessor processor;
    embrax::EmbraxLookAndFeel lnf;
    std::unique_ptr<embrax::MainView> view;

    void SetUp() override
    {
        // The library is replaced before the view opens, so the list is built from the scratch
        // folder and no test touches the user's own presets.
        processor.presetSession.library() = PresetLibrary (scratch.folder);
        // The three drives differ (20, 30 and 5), so the raw drive value alone tells which preset
        // was applied.
        writePreset ("", "Alpha", 20.0f);
        writePreset ("Bass", "Fat", 30.0f);
        writePreset ("Bass", "Thin", 5.0f);
        // It has the header and the format line but stops there, which makes it the unreadable
        // entry that the list shows disabled and the chevrons pass over.
        scratch.folder.getChildFile ("Bass/Broken.embraxpreset").replaceWithText ("EMBRAX preset\nformat: 1\n");
        open();
    }

    void TearDown() override { close(); }

    void open()
    {
        view = std::make_unique<embrax::MainView> (processor);
        view->setLookAndFeel (&lnf);
    }

    void close()
    {
        // The view must let go of the look-and-feel before either is destroyed. The null check
        // allows a call when no view is open.
        if (view != nullptr)
            view->setLookAndFeel (nullptr);

        view.reset();
    }

    void writePreset (const juce::String& category, const juce::String& name, float drive)
    {
        processor.presetSession.library().save (category, name, presetText (name, drive), true);
    }

    embrax::PresetBar& bar() { return view->presetBar; }

    // The list as one line of text, with " (off)" after each disabled entry, so that order,
    // wording and state are checked together. ComboBox leaves separators and headings out of
    // getNumItems, so they never appear here.
    juce::String items()
    {
        juce::StringArray texts;

        for (int i = 0; i < view->presetBox.getNumItems(); ++i)
            texts.add (view->presetBox.getItemText (i)
                       + (view->presetBox.isItemEnabled (view->presetBox.getItemId (i)) ? "" : " (off)"));

        return texts.joinIntoString (", ");
    }

    // Picks the first entry with this exact text. The synchronous notification runs the box's
    // change handler before the call returns, so the caller can check the result at once. An entry
    // already selected sends no change. The action entries can be chosen only after onPopup has
    // added them.
    void choose (const juce::String& text)
    {
        for (int i = 0; i < view->presetBox.getNumItems(); ++i)
            if (view->presetBox.getItemText (i) == text)
                return view->presetBox.setSelectedId (view->presetBox.getItemId (i), juce::sendNotificationSync);

        // FAIL returns from this function only; the test that called it carries on.
        FAIL() << "no item " << text << " in " << items();
    }

    // Needs an open dialog, because the pointer is dereferenced whatever the check finds.
    // ASSERT_NE cannot be used in a function that returns a value, so a test that is unsure
    // asserts on bar().dialog first.
    embrax::PresetDialog& dialog()
    {
        EXPECT_NE (bar().dialog, nullptr) << "no dialog open";
        return *bar().dialog;
    }
};
} // namespace

TEST_F (PresetBarFixture, ListsFactoryThenUserPresetsByCategoryWithTheActionsWhenItOpens)
{
    // User presets are ordered by category and then by name: Alpha has no category and comes
    // first, followed by Broken, Fat and Thin from Bass.
    EXPECT_TRUE (items().startsWith ("Warm Toast, Crispy Tape, Deep Fry, Fuzz Pedal, Bit Burn, Alpha, "
                                     "Broken (unreadable: it is cut short (no \"end\" line)) (off), Fat, Thin"))
        << items();
    EXPECT_FALSE (items().contains ("Save")) << "the actions are added when the list opens";

    view->presetBox.onPopup();
    // The escaped bytes are the UTF-8 ellipsis. Rename and Delete are off because a factory preset
    // is the chosen one.
    EXPECT_TRUE (items().endsWith (juce::String::fromUTF8 (
        "Thin, Save preset\xe2\x80\xa6, Rename\xe2\x80\xa6 (off), Delete\xe2\x80\xa6 (off), Import\xe2\x80\xa6, Export\xe2\x80\xa6")))
        << items();

    // A preset added meanwhile is there the next time the list opens.
    writePreset ("", "Beta", 1.0f);
    view->presetBox.onPopup();
    // Beta has no category either, so it lands before everything in Bass.
    EXPECT_TRUE (items().contains ("Alpha, Beta, Broken")) << items();
}

TEST_F (PresetBarFixture, ChoosingAUserPresetAppliesItAndKeepsTheHostsProgram)
{
    // Programs count from 0, so 3 is Fuzz Pedal, the fourth entry.
    processor.setCurrentProgram (3);
    choose ("Fat");

    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 30.0f);
    // The preset file says "Tape", which is stored as choice 1.
    EXPECT_FLOAT_EQ (rawValue (processor, "model"), 1.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (view->presetBox.getText(), "Fat");
    EXPECT_FALSE (bar().modifiedMark.isVisible());

    // The state keeps the user preset: a new editor shows it.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    close();
    EmbraxAudioProcessor other;
    // Both processors look in the same folder, so the second one can find the preset that the
    // state names.
    other.presetSession.library() = processor.presetSession.library();
    other.setStateInformation (state.getData(), (int) state.getSize());
    embrax::MainView otherView (other);
    EXPECT_EQ (otherView.presetBox.getText(), "Fat");
    open();

    // Picking the factory program the host still has applies it.
    choose ("Fuzz Pedal");
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), factoryPresets[3].drive);
    // Item ids are the program number plus one, since ComboBox keeps id 0 for "nothing selected".
    EXPECT_EQ (view->presetBox.getSelectedId(), 4);
}

TEST_F (PresetBarFixture, ChevronsStepThroughFactoryAndUserPresetsSkippingUnreadableOnes)
{
    // Bit Burn is the last factory preset, so the first step forward crosses into the user
    // presets.
    processor.setCurrentProgram (4);
    view->showCurrentProgram();
    juce::StringArray visited;

    for (int i = 0; i < 5; ++i)
    {
        view->nextButton.onClick();
        visited.add (view->presetBox.getText());
    }

    // After Alpha the step goes over Broken to Fat, and after Thin it wraps round to the first
    // factory preset.
    EXPECT_EQ (visited.joinIntoString (", "), "Alpha, Fat, Thin, Warm Toast, Crispy Tape");
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), factoryPresets[1].drive);

    // Two steps back from Crispy Tape go to Warm Toast and then wrap round to Thin, the last user
    // preset.
    view->prevButton.onClick();
    view->prevButton.onClick();
    EXPECT_EQ (view->presetBox.getText(), "Thin");
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 5.0f);
}

TEST_F (PresetBarFixture, ModifiedMarkFollowsEditsButNotBypass)
{
    EXPECT_TRUE (bar().modifiedMark.isVisible()) << "a fresh instance is on the defaults, not program 0's values";

    choose ("Deep Fry");
    EXPECT_FALSE (bar().modifiedMark.isVisible());

    setParameter (processor, "bypass", 1.0f);
    // The mark is brought up to date by this call; without it the check would only see the state
    // from before the edit.
    view->showCurrentProgram();
    EXPECT_FALSE (bar().modifiedMark.isVisible()) << "bypass never counts";

    setParameter (processor, "heat", 12.0f);
    view->showCurrentProgram();
    EXPECT_TRUE (bar().modifiedMark.isVisible());
    EXPECT_GT (bar().modifiedMark.getX(), view->presetBox.getBounds().getCentreX()) << "after the centred name";
    EXPECT_LT (bar().modifiedMark.getRight(), view->presetBox.getRight());

    choose ("Thin");
    EXPECT_FALSE (bar().modifiedMark.isVisible());
    // Thin has a drive of 5, so 6 is an edit.
    setParameter (processor, "drive", 6.0f);
    view->showCurrentProgram();
    EXPECT_TRUE (bar().modifiedMark.isVisible()) << "user presets too";
}

TEST_F (PresetBarFixture, SaveAsksForANameAndBeforeOverwriting)
{
    setParameter (processor, "drive", 41.25f);
    // The save entry exists only once the list has been opened.
    view->presetBox.onPopup();
    choose (juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"));
    EXPECT_EQ (view->presetBox.getText(), "Warm Toast") << "the box goes back to the chosen preset";
    EXPECT_EQ (bar().dialog, nullptr) << "the question waits for the list to close";
    bar().askToSave(); // what the message loop runs next

    // A bad name is refused in place, and nothing is written.
    dialog().nameField.setText ("a/b");
    dialog().confirm();
    EXPECT_TRUE (dialog().getError().contains ("\"/\"")) << dialog().getError();
    EXPECT_FALSE (scratch.folder.getChildFile ("a").exists());

    dialog().nameField.setText ("Loud");
    // No Leads folder exists yet; saving has to create it.
    dialog().categoryBox.setText ("Leads");
    dialog().confirm();
    EXPECT_EQ (bar().dialog, nullptr);
    const auto file = scratch.folder.getChildFile ("Leads/Loud.embraxpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("drive: 41.25"));
    EXPECT_EQ (view->presetBox.getText(), "Loud");
    EXPECT_FALSE (bar().modifiedMark.isVisible());

    // The same name again asks first; cancelling keeps the old file.
    setParameter (processor, "drive", 2.0f);
    bar().askToSave();
    dialog().nameField.setText ("Loud");
    dialog().categoryBox.setText ("Leads");
    dialog().confirm();
    // Asserted, because dialog() on the next line would dereference a null pointer.
    ASSERT_NE (bar().dialog, nullptr);
    EXPECT_EQ (dialog().confirmButton.getButtonText(), "Replace");
    dialog().cancel();
    EXPECT_TRUE (file.loadFileAsString().contains ("drive: 41.25"));

    bar().askToSave();
    dialog().nameField.setText ("Loud");
    dialog().categoryBox.setText ("Leads");
    // The first confirm only raises the question, as the file exists; the second one answers it.
    dialog().confirm();
    dialog().confirm(); // Replace
    // The line break is part of the match, so that a value such as 2.5 would not pass.
    EXPECT_TRUE (file.loadFileAsString().contains ("drive: 2\n"));
}

TEST_F (PresetBarFixture, RenameAndDeleteTheChosenPreset)
{
    choose ("Fat");
    bar().askToRename();
    // Thin is in the same category as Fat, so the new name would collide with its file.
    dialog().nameField.setText ("Thin");
    dialog().confirm();
    EXPECT_TRUE (dialog().getError().contains ("exists already")) << "never over another preset";

    // The refused dialog is still open and takes another name.
    dialog().nameField.setText ("Phat");
    dialog().confirm();
    EXPECT_TRUE (scratch.folder.getChildFile ("Bass/Phat.embraxpreset").existsAsFile());
    EXPECT_FALSE (scratch.folder.getChildFile ("Bass/Fat.embraxpreset").exists());
    EXPECT_EQ (view->presetBox.getText(), "Phat");

    bar().askToDelete();
    EXPECT_TRUE (dialog().messageLabel.getText().contains ("Bass/Phat")) << "asks first";
    // Asking must not delete anything; the file goes only after the confirm.
    EXPECT_TRUE (scratch.folder.getChildFile ("Bass/Phat.embraxpreset").existsAsFile());
    dialog().confirm();
    EXPECT_FALSE (scratch.folder.getChildFile ("Bass/Phat.embraxpreset").exists());
    EXPECT_FALSE (items().contains ("Phat"));
}

TEST_F (PresetBarFixture, ImportAndExportThroughFiles)
{
    // A folder outside the library, so that a file found in the library after the import must have
    // been copied there.
    ScratchFolder elsewhere;
    setParameter (processor, "mix", 37.5f);
    // The name is given without an extension, and the export adds it.
    const auto exported = elsewhere.folder.getChildFile ("Shared");
    bar().exportFile (exported);
    const auto written = exported.withFileExtension (".embraxpreset");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (written.loadFileAsString().contains ("mix: 37.5"));

    // Moved away from 37.5 so that only the import can bring that value back.
    setParameter (processor, "mix", 100.0f);
    bar().importFile (written);
    EXPECT_FLOAT_EQ (rawValue (processor, "mix"), 37.5f);
    EXPECT_TRUE (scratch.folder.getChildFile ("Shared.embraxpreset").existsAsFile()) << "kept in the folder";
    EXPECT_EQ (view->presetBox.getText(), "Shared");

    // A file that cannot be used says so, names the file, and changes nothing.
    const auto broken = elsewhere.folder.getChildFile ("Broken.embraxpreset");
    // The format number is higher than the 1 used by the fixture's files, which is what the "newer
    // version" message answers to.
    broken.replaceWithText ("EMBRAX preset\nformat: 3\n");
    bar().importFile (broken);
    EXPECT_TRUE (dialog().messageLabel.getText().contains (broken.getFullPathName()));
    EXPECT_TRUE (dialog().messageLabel.getText().contains ("newer version"));
    EXPECT_FLOAT_EQ (rawValue (processor, "mix"), 37.5f);
}

TEST_F (PresetBarFixture, UndoRedoButtonsKeysAndTheABSwitch)
{
    EXPECT_FALSE (bar().undoButton.isEnabled());
    // This builds four steps: Crispy Tape in A, the switch to B, Thin in B, the switch back to A.
    // Each undo below takes back one of them, newest first, and the redos replay them.
    choose ("Crispy Tape");
    bar().slotBButton.onClick();
    EXPECT_TRUE (bar().slotBButton.getToggleState());
    choose ("Thin");
    bar().slotAButton.onClick();
    EXPECT_EQ (view->presetBox.getText(), "Crispy Tape");
    EXPECT_TRUE (bar().slotAButton.getToggleState());

    // Offers the key to the view first and to the bar only if the view did not take it.
    const auto key = [this] (int code, juce::ModifierKeys mods)
    { return view->keyPressed (juce::KeyPress (code, mods, 0)) || bar().handleKey (juce::KeyPress (code, mods, 0)); };

    ASSERT_TRUE (bar().undoButton.isEnabled());
    EXPECT_TRUE (key ('z', juce::ModifierKeys::commandModifier)); // back to B
    EXPECT_EQ (view->presetBox.getText(), "Thin");
    bar().undoButton.onClick(); // B's preset
    // B held Crispy Tape before Thin was chosen, so the text matches A's although slot B is
    // showing.
    EXPECT_EQ (view->presetBox.getText(), "Crispy Tape");
    EXPECT_TRUE (bar().redoButton.isEnabled());
    EXPECT_TRUE (key ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view->presetBox.getText(), "Thin");
    // This redoes the switch to A, the newest step, so nothing is left to redo.
    EXPECT_TRUE (key ('y', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (view->presetBox.getText(), "Crispy Tape");
    EXPECT_FALSE (bar().redoButton.isEnabled());

    bar().copyAToBButton.onClick();
    bar().slotBButton.onClick();
    EXPECT_EQ (view->presetBox.getText(), "Crispy Tape") << "B is a copy of A now";
}

#ifdef EMBRAX_RENDER_TOOL
TEST_F (PresetBarFixture, TheRendererUsesWhatTheEditorSavesAndTheOtherWayRound)
{
    // Both look in $XDG_DATA_HOME/EMBRAX/Presets.
    const auto before = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ::setenv ("XDG_DATA_HOME", scratch.folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    close();
    processor.presetSession.library() = PresetLibrary (PresetFile::defaultFolder());
    open();

    // Runs the renderer with these arguments, expects exit code 0 and returns what it printed.
    const auto tool = [] (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command { EMBRAX_RENDER_TOOL };
        command.addArray (arguments);
        EXPECT_TRUE (process.start (command));
        // Reading comes before waiting: a tool blocked on a full output pipe would never finish.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 0u) << output;
        return output;
    };

    setParameter (processor, "drive", 23.6f);
    setParameter (processor, "model", 2.0f);
    bar().askToSave();
    dialog().nameField.setText ("From Editor");
    dialog().categoryBox.setText ("Shared");
    dialog().confirm();

    const auto listed = tool ({ "--preset", "Shared/From Editor", "--list" });
    EXPECT_TRUE (listed.contains ("Shared/From Editor")) << listed;
    EXPECT_TRUE (listed.contains ("23.6 dB")) << listed;
    EXPECT_TRUE (listed.contains ("Transistor")) << listed;

    tool ({ "--set", "drive=7.77", "--set", "model=Tape", "--save-preset", "Shared/From Tool" });
    // Another process wrote the file, so the list has to be filled again before the preset can be
    // chosen.
    view->presetBox.onPopup();
    choose ("From Tool");
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 7.77f);
    EXPECT_FLOAT_EQ (rawValue (processor, "model"), 1.0f);
    EXPECT_FALSE (bar().modifiedMark.isVisible());

    ::setenv ("XDG_DATA_HOME", before.toRawUTF8(), 1);
}
#endif
