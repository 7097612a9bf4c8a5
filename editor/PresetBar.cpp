/*
 * Connects the preset box, the undo, redo and A/B buttons, and the preset dialogs to the
 * processor's preset session. The session holds the actual state; after an action, refresh() reads
 * it back into the controls, so nothing here has to track what changed. rebuildList() reads the
 * user presets and gives them box ids by position, which chooseFromBox() and refresh() translate
 * back, so list and vector are always replaced together. Questions are asked in one dialog at a
 * time, and their answers arrive later through callbacks.
 */
#include "editor/PresetBar.h"

#include "compat/JuceCompat.h"
#include "widgets/Palette.h"

namespace embrax
{

namespace
{
constexpr int numFactory = EmbraxAudioProcessor::numPrograms;

void styleButton (juce::TextButton& button, const juce::String& tooltip)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::panel);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::accentDeep);
    button.setColour (juce::TextButton::textColourOffId, Palette::text);
    button.setColour (juce::TextButton::textColourOnId, Palette::textBright);
    // JUCE's stock look-and-feel takes a text button's outline from the combo box's colour id.
    button.setColour (juce::ComboBox::outlineColourId, Palette::outline);
    button.setTooltip (tooltip);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

PresetBar::ModifiedMark::ModifiedMark()
{
    // The mark lies over the box, so clicks on it must reach the box below.
    setInterceptsMouseClicks (false, false);
    setTitle ("modified");
}

void PresetBar::ModifiedMark::paint (juce::Graphics& g)
{
    g.setColour (Palette::accent);
    g.setFont (makeFont (15.0f, 0.0f));
    g.drawText ("*", getLocalBounds(), juce::Justification::centred, false);
}

PresetBar::PresetBar (EmbraxAudioProcessor& p, PresetBox& presetBox) :
    session (p.presetSession),
    box (presetBox)
{
    // The bar itself lets clicks through to the view beneath, while its children still receive
    // theirs.
    setInterceptsMouseClicks (false, true);

    styleButton (undoButton, "Undo the last change (Ctrl+Z)");
    styleButton (redoButton, "Redo (Ctrl+Shift+Z or Ctrl+Y)");
    styleButton (slotAButton, "Settings A");
    styleButton (slotBButton, "Settings B");
    styleButton (copyAToBButton, "Copy the settings of A to B");
    styleButton (copyBToAButton, "Copy the settings of B to A");
    // The toggle state shows which slot is active and is set by refresh(), so a click must not
    // flip it by itself.
    slotAButton.setClickingTogglesState (false);
    slotBButton.setClickingTogglesState (false);

    undoButton.onClick = [this]
    {
        session.undo();
        afterChange();
    };
    redoButton.onClick = [this]
    {
        session.redo();
        afterChange();
    };

    const auto switchTo = [this] (int slot)
    {
        // switchSlot() takes no target, so it is called only when the other slot is wanted; a
        // click on the active slot changes nothing.
        if (session.getActiveSlot() != slot)
            session.switchSlot();

        afterChange();
    };

    // The helper is copied into each handler, because the local one is gone when the constructor
    // returns.
    slotAButton.onClick = [switchTo] { switchTo (0); };
    slotBButton.onClick = [switchTo] { switchTo (1); };
    copyAToBButton.onClick = [this]
    {
        session.copySlot (0, 1);
        afterChange();
    };
    copyBToAButton.onClick = [this]
    {
        session.copySlot (1, 0);
        afterChange();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &undoButton,
                                                                 &redoButton,
                                                                 &slotAButton,
                                                                 &slotBButton,
                                                                 &copyAToBButton,
                                                                 &copyBToAButton })
        addAndMakeVisible (*child);

    // Added hidden; refresh() shows it when the settings are modified.
    addChildComponent (modifiedMark);

    // The list is read again each time it opens, so it shows the presets as they are then. Only
    // this build adds the actions.
    box.onPopup = [this] { rebuildList (true); };
    box.onChange = [this] { chooseFromBox(); };

    // The file choosers start in the library's folder until an import or export moves them
    // elsewhere.
    lastFolder = session.library().getFolder();
    rebuildList();
}

PresetBar::~PresetBar()
{
    // The box belongs to the view and outlives this bar. Both callbacks capture this, so they have
    // to go first.
    box.onPopup = nullptr;
    box.onChange = nullptr;

    if (keyParent != nullptr)
        keyParent->removeKeyListener (this);
}

void PresetBar::parentHierarchyChanged()
{
    // The keys reach the view's listeners from whichever control has the focus.
    if (keyParent != getParentComponent())
    {
        if (keyParent != nullptr)
            keyParent->removeKeyListener (this);

        keyParent = getParentComponent();

        if (keyParent != nullptr)
            keyParent->addKeyListener (this);
    }
}

void PresetBar::resized()
{
    // Undo and redo left of the display, the slots right of it.
    undoButton.setBounds (34, 100, 44, 24);
    redoButton.setBounds (82, 100, 44, 24);
    slotAButton.setBounds (634, 100, 44, 24);
    slotBButton.setBounds (682, 100, 44, 24);
    copyAToBButton.setBounds (634, 130, 92, 22);
    copyBToAButton.setBounds (634, 156, 92, 22);

    if (dialog != nullptr)
        dialog->setBounds (getLocalBounds());

    // The modified mark is placed from the box's bounds, so it has to be placed again after a new
    // layout.
    refresh();
}

//==============================================================================
int PresetBar::listedIndexOfChoice() const
{
    // Returns -1 both for a factory preset and for a user preset that is chosen but no longer in
    // the list. refresh() tells the two apart by the choice's own path.
    const auto chosen = session.getChoice().userPreset;

    if (chosen.isEmpty())
        return -1;

    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].path() == chosen)
            return (int) i;

    return -1;
}

// Each category once, in list order; presets without one add nothing. Unreadable presets count
// too.
juce::StringArray PresetBar::categories() const
{
    juce::StringArray names;

    for (const auto& item : userPresets)
        if (item.category.isNotEmpty())
            names.addIfNotAlreadyThere (item.category);

    return names;
}

void PresetBar::rebuildList (bool withActions)
{
    userPresets = session.listUserPresets();

    // Nothing here may notify, or clearing the box would run chooseFromBox() as if the user had
    // chosen something.
    box.clear (juce::dontSendNotification);

    // Item ids start at 1 because JUCE uses 0 for "nothing selected": program 0 has id 1.
    for (int i = 0; i < numFactory; ++i)
        box.addItem (factoryPresets[(size_t) i].name, i + 1);

    // Differs from the empty category, so presets without a category get their heading too.
    juce::String category = "-";

    for (size_t i = 0; i < userPresets.size(); ++i)
    {
        const auto& item = userPresets[i];

        // A heading appears wherever the category changes from one item to the next, so the
        // session has to deliver the presets grouped by category for each heading to appear once.
        if (item.category != category)
        {
            category = item.category;
            box.addSeparator();
            box.addSectionHeading (category.isEmpty() ? juce::String ("User presets") : category);
        }

        // The id carries the index into userPresets: the third preset has firstUserItem + 2, and
        // chooseFromBox() subtracts firstUserItem to find it again. Unreadable presets use up an
        // id as well, which keeps the two in step.
        const auto id = firstUserItem + (int) i;

        if (item.problem.isEmpty())
        {
            box.addItem (item.name, id);
        }
        else
        {
            // Shown with the reason, and not to be chosen.
            box.addItem (item.name + " (unreadable: " + item.problem + ")", id);
            box.setItemEnabled (id, false);
        }
    }

    if (withActions)
        addActions();

    // Clearing the box dropped its selection, so it is set again from the session.
    refresh();
}

void PresetBar::addActions()
{
    box.addSeparator();
    box.addItem (juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"), saveItem);
    // Rename and Delete need a file from the list. They are disabled for a factory preset and for
    // a chosen user preset that has gone from the list.
    const auto userChosen = listedIndexOfChoice() >= 0;
    box.addItem (juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), renameItem);
    box.setItemEnabled (renameItem, userChosen);
    box.addItem (juce::String::fromUTF8 ("Delete\xe2\x80\xa6"), deleteItem);
    box.setItemEnabled (deleteItem, userChosen);
    box.addItem (juce::String::fromUTF8 ("Import\xe2\x80\xa6"), importItem);
    box.addItem (juce::String::fromUTF8 ("Export\xe2\x80\xa6"), exportItem);
}

void PresetBar::refresh()
{
    const auto choice = session.getChoice();
    const auto listed = listedIndexOfChoice();

    // Three cases: a factory preset is selected by its id, a listed user preset by its position,
    // and a user preset that is not in the list has only its name shown, with no item to select.
    // None of them notifies, so showing a choice never applies it.
    if (choice.userPreset.isEmpty())
        box.setSelectedId (choice.program + 1, juce::dontSendNotification);
    else if (listed >= 0)
        box.setSelectedId (firstUserItem + listed, juce::dontSendNotification);
    else
        box.setText (session.getChosenName(), juce::dontSendNotification);

    // The mark sits right after the name, which the box shows centred.
    const auto modified = session.isModified();

    if (modified)
    {
        // Measured from the text the box shows now, so the box must have been set first.
        const auto width = compat::stringWidth (makeFont (13.0f, 0.04f), box.getText());
        // These bounds are in the coordinates of the box's parent but are used as the bar's own,
        // so the bar has to start at that parent's origin.
        const auto boxBounds = box.getBounds();
        // With the box centred on 380 and a name 80 wide, the mark starts at 380 + 40 + 1 = 421. A
        // long name stops it 30 before the right edge, where the 12 wide mark still leaves 18
        // free.
        const auto x =
            juce::jmin (boxBounds.getRight() - 30, boxBounds.getCentreX() + juce::roundToInt (width / 2.0f) + 1);
        modifiedMark.setBounds (x, boxBounds.getY() + 4, 12, boxBounds.getHeight() - 8);
    }

    modifiedMark.setVisible (modified);

    undoButton.setEnabled (session.canUndo());
    redoButton.setEnabled (session.canRedo());
    slotAButton.setToggleState (session.getActiveSlot() == 0, juce::dontSendNotification);
    slotBButton.setToggleState (session.getActiveSlot() == 1, juce::dontSendNotification);
}

void PresetBar::afterChange() { refresh(); }

//==============================================================================
void PresetBar::chooseFromBox()
{
    // Ids from 1 to numFactory are factory presets and those from firstUserItem on are user
    // presets. Anything else is treated as an action.
    const auto id = box.getSelectedId();
    const auto choice = session.getChoice();

    if (id >= 1 && id <= numFactory)
    {
        // Choosing the preset that is already current applies nothing, so
        // edits made since it was loaded survive.
        if (id - 1 != choice.program || choice.userPreset.isNotEmpty())
            session.chooseFactory (id - 1);
    }
    else if (id >= firstUserItem && id < firstUserItem + (int) userPresets.size())
    {
        const auto& item = userPresets[(size_t) (id - firstUserItem)];

        // Choosing the current user preset again applies nothing either. If loading fails, the
        // refresh at the end puts the box back to what the session really has chosen.
        if (item.path() != choice.userPreset)
            if (const auto error = session.chooseUser (item); error.isNotEmpty())
                showNotice ("Preset not loaded", "\"" + item.file.getFullPathName() + "\" cannot be used: " + error);
    }
    else
    {
        refresh(); // the box goes back to the chosen preset before the action runs
        const auto action = id;
        // The bar may be deleted before the message arrives; the safe pointer is null then and the
        // action is dropped.
        juce::Component::SafePointer<PresetBar> self (this);

        // After the list has closed.
        juce::MessageManager::callAsync (
            [self, action]
            {
                if (self == nullptr)
                    return;

                switch (action)
                {
                    case saveItem:
                        self->askToSave();
                        break;
                    case renameItem:
                        self->askToRename();
                        break;
                    case deleteItem:
                        self->askToDelete();
                        break;
                    case importItem:
                        self->importPreset();
                        break;
                    case exportItem:
                        self->exportPreset();
                        break;
                    // Also reached by id 0, when the box has no item selected.
                    default:
                        break;
                }
            });
        return;
    }

    refresh();
}

void PresetBar::step (int delta)
{
    // Factory presets, then every user preset that can be loaded, in list order.
    std::vector<int> readable;

    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].problem.isEmpty())
            readable.push_back ((int) i);

    const auto count = numFactory + (int) readable.size();
    const auto listed = listedIndexOfChoice();
    // The starting point if no readable user preset is chosen. With a chosen one that has vanished
    // or cannot be read, stepping goes on from the program number.
    auto position = session.getChoice().program;

    for (size_t i = 0; i < readable.size(); ++i)
        if (readable[i] == listed)
            position = numFactory + (int) i;

    // C++ keeps the sign in a remainder, hence the second one. With 10 presets, going back from
    // position 0 gives -1 % 10 = -1, then -1 + 10 = 9, the last preset.
    position = ((position + delta) % count + count) % count;

    // Positions from numFactory on go through readable back to an index in userPresets.
    if (position < numFactory)
        session.chooseFactory (position);
    else if (const auto error = session.chooseUser (userPresets[(size_t) readable[(size_t) (position - numFactory)]]);
             error.isNotEmpty())
        rebuildList(); // the file changed since the list was read

    refresh();
}

bool PresetBar::handleKey (const juce::KeyPress& key)
{
    // While a question is open, undo and redo are off, so the settings it asks about do not change
    // by these keys.
    if (dialog != nullptr)
        return false;

    const auto mods = key.getModifiers();

    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS.
    if (! mods.isCommandDown())
        return false;

    // Letter key codes can arrive in upper case, so they are lowered before the comparison.
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (code == 'z' && ! mods.isShiftDown())
        session.undo();
    else if ((code == 'z' && mods.isShiftDown()) || code == 'y')
        session.redo();
    else
        return false;

    afterChange();
    // The key counts as used even if there was nothing to undo or redo.
    return true;
}

//==============================================================================
void PresetBar::showDialog (const PresetDialog::Options& options,
                            std::function<void (const juce::String&, const juce::String&)> onConfirm)
{
    // A question that follows another (replace after save) is asked from the
    // first one's handler: that one goes as closeDialog() lets it go.
    retireDialog();
    // The member is null at this point, since retireDialog() has moved the earlier dialog out.
    dialog = std::make_unique<PresetDialog> (options);
    // The handler receives the name first and the category second.
    dialog->onConfirm = std::move (onConfirm);
    dialog->onCancel = [this] { closeDialog(); };
    addAndMakeVisible (*dialog);
    dialog->setBounds (getLocalBounds());
    // The call JUCE makes when the dialog is added comes before it has its bounds; this one comes
    // after.
    dialog->parentHierarchyChanged();
}

// Replaces any open question, as there is only one dialog at a time. Confirming and cancelling
// both just close it.
void PresetBar::showNotice (const juce::String& title, const juce::String& message)
{
    PresetDialog::Options options;
    options.title = title;
    options.message = message;
    options.cancelText = {};
    showDialog (options, [this] (const juce::String&, const juce::String&) { closeDialog(); });
}

void PresetBar::retireDialog()
{
    // Not deleted while one of its own handlers is still running.
    if (dialog != nullptr)
    {
        dialog->setVisible (false);
        // The message owns the dialog from here and deletes it once it has been handled. A shared
        // pointer is used because the callback has to be copyable. The member becomes null at
        // once, so the rest of the class sees no open dialog.
        juce::MessageManager::callAsync ([old = std::shared_ptr<PresetDialog> (std::move (dialog))] {});
    }
}

void PresetBar::closeDialog()
{
    retireDialog();
    refresh();
}

// Called first with overwrite false. If the name is taken, nothing is replaced yet: the question's
// confirm handler calls this again with overwrite true, which cannot lead to the same question a
// second time.
void PresetBar::saveAs (const juce::String& category, const juce::String& name, bool overwrite)
{
    const auto outcome = session.saveCurrent (category, name, overwrite);

    if (outcome.exists && ! overwrite)
    {
        PresetDialog::Options options;
        options.title = "Replace preset?";
        options.message = "A preset named \"" + name + "\""
                          + (category.isEmpty() ? juce::String() : " in \"" + category + "\"")
                          + " exists already. Replace it with the current settings?";
        options.confirmText = "Replace";
        // The handler takes its own copies of the category and name, as it runs long after this
        // call has returned.
        showDialog (options,
                    [this, category, name] (const juce::String&, const juce::String&)
                    { saveAs (category, name, true); });
        return;
    }

    if (! outcome.ok)
    {
        // The error appears in the question still open, so the user can correct the entry or
        // cancel.
        if (dialog != nullptr)
            dialog->showError (outcome.message);
        else
            showNotice ("Preset not saved", outcome.message);

        return;
    }

    closeDialog();
    // Reads the presets again, so that the new one is in the list and can be selected.
    rebuildList();
}

void PresetBar::askToSave()
{
    const auto choice = session.getChoice();
    PresetDialog::Options options;
    options.title = juce::String::fromUTF8 ("Save preset\xe2\x80\xa6");
    options.message = "A name for the current settings, and a category (a folder) if you like.";
    options.confirmText = "Save";
    options.asksName = true;
    // A user preset suggests its own name, ready to be saved over; a factory preset suggests none.
    options.name = choice.userPreset.isNotEmpty() ? session.getChosenName() : juce::String();
    options.asksCategory = true;
    options.categories = categories();
    // The category is the part of the path before the last slash: "Bass/Deep" gives "Bass".
    options.category = choice.userPreset.upToLastOccurrenceOf ("/", false, false);

    // Without a slash the call above returns the whole path, so "Deep" would be offered as a
    // category; it is cleared here.
    if (! choice.userPreset.containsChar ('/'))
        options.category.clear();

    showDialog (options,
                [this] (const juce::String& name, const juce::String& category)
                {
                    // Returning after an error leaves the dialog open with what was typed.
                    if (const auto problem = PresetFile::problemWithName (name); problem.isNotEmpty())
                        return dialog->showError (problem);

                    // The category is optional, so it is checked only when given, by the same
                    // rules as a name.
                    if (category.isNotEmpty())
                        if (const auto problem = PresetFile::problemWithName (category); problem.isNotEmpty())
                            return dialog->showError ("Category: " + problem);

                    // The order changes here: saveAs() takes the category before the name.
                    saveAs (category, name, false);
                });
}

void PresetBar::askToRename()
{
    const auto listed = listedIndexOfChoice();

    // Checked again although the item is disabled without a listed preset, because the action runs
    // after the list has closed and the choice may have changed.
    if (listed < 0)
        return;

    // A copy, since userPresets may be rebuilt while the dialog is open and a reference would
    // dangle.
    const auto item = userPresets[(size_t) listed];
    PresetDialog::Options options;
    options.title = "Rename preset";
    options.message = "A new name for \"" + item.name + "\".";
    options.confirmText = "Rename";
    options.asksName = true;
    options.name = item.name;

    showDialog (options,
                [this, item] (const juce::String& name, const juce::String&)
                {
                    const auto outcome = session.rename (item, name);

                    if (! outcome.ok)
                        return dialog->showError (outcome.message);

                    // The list is read again because the renamed file has a new path, which the
                    // choice is matched against.
                    closeDialog();
                    rebuildList();
                });
}

void PresetBar::askToDelete()
{
    const auto listed = listedIndexOfChoice();

    if (listed < 0)
        return;

    // Copied so that confirming deletes the preset the question named, even if another has been
    // chosen meanwhile.
    const auto item = userPresets[(size_t) listed];
    PresetDialog::Options options;
    options.title = "Delete preset?";
    options.message = "Delete the preset \"" + item.path() + "\"? Its file goes for good.";
    options.confirmText = "Delete";

    showDialog (options,
                [this, item] (const juce::String&, const juce::String&)
                {
                    const auto outcome = session.remove (item);

                    if (! outcome.ok)
                        return dialog->showError (outcome.message);

                    closeDialog();
                    rebuildList();
                });
}

void PresetBar::importPreset()
{
    // Kept in a member because launchAsync() returns at once and the chooser has to live until the
    // user answers.
    fileChooser =
        std::make_unique<juce::FileChooser> ("Import a preset", lastFolder, juce::String ("*") + PresetFile::extension);
    juce::Component::SafePointer<PresetBar> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled chooser gives an empty file, and nothing is
                                  // imported.
                                  if (self != nullptr && chooser.getResult() != juce::File())
                                      self->importFile (chooser.getResult());
                              });
}

void PresetBar::importFile (const juce::File& file)
{
    // Remembered even if the import fails, so the next chooser opens in the same folder.
    lastFolder = file.getParentDirectory();
    const auto read = PresetFile::load (file);
    // If the file could not be loaded, the interpretation stays without values, and the check
    // below catches both failures. It runs before anything is saved, so a file that cannot be used
    // never gets into the library.
    const auto interpretation =
        read.contents.has_value() ? session.interpret (*read.contents) : PresetSession::Interpretation {};

    if (! interpretation.values.has_value())
        return showNotice ("Preset not imported",
                           "\"" + file.getFullPathName() + "\" cannot be used: "
                               + (read.contents.has_value() ? interpretation.error : read.error));

    // Kept under the file's own name in the folder, then chosen.
    auto name = file.getFileNameWithoutExtension();

    // A file name that cannot serve as a preset name gives way to the name stored in the preset.
    if (PresetFile::problemWithName (name).isNotEmpty())
        name = read.contents->name;

    // The library gets the contents written out anew, not a copy of the file's bytes.
    const auto text = PresetFile::write (*read.contents);
    // Captures by value because it may run much later, from the replace question's handler.
    const auto finish = [this, name, interpretation]
    {
        // The saved preset has to be in userPresets before the loop can find it. Only items
        // without a category match, since imports are saved without one.
        rebuildList();

        for (const auto& item : userPresets)
            if (item.category.isEmpty() && item.name == name)
                session.chooseUser (item);

        refresh();

        if (! interpretation.notes.isEmpty())
            showNotice ("Preset imported", "\"" + name + "\": " + interpretation.notes.joinIntoString ("; ") + ".");
    };

    // The first attempt never overwrites; an existing preset is replaced only after the user
    // confirms.
    const auto outcome = session.library().save ({}, name, text, false);

    if (outcome.exists)
    {
        PresetDialog::Options options;
        options.title = "Replace preset?";
        options.message = "A preset named \"" + name + "\" exists already. Replace it with the imported one?";
        options.confirmText = "Replace";
        showDialog (options,
                    [this, name, text, finish] (const juce::String&, const juce::String&)
                    {
                        if (const auto replaced = session.library().save ({}, name, text, true); ! replaced.ok)
                            return dialog->showError (replaced.message);

                        // The question is closed before finish() runs, because finish() may open a
                        // notice that closing afterwards would take away.
                        closeDialog();
                        finish();
                    });
        return;
    }

    if (! outcome.ok)
        return showNotice ("Preset not imported", outcome.message);

    finish();
}

void PresetBar::exportPreset()
{
    const auto name = session.getChosenName();
    // The chosen preset's name is suggested as the file name, or "preset" if it breaks the naming
    // rules.
    fileChooser = std::make_unique<juce::FileChooser> (
        "Export the settings as a preset",
        lastFolder.getChildFile ((PresetFile::problemWithName (name).isEmpty() ? name : juce::String ("preset"))
                                 + PresetFile::extension),
        juce::String ("*") + PresetFile::extension);
    juce::Component::SafePointer<PresetBar> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  if (self != nullptr && chooser.getResult() != juce::File())
                                      self->exportFile (chooser.getResult());
                              });
}

void PresetBar::exportFile (const juce::File& chosen)
{
    // Another extension is replaced, not added to: "Bass.txt" becomes "Bass" with the preset
    // extension.
    const auto file =
        chosen.hasFileExtension (PresetFile::extension) ? chosen : chosen.withFileExtension (PresetFile::extension);
    lastFolder = file.getParentDirectory();

    if (const auto outcome = session.exportTo (file); ! outcome.ok)
        showNotice ("Preset not exported", outcome.message);
}

} // namespace embrax
