/*
 * Draws JUCE's stock toggles, combo boxes, pop-up menus and tooltips in the editor's colours and
 * fonts. The constructor fills the look-and-feel's colour table; the toggle's accent and the
 * tooltip's fill and text are read back from it through findColour, while the other colours drawn
 * here come straight from Palette. JUCE calls the methods as it lays out and paints, and the
 * drawing leaves no state behind. A tooltip takes two steps that must agree on the font:
 * getTooltipBounds measures the text and places the window, then drawTooltip paints into that
 * size.
 */
#include "editor/EmbraxLookAndFeel.h"

namespace embrax
{

namespace
{
/** The body every control draws: the component's bounds inset by half a pixel
    so that 1-pixel outlines land on whole pixels; never negative. */
juce::Rectangle<float> bodyOf (int width, int height)
{
    // A 96 x 26 control gives edges at 0.5 and 95.5 across, so a 1-pixel stroke centred on them
    // covers exactly the first and last pixel columns.
    return { 0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f) };
}
} // namespace

EmbraxLookAndFeel::EmbraxLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    // Mostly see-through, so the highlighted row is a tint over the menu's panel colour.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accentDeep.withAlpha (0.25f));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::textBright);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::panel);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::arrowColourId, Palette::text);
    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::accentDeep);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::panel);
    setColour (juce::TooltipWindow::textColourId, Palette::textBright);
}

void EmbraxLookAndFeel::drawToggleButton (juce::Graphics& g,
                                          juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted,
                                          bool)
{
    const auto body = bodyOf (button.getWidth(), button.getHeight());
    const auto r = body.getHeight() * 0.5f; // a pill: the corners are half circles
    const auto on = button.getToggleState();
    // Looked up through the button, so a colour set on one button (as the view does for bypass)
    // wins over the constructor's default.
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);

    g.setColour (on ? tick.withAlpha (0.22f) : Palette::panel);
    g.fillRoundedRectangle (body, r);

    // Being on outranks hovering: the highlight changes the outline and text only while the button
    // is off.
    g.setColour (on ? tick : (shouldDrawButtonAsHighlighted ? Palette::textMuted : Palette::outline));
    g.drawRoundedRectangle (body, r, 1.0f);

    // With a height of 26, r is 12.5 and the dot's centre is (15, 13).
    const juce::Point<float> dotCentre { 0.5f + r + 2.0f, 0.5f + r };

    if (on)
    {
        // The halo goes down first, so that the smaller, brighter dot lies on top of it.
        g.setColour (tick.withAlpha (0.35f));
        g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (dotCentre));
        g.setColour (tick.brighter (0.3f));
    }
    else
    {
        g.setColour (Palette::outline.brighter (0.3f));
    }

    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (dotCentre));

    g.setColour (on || shouldDrawButtonAsHighlighted ? Palette::textBright : Palette::text);
    g.setFont (makeFont (11.5f, 0.06f));

    auto textArea = body;
    // At 96 x 26 this takes 20.5 pixels, so the text starts at x = 21, just past the halo's right
    // edge at 20.5. The right margin is 7.5, which leaves 67 for the text; a button narrower than
    // both margins leaves none.
    textArea.removeFromLeft (juce::jmin (textArea.getWidth(), r + 8.0f));
    textArea.removeFromRight (juce::jmin (textArea.getWidth(), 0.6f * r));
    g.drawText (button.getButtonText(), textArea, juce::Justification::centred, false);
}

void EmbraxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::panel);
    g.setColour (Palette::outline);
    // On an integer rectangle the 1-pixel frame lies wholly inside the bounds, so no half-pixel
    // inset is needed.
    g.drawRect (0, 0, width, height, 1);
}

juce::Font EmbraxLookAndFeel::getPopupMenuFont() { return makeFont (14.0f, 0.03f); }

void EmbraxLookAndFeel::drawComboBox (juce::Graphics& g,
                                      int width,
                                      int height,
                                      bool,
                                      int,
                                      int,
                                      int,
                                      int,
                                      juce::ComboBox& box)
{
    const auto body = bodyOf (width, height);

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (body, 5.0f);

    // Passing true counts focus held by a child of the box as well.
    g.setColour (box.hasKeyboardFocus (true) ? Palette::textMuted : Palette::outline);
    g.drawRoundedRectangle (body, 5.0f, 1.0f);

    // In a box 220 wide the arrow spans x = 203 to 210, clear of the label, which ends at 198.
    const auto ax = body.getRight() - 13.0f;
    const auto cy = body.getCentreY();

    juce::Path arrow;
    arrow.addTriangle (ax - 3.5f, cy - 1.8f, ax + 3.5f, cy - 1.8f, ax, cy + 2.6f);
    g.setColour (Palette::text);
    g.fillPath (arrow);
}

// Matches the font positionComboBoxText gives the label; change the two together.
juce::Font EmbraxLookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeFont (13.0f, 0.04f); }

void EmbraxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // 22 pixels clear on both sides keep the centred text off the arrow and
    // centred on the box itself, not on the space left of the arrow.
    label.setFont (makeFont (13.0f, 0.04f));
    // A box narrower than 44 gets an empty label, not a negative width.
    label.setBounds (22, 0, juce::jmax (0, box.getWidth() - 44), box.getHeight());
    label.setJustificationType (juce::Justification::centred);
}

juce::Rectangle<int> EmbraxLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                          juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Centred under the pointer, clear of it, and kept inside the area (the view or the screen).
    const auto font = makeFont (tooltipFontHeight, 0.03f);
    const auto width = juce::jmin ((int) std::ceil (compat::stringWidth (font, tipText)) + 16, parentArea.getWidth());
    const auto height = (int) std::ceil (tooltipFontHeight) + 8;
    auto bounds = juce::Rectangle<int> (width, height).withCentre (screenPos).withY (screenPos.y + 20);

    // Too low to fit, it flips to end 10 pixels above the pointer. With the pointer at y = 900 in
    // an area ending at 920, a 23-pixel tip would reach 943, so it moves to 867 and ends at 890.
    if (bounds.getBottom() > parentArea.getBottom())
        bounds.setY (screenPos.y - 10 - height);

    // Mainly for the sides: centring on a pointer near the left or right edge would push the tip
    // out of the area.
    return bounds.constrainedWithin (parentArea);
}

void EmbraxLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto body = bodyOf (width, height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (Palette::outline.brighter (0.3f));
    g.drawRoundedRectangle (body, 4.0f, 1.0f);
    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (makeFont (tooltipFontHeight, 0.03f));
    g.drawText (text, body.reduced (8.0f, 0.0f), juce::Justification::centred, false);
}

} // namespace embrax
