#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class EmbraxAudioProcessor;

namespace embrax
{

/** The round pixel-art display in the middle of the editor.

    It shows one of three views (the output spectrum, the transfer curve or a
    triggered scope) on a 64 x 64 grid of square cells, of which only those
    inside a circle are ever lit. A view lights cells with a brightness and a
    colour kind; the cells fade on every frame, so moving traces leave short
    trails. Each frame is rendered into a cached image at the screen's physical
    pixel scale, with a soft glow, dim unlit dots, scanlines and a vignette, and
    cut to a circle by a coverage mask baked when the images are built, so the
    image is blitted without a clip.

    A 60 Hz timer drains the processor's scope FIFO into two history rings,
    fades and re-renders the cells, and stops repainting once nothing has moved
    and no parameter the display depends on has changed for 45 frames. */
class PixelVisualizer : public juce::Component, public juce::Timer
{
public:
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

    static constexpr int gridSize = 64;
    static constexpr int numCells = gridSize * gridSize;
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

    explicit PixelVisualizer (EmbraxAudioProcessor&);
    ~PixelVisualizer() override;

    /** Called after every change of view. */
    std::function<void()> onModeChanged;

private:
    EmbraxAudioProcessor& processor;

public:
    /** The current view: 0 spectrum, 1 transfer curve, 2 scope. Any other value shows nothing. */
    int mode = 0;

    /** Switches to the next view (spectrum, curve, scope, spectrum, ...) and shows it at once. */
    void cycleMode();

    /** "spectrum", "curve" or "scope" for the current view, empty for anything else. */
    juce::String getModeName() const;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    /** True for the cells inside the display's circle of radius 31.6 cells. */
    static bool isInsideDisc (int column, int row) noexcept;

    /** The colour of a cell kind; transparent black for unknown kinds. */
    static juce::Colour kindColour (std::uint8_t kind) noexcept;

    /** The FFT bins band 0..71 reads at a sample rate (0 or less counts as 44100 Hz). */
    static BandRange spectrumBand (int band, double sampleRate) noexcept;

private:
    std::vector<float> cellLevel; // 0..1 per cell, index row * 64 + column
    std::vector<std::uint8_t> cellKind; // CellKind per cell
    std::vector<float> inputHistory; // ring of the latest input-mono samples
    std::vector<float> outputHistory; // ring of the latest output-mono samples
    int historyWritePos = 0; // next write index of both rings
    std::vector<float> inputScratch, outputScratch; // one FIFO read
    float activity = 0.0f; // 0..1: rises while signal arrives, fades in silence
    float driveGlow = 0.0f; // decaying copy of the processor's drive peak
    float scopeZoom = 1.0f; // smoothed vertical gain of the scope, 1..8
    float lastParameterSignature = -1.0f; // fingerprint of the parameters of the previous frame
    int unchangedFrames = 0; // frames in a row with nothing moving and no parameter change

    juce::dsp::FFT fft { 11 };
    juce::dsp::WindowingFunction<float> fftWindow { 2048, juce::dsp::WindowingFunction<float>::hann, false };
    std::vector<float> fftData; // 4096: in-place FFT buffer
    std::vector<float> bandLevel, bandPeak, bandPeakFall; // per band: spoke length 0..1, peak 0..1, fall speed
    std::vector<int> bandHold; // per band: frames the peak still holds

    /** The circle's coverage along one image row: pixels [coverStart, coverEnd) are at least partly
        inside, [solidStart, solidEnd) fully; an empty row has all four equal. */
    struct DiscSpan
    {
        int coverStart = 0, solidStart = 0, solidEnd = 0, coverEnd = 0;
    };

    juce::Image frameImage; // what each frame is rendered into, transparent outside the circle
    juce::Image backgroundImage; // the cached static part of frameImage, transparent outside the circle
    juce::Image discMask; // single channel: the circle's anti-aliased coverage of the image, 0..255
    std::vector<DiscSpan> discSpans; // one per image row, from discMask
    bool cellsCanLeaveDisc = false; // some cell's glow square reaches pixels outside the circle
    int cellPitch = 4; // cell spacing, image pixels
    int cellGap = 1; // gap between cells, image pixels
    int gridMargin = 0; // offset of cell (0, 0) from the image corner, image pixels
    float imageScale = 0.0f; // physical pixel scale the images were built for

    /** One frame of the timer: drain, fade, render, then decide whether to repaint. */
    bool advanceFrame();
    void pullAnalysisData();
    void renderView();
    void renderSpectrum();
    void renderCurve();
    void renderScope();

    void plotCell (int column, int row, float brightness, CellKind kind) noexcept;
    void plotColumn (int column, int rowA, int rowB, float brightness, CellKind kind) noexcept;
    float historySample (const std::vector<float>& ring, int samplesBack) const noexcept;
    float rawParameter (const char* parameterID) const noexcept;

    int scopeRow (float value) const noexcept;
    static int curveColumn (float input) noexcept;
    static int curveRow (float output) noexcept;

    void rebuildImages (int size, float scale);
    void bakeDiscMask();
    void cutFrameToDisc();

    friend struct PixelVisualizerTestAccess; // lets tests set and inspect the cell grid and the feed state

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PixelVisualizer)
};

} // namespace embrax
