// The transfer curve view of the pixel display: the saturator's memoryless
// curve for the current model, drive, heat and bias, with a trail of recent
// input samples riding on it and markers at plus and minus the drive peak.

#include "widgets/PixelVisualizer.h"

#include "dsp/Decibels.h"
#include "dsp/Saturator.h"

#include <algorithm>

namespace embrax
{

int PixelVisualizer::curveColumn (float input) noexcept
{
    return juce::jlimit (0, gridSize - 1, juce::roundToInt ((input + 1.0f) * 0.5f * 45.0f) + 9);
}

int PixelVisualizer::curveRow (float output) noexcept
{
    return juce::jlimit (0, gridSize - 1, juce::roundToInt ((0.5f - output * 0.5f / 1.5f) * 45.0f) + 9);
}

void PixelVisualizer::renderCurve()
{
    // The same conversions as the audio path, so the curve is the one being heard.
    const auto model = static_cast<int> (rawParameter ("model"));
    const auto drive = rawParameter ("drive");
    const auto driveGain = Decibels::toGain (drive);
    const auto heat = rawParameter ("heat") * 0.01f;
    const auto bias = rawParameter ("bias") * 0.01f;

    // Measured from the output at zero input, so a bias offset does not push
    // the curve off the display.
    const auto centre = Saturator::shape (model, 0.0f, heat, bias);
    const auto rowOf = [&] (float drivenInput)
    { return curveRow (Saturator::shape (model, drivenInput, heat, bias) - centre); };

    for (int i = 0; i < gridSize; i += 2)
    {
        plotCell (i, 31, 0.6f, CellKind::grid);
        plotCell (31, i, 0.6f, CellKind::grid);
    }

    // Each column joins the previous column's row with a vertical run, which
    // keeps the steep parts of a hard-driven curve connected.
    const auto brightness = activity * 0.4f + 0.6f;
    auto previous = -1;

    for (int i = 9; i <= 54; ++i)
    {
        const auto x = (static_cast<float> (i - 9) * 2.0f / 45.0f - 1.0f) * driveGain;
        const auto row = rowOf (x);
        plotColumn (i, previous < 0 ? row : previous, row, brightness, CellKind::main);
        previous = row;
    }

    if (activity <= 0.0f)
        return;

    for (int k = 0; k < 64; ++k)
    {
        const auto s = juce::jlimit (-1.0f, 1.0f, historySample (inputHistory, 5 * k));
        plotCell (curveColumn (s),
                  rowOf (s * driveGain),
                  (1.0f - static_cast<float> (k) / 72.0f) * activity,
                  CellKind::amber);
    }

    // The negative marker is shifted one column left so the two 2 x 2 blocks
    // sit symmetrically about the centre line between columns 31 and 32.
    const auto reach = std::min (driveGlow, 1.0f);

    for (const auto t : { reach, -reach })
    {
        const auto row = rowOf (t * driveGain);
        const auto column = curveColumn (t) - (t < 0.0f ? 1 : 0);
        const auto markerBrightness = t > 0.0f ? activity : 0.6f * activity;

        plotCell (column, row - 1, markerBrightness, CellKind::spark);
        plotCell (column, row, markerBrightness, CellKind::spark);
        plotCell (column + 1, row - 1, markerBrightness, CellKind::spark);
        plotCell (column + 1, row, markerBrightness, CellKind::spark);
    }
}

} // namespace embrax
