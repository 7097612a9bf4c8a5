#include "widgets/PixelVisualizer.h"

#include "compat/JuceCompat.h"
#include "dsp/Decibels.h"
#include "dsp/Saturator.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace embrax
{

PixelVisualizer::PixelVisualizer (AnalysisFeed::ReadSide feedToRead, const SettingsSource& source) :
    feed (feedToRead),
    settingsSource (source),
    settings (source.currentSettings()),
    cellLevel (numCells, 0.0f),
    cellKind (numCells, static_cast<std::uint8_t> (CellKind::empty)),
    inputHistory (historySize, 0.0f),
    outputHistory (historySize, 0.0f),
    inputScratch (scratchSize, 0.0f),
    outputScratch (scratchSize, 0.0f),
    fftData (2048, 0.0f),
    pairedSpectrum (1024),
    splitTwiddles (1024),
    bandLevel (numBands, 0.0f),
    bandPeak (numBands, 0.0f),
    bandPeakFall (numBands, 0.0f),
    bandHold (numBands, 0)
{
    for (size_t k = 0; k < splitTwiddles.size(); ++k)
        splitTwiddles[k] = std::polar (1.0f,
                                       -juce::MathConstants<float>::pi * static_cast<float> (k)
                                           / static_cast<float> (splitTwiddles.size()));

    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Visualizer");
    startTimer (16);
}

PixelVisualizer::~PixelVisualizer() { stopTimer(); }

//==============================================================================
void PixelVisualizer::cycleMode()
{
    setMode (mode == Mode::spectrum ? Mode::curve : (mode == Mode::curve ? Mode::scope : Mode::spectrum));
}

void PixelVisualizer::setMode (Mode newMode)
{
    mode = newMode;
    showsNoView = false;

    // The old view's cells go dark at once, so the new view does not start
    // over a fading copy of the old one.
    std::fill (cellLevel.begin(), cellLevel.end(), 0.0f);
    unchangedFrames = 0;

    renderView();
    repaint();

    if (onModeChanged)
        onModeChanged();
}

juce::String PixelVisualizer::nameOf (Mode m)
{
    switch (m)
    {
        case Mode::spectrum:
            return "spectrum";
        case Mode::curve:
            return "curve";
        case Mode::scope:
            return "scope";
    }

    return {};
}

void PixelVisualizer::setSurround (std::function<void (juce::Graphics&)> painter)
{
    paintSurround = std::move (painter);
    setOpaque (paintSurround != nullptr);
    surroundChanged();
}

void PixelVisualizer::surroundChanged()
{
    surroundStale = true;
    repaint();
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

//==============================================================================
void PixelVisualizer::pullAnalysisData()
{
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

    // The scope's trail fades in four steps rather than eight: its trace, redrawn every frame, is
    // what it shows, and every step of a fading cell is a cell to repaint.
    const auto fade = mode == Mode::scope ? 0.35f : 0.6f;

    for (auto& level : cellLevel)
        level = level < 0.02f ? 0.0f : level * fade;

    renderView();

    // The curve view redraws its static curve every frame, so only its
    // activity counts; in the other views any lit trace cell is movement.
    auto somethingMoves = activity > 0.0f;

    if (! somethingMoves && mode != Mode::curve)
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

    const auto signature = static_cast<float> (settings.model) * 1000.0f + settings.driveDb * 7.0f
                           + settings.heatPercent * 0.13f + settings.biasPercent * 0.017f;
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
    auto* peer = getPeer();

    // The window paints what this frame asks for now, in this wake-up, rather than at the next
    // tick of its own refresh timer: that timer then finds nothing to do and stays stopped, so a
    // frame wakes the message thread once and no timer thread at all. A window paints only once
    // the X server has said that its last put is done, and that put is still in the connection's
    // buffer, unsent: this first call sends it, and takes in whatever word of earlier puts has
    // come, without waiting. The server then does the put while the frame is worked out.
    if (peer != nullptr)
        peer->performAnyPendingRepaintsNow();

    if (onFrameTick)
        onFrameTick();

    if (! requestRepaints() || peer == nullptr || ! windowShowing())
        return;

    paintedInTick = false;
    peer->performAnyPendingRepaintsNow();

    // The server's word had not come yet: a round trip to it brings it (the answer comes after
    // everything sent before), rather than leaving the frame to the window's timer.
    if (! paintedInTick && isShowing())
        peer->performAnyPendingRepaintsNow();
}

bool PixelVisualizer::windowShowing()
{
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    // Whether the window is minimised is a question to the X server, with a round trip that
    // cost a seventh of the message thread's time when it was asked every frame: it is asked
    // twice a second.
    if (framesToMinimisedCheck <= 0)
    {
        windowWasShowing = isShowing();
        framesToMinimisedCheck = 30;
    }

    --framesToMinimisedCheck;
    return windowWasShowing;
}

bool PixelVisualizer::requestRepaints()
{
    if (! advanceFrame())
        return false;

    // Only what the picture shows differently is repainted: in silence the spectrum's base ring
    // stands still and nothing is, while the timer keeps running to see the next sound at once.
    if (surroundStale || frame.getImage().isNull())
    {
        repaint();
        return true;
    }

    // Cells as they were when the colours were last worked out change no pixel. In silence the
    // spectrum's ring stands lit, and this spares each frame a pass over every cell's colour and
    // the picture's.
    if (coloursAreCurrent())
        return false;

    updateColours();

    // The picture is brought up to date here, once, and what it changed is what the window is
    // asked to repaint; the paint that follows only blits.
    const auto square = squareBounds();
    const auto toComponent = square.getWidth() / static_cast<float> (frame.getImage().getWidth());
    auto requested = false;

    for (const auto& area : frame.update (colours))
    {
        const auto inComponent = (area.toFloat() * toComponent + square.getPosition()).getSmallestIntegerContainer();
        repaint (inComponent);
        requested = true;

        // As the window gathers them; a display that is not painted (a hidden window) stops
        // gathering, and its next paint takes the bands alone.
        if (requestedAreas.getNumRectangles() < maxRequestedAreas)
            requestedAreas.add (inComponent);
    }

    return requested;
}

void PixelVisualizer::renderView()
{
    settings = settingsSource.currentSettings();

    if (showsNoView)
        return;

    switch (mode)
    {
        case Mode::spectrum:
            renderSpectrum();
            break;
        case Mode::curve:
            renderCurve();
            break;
        case Mode::scope:
            renderScope();
            break;
    }
}

//==============================================================================
juce::Rectangle<float> PixelVisualizer::squareBounds() const noexcept
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto side = std::min (w, h);
    return { (w - side) * 0.5f, (h - side) * 0.5f, side, side };
}

bool PixelVisualizer::coloursAreCurrent() const noexcept
{
    // The colours follow from the cells' levels and kinds alone, compared bit for bit.
    return std::memcmp (cellLevel.data(), colouredLevel.data(), cellLevel.size() * sizeof (float)) == 0
           && std::memcmp (cellKind.data(), colouredKind.data(), cellKind.size()) == 0;
}

void PixelVisualizer::updateColours() noexcept
{
    for (size_t i = 0; i < static_cast<size_t> (numCells); ++i)
    {
        const auto level = cellLevel[i];
        const auto kind = cellKind[i];

        // Most cells are as they were (dark, or lit steadily): their colours stand.
        if (kind == colouredKind[i] && std::memcmp (&level, &colouredLevel[i], sizeof (level)) == 0)
            continue;

        juce::PixelARGB square (0, 0, 0, 0), glow (0, 0, 0, 0);

        // A bright cell lies under a glow square one pixel wider than its gap all round, tinted by
        // its colour; the grid's reference dots have none.
        if (level > 0.0f)
            square = kindColour (kind).withAlpha (std::min (level + 0.15f, 1.0f)).getPixelARGB();

        if (level > 0.35f && kind != static_cast<std::uint8_t> (CellKind::grid))
            glow = kindColour (kind).withAlpha (level * 0.13f).getPixelARGB();

        colours.square[i] = square;
        colours.glow[i] = glow;
    }

    std::copy (cellLevel.begin(), cellLevel.end(), colouredLevel.begin());
    std::copy (cellKind.begin(), cellKind.end(), colouredKind.begin());
}

void PixelVisualizer::rebuildFrame (int imageSize, float scale)
{
    surroundStale = false;
    juce::Image surround;

    if (paintSurround != nullptr)
    {
        const auto square = squareBounds();
        surround = juce::Image (juce::Image::ARGB, imageSize, imageSize, true, juce::SoftwareImageType());
        juce::Graphics g (surround);
        const auto toImage = static_cast<float> (imageSize) / square.getWidth();
        g.addTransform (juce::AffineTransform::translation (-square.getX(), -square.getY()).scaled (toImage));
        paintSurround (g);
    }

    frame.rebuild (imageSize, scale, surround);
}

void PixelVisualizer::paint (juce::Graphics& g)
{
    paintedInTick = true;

    const auto square = squareBounds();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto imageSize = std::max (1, juce::roundToInt (square.getWidth() * scale));

    const auto rebuilt = surroundStale || frame.needsRebuild (imageSize, scale);

    if (rebuilt)
        rebuildFrame (imageSize, scale);

    // Usually brought up to date already by the frame that asked for this paint.
    const auto coloursStale = ! coloursAreCurrent();

    if (coloursStale)
        updateColours();

    if (rebuilt || coloursStale)
        frame.update (colours);

    // An opaque display that is not square also owns the strips beside its square.
    if (paintSurround != nullptr && getWidth() != getHeight())
        paintSurround (g);

    // The picture is already cut to the circle (and, with a surround, opaque), so it is blitted
    // without a clip. A path clip here makes the renderer build the circle's edge tables (about
    // 1 MB at scale 1) on every frame.
    const juce::Graphics::ScopedSaveState savedState (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto& image = frame.getImage();
    const auto toSquare = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                              .getTransformToFit (image.getBounds().toFloat(), square);

    // The requested areas go first, alone, for an opaque picture only (copied, a pixel comes out
    // the same however often it is drawn) and at a whole-numbered scale only, where the areas' edges fall on whole pixels: elsewhere
    // JUCE 8 gives a clip's edges partial coverage, and two blits would blend where they meet.
    const auto wholeScale = std::abs (scale - std::round (scale)) < 1.0e-4f;

    if (paintSurround != nullptr && wholeScale)
        blitRequestedAreas (g, toSquare);

    requestedAreas.clear();
    blitInBands (g, toSquare);
}

void PixelVisualizer::blitRequestedAreas (juce::Graphics& g, const juce::AffineTransform& toSquare) const
{
    // Each area the last frames asked for is blitted alone within a clip of just its own
    // rectangle, then taken out of the clip: JUCE's renderer cuts a blit against every rectangle
    // of the window's clip that is not wholly inside it, so an area the clip covers costs no
    // cutting at all.
    const auto& image = frame.getImage();
    const auto toImage = toSquare.inverted();

    for (const auto& area : requestedAreas)
    {
        if (! g.clipRegionIntersects (area))
            continue;

        const auto source =
            area.toFloat().transformedBy (toImage).getSmallestIntegerContainer().getIntersection (image.getBounds());

        if (! source.isEmpty())
        {
            frame.prefetch (source);
            const juce::Graphics::ScopedSaveState areaState (g);
            g.reduceClipRegion (area);
            g.drawImageTransformed (image.getClippedImage (source),
                                    juce::AffineTransform::translation ((float) source.getX(), (float) source.getY())
                                        .followedBy (toSquare));
        }

        g.excludeClipRegion (area);
    }
}

void PixelVisualizer::blitInBands (juce::Graphics& g, const juce::AffineTransform& toSquare) const
{
    // What is left of the clip, in bands, each drawn only where the clip reaches it: one blit of
    // the whole picture through the clip of a frame (many small rectangles) makes the renderer
    // cut each of the picture's rows against all of them.
    const auto& image = frame.getImage();
    const auto bandHeight = std::max (1, 4 * frame.getCellPitch());

    for (int top = 0; top < image.getHeight(); top += bandHeight)
    {
        const juce::Rectangle<int> band (0, top, image.getWidth(), std::min (bandHeight, image.getHeight() - top));

        if (! g.clipRegionIntersects (band.toFloat().transformedBy (toSquare).getSmallestIntegerContainer()))
            continue;

        g.drawImageTransformed (
            image.getClippedImage (band),
            juce::AffineTransform::translation ((float) band.getX(), (float) band.getY()).followedBy (toSquare));
    }
}

//==============================================================================
// The spectrum view: 72 logarithmic bands of the output from 30 Hz to 20 kHz,
// drawn as spokes clockwise from twelve o'clock, with peak dots that hold and
// then fall.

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

void PixelVisualizer::transformToMagnitudes() noexcept
{
    // z[m] = x[2m] + i x[2m + 1] has the transform Z, from which the real signal's bins are
    // X[k] = (Z[k] + conj Z[M - k]) / 2 - i e^(-i pi k / M) (Z[k] - conj Z[M - k]) / 2, M = 1024.
    const auto half = pairedSpectrum.size();
    static_assert (sizeof (juce::dsp::Complex<float>) == 2 * sizeof (float));
    const auto* pairs = reinterpret_cast<const juce::dsp::Complex<float>*> (fftData.data());
    halfFft.perform (pairs, pairedSpectrum.data(), false);

    // In plain parts: std::complex's product guards against infinities and std::abs is hypot,
    // both of which kept the loop scalar and slow, and neither of which these finite, modest
    // values need.
    for (size_t k = 0; k < half; ++k)
    {
        const auto z = pairedSpectrum[k], mirrored = std::conj (pairedSpectrum[(half - k) % half]);
        const auto evenRe = 0.5f * (z.real() + mirrored.real()), evenIm = 0.5f * (z.imag() + mirrored.imag());
        const auto oddRe = 0.5f * (z.real() - mirrored.real()), oddIm = 0.5f * (z.imag() - mirrored.imag());
        const auto twiddleRe = splitTwiddles[k].real(), twiddleIm = splitTwiddles[k].imag();

        // -i times the twiddle is (twiddleIm, -twiddleRe).
        const auto re = evenRe + twiddleIm * oddRe + twiddleRe * oddIm;
        const auto im = evenIm + twiddleIm * oddIm - twiddleRe * oddRe;
        fftData[k] = std::sqrt (re * re + im * im);
    }
}

void PixelVisualizer::renderSpectrum()
{
    const auto sampleRate = settings.sampleRate;

    // The whole display fades with the activity, so it empties in silence; with no activity
    // every band's target is 0 whatever the spectrum, which then needs no transform.
    const auto activityGain = std::min (activity * 1.5f, 1.0f);

    if (activityGain > 0.0f)
    {
        for (int i = 0; i < fftSize; ++i)
            fftData[static_cast<size_t> (i)] = historySample (outputHistory, fftSize - 1 - i);

        fftWindow.multiplyWithWindowingTable (fftData.data(), static_cast<size_t> (fftSize));
        transformToMagnitudes();
    }

    const auto twoPi = juce::MathConstants<float>::twoPi;

    for (int n = 0; n < 48; n += 2)
    {
        const auto t = static_cast<float> (n) * twoPi / 48.0f;
        plotCell (juce::roundToInt (31.5f + 4.5f * std::sin (t)),
                  juce::roundToInt (31.5f - 4.5f * std::cos (t)),
                  0.6f,
                  CellKind::grid);
    }

    for (int b = 0; b < numBands; ++b)
    {
        followBandLevel (static_cast<size_t> (b), spectrumTarget (b, sampleRate, activityGain));
        plotSpoke (b);
    }
}

float PixelVisualizer::spectrumTarget (int band, double sampleRate, float activityGain) const
{
    const auto range = spectrumBand (band, sampleRate);
    auto magnitude = 0.0f;

    for (int bin = range.firstBin; bin <= range.lastBin; ++bin)
        magnitude = std::max (magnitude, fftData[static_cast<size_t> (bin)]);

    // 2 / N for one side of the spectrum, doubled for the Hann window's mean
    // of 0.5: a full-scale sine in the band reads about 1.
    const auto amplitude = magnitude * 4.0f / static_cast<float> (fftSize);
    const auto decibels = amplitude > 0.0f ? std::max (20.0f * std::log10 (amplitude), -120.0f) : -120.0f;
    return activityGain * juce::jlimit (0.0f, 1.0f, (decibels + 84.0f) / 84.0f);
}

void PixelVisualizer::followBandLevel (size_t index, float target)
{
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
}

void PixelVisualizer::plotSpoke (int band)
{
    const auto index = static_cast<size_t> (band);
    const auto theta =
        (static_cast<float> (band) + 0.5f) * juce::MathConstants<float>::twoPi / static_cast<float> (numBands);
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

//==============================================================================
// The transfer curve view: the saturator's memoryless curve for the current
// model, drive, heat and bias, with a trail of recent input samples riding on
// it and markers at plus and minus the drive peak.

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
    const auto model = settings.model;
    const auto drive = settings.driveDb;
    const auto driveGain = Decibels::toGain (drive);
    const auto heat = settings.heatPercent * 0.01f;
    const auto bias = settings.biasPercent * 0.01f;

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

//==============================================================================
// The scope view: a triggered, auto-zoomed oscilloscope of the input and
// output mono streams, drawn as min/max envelopes.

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

int PixelVisualizer::scopeTrigger() const noexcept
{
    // The input, smoothed over 9 samples centred on each (which moves no crossing of a smooth
    // wave), so that noise riding on it moves the crossing by a sample or so rather than by
    // several; where smoothing would all but cancel the wave (high frequencies), the plain input.
    constexpr int halfSpan = 4;
    const auto oldest = scopeWindow + triggerSearch; // the search scans forward in time from here
    std::array<float, triggerSearch + 1> smoothed {};
    auto rawPeak = 0.0f, smoothedPeak = 0.0f;

    for (int k = oldest; k >= scopeWindow; --k)
    {
        auto sum = 0.0f;

        for (int i = -halfSpan; i <= halfSpan; ++i)
            sum += historySample (inputHistory, k + i);

        const auto value = sum / (float) (2 * halfSpan + 1);
        smoothed[(size_t) (oldest - k)] = value;
        smoothedPeak = std::max (smoothedPeak, std::abs (value));
        rawPeak = std::max (rawPeak, std::abs (historySample (inputHistory, k)));
    }

    const auto useRaw = smoothedPeak < 0.25f * rawPeak;
    const auto valueAt = [&] (int k)
    { return useRaw ? historySample (inputHistory, k) : smoothed[(size_t) (oldest - k)]; };

    // Hysteresis: a rising crossing counts only once the wave has been below a tenth of its peak
    // under zero since the last one, so that noise round zero cannot trigger it again and again.
    const auto hysteresis = 0.1f * (useRaw ? rawPeak : smoothedPeak);
    auto armed = false;
    auto trigger = scopeWindow;

    for (int k = oldest; k >= scopeWindow; --k)
    {
        const auto value = valueAt (k);

        if (value < -hysteresis)
            armed = true;
        else if (armed && value >= 0.0f)
        {
            trigger = k;
            armed = false;
        }
    }

    return trigger;
}

void PixelVisualizer::renderScope()
{
    // The newest rising zero crossing that is old enough to show a full window after it keeps
    // periodic material standing still from frame to frame.
    const auto trigger = scopeTrigger();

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
