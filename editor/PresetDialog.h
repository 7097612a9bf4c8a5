#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace embrax
{

/** A question inside the editor (not a window of its own): a title, a
    message, optionally a name field and a category field, and a confirm and a
    cancel button. It covers its parent, darkening it, so that nothing behind
    it can be clicked while it is open. Enter confirms, Escape cancels.

    onConfirm decides: it closes the dialog (through its owner) or calls
    showError() to keep it open with a message. */
class PresetDialog : public juce::Component
{
public:
    struct Options
    {
        juce::String title, message;
        juce::String confirmText = "OK";
        juce::String cancelText = "Cancel"; // empty: a notice with one button
        bool asksName = false;
        juce::String name;
        bool asksCategory = false;
        juce::StringArray categories;
        juce::String category;
    };

    explicit PresetDialog (const Options& options);

    std::function<void (const juce::String& name, const juce::String& category)> onConfirm;
    std::function<void()> onCancel;

    void showError (const juce::String& message);
    juce::String getError() const { return errorLabel.getText(); }

    void confirm();
    void cancel();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    juce::Label titleLabel, messageLabel, errorLabel;
    juce::TextEditor nameField;
    juce::ComboBox categoryBox;
    juce::TextButton confirmButton, cancelButton;

private:
    juce::Rectangle<int> panelBounds() const;

    Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDialog)
};

} // namespace embrax
