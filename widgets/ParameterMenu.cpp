/*
 * Decides which texts a parameter can take as a value, converts them, and builds the right-click
 * menu around that. build() makes a fresh menu: our own items, whose actions lead to perform(),
 * then copies of the host's items. Reset and paste change the value only through the setter the
 * control passed in, so the control decides how the change is made.
 */
#include "widgets/ParameterMenu.h"

namespace embrax
{

namespace
{
// Takes one optional sign, then one optional point, then needs a digit: "-.5 dB" passes, while
// "-inf", "- 5" and a lone "+" do not.
bool startsWithNumber (const juce::String& text)
{
    auto rest = text.trim();

    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);

    if (rest.startsWithChar ('.'))
        rest = rest.substring (1);

    return rest.isNotEmpty() && juce::CharacterFunctions::isDigit (rest[0]);
}

/** The parameter's name for the text, in the parameter's own spelling, or an
    empty string. Choices and switches list their names; numbers list none. */
juce::String nameMatching (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();

    // The first match wins where names differ only in case.
    for (const auto& name : parameter.getAllValueStrings())
        if (name.equalsIgnoreCase (trimmed))
            return name;

    return {};
}
} // namespace

bool isReadableValueText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // A parameter that lists names accepts nothing else: "2" is refused unless it is one of them.
    if (! parameter.getAllValueStrings().isEmpty())
        return nameMatching (parameter, text).isNotEmpty();

    return startsWithNumber (text);
}

float normalisedValueForText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // Finds nothing for a parameter without names, whose trimmed text is then converted as it
    // stands. Nothing is checked here, so callers ask isReadableValueText() first.
    const auto name = nameMatching (parameter, text);
    return parameter.getValueForText (name.isNotEmpty() ? name : text.trim());
}

ParameterMenu::ParameterMenu (juce::Component& controlToUse,
                              juce::RangedAudioParameter& p,
                              Setter setterToUse,
                              std::function<void()> enterValueToUse) :
    control (controlToUse),
    parameter (p),
    setter (std::move (setterToUse)),
    enterValue (std::move (enterValueToUse))
{
}

void ParameterMenu::setAsCompleteGesture (juce::RangedAudioParameter& p, float normalisedValue)
{
    // The begin and end calls must stay paired around the change, so that the host sees one edit.
    p.beginChangeGesture();
    p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
    p.endChangeGesture();
}

void ParameterMenu::perform (int itemId)
{
    switch (itemId)
    {
        case enterValueId:
            // Calling an empty std::function throws, and the callback is optional.
            if (enterValue)
                enterValue();
            break;

        case resetId:
            // The default is already normalised, as the setter expects.
            setter (parameter.getDefaultValue());
            break;

        case copyId:
            juce::SystemClipboard::copyTextToClipboard (parameter.getCurrentValueAsText());
            break;

        case pasteId:
        {
            // The clipboard is read and checked again, since it may have changed while the menu
            // was open; text that can't be read leaves the value alone.
            const auto text = juce::SystemClipboard::getTextFromClipboard();

            if (isReadableValueText (parameter, text))
                setter (normalisedValueForText (parameter, text));
            break;
        }

        default:
            break;
    }
}

juce::PopupMenu ParameterMenu::build()
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously and the control may be gone when an item is chosen. The
    // actions use `this` only after finding the control alive, so this object must live as long as
    // its control.
    const auto safeControl = juce::Component::SafePointer<juce::Component> (&control);

    // Each item acts through its own action, so that an item of ours and one
    // of the host's can never be mistaken for each other by their numbers.
    const auto add = [this, &menu, safeControl] (int id, const juce::String& text, bool enabled)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = enabled;
        item.action = [this, safeControl, id]
        {
            if (safeControl != nullptr)
                perform (id);
        };
        menu.addItem (std::move (item));
    };

    const auto pasted = juce::SystemClipboard::getTextFromClipboard().trim();
    const auto canPaste = isReadableValueText (parameter, pasted);
    const auto defaultText = parameter.getText (parameter.getDefaultValue(), 64);

    if (enterValue)
        add (enterValueId, "Enter a value...", true);

    add (resetId, "Reset to default (" + defaultText + ")", true);
    add (copyId, "Copy value (" + parameter.getCurrentValueAsText() + ")", true);
    // The label shows at most 24 characters of the text, but pasting uses all of it.
    add (pasteId, canPaste ? "Paste value (" + pasted.substring (0, 24) + ")" : juce::String ("Paste value"), canPaste);

    // Without an editor above the control, a host context or a menu from the host, the menu ends
    // with our own items.
    if (auto* editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>())
    {
        if (auto* context = editor->getHostContext())
        {
            if (const auto hostMenu = context->getContextMenuForParameter (&parameter))
            {
                auto hostItems = hostMenu->getEquivalentPopupMenu();
                int nextId = 1000;
                bool first = true;

                for (juce::PopupMenu::MenuItemIterator it (hostItems); it.next();)
                {
                    // The separator waits for the first host item, so an empty host menu leaves no
                    // line at the end.
                    if (first)
                        menu.addSeparator();

                    first = false;
                    auto item = it.getItem();

                    // Host items are numbered from 1000, clear of our 1 to 4. Zero is kept, since
                    // JUCE uses it for entries that can't be chosen, such as separators.
                    if (item.itemID != 0)
                        item.itemID = nextId++;

                    menu.addItem (std::move (item));
                }
            }
        }
    }

    return menu;
}

void ParameterMenu::showAt (juce::Point<int> screenPosition)
{
    auto menu = build();
    menu.setLookAndFeel (&control.getLookAndFeel());
    // The order matters: withTargetComponent() also sets the target area to the control's bounds,
    // which the 1 x 1 area at the given point then replaces.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control).withTargetScreenArea (
        { screenPosition.x, screenPosition.y, 1, 1 }));
}

} // namespace embrax
