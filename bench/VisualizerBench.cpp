// What the pixel display costs the message thread: one timer tick (drain the
// feed, fade, render the view) plus one paint, for each view at physical
// scale 1 (a 456-pixel image) and 2 (912 pixels), with a running signal.
//
// The counter "core@60fps" is the time of one frame times 60: the fraction of
// one core the display takes while it repaints at its full rate. The tick alone
// is measured too, to show how the cost divides between the views and drawing.

#include "editor/ProcessorDisplaySettings.h"
#include "processor/EmbraxAudioProcessor.h"
#include "widgets/PixelVisualizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int samplesPerFrame = 735; // 16.7 ms of audio
constexpr int signalLength = 44100;
const char* const viewNames[] = { "spectrum", "curve", "scope" };

/** Programme-like material: a few partials with a slow swell, as the FIFO would carry it. */
std::vector<float> makeSignal()
{
    std::vector<float> signal (static_cast<size_t> (signalLength));
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        const auto swell = 0.6 + 0.4 * std::sin (twoPi * 1.0 * t);
        signal[i] = static_cast<float> (swell
                                        * (0.5 * std::sin (twoPi * 110.0 * t) + 0.2 * std::sin (twoPi * 440.0 * t)
                                           + 0.08 * std::sin (twoPi * 3520.0 * t)));
    }

    return signal;
}

/** What the audio thread does between two display frames: push one frame of both streams. */
void pushFrame (EmbraxAudioProcessor& processor, const std::vector<float>& signal, int& position)
{
    std::array<float, samplesPerFrame> input {}, output {};

    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto x = signal[static_cast<size_t> ((position + (int) i) % signalLength)];
        input[i] = x;
        output[i] = std::tanh (2.0f * x) * 0.7f;
    }

    position += samplesPerFrame;
    processor.analysisFeed.writeSide().push (input.data(), output.data(), samplesPerFrame);

    if (std::any_of (input.begin(), input.end(), [] (float x) { return std::abs (x) > 0.0f; }))
        processor.analysisFeed.writeSide().raiseDrivePeak (0.6f);
}

void frame (benchmark::State& state)
{
    const auto view = static_cast<int> (state.range (0));
    const auto scale = static_cast<float> (state.range (1));

    EmbraxAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    embrax::ProcessorDisplaySettings settings (processor);
    embrax::PixelVisualizer visualizer (processor.analysisFeed.readSide(), settings);
    visualizer.stopTimer(); // the benchmark drives the ticks itself
    visualizer.setSize (456, 456);

    visualizer.setMode (static_cast<embrax::PixelVisualizer::Mode> (view));

    // The window the display paints into, at the physical scale.
    const auto size = juce::roundToInt (456.0f * scale);
    juce::Image window (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto signal = makeSignal();
    auto position = 0;

    // Warm up: fill the history rings, settle activity and zoom, build the images.
    for (int i = 0; i < 20; ++i)
    {
        pushFrame (processor, signal, position);
        visualizer.timerCallback();
        visualizer.paint (g);
    }

    for (auto _ : state)
    {
        pushFrame (processor, signal, position);
        visualizer.timerCallback();
        visualizer.paint (g);
    }

    state.counters["core@60fps"] = benchmark::Counter (static_cast<double> (state.iterations()) / 60.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The timer tick alone (drain, fade, view, and the areas it would repaint),
    without painting; with a running signal, or (range 1) in silence once the
    display has settled on it. */
void tick (benchmark::State& state)
{
    const auto view = static_cast<int> (state.range (0));
    const auto silent = state.range (1) != 0;

    EmbraxAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    embrax::ProcessorDisplaySettings settings (processor);
    embrax::PixelVisualizer visualizer (processor.analysisFeed.readSide(), settings);
    visualizer.stopTimer();
    visualizer.setSize (456, 456);

    visualizer.setMode (static_cast<embrax::PixelVisualizer::Mode> (view));

    // Painted once, as a shown editor is, so that the ticks find a picture to
    // compare their cells with and take the path they take in a window.
    juce::Image window (juce::Image::ARGB, 456, 456, true, juce::SoftwareImageType());
    juce::Graphics g (window);

    const auto signal = silent ? std::vector<float> (static_cast<size_t> (signalLength), 0.0f) : makeSignal();
    auto position = 0;

    // In silence the display takes a few seconds to settle: the activity fades
    // and the rings fill with zeros.
    for (int i = 0; i < (silent ? 600 : 20); ++i)
    {
        pushFrame (processor, signal, position);
        visualizer.timerCallback();

        if (i == 0)
            visualizer.paint (g);
    }

    for (auto _ : state)
    {
        pushFrame (processor, signal, position);
        visualizer.timerCallback();
    }

    state.counters["core@60fps"] = benchmark::Counter (static_cast<double> (state.iterations()) / 60.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

int main (int argc, char** argv)
{
    // Components and images need JUCE's GUI side initialised, as in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    // Registered here rather than with the BENCHMARK macro, whose use of __COUNTER__
    // clang's pedantic warnings reject.
    for (const auto silent : { 0, 1 })
        for (int view = 0; view < 3; ++view)
            benchmark::RegisterBenchmark (
                (std::string (silent != 0 ? "tick in silence/" : "tick/") + viewNames[view]).c_str(),
                tick)
                ->Args ({ view, silent })
                ->Unit (benchmark::kMicrosecond);

    for (int view = 0; view < 3; ++view)
        for (const auto scale : { 1, 2 })
            benchmark::RegisterBenchmark (
                (std::string ("frame/") + viewNames[view] + "@" + std::to_string (scale) + "x").c_str(),
                frame)
                ->Args ({ view, scale })
                ->Unit (benchmark::kMicrosecond);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
