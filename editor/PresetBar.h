#pragma once

#include "editor/PresetDialog.h"
#include "processor/EmbraxAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace embrax
{

/** The preset selector: a combo box that refills its list from the preset
    folder each time it opens. */
class PresetBox : public juce::ComboBox
{
public:
    PresetBox() :
        juce::ComboBox (juce::String())
    {
    }

    std::function<void()> onPopup;

    void showPopup() override
    {
        if (onPopup)
            onPopup();

        juce::ComboBox::showPopup();
    }
};

/** Everything the editor does with presets besides the chevrons' look: the
    preset box's list (factory presets, then the user's by category, then
    save, rename, delete, import and export), the modified mark on the preset
    name, the A/B switch with its two copies, undo and redo with their keys,
    and the questions these ask, shown inside the editor.

    It covers the whole view but takes no clicks itself: only its buttons and
    an open dialog do. Message thread only. */
class PresetBar : public juce::Component, private juce::KeyListener
{
public:
    PresetBar (EmbraxAudioProcessor&, PresetBox& presetBox);
    ~PresetBar() override;

    /** Shows the chosen preset, the modified mark and which buttons can be
        used, from the processor's state; applies nothing. */
    void refresh();

    /** Reads the preset folder again and refills the box; with the actions
        (save, rename, ...) after the presets when it is about to open. */
    void rebuildList (bool withActions = false);

    /** The chevrons: the previous (-1) or next (+1) preset of the factory
        presets followed by the user's, wrapping around; always applies. */
    void step (int delta);

    void askToSave();
    void askToRename();
    void askToDelete();
    void importPreset();
    void exportPreset();

    /** Imports a preset file into the folder and chooses it (what Import does with the chosen file). */
    void importFile (const juce::File& file);

    /** Writes the current settings to a file (what Export does with the chosen file). */
    void exportFile (const juce::File& file);

    /** Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. */
    bool handleKey (const juce::KeyPress& key);

    void resized() override;
    void parentHierarchyChanged() override;

    /** The user presets as the list last showed them. */
    const std::vector<PresetLibrary::Item>& listedPresets() const noexcept { return userPresets; }

    /** Item IDs of the preset box beyond the factory presets (1 to 5). */
    static constexpr int firstUserItem = 101;
    enum ActionItem
    {
        saveItem = 10001,
        renameItem,
        deleteItem,
        importItem,
        exportItem
    };

    /** The mark beside the name while the settings differ from the chosen preset's. */
    class ModifiedMark : public juce::Component
    {
    public:
        ModifiedMark();
        void paint (juce::Graphics&) override;
    };

    juce::TextButton undoButton { "undo" }, redoButton { "redo" };
    juce::TextButton slotAButton { "A" }, slotBButton { "B" };
    juce::TextButton copyAToBButton { "A > B" }, copyBToAButton { "B > A" };
    ModifiedMark modifiedMark;
    std::unique_ptr<PresetDialog> dialog;

private:
    // The key listener's callback; the component's own keyPressed stays as it is.
    bool keyPressed (const juce::KeyPress& key) override { return juce::Component::keyPressed (key); }
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return handleKey (key); }

    void chooseFromBox();
    void addActions();
    void showDialog (const PresetDialog::Options&,
                     std::function<void (const juce::String&, const juce::String&)> onConfirm);
    void showNotice (const juce::String& title, const juce::String& message);
    void closeDialog();
    void retireDialog();
    void saveAs (const juce::String& category, const juce::String& name, bool overwrite);
    int listedIndexOfChoice() const;
    juce::StringArray categories() const;
    void afterChange();

    PresetSession& session;
    PresetBox& box;
    std::vector<PresetLibrary::Item> userPresets;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastFolder;
    juce::Component::SafePointer<juce::Component> keyParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace embrax
