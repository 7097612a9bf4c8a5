// Pictures of the three views with a running signal through the real processor,
// at scale 1 and 2, written as PNGs for people to look at. A few pixels are
// checked so that a blank or broken picture fails.
//
// docs/visualizer-curve@2x.png is a copy of one of them:
//   build/tests/embrax_tests --gtest_filter='PixelVisualizerPictures.*'
//   cp build/test-output/visualizer-curve@2x.png docs/

#include "tests/widgets/PixelVisualizerTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using embrax::PixelVisualizer;
using embrax::ProcessorDisplaySettings;
using Access = embrax::PixelVisualizerTestAccess;

constexpr double sampleRate = 44100.0;
constexpr int samplesPerTick = 735; // 16.7 ms at 44.1 kHz

/** A guitar-like test tone: a decaying pluck every half second over a low hum with a few partials. */
float testSignal (int i)
{
    const auto t = static_cast<double> (i) / sampleRate;
    const auto pluck = std::exp (-6.0 * std::fmod (t, 0.5));
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto tone = std::sin (twoPi * 110.0 * t) + 0.5 * std::sin (twoPi * 220.0 * t + 0.3)
                      + 0.25 * std::sin (twoPi * 330.0 * t + 1.1) + 0.12 * std::sin (twoPi * 1760.0 * t);
    return static_cast<float> (0.45 * pluck * tone);
}

struct PixelVisualizerPictures : ::testing::Test
{
    EmbraxAudioProcessor processor;
    ProcessorDisplaySettings visualizerSettings { processor };
    PixelVisualizer visualizer { processor.analysisFeed.readSide(), visualizerSettings };
    juce::AudioBuffer<float> buffer { 2, samplesPerTick };
    juce::MidiBuffer midi;
    int position = 0;

    void SetUp() override
    {
        processor.setCurrentProgram (0); // "Warm Toast"
        processor.setPlayConfigDetails (2, 2, sampleRate, samplesPerTick);
        processor.prepareToPlay (sampleRate, samplesPerTick);
        visualizer.setSize (456, 456);
    }

    void TearDown() override { processor.releaseResources(); }

    /** Plays the signal through the processor for a number of display ticks. */
    void play (int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick)
        {
            for (int i = 0; i < samplesPerTick; ++i)
            {
                const auto x = testSignal (position + i);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x * 0.9f);
            }

            position += samplesPerTick;
            processor.processBlock (buffer, midi);
            visualizer.timerCallback();
        }
    }

    juce::Image writePicture (const juce::String& name, float scale)
    {
        const auto image = visualizer.createComponentSnapshot (visualizer.getLocalBounds(), true, scale);
        const auto folder = juce::File (EMBRAX_TEST_OUTPUT_DIR);
        folder.createDirectory();
        const auto file =
            folder.getChildFile ("visualizer-" + name + "@" + juce::String (juce::roundToInt (scale)) + "x.png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream))
            << "writing " << file.getFullPathName();
        return image;
    }

    static int countPixelsBrighterThan (const juce::Image& image, int red)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                count += image.getPixelAt (x, y).getRed() > red ? 1 : 0;

        return count;
    }
};

TEST_F (PixelVisualizerPictures, EachViewAtScale1And2)
{
    for (const auto* name : { "spectrum", "curve", "scope" })
    {
        ASSERT_EQ (visualizer.getModeName(), name);

        // A pluck starts every 30 ticks; each picture is taken 10 ticks (167 ms) after one.
        play (position == 0 ? 40 : 30);

        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = writePicture (name, scale);
            const auto size = juce::roundToInt (456.0f * scale);
            ASSERT_EQ (image.getWidth(), size);

            // Lit cells are far brighter than the dark screen; there must be a fair number of them.
            const auto bright = countPixelsBrighterThan (image, 150);
            EXPECT_GT (bright, size * size / 4 / 400) << name << " at scale " << scale << ": too few lit pixels";
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "the corner must be clipped away";
        }

        visualizer.cycleMode();
    }
}

} // namespace
