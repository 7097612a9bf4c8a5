#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <vector>

/** Up- and downsampling by 2, 4 or 8 in cascaded half-band stages: up as
    juce::dsp::Oversampling does with maximum-quality equiripple half-bands,
    bit for bit but faster (docs/design-notes.md says how), and down through
    the same stages to twice the host's rate, then a final decimating FIR of
    the caller's. The output does not depend on how the blocks are cut. Only
    the constructor, setFinalDecimation and initProcessing allocate. */
class HalfBandOversampler
{
public:
    static constexpr size_t maxChannels = 2;
    static constexpr size_t maxStages = 3;

    /** The equiripple half-band designs of one two-times stage, as
        juce::dsp::Oversampling::addOversamplingStage takes them: normalised
        transition widths and stopband levels in dB. */
    struct StageDesign
    {
        float upWidth = 0.0f, upStopbandDecibels = 0.0f;
        float downWidth = 0.0f, downStopbandDecibels = 0.0f;
    };

    /** What juce::dsp::Oversampling builds for stage stageIndex (0 nearest
        the host rate) with maximum quality. */
    static StageDesign maximumQualityStage (size_t stageIndex) noexcept;

    /** Factor 2^numStages, numStages 1..3, with JUCE's maximum-quality
        stages (with none, nothing may be processed). */
    explicit HalfBandOversampler (size_t numStages);

    /** Sizes the buffers for blocks of up to maxSamplesPerBlock host samples
        and clears the memory. */
    void initProcessing (size_t maxSamplesPerBlock);

    /** Clears the filter memory. */
    void reset() noexcept;

    size_t getOversamplingFactor() const noexcept { return factor; }

    /** Upsamples up to maxChannels channels; the block returned (factor
        times as long) stays valid until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Decimates the block last returned by processSamplesUp into output,
        which has the length and channel count of that call's input. Needs
        the final decimation. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    /** The last decimation, in place of the half-band nearest the host rate:
        a FIR of any length run at twice the host's rate and computed only at
        the samples kept (host output j ends at x[2j + 1], the later of its
        two). Tap m's products go into partial sum m mod 8, and the eight are
        added pairwise. The latency is the caller's to work out. Needs at
        least one stage; call before initProcessing. */
    void setFinalDecimation (const std::vector<float>& taps);

    /** A pair of taps of a symmetric filter sharing one coefficient: the
        output at i takes (window[i + older] + window[i + newer]) * coefficient. */
    struct Tap
    {
        int older = 0, newer = 0;
        float coefficient = 0.0f;
    };

private:
    /** One channel's history of one signal, written twice (at p and at
        p + size), so that the last size samples always read as one
        contiguous array, whatever the write position. */
    struct DoubledRing
    {
        void allocate (int minimumLength);
        void clear() noexcept;

        /** Appends count samples taken every stride from source, times scale. */
        void append (const float* source, int stride, int count, float scale) noexcept;

        /** The last length samples written, oldest first. */
        const float* last (int length) const noexcept { return data.data() + write + size - length; }

        std::vector<float> data;
        int size = 0, write = 0;
    };

    /** One two-times stage: JUCE's up and down half-band designs reduced to
        their nonzero taps. A half-band of length 4n + 3 has n + 1 symmetric
        pairs of nonzero taps and its centre tap, half the length away from
        the others on the odd phase. */
    struct Stage
    {
        std::vector<Tap> upTaps, downTaps;
        int upHistory = 0, downHistory = 0, downCentreHistory = 0;
        int upCentreOffset = 0; // where the odd output reads the up window
        float upCentre = 0.0f, downCentre = 0.0f; // no down filter in the stage nearest the host rate

        std::array<DoubledRing, maxChannels> up, downEven, downOdd;
    };

    void upsampleRun (size_t channel, const float* input, int length, float* output) noexcept;
    /** Down through every stage but the one nearest the host rate, then the final decimation. */
    void downsampleRun (size_t channel, const float* input, int outputLength, float* output) noexcept;
    void downToTwiceRate (size_t channel, const float* input, int outputLength, float* output) noexcept;

    static constexpr int runLength = 64; // host samples per run through the stages

    size_t factor = 1;
    std::vector<Stage> stages;

    void finalDecimationRun (size_t channel, const float* twiceRate, int outputLength, float* output) noexcept;

    std::vector<float> finalTaps; // last to first, as the window is ordered
    // Where the first two taps read: phase (0 even, 1 odd) and offset in its window.
    std::array<int, 2> finalPhase {}, finalOffset {};
    int finalHistory = 0;
    std::array<DoubledRing, maxChannels> finalEven, finalOdd;

    std::array<std::vector<float>, maxChannels> upsampled;
    std::array<float*, maxChannels> upsampledPointers {}; // the block returned by processSamplesUp points here
    std::vector<float> scratchA, scratchB, scratchEven;
    size_t maxBlock = 0;

    friend struct HalfBandOversamplerTestAccess; // runs the stages down to twice the host's rate alone

    JUCE_DECLARE_NON_COPYABLE (HalfBandOversampler)
};
