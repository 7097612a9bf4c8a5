// The scope view of the pixel display: a triggered, auto-zoomed oscilloscope
// of the input and output mono streams, drawn as min/max envelopes.

#include "widgets/PixelVisualizer.h"

#include <algorithm>
#include <cmath>

namespace embrax
{

namespace
{
constexpr int scopeWindow = 512; // samples shown across the 64 columns
constexpr int samplesPerColumn = scopeWindow / PixelVisualizer::gridSize;
constexpr int triggerSearch = 2048; // ages searched for a rising crossing, from 512 on
} // namespace

int PixelVisualizer::scopeRow (float value) const noexcept
{
    return juce::jlimit (0, gridSize - 1, juce::roundToInt (31.5f - scopeZoom * value * 22.0f));
}

void PixelVisualizer::renderScope()
{
    // The newest rising zero crossing that is old enough to show a full window
    // after it keeps periodic material standing still from frame to frame.
    auto trigger = scopeWindow;

    for (int k = scopeWindow; k < scopeWindow + triggerSearch; ++k)
    {
        if (historySample (inputHistory, k + 1) < 0.0f && historySample (inputHistory, k) >= 0.0f)
        {
            trigger = k;
            break;
        }
    }

    auto peak = 0.001f;

    for (int i = 0; i < scopeWindow; ++i)
        peak = std::max ({ peak,
                           std::abs (historySample (inputHistory, trigger - i)),
                           std::abs (historySample (outputHistory, trigger - i)) });

    // Quiet material is magnified up to eight times; loud material is never shrunk.
    const auto target = juce::jlimit (1.0f, 8.0f, 0.85f / peak);
    scopeZoom += (target - scopeZoom) * 0.15f;

    const auto zeroRow = scopeRow (0.0f);

    for (int column = 0; column < gridSize; column += 2)
        plotCell (column, zeroRow, 0.5f, CellKind::grid);

    if (activity <= 0.0f)
        return;

    for (int column = 0; column < gridSize; ++column)
    {
        const auto firstAge = trigger - column * samplesPerColumn;
        auto inputMin = historySample (inputHistory, firstAge), inputMax = inputMin;
        auto outputMin = historySample (outputHistory, firstAge), outputMax = outputMin;

        for (int i = 1; i < samplesPerColumn; ++i)
        {
            const auto in = historySample (inputHistory, firstAge - i);
            const auto out = historySample (outputHistory, firstAge - i);
            inputMin = std::min (inputMin, in);
            inputMax = std::max (inputMax, in);
            outputMin = std::min (outputMin, out);
            outputMax = std::max (outputMax, out);
        }

        // The output is plotted last and brighter, so it covers the input where they meet.
        if (inputMin <= inputMax)
            plotColumn (column, scopeRow (inputMax), scopeRow (inputMin), activity * 0.55f, CellKind::secondary);

        if (outputMin <= outputMax)
            plotColumn (column, scopeRow (outputMax), scopeRow (outputMin), activity, CellKind::main);
    }
}

} // namespace embrax
