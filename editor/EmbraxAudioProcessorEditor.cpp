#include "editor/EmbraxAudioProcessorEditor.h"

EmbraxAudioProcessorEditor::EmbraxAudioProcessorEditor (EmbraxAudioProcessor& p) :
    juce::AudioProcessorEditor (p),
    owner (p),
    mainView (p)
{
    // Read first: setting the limits below resizes the editor, which records its size.
    const auto remembered = p.getEditorSize();

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (mainView);

    // Every pixel is painted, by the main view or by paint() round it, so nothing behind the
    // editor needs painting first: not the host's wrapper either, whose black fill would
    // otherwise go under every repaint once the host scales the editor.
    setOpaque (true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio ((double) embrax::MainView::logicalWidth
                                           / (double) embrax::MainView::logicalHeight);

    // The last editor's width, within the limits; the ratio gives the height, so that a size a host
    // once forced on the window does not come back.
    const auto width = remembered.isEmpty() ? embrax::MainView::logicalWidth
                                            : juce::jlimit (minimumWidth, maximumWidth, remembered.getWidth());
    setSize (width,
             juce::roundToInt (width * (double) embrax::MainView::logicalHeight / embrax::MainView::logicalWidth));
}

EmbraxAudioProcessorEditor::~EmbraxAudioProcessorEditor()
{
    // Detached before any member goes, so no component is left pointing at a
    // look and feel that is being destroyed.
    setLookAndFeel (nullptr);
}

void EmbraxAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The main view is opaque, but scaled, so JUCE does not leave its area out of this paint by
    // itself: only what it leaves uncovered is filled here (whole pixels it fully covers excepted).
    const auto covered = mainView.getBounds().toFloat().transformedBy (mainView.getTransform());
    g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()),
                                                                   (int) std::ceil (covered.getY()),
                                                                   (int) std::floor (covered.getRight()),
                                                                   (int) std::floor (covered.getBottom())));
    g.fillAll (embrax::Palette::background);
}

void EmbraxAudioProcessorEditor::resized()
{
    // The width alone decides the scale; a window of the wrong ratio shows
    // background below the view or cuts it off at the bottom.
    const auto scale = (float) getWidth() / (float) embrax::MainView::logicalWidth;
    mainView.setBounds (0, 0, embrax::MainView::logicalWidth, embrax::MainView::logicalHeight);
    mainView.setTransform (juce::AffineTransform::scale (scale));

    // In the editor's own pixels: a host's scale factor reaches it as a transform, which stays
    // the host's to set.
    owner.setEditorSize (getLocalBounds());
}
