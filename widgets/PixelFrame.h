#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace embrax
{

/** The picture of the pixel display at one physical pixel scale: a square
    image of a 64 x 64 grid of cells over a dark round screen, with a glow
    square round each bright cell, scanlines, and the circle's anti-aliased
    edge blended over whatever surrounds the display.

    The picture is kept from frame to frame. update() compares each cell's
    colours with those it last drew and re-renders only the blocks (half a
    cell pitch square each) that a changed cell's square or glow reaches, with
    plain pixel arithmetic: the blends JUCE's software renderer would do to fill
    the same rectangles, in the same order, so the result is the same as
    drawing the cells one by one with a Graphics, without its cost per cell.

    Without a surround the corners are transparent and the edge partly so;
    with one every pixel is opaque, and the picture covers what it is drawn over. */
class PixelFrame
{
public:
    static constexpr int gridSize = 64;
    static constexpr int numCells = gridSize * gridSize;

    /** What one cell draws: its square's colour and its glow square's colour,
        premultiplied, transparent for nothing. */
    struct CellColours
    {
        std::vector<juce::PixelARGB> square = std::vector<juce::PixelARGB> (numCells);
        std::vector<juce::PixelARGB> glow = std::vector<juce::PixelARGB> (numCells);
    };

    /** True when the images were built for another size or scale (or never). */
    bool needsRebuild (int size, float scale) const noexcept;

    /** Builds the images for a square of `size` pixels at a physical pixel
        scale. `surround`, if valid, is what lies behind the square (ARGB, of
        the same size); the next update() then renders every pixel. */
    void rebuild (int size, float scale, const juce::Image& surround);

    /** Re-renders what changed since the last update and remembers the
        colours. Returns the pixel areas that hold every pixel it changed, as a
        few bands that follow where cells changed (the whole square after a
        rebuild); empty when nothing the picture shows has changed. */
    juce::RectangleList<int> update (const CellColours&);

    /** Asks for the picture's pixels in an area to be brought into the cache,
        ahead of drawing them: a window's frames come far enough apart that
        the picture has gone cold in between. */
    void prefetch (juce::Rectangle<int> area) const;

    const juce::Image& getImage() const noexcept { return frame; }
    const juce::Image& getBackground() const noexcept { return background; }
    int getCellPitch() const noexcept { return cellPitch; }
    int getCellGap() const noexcept { return cellGap; }
    int getGridMargin() const noexcept { return gridMargin; }
    float getScale() const noexcept { return imageScale; }

    /** True for the cells inside the display's circle of radius 31.6 cells. */
    static bool isInsideDisc (int column, int row) noexcept;

private:
    /** The circle's coverage along one image row: pixels [coverStart, coverEnd) are at least partly
        inside, [solidStart, solidEnd) fully; an empty row has all four equal. */
    struct DiscSpan
    {
        int coverStart = 0, solidStart = 0, solidEnd = 0, coverEnd = 0;
    };

    juce::Image frame; // the picture, ARGB
    juce::Image background; // the screen, unlit dots and vignette; transparent outside the circle
    juce::Image surround; // ARGB: what lies behind the square, transparent without a surround
    juce::Image discMask; // single channel: the circle's anti-aliased coverage of the image, 0..255
    std::vector<DiscSpan> discSpans; // one per image row, from discMask
    // Blocks: the cells' pitch squares halved both ways, 128 x 128. Block k of a row or column
    // spans pixels [blockEdges[k], blockEdges[k + 1]).
    static constexpr int blocksPerSide = 2 * gridSize;
    std::vector<int> blockEdges; // blocksPerSide + 1 pixel positions
    struct BlockSpan
    {
        int first = 0, last = -1;
    };
    std::array<BlockSpan, gridSize> squareBlocks {}, glowBlocks {}; // per cell row or column: what it reaches
    std::vector<std::uint32_t> rowScratch; // one row being composed, premultiplied ARGB pixels as words
    CellColours drawn; // what the picture shows
    bool fullRenderPending = true;
    int imageSize = 0;
    int cellPitch = 4; // cell spacing, image pixels
    int cellGap = 1; // gap between cells, image pixels
    int gridMargin = 0; // offset of cell (0, 0) from the image corner, image pixels
    float imageScale = 0.0f; // physical pixel scale the images were built for

    /** Per block row, a bit per block column that must be re-rendered. */
    using BlockRow = std::array<std::uint64_t, blocksPerSide / 64>;
    std::vector<BlockRow> dirtyBlocks; // for the update under way
    void markDirtyBlocks (const CellColours&);
    juce::RectangleList<int> areasOf (const std::vector<BlockRow>& blocks) const;

    void buildBackground();
    void bakeDiscMask();

    void renderArea (int x0, int x1, int y0, int y1, const CellColours&);
};

} // namespace embrax
