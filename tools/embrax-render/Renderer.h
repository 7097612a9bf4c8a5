#pragma once

#include "PluginSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

namespace embrax::render
{

/** Peak and RMS over every sample of every channel. */
struct Levels
{
    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    double peakDecibels() const;
    double rmsDecibels() const;

    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
};

struct RenderResult
{
    Levels input, output;
    int latency = 0; // samples removed from the start
    juce::int64 inputSamples = 0, outputSamples = 0; // per channel
    double sampleRate = 44100.0;
    double seconds = 0.0; // wall-clock time of the processing
};

struct RenderSettings
{
    int blockSize = 512;
    std::optional<double> tailSeconds; // empty: until 50 ms of silence (at most 10 s)
    std::function<void (double)> onProgress;
};

/** Streams the whole of source through the prepared plug-in into writer, in
    host blocks. The plug-in's latency is taken off the front so that output
    sample i lines up with input sample i, and a tail is rendered after the
    input so that nothing the plug-in is still producing is cut. */
RenderResult render (PluginSession& plugin,
                     int latency,
                     juce::AudioFormatReader& source,
                     juce::AudioFormatWriter& writer,
                     const RenderSettings& settings);

} // namespace embrax::render
