#include "widgets/PixelFrame.h"

#include "compat/JuceCompat.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace embrax
{

namespace
{
/** Division rounding towards minus infinity: grid margins can be negative. */
int floorDiv (int a, int b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/** Whether a block row's bit for a block column is set. */
template <typename BlockRow>
bool isMarked (const BlockRow& bits, int column) noexcept
{
    return (bits[(size_t) (column / 64)] & (std::uint64_t { 1 } << (column % 64))) != 0;
}

/** The scanlines' colour, premultiplied: black at alpha 0x38. */
const juce::PixelARGB scanlineColour (0x38, 0, 0, 0);

/** A pixel from its word, as PixelARGB::getNativeARGB gives it. */
juce::PixelARGB pixelOf (std::uint32_t word) noexcept
{
    return { static_cast<juce::uint8> (word >> 24),
             static_cast<juce::uint8> (word >> 16),
             static_cast<juce::uint8> (word >> 8),
             static_cast<juce::uint8> (word) };
}

/** A run of pixel words into a row of the frame: a word is a PixelARGB's native value. */
void storeRun (juce::PixelARGB* destination, const std::uint32_t* words, int count) noexcept
{
    static_assert (sizeof (juce::PixelARGB) == sizeof (std::uint32_t));
    std::memcpy (static_cast<void*> (destination), words, (size_t) count * sizeof (std::uint32_t));
}

/** Asks for the cache lines of a piece of memory ahead of its use: 0 to read it, 1 to write it. */
template <int forWriting>
void prefetchLines ([[maybe_unused]] const void* start, [[maybe_unused]] size_t bytes) noexcept
{
#if defined(__GNUC__)
    const auto end = reinterpret_cast<std::uintptr_t> (start) + bytes;

    for (auto line = reinterpret_cast<std::uintptr_t> (start) & ~std::uintptr_t { 63 }; line < end; line += 64)
        __builtin_prefetch (reinterpret_cast<const void*> (line), forWriting);
#endif
}

/** PixelARGB::blend of one colour over a run of pixels, bit for bit: each byte of a pixel
    becomes min (255, colour's byte + ((byte * (256 - colour's alpha)) >> 8)). Where SSE2 is
    there, four pixels at a time in 16-bit lanes (a byte times at most 256 fits), the clamp
    being the saturation of the pack back to bytes. */
void blendRun (std::uint32_t* pixels, int count, juce::PixelARGB colour) noexcept
{
    const auto sourceEven = colour.getEvenBytes(), sourceOdd = colour.getOddBytes();
    const auto alpha = 0x100u - (sourceOdd >> 16);
    int i = 0;

#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto alphas = _mm_set1_epi16 ((short) alpha);
    const auto source = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), zero);

    for (; i + 4 <= count; i += 4)
    {
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + i));
        const auto low =
            _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), alphas), 8), source);
        const auto high =
            _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), alphas), 8), source);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (pixels + i), _mm_packus_epi16 (low, high));
    }

    // The last one to three pixels as four, the others written back as they were: the row
    // being composed has room for three pixels past its end.
    if (i < count)
    {
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + i));
        const auto low =
            _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), alphas), 8), source);
        const auto high =
            _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), alphas), 8), source);
        const auto blended = _mm_packus_epi16 (low, high);
        const auto keep = _mm_cmplt_epi32 (_mm_set_epi32 (3, 2, 1, 0), _mm_set1_epi32 (count - i));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (pixels + i),
                          _mm_or_si128 (_mm_and_si128 (keep, blended), _mm_andnot_si128 (keep, d)));
        return;
    }
#endif

    const auto clamp = [] (std::uint32_t x) { return (x | (0x01000100u - ((x >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };

    for (; i < count; ++i)
    {
        const auto d = pixels[i];
        const auto even = sourceEven + ((((d & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu);
        const auto odd = sourceOdd + (((((d >> 8) & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu);
        pixels[i] = clamp (even) | (clamp (odd) << 8);
    }
}

/** The cells' places in image pixels: their spacing, the gap between them and where cell (0, 0)
    starts. */
struct CellGrid
{
    int pitch, gap, margin;

    /** The first and last cell columns whose squares or glows can reach pixels [x0, x1). */
    std::pair<int, int> columnsReaching (int x0, int x1) const noexcept
    {
        return { juce::jlimit (0, PixelFrame::gridSize - 1, floorDiv (x0 - margin - pitch, pitch)),
                 juce::jlimit (0, PixelFrame::gridSize - 1, floorDiv (x1 - 1 - margin + gap + 1, pitch)) };
    }
};

/** One image row's share of an area [x0, x1): the pixels at least partly inside the circle
    [coverFrom, coverTo) and fully inside it [solidFrom, solidTo), cut to the area. */
struct RowPiece
{
    int x0, x1, coverFrom, solidFrom, solidTo, coverTo;
};

/** Blends the glow squares of the cells that reach image row y, of every cell in order, then the
    cells' own squares, over the row's pixels in the area, as rectangle fills would. */
void drawCellsOnRow (std::uint32_t* row,
                     int y,
                     const RowPiece& piece,
                     CellGrid grid,
                     std::pair<int, int> columns,
                     const PixelFrame::CellColours& colours) noexcept
{
    constexpr auto gridSize = PixelFrame::gridSize;
    const auto p = grid.pitch, gap = grid.gap, m = grid.margin;
    const auto [firstColumn, lastColumn] = columns;

    const auto fillRun = [&] (int from, int to, juce::PixelARGB colour)
    {
        from = std::max (from, piece.x0);
        to = std::min (to, piece.x1);

        if (from < to)
            blendRun (row + from, to - from, colour);
    };

    for (int r = std::max (0, floorDiv (y - m - p, p)); r <= std::min (gridSize - 1, floorDiv (y - m + gap + 1, p));
         ++r)
    {
        const auto top = r * p + m - gap - 1;

        if (y < top || y >= top + p + gap + 2)
            continue;

        for (int c = firstColumn; c <= lastColumn; ++c)
        {
            const auto colour = colours.glow[(size_t) (r * gridSize + c)];

            if (colour.getNativeARGB() != 0)
                fillRun (c * p + m - gap - 1, c * p + m + p + 1, colour);
        }
    }

    const auto cellRow = floorDiv (y - m, p);

    if (cellRow >= 0 && cellRow < gridSize && y - m - cellRow * p < p - gap)
    {
        for (int c = firstColumn; c <= lastColumn; ++c)
        {
            const auto colour = colours.square[(size_t) (cellRow * gridSize + c)];

            if (colour.getNativeARGB() != 0)
                fillRun (c * p + m, c * p + m + p - gap, colour);
        }
    }
}

/** Writes a composed row's piece into the frame. Outside the circle the surround shows; on its
    edge the pixel is faded by the circle's coverage and blended over the surround, as a clip to
    the circle would blend it; inside, the row is copied as it is. */
void writeRow (juce::PixelARGB* destination,
               const std::uint32_t* row,
               const juce::PixelARGB* surroundLine,
               const juce::uint8* coverage,
               int coverageStride,
               const RowPiece& piece) noexcept
{
    const auto showSurround = [&] (int from, int to)
    {
        for (int x = from; x < to; ++x)
            destination[x].set (surroundLine[x]);
    };

    const auto blendEdge = [&] (int from, int to)
    {
        for (int x = from; x < to; ++x)
        {
            auto pixel = pixelOf (row[x]);
            pixel.multiplyAlpha (coverage[x * coverageStride]);
            auto composed = surroundLine[x];
            composed.blend (pixel);
            destination[x].set (composed);
        }
    };

    showSurround (piece.x0, piece.coverFrom);

    if (piece.solidFrom < piece.solidTo)
    {
        blendEdge (piece.coverFrom, piece.solidFrom);
        storeRun (destination + piece.solidFrom, row + piece.solidFrom, piece.solidTo - piece.solidFrom);
        blendEdge (piece.solidTo, piece.coverTo);
    }
    else
    {
        blendEdge (piece.coverFrom, piece.coverTo);
    }

    showSurround (piece.coverTo, piece.x1);
}
} // namespace

bool PixelFrame::isInsideDisc (int column, int row) noexcept
{
    const auto dx = static_cast<float> (column) - 31.5f, dy = static_cast<float> (row) - 31.5f;
    return dx * dx + dy * dy <= 998.56f;
}

bool PixelFrame::needsRebuild (int size, float scale) const noexcept
{
    return frame.isNull() || imageSize != size || ! compat::exactlyEqual (scale, imageScale);
}

void PixelFrame::rebuild (int size, float scale, const juce::Image& surroundImage)
{
    imageSize = size;
    imageScale = scale;
    cellPitch = std::max (3, size / gridSize);
    cellGap = std::max (1, juce::roundToInt (scale));
    gridMargin = (size - cellPitch * gridSize) / 2;

    // A glow square reaches gap + 1 pixels left of and above its cell, and 1 right of and below its
    // pitch square: only into the neighbouring cells, which is what the rendering of a row relies on.
    jassert (cellGap + 1 <= cellPitch);

    // Block edges: every cell's pitch square split in two, both ways.
    blockEdges.resize ((size_t) blocksPerSide + 1);

    for (int k = 0; k <= blocksPerSide; ++k)
        blockEdges[(size_t) k] = juce::jlimit (0, size, (k / 2) * cellPitch + (k % 2) * (cellPitch / 2) + gridMargin);

    blockEdges.front() = 0;
    blockEdges.back() = size;

    // The blocks a cell's square [p * i + m, p * i + m + p - gap) and its glow
    // [p * i + m - gap - 1, p * i + m + p + 1) reach, the same along rows and columns.
    const auto blockOf = [this] (int pixel)
    {
        const auto clamped = juce::jlimit (0, imageSize - 1, pixel);
        const auto after = std::upper_bound (blockEdges.begin(), blockEdges.end(), clamped);
        return juce::jlimit (0, blocksPerSide - 1, (int) (after - blockEdges.begin()) - 1);
    };

    for (int i = 0; i < gridSize; ++i)
    {
        const auto start = i * cellPitch + gridMargin;
        squareBlocks[(size_t) i] = { blockOf (start), blockOf (start + cellPitch - cellGap - 1) };
        glowBlocks[(size_t) i] = { blockOf (start - cellGap - 1), blockOf (start + cellPitch) };
    }

    rowScratch.assign ((size_t) size + 3, {}); // blendRun works in fours, up to three past the end
    dirtyBlocks.assign ((size_t) blocksPerSide, BlockRow {});

    const auto opaque = surroundImage.isValid();
    surround = juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());

    if (opaque)
    {
        // Over black, so that every pixel of the picture is opaque and covers what it is drawn over,
        // whatever the surround leaves see-through.
        jassert (surroundImage.getWidth() == size && surroundImage.getHeight() == size);
        juce::Graphics g (surround);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (surroundImage, 0, 0);
    }

    frame = juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    buildBackground();
    bakeDiscMask();
    fullRenderPending = true;
}

void PixelFrame::buildBackground()
{
    const auto size = imageSize;
    background = juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());

    juce::Graphics g (background);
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

void PixelFrame::bakeDiscMask()
{
    const auto size = imageSize;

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

    // Outside the circle the background is transparent. The edge keeps its full colour: the cells
    // and scanlines still draw over it, and only the finished pixel is faded there.
    juce::Image::BitmapData data (background, juce::Image::BitmapData::readWrite);
    const juce::PixelARGB transparent (0, 0, 0, 0);

    for (int y = 0; y < size; ++y)
    {
        const auto& span = discSpans[static_cast<size_t> (y)];
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        std::fill (pixels, pixels + span.coverStart, transparent);
        std::fill (pixels + span.coverEnd, pixels + size, transparent);
    }
}

//==============================================================================
void PixelFrame::markDirtyBlocks (const CellColours& colours)
{
    std::fill (dirtyBlocks.begin(), dirtyBlocks.end(), BlockRow {});

    const auto mark = [this] (BlockSpan rows, BlockSpan columns)
    {
        for (int row = rows.first; row <= rows.last; ++row)
            for (int column = columns.first; column <= columns.last; ++column)
                dirtyBlocks[(size_t) row][(size_t) (column / 64)] |= std::uint64_t { 1 } << (column % 64);
    };

    // Most cells keep their colours from one frame to the next: runs of eight are compared whole
    // first, and only a run that differs is looked at cell by cell (and then remembered as drawn).
    constexpr size_t run = 8;
    static_assert (gridSize % run == 0 && sizeof (juce::PixelARGB) == sizeof (std::uint32_t));

    for (size_t first = 0; first < (size_t) numCells; first += run)
    {
        if (std::memcmp (&colours.glow[first], &drawn.glow[first], run * sizeof (juce::PixelARGB)) == 0
            && std::memcmp (&colours.square[first], &drawn.square[first], run * sizeof (juce::PixelARGB)) == 0)
            continue;

        const auto row = first / (size_t) gridSize;

        for (auto i = first; i < first + run; ++i)
        {
            const auto column = i % (size_t) gridSize;

            // A glow square covers its cell's square, so a changed glow marks both.
            if (colours.glow[i].getNativeARGB() != drawn.glow[i].getNativeARGB())
                mark (glowBlocks[row], glowBlocks[column]);
            else if (colours.square[i].getNativeARGB() != drawn.square[i].getNativeARGB())
                mark (squareBlocks[row], squareBlocks[column]);
        }

        std::copy_n (&colours.glow[first], run, &drawn.glow[first]);
        std::copy_n (&colours.square[first], run, &drawn.square[first]);
    }
}

juce::RectangleList<int> PixelFrame::areasOf (const std::vector<BlockRow>& blocks) const
{
    // Bands of a few block rows, each cut into runs of changed blocks where a gap of still blocks
    // is wide enough: few enough rectangles for a window to repaint cheaply, close enough to the
    // shape of what changes (a scope's trace, a spectrum's spokes) to leave out the still parts
    // between and round them.
    constexpr int rowsPerBand = 8, minimumGap = 16;
    juce::RectangleList<int> areas;

    for (int band = 0; band < blocksPerSide; band += rowsPerBand)
    {
        BlockRow bits {};

        for (int row = band; row < band + rowsPerBand; ++row)
            for (size_t word = 0; word < bits.size(); ++word)
                bits[word] |= blocks[(size_t) row][word];

        const auto isSet = [&bits] (int column) { return isMarked (bits, column); };

        for (int column = 0; column < blocksPerSide;)
        {
            if (! isSet (column))
            {
                ++column;
                continue;
            }

            // A run ends at the first gap of at least minimumGap still blocks.
            auto last = column, gap = 0;

            for (int next = column + 1; next < blocksPerSide && gap < minimumGap; ++next)
            {
                if (isSet (next))
                {
                    last = next;
                    gap = 0;
                }
                else
                {
                    ++gap;
                }
            }

            // The run's rows are only those of the band in which its columns changed.
            auto top = band + rowsPerBand, bottom = band;

            for (int row = band; row < band + rowsPerBand; ++row)
            {
                for (int c = column; c <= last; ++c)
                {
                    if (isMarked (blocks[(size_t) row], c))
                    {
                        top = std::min (top, row);
                        bottom = row + 1;
                        break;
                    }
                }
            }

            const auto area = juce::Rectangle<int>::leftTopRightBottom (blockEdges[(size_t) column],
                                                                        blockEdges[(size_t) top],
                                                                        blockEdges[(size_t) last + 1],
                                                                        blockEdges[(size_t) bottom]);
            if (! area.isEmpty())
                areas.addWithoutMerging (area);

            column = last + 1;
        }
    }

    return areas;
}

juce::RectangleList<int> PixelFrame::update (const CellColours& colours)
{
    if (frame.isNull())
        return {};

    if (fullRenderPending)
    {
        renderArea (0, imageSize, 0, imageSize, colours);
        fullRenderPending = false;
        drawn.square = colours.square;
        drawn.glow = colours.glow;
        return juce::RectangleList<int> ({ imageSize, imageSize });
    }

    markDirtyBlocks (colours);

    for (int row = 0; row < blocksPerSide; ++row)
    {
        const auto& bits = dirtyBlocks[(size_t) row];
        const auto y0 = blockEdges[(size_t) row], y1 = blockEdges[(size_t) row + 1];
        const auto isSet = [&bits] (int column) { return isMarked (bits, column); };

        if (y0 >= y1)
            continue;

        // Runs of neighbouring dirty blocks are rendered as one strip.
        for (int column = 0; column < blocksPerSide;)
        {
            if (! isSet (column))
            {
                ++column;
                continue;
            }

            auto end = column;

            while (end < blocksPerSide && isSet (end))
                ++end;

            const auto x0 = blockEdges[(size_t) column], x1 = blockEdges[(size_t) end];

            if (x0 < x1)
                renderArea (x0, x1, y0, y1, colours);

            column = end;
        }
    }

    return areasOf (dirtyBlocks);
}

void PixelFrame::prefetch (juce::Rectangle<int> area) const
{
    area = area.getIntersection (frame.getBounds());

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData data (frame, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        prefetchLines<0> (data.getPixelPointer (area.getX(), y), (size_t) (area.getWidth() * data.pixelStride));
}

void PixelFrame::renderArea (int x0, int x1, int y0, int y1, const CellColours& colours)
{
    const juce::Image::BitmapData backgroundData (background, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData surroundData (surround, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData maskData (discMask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData frameData (frame, juce::Image::BitmapData::readWrite);
    jassert (frameData.pixelStride == (int) sizeof (juce::PixelARGB));

    const CellGrid grid { cellPitch, cellGap, gridMargin };
    const auto scanlineStep = std::max (3, juce::roundToInt (3.0f * imageScale));
    const auto scanlineHeight = std::max (1, juce::roundToInt (imageScale));
    auto* row = rowScratch.data();

    // The pictures are cold by the time a frame comes (16 ms of the X server, the audio and the
    // host in between), and an area is a few short row pieces: asked for all at once, their
    // cache lines arrive together instead of one miss after another.
    for (int y = y0; y < y1; ++y)
    {
        prefetchLines<0> (backgroundData.getPixelPointer (x0, y), (size_t) (x1 - x0) * sizeof (std::uint32_t));
        prefetchLines<1> (frameData.getPixelPointer (x0, y), (size_t) (x1 - x0) * sizeof (juce::PixelARGB));
    }

    const auto columns = grid.columnsReaching (x0, x1);

    for (int y = y0; y < y1; ++y)
    {
        const auto& span = discSpans[(size_t) y];
        const auto clampToArea = [x0, x1] (int x) { return juce::jlimit (x0, x1, x); };
        const RowPiece piece { x0,
                               x1,
                               clampToArea (span.coverStart),
                               clampToArea (span.solidStart),
                               clampToArea (span.solidEnd),
                               clampToArea (span.coverEnd) };

        if (piece.coverFrom < piece.coverTo)
            std::memcpy (row + piece.coverFrom,
                         backgroundData.getLinePointer (y) + (size_t) piece.coverFrom * sizeof (std::uint32_t),
                         (size_t) (piece.coverTo - piece.coverFrom) * sizeof (std::uint32_t));

        drawCellsOnRow (row, y, piece, grid, columns, colours);

        if (y % scanlineStep < scanlineHeight && piece.coverFrom < piece.coverTo)
            blendRun (row + piece.coverFrom, piece.coverTo - piece.coverFrom, scanlineColour);

        writeRow (reinterpret_cast<juce::PixelARGB*> (frameData.getLinePointer (y)),
                  row,
                  reinterpret_cast<const juce::PixelARGB*> (surroundData.getLinePointer (y)),
                  maskData.getLinePointer (y),
                  maskData.pixelStride,
                  piece);
    }
}

} // namespace embrax
