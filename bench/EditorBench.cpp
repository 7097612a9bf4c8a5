// Cost of drawing the editor through JUCE's software renderer: the whole
// window at scale 1 and 2, the main view's own painting (background, bezel,
// texts) alone, one knob and one level meter. A host repaints only what
// changed, so the whole-window figure is the worst case (opening, resizing).

#include "editor/EmbraxAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{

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
    auto& k = editor.getMainView().driveKnob;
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
