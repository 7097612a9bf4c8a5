#pragma once

#include "dsp/AnalysisFeed.h"
#include "dsp/AutoGain.h"
#include "dsp/ChainSettings.h"
#include "dsp/DcBlocker.h"
#include "dsp/DryDelay.h"
#include "dsp/OversamplerBank.h"
#include "dsp/Saturator.h"
#include "dsp/StereoBiquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

/** How much of a cut filter is in the path, 0..1. At its end position (low
    cut at 20 Hz, high cut at 20 kHz) a filter leaves the path along a linear
    fade and stops running; when it moves again it starts from cleared memory,
    runs unheard for a pre-roll, and fades back in. */
struct CutFilterPresence
{
    static constexpr int maxChunkSize = 256;

    void prepare (double sampleRate, double fadeSeconds, double preRollSeconds) noexcept
    {
        increment = (float) (1.0 / (fadeSeconds * sampleRate));
        preRollSamples = (int) std::ceil (preRollSeconds * sampleRate);
    }

    /** In or out at once, at the current target. */
    void start() noexcept
    {
        presence = target;
        running = target > 0.0f;
        preRollRemaining = 0;
    }

    /** Moves n samples on, filling weights; a filter starting to run is cleared. */
    void advance (int n, StereoBiquad& filter) noexcept
    {
        whole = running && preRollRemaining == 0 && presence >= 1.0f && target >= 1.0f;

        if (target > 0.0f && ! running)
        {
            running = true;
            preRollRemaining = preRollSamples;
            filter.reset();
        }

        active = running;

        if (whole || ! running)
            return;

        for (int i = 0; i < n; ++i)
        {
            if (preRollRemaining > 0)
                --preRollRemaining;
            else
                presence = target > presence ? std::min (target, presence + increment)
                                             : std::max (target, presence - increment);

            weights[(size_t) i] = presence;
        }

        if (target <= 0.0f && presence <= 0.0f)
            running = false;
    }

    /** Whether the filter is wholly in the path for the chunk just advanced. */
    bool isWhole() const noexcept { return whole; }

    /** Whether it runs in the chunk just advanced (weighted by weights). */
    bool isActive() const noexcept { return active; }

    float presence = 0.0f, target = 0.0f;
    float increment = 1.0f; // per sample
    int preRollSamples = 0, preRollRemaining = 0;
    bool running = false, whole = false, active = false;
    std::array<float, maxChunkSize> weights {};
};

/** The whole signal path of one or two channels, as the plug-in runs it:

    low cut, a 5 Hz DC blocker and crunch pre-emphasis, up by the chosen factor, drive and
    saturation, down again, crunch de-emphasis, tone tilt, high cut and DC
    blocker; auto gain; a dry/wet mix against the input delayed by the
    oversampler's latency, output gain and a smoothed bypass. It publishes its
    peaks and a mono input/output stream through the analysis feed it is given.

    Parameters arrive as plain settings once per block and move through
    smoothers; the filters are designed once per chunk of at most
    maxChunkSize samples, which every block is cut into. Nothing here
    allocates, locks or waits after prepare. */
class SignalChain
{
public:
    /** Longest run of samples the chain processes at once. */
    static constexpr int maxChunkSize = 256;

    explicit SignalChain (AnalysisFeed::WriteSide feedToWrite);

    /** Sets the host's rate and the number of channels to process (1 or 2)
        and clears every state; the smoothers start at the last settings given.
        Blocks of any length are accepted afterwards: they are cut into chunks. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears every state, as after prepare, keeping the rate. */
    void reset() noexcept;

    /** New targets for the smoothers, the model and the oversampling factor. A
        change of factor takes effect at once, with a new latency. */
    void setParameters (const ChainSettings& newSettings) noexcept;

    /** Processes a block in place: as many of its channels as prepared for
        (the rest are left alone). */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The delay of the wet path and of the dry path alike, in samples at the host's rate. */
    int getLatencySamples() const noexcept { return oversamplers.getLatencySamples(); }

    /** Index of the oversampler in use, 0..3 (factor 2^index). */
    int getOversamplingIndex() const noexcept { return oversamplers.getIndex(); }

private:
    void startFromCurrentSettings() noexcept;
    void updateOversampling (int requestedIndex, bool force) noexcept;
    void applySettings (bool force) noexcept;
    void updateFilters (int numSamples) noexcept;
    void processChunk (float* const* channels, int start, int numSamples, int numChannels) noexcept;

    // The stages of a chunk, in the order processChunk runs them.
    void takeInput (float* const* samples, int n, int numChannels) noexcept;
    template <int numChannels>
    void runPreFilters (float* const* samples, int n) noexcept;
    void saturate (float* const* channels, int start, int n, int numChannels) noexcept;
    template <int numChannels>
    void runPostFilters (float* const* samples, int n) noexcept;
    void mixIntoOutput (float* const* samples, int n, int numChannels) noexcept;
    void settleWetPath() noexcept;

    AnalysisFeed::WriteSide feed;
    ChainSettings settings;
    double baseSampleRate = 44100.0;
    int preparedChannels = 2; // channels processed, 1 or 2

    // Set by preparation and reset: the next settings start every smoother,
    // filter and the saturator at their values, so that settings made before
    // the first block do not glide in.
    bool startFromCurrentValues = true;

    OversamplerBank oversamplers { maxChunkSize };
    Saturator saturator;
    DryDelay dryDelay;

    StereoBiquad lowCutFilter, crunchPreEmphasis, crunchDeEmphasis, toneShelf, highCutFilter;
    DcBlocker dcBlocker;
    // Keeps an offset on the input out of the drive now that the low cut
    // leaves the path at its end: 5 Hz, a third of a degree of phase at 1 kHz.
    DcBlocker inputDcBlocker;
    float toneCompensationGain = 1.0f; // broadband gain that turns the tone shelf into a tilt

    bool crunchActive = false, toneActive = false; // false: the shelves are exact pass-throughs, skipped
    CutFilterPresence lowCutPresence, highCutPresence;
    AutoGain autoGain;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> lowCutSmoothed, highCutSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crunchSmoothed, toneSmoothed, mixSmoothed,
        outputGainSmoothed, bypassSmoothed;

    // Per-chunk scratch: the delayed dry signal, the mono streams for the feed.
    std::array<std::array<float, maxChunkSize>, 2> dryChunk {};
    std::array<float, maxChunkSize> scopeInputChunk {}, scopeOutputChunk {};

    friend struct SignalChainTestAccess; // lets tests look at the inner state

    JUCE_DECLARE_NON_COPYABLE (SignalChain)
};
