// The right-click menu of every knob, toggle and selector: our items, then
// what the host adds for that parameter, which the editor asks its host for
// through the editor's host context (a VST3 host's createContextMenu); and the
// tooltips every control carries.

#include "editor/EmbraxAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{

/** A host that adds two items of its own to every parameter's menu and notes
    which parameters it was asked about. */
struct RecordingHost : juce::AudioProcessorEditorHostContext
{
    // Keeps only a reference to the host, so the host must outlive each menu it hands out.
    struct Menu : juce::HostProvidedContextMenu
    {
        explicit Menu (RecordingHost& h) :
            host (h)
        {
        }

        // Builds a fresh menu on each call. The first item carries its own action; the second has
        // nothing but an ID and a text, so both ways of adding an item pass through the editor's
        // merging.
        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu menu;
            juce::PopupMenu::Item automation ("Show automation");
            automation.itemID = 1;
            // Captures the host itself, not this Menu, so the action stays valid even if the Menu
            // is destroyed before the item is picked.
            automation.action = [&h = host] { ++h.automationShown; };
            menu.addItem (std::move (automation));
            menu.addItem (2, "Learn MIDI controller");
            return menu;
        }

        // The tests read the built menu as data, so nothing is put on the screen.
        void showNativeMenu (juce::Point<int>) const override {}

        RecordingHost& host;
    };

    std::unique_ptr<juce::HostProvidedContextMenu>
        getContextMenuForParameter (const juce::AudioProcessorParameter* parameter) const override
    {
        asked.push_back (parameter);
        // The override is const but the menu's action has to count in the host. Casting const away
        // is defined behaviour here because the fixture's host is not a const object.
        return std::make_unique<Menu> (const_cast<RecordingHost&> (*this));
    }

    // Mutable because the const override appends to it; the order of the entries is the order of
    // the requests.
    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    int automationShown = 0;
};

// Flattens the top level of a menu into its texts, a separator becoming "---", so that a whole
// menu compares as one list and separators count as entries.
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);

    return texts;
}

struct Gestures : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    // Both branches are int lvalues, so the increment lands on the chosen counter itself.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

class ParameterMenus : public ::testing::Test
{
protected:
    // Declared before the editor, which is built from it and so must be destroyed first.
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor { processor };
    embrax::MainView& view = editor.getMainView();
    RecordingHost host;

    // The result is dereferenced unchecked, so the id must be that of an existing parameter.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    struct Control
    {
        juce::Component* component;
        embrax::ParameterMenu* menu;
        // Null for the knobs, whose id idOf() reads from the knob's own parameter.
        const char* id;
        // Whether the menu starts with "Enter a value...", which the two toggles' menus lack.
        bool canEnter;
    };

    std::vector<Control> everyControl()
    {
        std::vector<Control> controls {
            { &view.bypassButton, &view.bypassButton.getMenu(), ParameterIds::bypass, false },
            { &view.autoGainButton, &view.autoGainButton.getMenu(), ParameterIds::autoGain, false },
            { &view.modelBox, &view.modelBox.getMenu(), ParameterIds::model, true },
            { &view.oversamplingBox, &view.oversamplingBox.getMenu(), ParameterIds::oversampling, true },
        };

        for (auto* k : view.knobs)
            controls.push_back ({ k, &k->getMenu(), nullptr, true });

        return controls;
    }

    // A null id is what marks the component as a Knob, and the static_cast relies on it: any other
    // control must be listed with its id. The returned pointer refers to text held by the
    // parameter, so it lasts as long as the processor does.
    const char* idOf (const Control& c)
    {
        if (c.id != nullptr)
            return c.id;

        return dynamic_cast<juce::AudioProcessorParameterWithID&> (
                   static_cast<embrax::Knob*> (c.component)->getParameter())
            .paramID.toRawUTF8();
    }
};

} // namespace

TEST_F (ParameterMenus, OurItemsThenTheHostsForThatParameter)
{
    editor.setHostContext (&host);

    for (const auto& c : everyControl())
    {
        const juce::String id = idOf (c);
        // Emptied per control, so that the count of one below belongs to this build() alone.
        host.asked.clear();
        const auto texts = textsOf (c.menu->build());
        const auto& p = parameter (id.toRawUTF8());

        juce::StringArray expected;
        if (c.canEnter)
            expected.add ("Enter a value...");
        expected.add ("Reset to default (" + p.getText (p.getDefaultValue(), 64) + ")");
        expected.add ("Copy value (" + p.getCurrentValueAsText() + ")");
        // Copied from the actual menu so that the joined comparison cannot fail on it; its
        // beginning is checked separately. If the menu is too short, the index yields an empty
        // string and the comparison fails without a crash.
        expected.add (texts[expected.size()]); // paste: its text depends on the clipboard
        expected.addArray ({ "---", "Show automation", "Learn MIDI controller" });

        EXPECT_EQ (texts.joinIntoString (" | "), expected.joinIntoString (" | ")) << id;
        // The paste entry is fourth from the end: with "Enter a value..." there are 7 entries and
        // it is at index 3, without it 6 and index 2.
        EXPECT_TRUE (texts[expected.size() - 4].startsWith ("Paste value")) << id;
        // An assertion, since the next line reads the first element.
        ASSERT_EQ (host.asked.size(), 1u) << id << ": the host is asked once";
        EXPECT_EQ (host.asked[0], &p) << id << ": for that parameter's menu";
    }

    // The host's items do what the host says.
    auto menu = view.knob (ParameterIds::drive).getMenu().build();
    // The iterator refers to the menu, which is why that is kept in a variable. The action is
    // called directly, as a pick would, without opening a window.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Show automation" && it.getItem().action)
            it.getItem().action();

    EXPECT_EQ (host.automationShown, 1);
    // The host is declared after the editor and so destroyed before it; clearing the pointer keeps
    // the editor from holding a dangling one.
    editor.setHostContext (nullptr);
}

TEST_F (ParameterMenus, WithoutAHostContextOnlyOurItems)
{
    for (const auto& c : everyControl())
        EXPECT_EQ (textsOf (c.menu->build()).size(), c.canEnter ? 4 : 3) << idOf (c);
}

TEST_F (ParameterMenus, ResetCopyAndPasteAreCompleteGesturesOnEveryControl)
{
    for (const auto& c : everyControl())
    {
        const juce::String id = idOf (c);
        auto& p = parameter (id.toRawUTF8());
        // The end of the range away from the default: a default of 0.8 gives 0, one of 0.2 or 0.5
        // gives 1. It never equals the default, so reset and paste both have to move the value.
        const auto other = p.getDefaultValue() > 0.5f ? 0.0f : 1.0f;
        p.setValueNotifyingHost (other);

        Gestures gestures;
        p.addListener (&gestures);
        c.menu->perform (embrax::ParameterMenu::resetId);
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue()) << id << ": reset";
        EXPECT_EQ (gestures.begins, 1) << id;
        EXPECT_EQ (gestures.ends, 1) << id;

        // Copied at the other end, pasted back over the default.
        p.setValueNotifyingHost (other);
        c.menu->perform (embrax::ParameterMenu::copyId);
        const auto copied = juce::SystemClipboard::getTextFromClipboard();
        p.setValueNotifyingHost (p.getDefaultValue());
        // Zeroes the counts of the object that is still registered, so the figures below are the
        // paste's alone.
        gestures = {};
        c.menu->perform (embrax::ParameterMenu::pasteId);
        // Must come before the early continue: the listener is a local of this pass and the
        // parameter outlives it.
        p.removeListener (&gestures);

        if (copied.isEmpty())
            continue; // no clipboard without an X display

        EXPECT_EQ (copied, p.getText (other, 64)) << id << ": the value's own text";
        EXPECT_FLOAT_EQ (p.getValue(), other) << id << ": pasted";
        EXPECT_EQ (gestures.begins, 1) << id;
        EXPECT_EQ (gestures.ends, 1) << id;
    }
}

TEST_F (ParameterMenus, PasteTakesOnlyTextTheParameterCanRead)
{
    struct Case
    {
        const char* id;
        const char* text;
        bool readable;
    };

    // Names match whole but in any case, and a number may carry its unit. "-1e3" counts as
    // readable although drive runs from 0 to 48 dB: this asks whether the text can be read, not
    // whether it is in range.
    const Case cases[] {
        { ParameterIds::model, "fuzz", true },      { ParameterIds::model, "Fuzzy", false },
        { ParameterIds::oversampling, "8x", true }, { ParameterIds::oversampling, "16x", false },
        { ParameterIds::bypass, "On", true },       { ParameterIds::bypass, "maybe", false },
        { ParameterIds::highCut, "9.5 kHz", true }, { ParameterIds::highCut, "k9", false },
        { ParameterIds::drive, "-1e3", true },      { ParameterIds::drive, "nan", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (embrax::isReadableValueText (parameter (c.id), c.text), c.readable)
            << c.id << " \"" << c.text << "\"";

    // Fuzz is index 3 in Tube, Tape, Transistor, Fuzz, Fry, counted from zero.
    EXPECT_FLOAT_EQ (embrax::normalisedValueForText (parameter (ParameterIds::model), "fuzz"),
                     parameter (ParameterIds::model).convertTo0to1 (3.0f))
        << "a choice's name in any case";
}

TEST_F (ParameterMenus, RightClicksNeverToggleOrOpenTheList)
{
    // The right button goes to the menu (a window of its own, not opened here
    // without a display); the toggle and the list must not act on it as well.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the menu needs a display";

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Makes a single right click with no drag: press and current position are the same, as are
    // their times.
    const auto event = [&right] (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 { 10.0f, 10.0f },
                                 right,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &c,
                                 &c,
                                 now,
                                 { 10.0f, 10.0f },
                                 now,
                                 1,
                                 false);
    };

    view.bypassButton.mouseDown (event (view.bypassButton));
    // The release is sent too, because a button normally toggles on release, not on press.
    view.bypassButton.mouseUp (event (view.bypassButton));
    EXPECT_FALSE (view.bypassButton.getToggleState());
    // Returns true only if a menu was open, so it proves that the click reached the menu as well
    // as closing it.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    view.modelBox.mouseDown (event (view.modelBox));
    // The box's own list must stay shut, while the next line shows that another menu did open.
    EXPECT_FALSE (view.modelBox.isPopupActive());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ParameterMenus, EveryControlHasATooltipWithItsRange)
{
    for (auto* control : view.getControlsInFocusOrder())
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (control);
        ASSERT_NE (client, nullptr) << control->getTitle();
        EXPECT_TRUE (client->getTooltip().isNotEmpty()) << control->getTitle();
    }

    // The knobs, selectors and toggles take theirs from the parameter table: what it does, then its range.
    for (const auto& info : parameterTable)
    {
        // Stays null for a parameter that no branch below knows, which fails the assertion: a new
        // one without a knob needs a branch here.
        juce::TooltipClient* client = nullptr;

        // The branches below wrap the id in a juce::String so that the text is compared, not the
        // pointers.
        if (info.knobRow != ParameterInfo::KnobRow::none)
            client = &view.knob (info.id);
        else if (juce::String (info.id) == ParameterIds::bypass)
            client = &view.bypassButton;
        else if (juce::String (info.id) == ParameterIds::autoGain)
            client = &view.autoGainButton;
        else if (juce::String (info.id) == ParameterIds::model)
            client = &view.modelBox;
        else if (juce::String (info.id) == ParameterIds::oversampling)
            client = &view.oversamplingBox;

        ASSERT_NE (client, nullptr) << info.id << " has no control";
        EXPECT_EQ (client->getTooltip(), juce::String (info.description) + " (" + info.rangeText() + ")") << info.id;
    }

    // Literal ranges, because the loop above takes its expectation from rangeText() and would not
    // notice a mistake in that function.
    EXPECT_TRUE (view.knob (ParameterIds::drive).getTooltip().endsWith ("(0.0 dB to 48.0 dB)"));
    EXPECT_TRUE (view.knob (ParameterIds::highCut).getTooltip().endsWith ("(2.00 kHz to 20.0 kHz)"));
    EXPECT_TRUE (view.modelBox.getTooltip().endsWith ("(Tube, Tape, Transistor, Fuzz, Fry)"));
}
