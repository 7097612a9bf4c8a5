// The editor in a real window on the X display, used as a person uses it: the
// pointer and the keyboard go through the X server (XTest), and what the
// window shows is read back from the screen. Values at rest at three scales,
// typing a value, the parameter menu at the pointer, tooltips, and the
// keyboard. Needs a display (the test script runs the suite under Xvfb);
// skipped without one.

#include "compat/JuceCompat.h"
#include "editor/BareXServer.h"
#include "editor/EmbraxAudioProcessorEditor.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace xdriver = embrax::test::xdriver;
using embrax::Palette;
using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;

namespace
{

struct Gestures : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

int channel (std::uint32_t argb, int shift) { return (int) ((argb >> shift) & 0xffu); }

bool near (std::uint32_t argb, juce::Colour colour, int tolerance)
{
    return std::abs (channel (argb, 16) - colour.getRed()) <= tolerance
           && std::abs (channel (argb, 8) - colour.getGreen()) <= tolerance
           && std::abs (channel (argb, 0) - colour.getBlue()) <= tolerance;
}

/** The bounding box of the screen pixels in the area that are at least as
    bright as `threshold` in every channel: light text on the dark editor. */
juce::Rectangle<int> brightInk (const xdriver::Pixels& pixels, juce::Rectangle<int> area, int threshold)
{
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = pixels.at (x, y);

            if (juce::jmin (channel (p, 16), channel (p, 8), channel (p, 0)) >= threshold)
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }
        }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

int countNear (const xdriver::Pixels& pixels, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (pixels.at (x, y), colour, tolerance) ? 1 : 0;

    return count;
}

class EditorControlsWindow : public ::testing::Test
{
protected:
    EmbraxAudioProcessor processor;
    std::unique_ptr<EmbraxAudioProcessorEditor> editor;

    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

        ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";
        ASSERT_TRUE (xdriver::available()) << "the X server has no XTest extension";

        editor = std::make_unique<EmbraxAudioProcessorEditor> (processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (400);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);

        if (editor != nullptr)
            editor->removeFromDesktop();

        editor.reset();
    }

    static void pump (int milliseconds) { embrax::compat::dispatchMessagesFor (milliseconds); }

    embrax::MainView& view() { return editor->getMainView(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    float valueOf (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** A point of a component (its own logical coordinates) on the screen. */
    static juce::Point<int> onScreen (juce::Component& component, juce::Point<float> local)
    {
        return component.localPointToGlobal (local).roundToInt();
    }

    static juce::Rectangle<int> onScreen (juce::Component& component, juce::Rectangle<int> local)
    {
        return component.localAreaToGlobal (local);
    }

    void clickOn (juce::Component& component, juce::Point<float> local, int button = 1)
    {
        const auto p = onScreen (component, local);
        xdriver::clickAt (p.x, p.y, button);
        pump (150);
    }

    /** Opens the knob's text field with a click on its value, types, presses Return. */
    void typeInto (const char* id, const std::string& text)
    {
        auto& k = view().knob (id);
        clickOn (k, k.getValueBounds().toFloat().getCentre());
        ASSERT_NE (k.getTextEntry(), nullptr) << "a click on the value of " << id << " opens its field";
        EXPECT_TRUE (k.getTextEntry()->hasKeyboardFocus (false)) << "the field has the keyboard";
        xdriver::type (text);
        xdriver::pressKey ("Return");
        pump (150);
    }
};

} // namespace

TEST_F (EditorControlsWindow, EveryKnobsValueIsInSightAtEveryScale)
{
    for (const auto scale : { 0.6f, 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        // At 2x the window is taller than the screen: it is placed so that the knobs are on it.
        editor->setSize (juce::roundToInt (760.0f * scale), juce::roundToInt (920.0f * scale));
        editor->setTopLeftPosition (40, juce::jmin (40, 1040 - juce::roundToInt (880.0f * scale)));

        // On a loaded machine (or in a sanitizer build) the X server may not have
        // shown the last rows yet: read the window again until every value row
        // has ink and the picture has stopped changing, for a few seconds at most.
        const auto window = editor->getScreenBounds();
        const auto capture = [&]
        { return xdriver::capture (window.getX(), window.getY(), window.getWidth(), window.getHeight()); };
        const auto everyRowInked = [&] (const xdriver::Pixels& p)
        {
            return std::all_of (view().knobs.begin(),
                                view().knobs.end(),
                                [&] (auto* k)
                                { return ! brightInk (p, onScreen (*k, k->getValueBounds()), 0x70).isEmpty(); });
        };

        pump (100);
        auto pixels = capture();
        for (int attempt = 0; attempt < 50 && ! pixels.argb.empty(); ++attempt)
        {
            pump (100);
            auto next = capture();
            const auto settled = next.argb == pixels.argb && everyRowInked (next);
            pixels = std::move (next);

            if (settled)
                break;
        }

        ASSERT_FALSE (pixels.argb.empty());

        for (auto* k : view().knobs)
        {
            const auto row = onScreen (*k, k->getValueBounds());
            const auto ink = brightInk (pixels, row, 0x70);
            const auto text = k->getParameter().getCurrentValueAsText();

            EXPECT_GE ((float) ink.getHeight(), 0.6f * embrax::Knob::valueFontHeight * scale - 1.5f)
                << k->getTitle() << " (" << text << "): ink " << ink.toString() << " in its row " << row.toString();
            EXPECT_GE (ink.getWidth(), juce::roundToInt (12.0f * scale)) << k->getTitle() << " (" << text << ")";
            EXPECT_LE (std::abs (ink.getCentreX() - row.getCentreX()), juce::jmax (3, juce::roundToInt (3.0f * scale)))
                << k->getTitle() << ": centred under the knob";
        }

        // The row is 15 logical pixels of font: 9 physical at the smallest scale.
        EXPECT_GE (embrax::Knob::valueFontHeight * scale, 9.0f);
    }
}

TEST_F (EditorControlsWindow, TypedValuesAreAppliedAndGarbageIsRefusedInPlace)
{
    typeInto (ParameterIds::highCut, "8k");
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::highCut), 8000.0f);
    EXPECT_EQ (parameter (ParameterIds::highCut).getCurrentValueAsText(), "8.00 kHz");
    EXPECT_EQ (view().knob (ParameterIds::highCut).getTextEntry(), nullptr) << "Return closes the field";

    // Again into the same knob: the field opens with the new value, all of it replaced by the typing.
    typeInto (ParameterIds::highCut, "12.5k");
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::highCut), 12500.0f);

    typeInto (ParameterIds::output, "-3.5");
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::output), -3.5f);
    EXPECT_EQ (parameter (ParameterIds::output).getCurrentValueAsText(), "-3.5 dB");

    Gestures gestures;
    parameter (ParameterIds::drive).addListener (&gestures);
    typeInto (ParameterIds::drive, "garbage");
    parameter (ParameterIds::drive).removeListener (&gestures);

    auto& drive = view().knob (ParameterIds::drive);
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::drive), 12.0f) << "drive unchanged";
    EXPECT_EQ (gestures.begins, 0) << "nothing reached the host";
    EXPECT_NE (drive.getNote(), "");
    EXPECT_NE (drive.getTextEntry(), nullptr) << "the field stays open to mend the text";

    // The note is on the screen, in the caption row, in the hot colour.
    pump (100);
    const auto captionRow = onScreen (drive, juce::Rectangle<int> (0, 67, drive.getWidth(), 15));
    const auto pixels =
        xdriver::capture (captionRow.getX(), captionRow.getY(), captionRow.getWidth(), captionRow.getHeight());
    EXPECT_GE (countNear (pixels, captionRow, Palette::hot, 60), 10) << "the note shows where the caption was";

    xdriver::pressKey ("Escape");
    pump (150);
    EXPECT_EQ (drive.getTextEntry(), nullptr) << "Escape cancels";
    EXPECT_EQ (drive.getNote(), "");
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::drive), 12.0f);

    // A click elsewhere cancels too.
    auto& mix = view().knob (ParameterIds::mix);
    clickOn (mix, mix.getValueBounds().toFloat().getCentre());
    ASSERT_NE (mix.getTextEntry(), nullptr);
    xdriver::type ("5");
    clickOn (view(), { 380.0f, 875.0f });
    EXPECT_EQ (mix.getTextEntry(), nullptr) << "a click on the background cancels";
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::mix), 100.0f);
}

TEST_F (EditorControlsWindow, RightClickOpensTheParameterMenuAtThePointer)
{
    struct Target
    {
        const char* what;
        juce::Component& component;
        juce::Point<float> local;
        const char* id;
    };

    auto& driveKnob = view().knob (ParameterIds::drive);
    const Target targets[] {
        { "drive knob", driveKnob, driveKnob.getKnobBounds().getCentre(), ParameterIds::drive },
        { "model selector", view().modelBox, { 60.0f, 16.0f }, ParameterIds::model },
        { "bypass toggle", view().bypassButton, { 48.0f, 13.0f }, ParameterIds::bypass },
    };

    for (const auto& t : targets)
    {
        const auto before = xdriver::topLevelWindows();
        const auto valueBefore = valueOf (t.id);
        const auto point = onScreen (t.component, t.local);
        clickOn (t.component, t.local, 3);

        const auto opened = xdriver::newTopLevelWindows (before);
        ASSERT_EQ (opened.size(), 1u) << t.what << ": one menu window";
        EXPECT_TRUE (opened[0].overrideRedirect) << t.what << ": a pop-up";
        EXPECT_LE (std::abs (opened[0].x - point.x), 4) << t.what << ": at the pointer";
        EXPECT_LE (std::abs (opened[0].y - point.y), 4) << t.what << ": at the pointer";
        EXPECT_GT (opened[0].height, 45) << t.what << ": our items (three for a switch, four for the others)";

        xdriver::pressKey ("Escape");
        pump (200);
        EXPECT_TRUE (xdriver::newTopLevelWindows (before).empty()) << t.what << ": Escape closes the menu";
        EXPECT_FLOAT_EQ (valueOf (t.id), valueBefore) << t.what << ": the right button changed nothing";
    }
}

TEST_F (EditorControlsWindow, ATooltipShowsWhereThePointerRests)
{
    // A standalone window shows tooltips while it is the active one (a
    // plug-in's embedded window always does): a click on the background first.
    clickOn (view(), { 380.0f, 875.0f });

    auto& mix = view().knob (ParameterIds::mix);
    const auto point = onScreen (mix, mix.getKnobBounds().getCentre());
    xdriver::moveTo (point.x - 3, point.y);
    pump (50);
    xdriver::moveTo (point.x, point.y);
    pump (1500);

    juce::TooltipWindow* tip = nullptr;

    for (auto* child : view().getChildren())
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
            tip = t;

    ASSERT_NE (tip, nullptr);
    ASSERT_TRUE (tip->isVisible()) << "the tooltip shows after the pointer rests";
    EXPECT_EQ (tip->getTipFor (mix), mix.getTooltip());
    EXPECT_TRUE (mix.getTooltip().contains ("0 % to 100 %")) << mix.getTooltip();
    EXPECT_TRUE (view().getLocalBounds().contains (tip->getBounds())) << "inside the editor";

    const auto area = onScreen (*tip, tip->getLocalBounds());
    const auto pixels = xdriver::capture (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    EXPECT_GE (countNear (pixels, area.reduced (3), Palette::panel, 6), area.getWidth() * 2)
        << "the tooltip's body on the screen";
    EXPECT_GT (brightInk (pixels, area.reduced (3), 0xC0).getWidth(), area.getWidth() / 2) << "its text, in white";
}

TEST_F (EditorControlsWindow, TabMovesAVisibleFocusInReadingOrderAndKeysAreGestures)
{
    // A click on the background gives the view the keyboard, and no ring.
    clickOn (view(), { 380.0f, 875.0f });
    EXPECT_TRUE (view().hasKeyboardFocus (false));
    EXPECT_EQ (view().getFocusRingTarget(), nullptr);

    const auto controls = view().getControlsInFocusOrder();

    for (size_t i = 0; i < controls.size(); ++i)
    {
        xdriver::pressKey ("Tab");
        pump (60);
        EXPECT_TRUE (controls[i]->hasKeyboardFocus (true)) << "Tab number " << i + 1 << ": " << controls[i]->getTitle();
        EXPECT_EQ (view().getFocusRingTarget(), controls[i]);
    }

    xdriver::pressKey ("Tab");
    pump (60);
    EXPECT_TRUE (controls.front()->hasKeyboardFocus (true)) << "after the last control, the first again";
    xdriver::pressKey ("Tab", true);
    pump (60);
    EXPECT_TRUE (controls.back()->hasKeyboardFocus (true)) << "Shift+Tab goes back";

    // The ring is on the screen round the focused control.
    auto& drive = view().knob (ParameterIds::drive);
    drive.grabKeyboardFocus();
    xdriver::pressKey ("Right");
    pump (100);
    ASSERT_EQ (view().getFocusRingTarget(), &drive);
    const auto ring = onScreen (view(), drive.getBounds().expanded (4));
    const auto pixels = xdriver::capture (ring.getX(), ring.getY(), ring.getWidth(), ring.getHeight());
    EXPECT_GE (countNear (pixels, ring.withHeight (3), Palette::accent, 60), ring.getWidth() / 2)
        << "the ring's top edge in the accent colour";

    // Each key a gesture of its own that the host sees.
    Gestures gestures;
    parameter (ParameterIds::drive).addListener (&gestures);
    const auto before = parameter (ParameterIds::drive).getValue();
    xdriver::pressKey ("Up");
    pump (60);
    xdriver::pressKey ("Up", true);
    pump (60);
    parameter (ParameterIds::drive).removeListener (&gestures);
    EXPECT_NEAR (parameter (ParameterIds::drive).getValue(), before + 0.012f, 2.5e-4f) << "a step and a fine step";
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);

    xdriver::pressKey ("Delete");
    pump (60);
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::drive), 12.0f) << "Delete: the default";

    // Space toggles a switch, Return opens a list, the arrows choose in it.
    view().bypassButton.grabKeyboardFocus();
    xdriver::pressKey ("space");
    pump (100);
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::bypass), 1.0f) << "Space toggles bypass";
    xdriver::pressKey ("space");
    pump (100);
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::bypass), 0.0f);

    view().modelBox.grabKeyboardFocus();
    xdriver::pressKey ("Return");
    pump (150);
    EXPECT_TRUE (view().modelBox.isPopupActive()) << "Return opens the list";
    xdriver::pressKey ("Escape");
    pump (150);
    EXPECT_FALSE (view().modelBox.isPopupActive());

    parameter (ParameterIds::model).addListener (&gestures);
    gestures = {};
    xdriver::pressKey ("Down");
    pump (60);
    parameter (ParameterIds::model).removeListener (&gestures);
    EXPECT_FLOAT_EQ (valueOf (ParameterIds::model), 1.0f) << "TAPE";
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // A click hides the ring again.
    clickOn (view(), { 380.0f, 875.0f });
    EXPECT_EQ (view().getFocusRingTarget(), nullptr);
}
