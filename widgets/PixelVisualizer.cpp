#include "widgets/PixelVisualizer.h"

#include "compat/JuceCompat.h"
#include "editor/EmbraxLookAndFeel.h"
#include "processor/EmbraxAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace embrax
{

PixelVisualizer::PixelVisualizer (EmbraxAudioProcessor& p) :
    processor (p),
    cellLevel (numCells, 0.0f),
    cellKind (numCells, static_cast<std::uint8_t> (CellKind::empty)),
    inputHistory (historySize, 0.0f),
    outputHistory (historySize, 0.0f),
    inputScratch (scratchSize, 0.0f),
    outputScratch (scratchSize, 0.0f),
    fftData (4096, 0.0f),
    bandLevel (numBands, 0.0f),
    bandPeak (numBands, 0.0f),
    bandPeakFall (numBands, 0.0f),
    bandHold (numBands, 0)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Visualizer");
    startTimer (16);
}

PixelVisualizer::~PixelVisualizer() { stopTimer(); }

//==============================================================================
void PixelVisualizer::cycleMode()
{
    mode = mode == 0 ? 1 : (mode == 1 ? 2 : 0);

    // The old view's cells go dark at once, so the new view does not start
    // over a fading copy of the old one.
    std::fill (cellLevel.begin(), cellLevel.end(), 0.0f);
    unchangedFrames = 0;

    renderView();
    repaint();

    if (onModeChanged)
        onModeChanged();
}

juce::String PixelVisualizer::getModeName() const
{
    switch (mode)
    {
        case 0:
            return "spectrum";
        case 1:
            return "curve";
        case 2:
            return "scope";
        default:
            return {};
    }
}

bool PixelVisualizer::hitTest (int x, int y)
{
    // Only the round display takes clicks, not the corners of its square.
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto dx = static_cast<float> (x) - w * 0.5f, dy = static_cast<float> (y) - h * 0.5f;
    const auto radius = std::min (w, h) * 0.5f;
    return dx * dx + dy * dy <= radius * radius;
}

void PixelVisualizer::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown())
        cycleMode();
}

//==============================================================================
bool PixelVisualizer::isInsideDisc (int column, int row) noexcept
{
    const auto dx = static_cast<float> (column) - 31.5f, dy = static_cast<float> (row) - 31.5f;
    return dx * dx + dy * dy <= 998.56f;
}

juce::Colour PixelVisualizer::kindColour (std::uint8_t kind) noexcept
{
    static const std::array<juce::Colour, 6> colours { juce::Colours::transparentBlack,  Palette::accent,
                                                       Palette::burnt.brighter (0.35f),  Palette::amber,
                                                       Palette::outline.brighter (0.4f), Palette::glow };
    return kind < colours.size() ? colours[kind] : juce::Colours::transparentBlack;
}

void PixelVisualizer::plotCell (int column, int row, float brightness, CellKind kind) noexcept
{
    if (column < 0 || column >= gridSize || row < 0 || row >= gridSize || ! (brightness > 0.0f)
        || ! isInsideDisc (column, row))
        return;

    const auto index = static_cast<size_t> (row * gridSize + column);

    // A dimmer plot never hides a brighter one; an equal one takes over the kind.
    if (brightness >= cellLevel[index])
    {
        cellLevel[index] = std::min (brightness, 1.0f);
        cellKind[index] = static_cast<std::uint8_t> (kind);
    }
}

void PixelVisualizer::plotColumn (int column, int rowA, int rowB, float brightness, CellKind kind) noexcept
{
    if (column < 0)
        return;

    for (int row = std::min (rowA, rowB); row <= std::max (rowA, rowB); ++row)
        plotCell (column, row, brightness, kind);
}

float PixelVisualizer::historySample (const std::vector<float>& ring, int samplesBack) const noexcept
{
    return ring[static_cast<size_t> ((historyWritePos - samplesBack - 1) & historyMask)];
}

float PixelVisualizer::rawParameter (const char* parameterID) const noexcept
{
    if (auto* value = processor.parameters.getRawParameterValue (parameterID))
        return value->load();

    return 0.0f;
}

//==============================================================================
void PixelVisualizer::pullAnalysisData()
{
    auto feed = processor.analysisFeed.readSide();
    float peak = 0.0f;

    for (;;)
    {
        const auto n = feed.read (inputScratch.data(), outputScratch.data(), scratchSize);

        if (n <= 0)
            break;

        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            const auto pos = static_cast<size_t> (historyWritePos);
            inputHistory[pos] = inputScratch[i];
            outputHistory[pos] = outputScratch[i];
            historyWritePos = (historyWritePos + 1) & historyMask;
            peak = std::max ({ peak, std::abs (inputScratch[i]), std::abs (outputScratch[i]) });
        }
    }

    if (peak > 0.001f)
        activity = std::min (activity + 0.2f, 1.0f);
    else if (activity < 0.003f)
        activity = 0.0f;
    else
        activity *= 0.94f;

    driveGlow = std::max (driveGlow * 0.85f, feed.takeDrivePeak());
}

bool PixelVisualizer::advanceFrame()
{
    pullAnalysisData();

    for (auto& level : cellLevel)
        level = level < 0.02f ? 0.0f : level * 0.6f;

    renderView();

    // The curve view redraws its static curve every frame, so only its
    // activity counts; in the other views any lit trace cell is movement.
    auto somethingMoves = activity > 0.0f;

    if (! somethingMoves && mode != 1)
    {
        for (size_t i = 0; i < cellLevel.size(); ++i)
        {
            if (cellLevel[i] > 0.0f && cellKind[i] != static_cast<std::uint8_t> (CellKind::grid))
            {
                somethingMoves = true;
                break;
            }
        }
    }

    const auto signature = rawParameter ("model") * 1000.0f + rawParameter ("drive") * 7.0f
                           + rawParameter ("heat") * 0.13f + rawParameter ("bias") * 0.017f;
    const auto parametersChanged = ! compat::exactlyEqual (signature, lastParameterSignature);
    lastParameterSignature = signature;

    if (somethingMoves || parametersChanged)
    {
        unchangedFrames = 0;
        return true;
    }

    ++unchangedFrames;
    return unchangedFrames < 45;
}

void PixelVisualizer::timerCallback()
{
    if (advanceFrame())
        repaint();
}

void PixelVisualizer::renderView()
{
    switch (mode)
    {
        case 0:
            renderSpectrum();
            break;
        case 1:
            renderCurve();
            break;
        case 2:
            renderScope();
            break;
        default:
            break;
    }
}

//==============================================================================
void PixelVisualizer::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto imageSize = std::max (1, juce::roundToInt (static_cast<float> (std::min (w, h)) * scale));

    if (frameImage.isNull() || frameImage.getWidth() != imageSize || ! compat::exactlyEqual (scale, imageScale))
        rebuildImages (imageSize, scale);

    {
        const juce::Image::BitmapData source (backgroundImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData destination (frameImage, juce::Image::BitmapData::writeOnly);
        const auto pixelBytes = static_cast<size_t> (source.pixelStride);

        // Only the circle's part of each row: outside it the frame is transparent from its creation,
        // and anything a cell draws there is cleared again by cutFrameToDisc.
        for (int y = 0; y < source.height; ++y)
        {
            const auto& span = discSpans[static_cast<size_t> (y)];
            const auto offset = static_cast<size_t> (span.coverStart) * pixelBytes;
            std::memcpy (destination.getLinePointer (y) + offset,
                         source.getLinePointer (y) + offset,
                         static_cast<size_t> (span.coverEnd - span.coverStart) * pixelBytes);
        }
    }

    {
        juce::Graphics image (frameImage);
        const auto p = cellPitch, gap = cellGap, m = gridMargin;

        for (int row = 0; row < gridSize; ++row)
        {
            for (int column = 0; column < gridSize; ++column)
            {
                const auto index = static_cast<size_t> (row * gridSize + column);
                const auto level = cellLevel[index];
                const auto kind = cellKind[index];

                if (level > 0.35f && kind != static_cast<std::uint8_t> (CellKind::grid))
                {
                    image.setColour (kindColour (kind).withAlpha (level * 0.13f));
                    image.fillRect (column * p + m - gap - 1, row * p + m - gap - 1, p + gap + 2, p + gap + 2);
                }
            }
        }

        for (int row = 0; row < gridSize; ++row)
        {
            for (int column = 0; column < gridSize; ++column)
            {
                const auto index = static_cast<size_t> (row * gridSize + column);
                const auto level = cellLevel[index];

                if (level > 0.0f)
                {
                    image.setColour (kindColour (cellKind[index]).withAlpha (std::min (level + 0.15f, 1.0f)));
                    image.fillRect (column * p + m, row * p + m, p - gap, p - gap);
                }
            }
        }

        // Scanlines run only across the circle's part of each row, so the corners stay transparent.
        image.setColour (juce::Colour (0x38000000));
        const auto step = std::max (3, juce::roundToInt (3.0f * scale));
        const auto lineHeight = std::max (1, juce::roundToInt (scale));

        for (int y = 0; y < imageSize; y += step)
        {
            for (int line = y; line < std::min (y + lineHeight, imageSize); ++line)
            {
                const auto& span = discSpans[static_cast<size_t> (line)];

                if (span.coverEnd > span.coverStart)
                    image.fillRect (span.coverStart, line, span.coverEnd - span.coverStart, 1);
            }
        }
    }

    cutFrameToDisc();

    const auto side = static_cast<float> (std::min (w, h));
    const auto x0 = (static_cast<float> (w) - side) * 0.5f, y0 = (static_cast<float> (h) - side) * 0.5f;

    // The frame is already cut to the circle, so it is blitted without a clip. A path clip here
    // makes the renderer build the circle's edge tables (about 1 MB at scale 1) on every frame;
    // when the allocator hands that memory back to the system and maps it again each time, the
    // clip costs more than all the drawing.
    const juce::Graphics::ScopedSaveState savedState (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (frameImage, { x0, y0, side, side }, juce::RectanglePlacement::stretchToFit);
}

void PixelVisualizer::cutFrameToDisc()
{
    // The background is already transparent outside the circle and the scanlines keep to it, so
    // what is left is the anti-aliased edge, a few pixels at each end of a row, and, for grids that
    // overhang the circle, whatever cells drew beyond it. The edge is faded as a clip to
    // the circle would fade it when blending the frame, give or take one level of rounding.
    const juce::Image::BitmapData mask (discMask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
    jassert (frame.pixelStride == static_cast<int> (sizeof (juce::PixelARGB)));

    for (int y = 0; y < frame.height; ++y)
    {
        const auto& span = discSpans[static_cast<size_t> (y)];
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (frame.getLinePointer (y));
        const auto* coverage = mask.getLinePointer (y);

        const auto fade = [&] (int from, int to)
        {
            for (int x = from; x < to; ++x)
                pixels[x].multiplyAlpha (coverage[x * mask.pixelStride]);
        };

        fade (span.coverStart, span.solidStart);
        fade (span.solidEnd, span.coverEnd);

        if (cellsCanLeaveDisc)
        {
            const juce::PixelARGB transparent (0, 0, 0, 0);
            std::fill (pixels, pixels + span.coverStart, transparent);
            std::fill (pixels + span.coverEnd, pixels + frame.width, transparent);
        }
    }
}

void PixelVisualizer::rebuildImages (int size, float scale)
{
    imageScale = scale;
    cellPitch = std::max (3, size / gridSize);
    cellGap = std::max (1, juce::roundToInt (scale));
    gridMargin = (size - cellPitch * gridSize) / 2;

    frameImage = juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    backgroundImage = juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());

    {
        juce::Graphics g (backgroundImage);
        const auto fullSize = static_cast<float> (size);
        const auto centre = fullSize * 0.5f;

        g.fillAll (Palette::screen);

        // Its see-through end in the same colour, so that JUCE 7's premultiplied
        // and JUCE 8's straight blending of the stops draw the same glow.
        g.setGradientFill (juce::ColourGradient (Palette::ember.withAlpha (static_cast<std::uint8_t> (0x8C)),
                                                 centre,
                                                 centre,
                                                 Palette::ember.withAlpha (static_cast<std::uint8_t> (0)),
                                                 0.15f * fullSize,
                                                 0.0f,
                                                 true));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, fullSize, fullSize));

        g.setColour (Palette::burnt.withAlpha (static_cast<std::uint8_t> (0x21)));

        for (int row = 0; row < gridSize; ++row)
            for (int column = 0; column < gridSize; ++column)
                if (isInsideDisc (column, row))
                    g.fillRect (column * cellPitch + gridMargin,
                                row * cellPitch + gridMargin,
                                cellPitch - cellGap,
                                cellPitch - cellGap);

        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack,
                                                 centre,
                                                 centre,
                                                 juce::Colours::black.withAlpha (static_cast<std::uint8_t> (0xBF)),
                                                 fullSize,
                                                 centre,
                                                 true));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, fullSize, fullSize));
    }

    bakeDiscMask();
}

void PixelVisualizer::bakeDiscMask()
{
    const auto size = backgroundImage.getWidth();

    // The same anti-aliased circle a clip to the image's square would use.
    discMask = juce::Image (juce::Image::SingleChannel, size, size, true, juce::SoftwareImageType());
    {
        juce::Graphics g (discMask);
        juce::Path disc;
        disc.addEllipse (0.0f, 0.0f, static_cast<float> (size), static_cast<float> (size));
        g.setColour (juce::Colours::white);
        g.fillPath (disc);
    }

    // A circle meets each row in one run, so every row is its partly covered ends around one fully
    // covered middle; a row with no fully covered pixel is all edge.
    discSpans.assign (static_cast<size_t> (size), {});
    {
        const juce::Image::BitmapData mask (discMask, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < size; ++y)
        {
            const auto* line = mask.getLinePointer (y);
            const auto coverage = [&] (int x) { return line[x * mask.pixelStride]; };

            auto coverStart = 0, coverEnd = size;

            while (coverStart < size && coverage (coverStart) == 0)
                ++coverStart;

            while (coverEnd > coverStart && coverage (coverEnd - 1) == 0)
                --coverEnd;

            auto solidStart = coverStart, solidEnd = coverEnd;

            while (solidStart < coverEnd && coverage (solidStart) < 255)
                ++solidStart;

            while (solidEnd > solidStart && coverage (solidEnd - 1) < 255)
                --solidEnd;

            discSpans[static_cast<size_t> (y)] = { coverStart, solidStart, solidEnd, coverEnd };
        }
    }

    // Outside the circle the background becomes transparent, so each frame starts cut to it. The
    // edge keeps its full colour: the cells and scanlines still draw over it, and only the finished
    // frame is faded there (fading the background first would fade it twice).
    {
        juce::Image::BitmapData background (backgroundImage, juce::Image::BitmapData::readWrite);
        const juce::PixelARGB transparent (0, 0, 0, 0);

        for (int y = 0; y < size; ++y)
        {
            const auto& span = discSpans[static_cast<size_t> (y)];
            auto* pixels = reinterpret_cast<juce::PixelARGB*> (background.getLinePointer (y));
            std::fill (pixels, pixels + span.coverStart, transparent);
            std::fill (pixels + span.coverEnd, pixels + size, transparent);
        }
    }

    // Whether any cell's glow square (the largest rectangle a cell draws) can reach past the
    // circle. With the usual margins it cannot, and the frame needs no clearing outside it.
    cellsCanLeaveDisc = false;

    for (int row = 0; row < gridSize && ! cellsCanLeaveDisc; ++row)
    {
        for (int column = 0; column < gridSize && ! cellsCanLeaveDisc; ++column)
        {
            if (! isInsideDisc (column, row))
                continue;

            const auto left = std::max (0, column * cellPitch + gridMargin - cellGap - 1);
            const auto right = std::min (size, column * cellPitch + gridMargin + cellPitch + 1);
            const auto top = std::max (0, row * cellPitch + gridMargin - cellGap - 1);
            const auto bottom = std::min (size, row * cellPitch + gridMargin + cellPitch + 1);

            for (int y = top; y < bottom && left < right; ++y)
            {
                const auto& span = discSpans[static_cast<size_t> (y)];

                if (left < span.coverStart || right > span.coverEnd)
                {
                    cellsCanLeaveDisc = true;
                    break;
                }
            }
        }
    }
}

} // namespace embrax
