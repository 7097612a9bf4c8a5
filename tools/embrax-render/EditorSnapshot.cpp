#include "EditorSnapshot.h"

#include "AudioFiles.h"
#include "Failure.h"
#include "ScreenCapture.h"

namespace embrax::render
{
namespace
{
using hosting::closeEditor;
using hosting::pumpMessages;

juce::Image toImage (const CapturedPixels& pixels)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));

    return image;
}

/** The host window the editor sits in, as a DAW's plug-in window would be. */
struct HostWindow : juce::Component
{
    HostWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

juce::Rectangle<int> saveEditorSnapshot (PluginSession& plugin, const juce::File& pngFile, int scale)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        fail (ExitCode::processing, "the editor snapshot needs an X display; run the tool under xvfb-run -a");

    if (! pngFile.hasFileExtension ("png"))
        fail (ExitCode::output, "the snapshot " + pngFile.getFileName() + " must be a .png file");

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance().createEditorIfNeeded());

    if (editor == nullptr)
        fail (ExitCode::processing, "the plug-in opened no editor");

    // The plug-in draws into a window of its own inside the host's window:
    // a component snapshot of the host side shows only the host's black
    // background, so the picture is read back from the screen.
    ignoreXErrors();
    HostWindow window;
    window.addAndMakeVisible (*editor);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    pumpMessages (300);

    const auto logicalSize = editor->getLocalBounds();

    if (scale != 1)
    {
        editor->setSize (logicalSize.getWidth() * scale, logicalSize.getHeight() * scale);
        window.setSize (editor->getWidth(), editor->getHeight());
        pumpMessages (300);
    }

    // Give the plug-in's timers time to fill its displays and meters.
    pumpMessages (400);

    auto* peer = window.getPeer();

    if (peer == nullptr)
        fail (ExitCode::processing, "the editor's window could not be opened on the display");

    const auto pixels = captureWindowFromScreen ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    closeEditor (editor);
    window.removeFromDesktop();

    if (! pixels.error.empty())
        fail (ExitCode::processing, "cannot take the editor snapshot: " + juce::String (pixels.error));

    auto image = toImage (pixels);

    // A plug-in that does not resize its editor is drawn at 1x; double its
    // pixels so that --scale 2 still gives a picture of twice the size.
    if (scale != 1 && image.getWidth() == logicalSize.getWidth())
        image =
            image.rescaled (image.getWidth() * scale, image.getHeight() * scale, juce::Graphics::lowResamplingQuality);

    OutputFile output (pngFile);
    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, output.stream()))
        fail (ExitCode::output, "cannot write the snapshot " + pngFile.getFullPathName());

    output.commit();
    return image.getBounds();
}

} // namespace embrax::render
