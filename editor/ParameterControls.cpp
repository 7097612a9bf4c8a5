/*
 * Gives a switch and a selector their mouse and keyboard handling, and builds tooltip texts from
 * the parameter table. Clicks and chosen items go through the JUCE base class, so the attachment
 * bound to the control carries them to the parameter. Values from the menu and resets to the
 * default skip the control and are written to the parameter as one complete gesture. Keys that
 * neither control handles fall through to the base class.
 */
#include "editor/ParameterControls.h"

namespace embrax
{

juce::String tooltipFor (const ParameterInfo& info)
{
    return juce::String (info.description) + " (" + info.rangeText() + ")";
}

juce::String tooltipFor (const char* parameterId)
{
    const auto* info = findParameterInfo (parameterId);
    // An unknown ID stops a debug build here; a release build returns an empty text instead.
    jassert (info != nullptr);
    return info != nullptr ? tooltipFor (*info) : juce::String();
}

//==============================================================================
ParameterToggle::ParameterToggle (juce::RangedAudioParameter& p, const juce::String& buttonText) :
    juce::ToggleButton (buttonText),
    parameter (p),
    menu (*this, p, [&p] (float normalised) { ParameterMenu::setAsCompleteGesture (p, normalised); })
{
    // The title is what screen readers announce; the name is cut to 64 characters at most.
    setTitle (p.getName (64));
}

void ParameterToggle::mouseDown (const juce::MouseEvent& e)
{
    // A right-click is the menu's, never a toggle.
    if (e.mods.isPopupMenu())
    {
        menu.showAt (e.getScreenPosition());
        return;
    }

    juce::ToggleButton::mouseDown (e);
}

void ParameterToggle::mouseUp (const juce::MouseEvent& e)
{
    // The button never saw the right button's press, so its release and drag are kept from it too.
    if (! e.mods.isPopupMenu())
        juce::ToggleButton::mouseUp (e);
}

void ParameterToggle::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::ToggleButton::mouseDrag (e);
}

bool ParameterToggle::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Through the click, so the attachment sets the parameter as one gesture.
        triggerClick();
        // Returning true marks the key as used, so it travels no further up the component tree.
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        // getDefaultValue() is already normalised (0 to 1), the form the gesture call takes.
        ParameterMenu::setAsCompleteGesture (parameter, parameter.getDefaultValue());
        return true;
    }

    return juce::ToggleButton::keyPressed (key);
}

//==============================================================================
ParameterComboBox::ParameterComboBox (juce::RangedAudioParameter& p) :
    parameter (p),
    menu (
        *this,
        p,
        [&p] (float normalised) { ParameterMenu::setAsCompleteGesture (p, normalised); },
        [this] { showPopup(); })
{
    setTitle (p.getName (64));
}

void ParameterComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        menu.showAt (e.getScreenPosition());
        return;
    }

    juce::ComboBox::mouseDown (e);
}

bool ParameterComboBox::keyPressed (const juce::KeyPress& key)
{
    // Choosing an item goes through the attachment, as one gesture.
    const auto choose = [this] (int index)
    {
        // Needs at least one item, as the upper limit is the last index. The synchronous
        // notification reaches the listeners before the key press returns.
        setSelectedItemIndex (juce::jlimit (0, getNumItems() - 1, index), juce::sendNotificationSync);
        return true;
    };

    if (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey))
    {
        showPopup();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::homeKey))
        return choose (0);

    if (key.isKeyCode (juce::KeyPress::endKey))
        return choose (getNumItems() - 1);

    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        ParameterMenu::setAsCompleteGesture (parameter, parameter.getDefaultValue());
        return true;
    }

    // The arrow keys are handled by JUCE's own combo box.
    return juce::ComboBox::keyPressed (key);
}

} // namespace embrax
