/*
 * Builds a question panel from the options and hands the answer to its owner through two
 * callbacks. The buttons, the name field's own Enter and Escape, and keys that reach the dialog
 * itself end in confirm() or cancel(), which call onConfirm or onCancel and leave closing to the
 * owner. The same option flags that show a field also reserve its space in resized(), so the two
 * stay in step.
 */
#include "editor/PresetDialog.h"

#include "widgets/Palette.h"

namespace embrax
{

PresetDialog::PresetDialog (const Options& dialogOptions) :
    confirmButton (dialogOptions.confirmText),
    cancelButton (dialogOptions.cancelText),
    options (dialogOptions)
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setTitle (options.title);

    titleLabel.setText (options.title, juce::dontSendNotification);
    titleLabel.setFont (makeFont (14.0f, 0.05f));
    titleLabel.setColour (juce::Label::textColourId, Palette::textBright);
    messageLabel.setText (options.message, juce::dontSendNotification);
    messageLabel.setFont (makeFont (12.0f, 0.02f));
    messageLabel.setColour (juce::Label::textColourId, Palette::text);
    messageLabel.setJustificationType (juce::Justification::topLeft);
    errorLabel.setFont (makeFont (12.0f, 0.02f));
    errorLabel.setColour (juce::Label::textColourId, Palette::hot);
    errorLabel.setJustificationType (juce::Justification::topLeft);

    for (auto* label : { &titleLabel, &messageLabel, &errorLabel })
        addAndMakeVisible (*label);

    nameField.setText (options.name, false);
    nameField.setTitle ("Name");
    nameField.setColour (juce::TextEditor::backgroundColourId, Palette::screen);
    nameField.setColour (juce::TextEditor::textColourId, Palette::textBright);
    nameField.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    nameField.onReturnKey = [this] { confirm(); };
    nameField.onEscapeKey = [this] { cancel(); };
    // Editing the name clears what showError() left, so an old message does not stay beside new
    // text.
    nameField.onTextChange = [this] { errorLabel.setText ({}, juce::dontSendNotification); };
    addChildComponent (nameField);
    nameField.setVisible (options.asksName);

    // The category is chosen apart from the name: one of the folders there
    // are, or a new one typed in; empty for none.
    categoryBox.setEditableText (true);
    categoryBox.setTitle ("Category");
    categoryBox.setTextWhenNothingSelected ("(no category)");
    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected".
    categoryBox.addItemList (options.categories, 1);
    categoryBox.setText (options.category, juce::dontSendNotification);
    addChildComponent (categoryBox);
    categoryBox.setVisible (options.asksCategory);

    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };

    for (auto* button : { &confirmButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, Palette::panel);
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
    }

    // Must follow the loop, which gives both buttons the plain colours.
    confirmButton.setColour (juce::TextButton::buttonColourId, Palette::accentDeep);
    confirmButton.setColour (juce::TextButton::textColourOffId, Palette::textBright);
    addAndMakeVisible (confirmButton);
    cancelButton.setVisible (options.cancelText.isNotEmpty());
    // addChildComponent keeps the visibility set above; addAndMakeVisible would show an empty
    // second button on a notice.
    addChildComponent (cancelButton);
}

void PresetDialog::parentHierarchyChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    // Focus can only be grabbed once the dialog is on screen, and this callback also runs when it
    // is removed from its parent.
    if (isShowing())
    {
        if (options.asksName)
            nameField.grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

// Both texts are passed on trimmed, even from a hidden field, which then still holds its initial
// option value. An empty name is not refused here; that is left to onConfirm.
void PresetDialog::confirm()
{
    if (onConfirm)
        onConfirm (nameField.getText().trim(), categoryBox.getText().trim());
}

void PresetDialog::cancel()
{
    if (onCancel)
        onCancel();
}

void PresetDialog::showError (const juce::String& message)
{
    errorLabel.setText (message, juce::dontSendNotification);

    if (options.asksName)
        nameField.grabKeyboardFocus();
}

// Reached when the dialog has the focus or a focused child leaves a key unused; the name field
// handles Enter and Escape through its own callbacks.
bool PresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }

    return true; // nothing behind the dialog sees the keyboard meanwhile
}

// Shared by paint() and resized() so that the drawn panel and the controls agree. In a 1000 x 600
// view the panel starts at (300, 185).
juce::Rectangle<int> PresetDialog::panelBounds() const
{
    return juce::Rectangle<int> (400, 230).withCentre (getLocalBounds().getCentre());
}

void PresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));

    const auto panel = panelBounds().toFloat();
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (Palette::accentDeep);
    // The one-pixel line is centred on its path, so half a pixel inwards keeps it within the
    // panel.
    g.drawRoundedRectangle (panel.reduced (0.5f), 6.0f, 1.0f);
}

void PresetDialog::resized()
{
    auto area = panelBounds().reduced (16, 12);
    titleLabel.setBounds (area.removeFromTop (22));
    auto buttons = area.removeFromBottom (28);
    confirmButton.setBounds (buttons.removeFromRight (110));
    buttons.removeFromRight (10);
    cancelButton.setBounds (buttons.removeFromRight (90));
    area.removeFromBottom (6);
    errorLabel.setBounds (area.removeFromBottom (34));

    // Fields are taken from the bottom up, so the category ends up below the name. The message
    // gets what is left: 116 pixels of height with no field, 90 with one, 58 with both and their
    // gap.
    if (options.asksCategory)
        categoryBox.setBounds (area.removeFromBottom (26));

    if (options.asksCategory && options.asksName)
        area.removeFromBottom (6);

    if (options.asksName)
        nameField.setBounds (area.removeFromBottom (26));

    messageLabel.setBounds (area);
}

} // namespace embrax
