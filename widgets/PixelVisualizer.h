#pragma once

#include "dsp/AnalysisFeed.h"
#include "widgets/FrameClock.h"
#include "widgets/PixelFrame.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace embrax
{

/** The round pixel-art display in the middle of the editor.

    It shows one of three views (the output spectrum, the transfer curve or a
    triggered scope) on a 64 x 64 grid of square cells, of which only those
    inside a circle are ever lit. A view lights cells with a brightness and a
    colour kind; the cells fade on every frame, so moving traces leave short
    trails. The picture (a PixelFrame) is kept at the screen's physical pixel
    scale, with a soft glow, dim unlit dots, scanlines and a vignette, and cut
    to a circle; each frame re-renders only the blocks whose cells changed,
    and the paint that follows blits them.

    It reads the analysis feed's read side and a settings source, and knows
    nothing of the processor. Given a surround (what lies behind its square)
    it is opaque and paints its whole square, so its frames repaint nothing
    under it; without one its corners are transparent.

    A 60 Hz timer drains the feed into two history rings, fades and re-renders
    the cells, and repaints the part of the square whose picture changed, and
    only while something moves or a setting the display draws has changed in
    the last 45 frames. */
class PixelVisualizer : public juce::Component, public FrameClock
{
public:
    /** What the display draws besides the feed: the transfer curve's model,
        drive, heat and bias (as the parameters hold them), and the sample
        rate the spectrum's bands are placed at (0 or less counts as 44100 Hz). */
    struct Settings
    {
        int model = 0;
        float driveDb = 0.0f;
        float heatPercent = 0.0f;
        float biasPercent = 0.0f;
        double sampleRate = 0.0;
    };

    /** Where the display reads its settings, once per frame, on the message thread. */
    class SettingsSource
    {
    public:
        virtual ~SettingsSource() = default;
        virtual Settings currentSettings() const = 0;
    };

    /** The views, in the order a click cycles through them. */
    enum class Mode
    {
        spectrum,
        curve,
        scope
    };

    static constexpr int numModes = 3;

    /** Colour kind of a lit cell, stored as one byte per cell. */
    enum class CellKind : std::uint8_t
    {
        empty = 0,
        main = 1, // output trace, transfer curve, spectrum spokes
        secondary = 2, // input trace of the scope
        amber = 3, // curve trail, outer part of the spokes
        grid = 4, // reference dots: zero line, crosshair, hub circle
        spark = 5 // peak markers
    };

    static constexpr int gridSize = PixelFrame::gridSize;
    static constexpr int numCells = PixelFrame::numCells;
    static constexpr int historySize = 8192; // samples per ring, a power of two
    static constexpr int historyMask = historySize - 1;
    static constexpr int scratchSize = 2048; // samples taken from the FIFO per read
    static constexpr int numBands = 72;

    /** The first and last FFT bin a spectrum band reads, with its edges in Hz. */
    struct BandRange
    {
        float lowHz = 0.0f, highHz = 0.0f;
        int firstBin = 1, lastBin = 1;
    };

    /** Reads the feed and the settings; both must outlive the display. */
    PixelVisualizer (AnalysisFeed::ReadSide feed, const SettingsSource& settings);
    ~PixelVisualizer() override;

    /** Called after every change of view. */
    std::function<void()> onModeChanged;

    /** Called at every tick of the frame timer (60 Hz), before the frame, so
        that an owner can run slower work on the same tick instead of a timer
        of its own: each timer is a wake-up of the message thread. */
    std::function<void()> onFrameTick;

    Mode getMode() const noexcept { return mode; }

    /** Shows a view at once, over dark cells. */
    void setMode (Mode);

    /** Switches to the next view (spectrum, curve, scope, spectrum, ...) and shows it at once. */
    void cycleMode();

    /** "spectrum", "curve" or "scope". */
    static juce::String nameOf (Mode);
    juce::String getModeName() const { return nameOf (mode); }

    /** Makes the display opaque: `paintSurround` paints, in the display's
        coordinates, what lies behind its square (it shows in the corners and
        through the circle's anti-aliased edge). It is called only when the
        picture is rebuilt, for a new size or scale or after surroundChanged(). */
    void setSurround (std::function<void (juce::Graphics&)> paintSurround);
    void surroundChanged();

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    /** True for the cells inside the display's circle of radius 31.6 cells. */
    static bool isInsideDisc (int column, int row) noexcept { return PixelFrame::isInsideDisc (column, row); }

    /** The colour of a cell kind; transparent black for unknown kinds. */
    static juce::Colour kindColour (std::uint8_t kind) noexcept;

    /** The FFT bins band 0..71 reads at a sample rate (0 or less counts as 44100 Hz). */
    static BandRange spectrumBand (int band, double sampleRate) noexcept;

private:
    AnalysisFeed::ReadSide feed;
    const SettingsSource& settingsSource;
    Settings settings; // as read at the start of the frame
    Mode mode = Mode::spectrum;
    bool showsNoView = false; // tests watch the frame alone, with no view drawing

    std::vector<float> cellLevel; // 0..1 per cell, index row * 64 + column
    std::vector<std::uint8_t> cellKind; // CellKind per cell
    std::vector<float> inputHistory; // ring of the latest input-mono samples
    std::vector<float> outputHistory; // ring of the latest output-mono samples
    int historyWritePos = 0; // next write index of both rings
    std::vector<float> inputScratch, outputScratch; // one FIFO read
    float activity = 0.0f; // 0..1: rises while signal arrives, fades in silence
    float driveGlow = 0.0f; // decaying copy of the processor's drive peak
    float scopeZoom = 1.0f; // smoothed vertical gain of the scope, 1..8
    float lastParameterSignature = -1.0f; // fingerprint of the settings of the previous frame
    int unchangedFrames = 0; // frames in a row with nothing moving and no settings change
    bool paintedInTick = false; // set by paint(), to tell whether the window painted when asked
    bool windowWasShowing = false; // as isShowing() last said
    int framesToMinimisedCheck = 0; // frames until isShowing() is asked again

    // The spectrum's 2048-point transform of real samples, done as a 1024-point complex one of
    // the samples in pairs and then split into the real signal's bins: half the work of JUCE's
    // real transform, which runs a complex one of the full size.
    juce::dsp::FFT halfFft { 10 };
    juce::dsp::WindowingFunction<float> fftWindow { 2048, juce::dsp::WindowingFunction<float>::hann, false };
    std::vector<float> fftData; // 2048: the windowed samples, then the magnitudes of bins 0..1023
    std::vector<juce::dsp::Complex<float>> pairedSpectrum; // 1024: the half-size transform
    std::vector<juce::dsp::Complex<float>> splitTwiddles; // 1024: e^(-i pi k / 1024)
    void transformToMagnitudes() noexcept;
    std::vector<float> bandLevel, bandPeak, bandPeakFall; // per band: spoke length 0..1, peak 0..1, fall speed
    std::vector<int> bandHold; // per band: frames the peak still holds

    PixelFrame frame;
    PixelFrame::CellColours colours; // what the cells draw now, from their levels and kinds
    std::vector<float> colouredLevel = std::vector<float> (numCells, -1.0f); // levels colours came from
    std::vector<std::uint8_t> colouredKind = std::vector<std::uint8_t> (numCells, 0); // and their kinds
    std::function<void (juce::Graphics&)> paintSurround;
    bool surroundStale = false;
    juce::RectangleList<int> requestedAreas; // asked to be repainted since the last paint
    static constexpr int maxRequestedAreas = 256; // gathered at most, while no paint comes

    /** One frame of the timer: drain, fade, render, then decide whether anything moves. */
    bool advanceFrame();
    /** A frame, and the repaints of what it changed; true if it asked for any. */
    bool requestRepaints();
    /** True while the display and its parents are visible, in a window that was not minimised
        when last asked. */
    bool windowShowing();
    void pullAnalysisData();
    void renderView();
    void renderSpectrum();
    /** A band's level to reach this frame, 0..1, from the transform's magnitudes. */
    float spectrumTarget (int band, double sampleRate, float activityGain) const;
    /** Moves a band's level towards its target (falling at a fixed rate) and its peak dot with it. */
    void followBandLevel (size_t band, float target);
    void plotSpoke (int band);
    void renderCurve();
    void renderScope();

    void plotCell (int column, int row, float brightness, CellKind kind) noexcept;
    void plotColumn (int column, int rowA, int rowB, float brightness, CellKind kind) noexcept;
    float historySample (const std::vector<float>& ring, int samplesBack) const noexcept;

    int scopeRow (float value) const noexcept;
    /** The age of the scope's trigger: the newest rising crossing of the input at least 512 and
        at most 2559 samples old, with hysteresis, or 512 without one. */
    int scopeTrigger() const noexcept;
    static int curveColumn (float input) noexcept;
    static int curveRow (float output) noexcept;

    /** The display's square in the component, centred, and the picture's size in pixels for it. */
    juce::Rectangle<float> squareBounds() const noexcept;
    bool coloursAreCurrent() const noexcept;
    void updateColours() noexcept;
    void rebuildFrame (int imageSize, float scale);

    /** Blits the picture into its square (toSquare maps the image there): the requested areas
        one by one, then whatever else of the clip in bands of cell rows. */
    void blitRequestedAreas (juce::Graphics&, const juce::AffineTransform& toSquare) const;
    void blitInBands (juce::Graphics&, const juce::AffineTransform& toSquare) const;

    friend struct PixelVisualizerTestAccess; // lets tests set and inspect the cell grid and the feed state

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PixelVisualizer)
};

} // namespace embrax
