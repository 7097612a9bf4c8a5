// Renders the whole editor, as a host would show it, into PNGs at scale 1, 2
// and 0.6 after some signal has gone through the processor, so the meters and the
// display have something to show. The README's screenshot is the scale-1
// picture:
//
//   ninja -C build embrax_tests
//   build/tests/embrax_tests --gtest_filter='EditorScreenshot.*'
//   cp build/test-output/editor@1x.png docs/editor.png

#include "editor/EmbraxAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{

void runSignal (EmbraxAudioProcessor& processor, embrax::MainView& view, int blocks)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = (float) (0.5 * std::sin (phase) + 0.15 * std::sin (3.1 * phase));
            phase += juce::MathConstants<double>::twoPi * 110.0 / 48000.0;
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, 0.8f * value);
        }

        processor.processBlock (buffer, midi);

        // Roughly one display frame and one meter tick per block.
        view.visualizer.timerCallback();
        view.inputMeter.timerCallback();
        view.outputMeter.timerCallback();
    }
}

juce::File outputFile (const juce::String& name)
{
    const juce::File dir (EMBRAX_TEST_OUTPUT_DIR);
    dir.createDirectory();
    return dir.getChildFile (name);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

} // namespace

TEST (EditorScreenshot, RendersTheEditorAtScaleOneAndTwo)
{
    EmbraxAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.setCurrentProgram (0);

    EmbraxAudioProcessorEditor editor (processor);
    runSignal (processor, editor.getMainView(), 40);

    for (const auto& [scale, name] : { std::pair { 1.0f, "1x" }, std::pair { 2.0f, "2x" }, std::pair { 0.6f, "0.6x" } })
    {
        const auto width = juce::roundToInt (760.0f * scale);
        const auto height = juce::roundToInt (920.0f * scale);
        editor.setSize (width, height);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getWidth(), width) << "snapshot width at scale " << scale;
        EXPECT_EQ (image.getHeight(), height) << "snapshot height at scale " << scale;

        const auto file = outputFile (juce::String ("editor@") + name + ".png");
        EXPECT_TRUE (writePng (image, file)) << "could not write " << file.getFullPathName();
    }

    processor.releaseResources();
}
