// The spectrum view of the pixel display: 72 logarithmic bands of the output
// from 30 Hz to 20 kHz, drawn as spokes clockwise from twelve o'clock, with
// peak dots that hold and then fall.

#include "widgets/PixelVisualizer.h"

#include "processor/EmbraxAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace embrax
{

namespace
{
constexpr int fftSize = 2048;
constexpr int lastUsableBin = fftSize / 2 - 1;
constexpr float spokeCells = 24.0f; // spoke length at full level
constexpr float hubRadius = 6.0f; // where the spokes start, in cells

float displaySampleRate (double sampleRate) noexcept
{
    // Before the host has prepared the plug-in the rate can be 0.
    return sampleRate > 0.0 ? static_cast<float> (sampleRate) : 44100.0f;
}
} // namespace

PixelVisualizer::BandRange PixelVisualizer::spectrumBand (int band, double sampleRate) noexcept
{
    const auto fs = displaySampleRate (sampleRate);
    const auto top = std::min (fs * 0.5f, 20000.0f);
    const auto binsPerHz = static_cast<float> (fftSize) / fs;
    const auto ratio = top / 30.0f;

    BandRange range;
    range.lowHz = 30.0f * std::pow (ratio, static_cast<float> (band) / static_cast<float> (numBands));
    range.highHz = 30.0f * std::pow (ratio, static_cast<float> (band + 1) / static_cast<float> (numBands));

    // The DC bin is never used; narrow low bands share a single bin.
    range.firstBin = juce::jlimit (1, lastUsableBin, static_cast<int> (range.lowHz * binsPerHz));
    range.lastBin = std::min (std::max (static_cast<int> (range.highHz * binsPerHz), range.firstBin), lastUsableBin);
    return range;
}

void PixelVisualizer::renderSpectrum()
{
    const auto sampleRate = processor.getSampleRate();

    for (int i = 0; i < fftSize; ++i)
        fftData[static_cast<size_t> (i)] = historySample (outputHistory, fftSize - 1 - i);

    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    fftWindow.multiplyWithWindowingTable (fftData.data(), static_cast<size_t> (fftSize));
    fft.performFrequencyOnlyForwardTransform (fftData.data(), false);

    const auto twoPi = juce::MathConstants<float>::twoPi;

    for (int n = 0; n < 48; n += 2)
    {
        const auto t = static_cast<float> (n) * twoPi / 48.0f;
        plotCell (juce::roundToInt (31.5f + 4.5f * std::sin (t)),
                  juce::roundToInt (31.5f - 4.5f * std::cos (t)),
                  0.6f,
                  CellKind::grid);
    }

    // The whole display fades with the activity, so it empties in silence.
    const auto activityGain = std::min (activity * 1.5f, 1.0f);

    for (int b = 0; b < numBands; ++b)
    {
        const auto index = static_cast<size_t> (b);
        const auto range = spectrumBand (b, sampleRate);
        auto magnitude = 0.0f;

        for (int bin = range.firstBin; bin <= range.lastBin; ++bin)
            magnitude = std::max (magnitude, fftData[static_cast<size_t> (bin)]);

        // 2 / N for one side of the spectrum, doubled for the Hann window's mean
        // of 0.5: a full-scale sine in the band reads about 1.
        const auto amplitude = magnitude * 4.0f / static_cast<float> (fftSize);
        const auto decibels = amplitude > 0.0f ? std::max (20.0f * std::log10 (amplitude), -120.0f) : -120.0f;
        const auto target = activityGain * juce::jlimit (0.0f, 1.0f, (decibels + 84.0f) / 84.0f);

        bandLevel[index] = std::max (bandLevel[index] - 0.025f, target);

        if (bandLevel[index] >= bandPeak[index])
        {
            bandPeak[index] = bandLevel[index];
            bandHold[index] = 24;
            bandPeakFall[index] = 0.0f;
        }
        else if (bandHold[index] > 0)
        {
            --bandHold[index];
        }
        else
        {
            bandPeakFall[index] += 0.0008f;
            bandPeak[index] = std::max (bandPeak[index] - bandPeakFall[index], 0.0f);
        }

        const auto theta = (static_cast<float> (b) + 0.5f) * twoPi / static_cast<float> (numBands);
        const auto s = std::sin (theta), c = std::cos (theta);
        const auto length = bandLevel[index] * spokeCells;

        // Even at level 0 the first dot is lit, so a ring of radius 6 always shows.
        for (int step = 0;; ++step)
        {
            const auto d = static_cast<float> (step) * 0.5f;

            if (d > length)
                break;

            const auto column = juce::roundToInt ((d + hubRadius) * s + 31.5f);
            const auto row = juce::roundToInt (31.5f - (d + hubRadius) * c);
            const auto fraction = d / spokeCells;

            if (column >= 0 && column < gridSize && row >= 0 && row < gridSize)
                plotCell (column, row, fraction * 0.55f + 0.45f, fraction > 0.72f ? CellKind::amber : CellKind::main);
        }

        if (bandPeak[index] > 0.02f)
        {
            const auto distance = bandPeak[index] * spokeCells + hubRadius + 0.8f;
            const auto column = juce::roundToInt (distance * s + 31.5f);
            const auto row = juce::roundToInt (31.5f - distance * c);

            if (column >= 0 && column < gridSize && row >= 0 && row < gridSize)
                plotCell (column, row, std::max (activity, 0.3f), CellKind::spark);
        }
    }
}

} // namespace embrax
