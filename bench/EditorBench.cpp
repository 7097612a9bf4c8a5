// Cost of drawing the editor through JUCE's software renderer: the whole
// window at scale 1 and 2, one frame of the pixel display as the window
// repaints it, opening the editor, the main view's own painting (background,
// bezel, texts) alone, one knob and one level meter. A host repaints only what
// changed, so the whole-window figure is the worst case (opening, resizing).

#include "editor/EmbraxAudioProcessorEditor.h"
#include "tests/support/RepaintRecorder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{

/** One display frame's worth of audio (16 ms at 48 kHz) of a 110 Hz tone with
    a little noise (as the load benchmark plays), as the audio thread would
    push it into the feed. */
void pushDisplayFrame (EmbraxAudioProcessor& processor, int& position, juce::Random& noise)
{
    constexpr int samples = 768;
    std::array<float, samples> input {}, output {};

    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto t = static_cast<double> (position++) / 48000.0;
        const auto x = static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t))
                       + 0.05f * (noise.nextFloat() - 0.5f);
        input[i] = x;
        output[i] = std::tanh (2.0f * x) * 0.7f;
    }

    auto feed = processor.analysisFeed.writeSide();
    feed.push (input.data(), output.data(), samples);
    feed.raiseDrivePeak (0.6f);
}

/** Paints areas of the window the way JUCE's Linux peer does: each area of
    its backing image is cleared, then the whole component tree is painted
    with the clip reduced to the areas. Only the blit to the screen is left
    out. */
void repaintAreas (juce::Component& window, juce::Image& image, const juce::RectangleList<int>& areas)
{
    for (const auto& area : areas)
        image.clear (area);

    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    window.paintEntireComponent (g, true);
}

void repaintArea (juce::Component& window, juce::Image& image, juce::Rectangle<int> area)
{
    repaintAreas (window, image, juce::RectangleList<int> (area));
}

/** One tick of the display: what it asks the window to repaint. */
juce::RectangleList<int> tickDisplay (juce::Component& window, embrax::PixelVisualizer& display)
{
    juce::RectangleList<int> areas;
    window.setCachedComponentImage (new embrax::test::RepaintRecorder (areas));
    areas.clear(); // installing the recorder asks for a repaint of everything
    display.timerCallback();
    window.setCachedComponentImage (nullptr);
    return areas;
}

/** Pushes whatever the last frame left in the caches out to memory, as the
    16 ms between two frames in a real window do: the X server copying the
    window's pixels, the audio thread, the host's own drawing. */
void evictCaches()
{
    static std::vector<unsigned char> elsewhere (64 << 20);

    for (size_t i = 0; i < elsewhere.size(); i += 64)
        elsewhere[i] = static_cast<unsigned char> (elsewhere[i] + 1);

    benchmark::ClobberMemory();
}

/** One frame of the pixel display through the real repaint path: the
    display's timer tick with a running signal, then the repaint of what it
    asked the window to repaint (the window paints whatever lies in those
    areas, the view under the display included if the display lets it show).
    The third argument, when 1, starts each frame with cold caches, as a
    real window's frames start: the other frames keep the pictures warm, which
    a window's never are. */
void displayFrame (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    EmbraxAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    EmbraxAudioProcessorEditor editor (processor);
    editor.setSize (760 * scale, 920 * scale);
    editor.setVisible (true); // as in a window: an invisible component asks for no repaints
    auto& display = editor.getMainView().visualizer;
    display.stopTimer(); // ticked here, once per frame

    for (int i = 0; i < (int) state.range (1); ++i)
        display.cycleMode();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    repaintArea (editor, image, image.getBounds());
    juce::Random noise (1);
    auto position = 0;
    double pixels = 0.0, rectangles = 0.0;

    for (int i = 0; i < 30; ++i)
    {
        pushDisplayFrame (processor, position, noise);
        repaintAreas (editor, image, tickDisplay (editor, display));
    }

    const auto cold = state.range (2) != 0;

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            evictCaches();
            state.ResumeTiming();
        }

        pushDisplayFrame (processor, position, noise);
        const auto areas = tickDisplay (editor, display);
        repaintAreas (editor, image, areas);
        benchmark::ClobberMemory();

        rectangles += (double) areas.getNumRectangles();

        for (const auto& area : areas)
            pixels += (double) area.getWidth() * (double) area.getHeight();
    }

    // The share of the display's square the window repainted, on average.
    const auto square = editor.getLocalArea (&display, display.getLocalBounds());
    state.counters["repainted"] =
        pixels / ((double) state.iterations() * (double) square.getWidth() * (double) square.getHeight());
    state.counters["rectangles"] = rectangles / (double) state.iterations(); // per frame, on average
}

/** Opening the editor: construction, the host's first size, and the first
    painted frame of the whole window. */
void openEditor (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    EmbraxAudioProcessor processor;
    juce::Image image (juce::Image::ARGB, 760 * scale, 920 * scale, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        EmbraxAudioProcessorEditor editor (processor);
        editor.setSize (760 * scale, 920 * scale);
        repaintArea (editor, image, image.getBounds());
        benchmark::ClobberMemory();
    }
}

void wholeEditor (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);
    editor.setSize (760 * scale, 920 * scale);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void mainViewOwnPaint (benchmark::State& state)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);
    juce::Image image (juce::Image::ARGB, 760, 920, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.getMainView().paint (g);
        benchmark::ClobberMemory();
    }
}

// What every frame of the pixel display costs behind it: the display is not
// opaque, so each of its repaints also repaints the view under its square.
void mainViewBehindTheDisplay (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);
    const auto area = embrax::MainView::displayArea;
    juce::Image image (juce::Image::ARGB,
                       juce::roundToInt ((float) area.getWidth() * scale),
                       juce::roundToInt ((float) area.getHeight() * scale),
                       true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        g.reduceClipRegion (area);
        editor.getMainView().paint (g);
        benchmark::ClobberMemory();
    }
}

void knob (benchmark::State& state)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorEditor editor (processor);
    auto& k = editor.getMainView().knob (ParameterIds::drive);
    juce::Image image (juce::Image::ARGB, 104, 106, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        k.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void meterTickAndPaint (benchmark::State& state)
{
    AnalysisFeed feed;
    embrax::LevelMeter meter (feed.readSide(), AnalysisFeed::Peaks::input, "in");
    meter.stopTimer();
    meter.setSize (330, 18);
    juce::Image image (juce::Image::ARGB, 330, 18, true, juce::SoftwareImageType());
    float peak = 0.0f;

    for (auto _ : state)
    {
        peak = peak > 1.0f ? 0.1f : peak * 1.3f + 0.01f;
        feed.writeSide().raiseInputPeak (0, peak);
        feed.writeSide().raiseInputPeak (1, peak * 0.5f);
        benchmark::DoNotOptimize (meter.advance());
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main (int argc, char** argv)
{
    // Components and images need JUCE's GUI side initialised, as in a host,
    // and shut down again before the program's static objects go.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    // Registered here rather than with the BENCHMARK macro, whose use of
    // __COUNTER__ clang's pedantic warnings reject.
    benchmark::RegisterBenchmark ("wholeEditor", wholeEditor)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
    // Arguments: the scale, the view (0 spectrum, 1 curve, 2 scope), and whether each frame
    // starts with cold caches (1) or warm from the frame before (0).
    benchmark::RegisterBenchmark ("displayFrame", displayFrame)
        ->ArgsProduct ({ { 1, 2 }, { 0, 1, 2 }, { 0, 1 } })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("openEditor", openEditor)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("mainViewOwnPaint", mainViewOwnPaint)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("mainViewBehindTheDisplay", mainViewBehindTheDisplay)
        ->Arg (1)
        ->Arg (2)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("knob", knob)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("meterTickAndPaint", meterTickAndPaint)->Unit (benchmark::kMicrosecond);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
