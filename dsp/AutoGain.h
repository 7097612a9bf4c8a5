#pragma once

#include "dsp/Loudness.h"

#include <array>
#include <vector>

/** Automatic gain compensation by loudness: the gain for the wet signal that
    puts the blend of dry and wet, at the current mix, at the loudness of the
    input.

    Both sides (the latency-aligned dry input and the wet signal) are
    K-weighted and measured over the same rectangular window of the last
    1.2 s, sample by sample, in steps of a fixed number of samples counted
    across calls, so that the gain a sample gets never depends on how a host
    cuts its blocks. At the end of each step the gain is solved from the
    window's dry and wet energies and their cross term (the blend's energy is
    quadratic in the wet gain), limited to -60..+12 dB; within a step it
    glides linearly. Once a change has passed through the window the gain is
    exactly what the material after it needs.

    One start rule: when sound begins into a window that was silent (at the
    start, or after a window's length of silence), the gain starts 6.5 dB
    below the estimate and closes the gap linearly over 0.65 s, because the
    first sound heard (a downbeat, an attack) is usually louder than what
    follows. A window whose input is truly silent (below -90 dBFS K-weighted)
    holds the gain. */
class AutoGain
{
public:
    /** Samples per step of the estimate. */
    static constexpr int stepLength = 32;

    /** Length of the measuring window: two beats of a loop at 100 BPM, so
        that a backbeat at that tempo or faster is always in it and the gain
        does not follow the beat, and short enough that a change of level is
        matched within 1.2 s. */
    static constexpr double windowSeconds = 1.2;

    /** Designs the K-weighting for the rate (Hz), sizes the window, and resets. */
    void prepare (double sampleRate);

    /** Forgets everything measured: the next sound heard starts a new estimate. */
    void reset() noexcept;

    /** Off glides to unity within 80 ms; the measurement goes on, so that on
        is right at once. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    /** Measures a run of the latency-aligned dry signal and the wet signal (one
        or two channels) and writes the gain for each of its samples; mix holds
        the wet share (0..1) each sample is mixed at. */
    void process (const float* const* dry,
                  const float* const* wet,
                  const float* mix,
                  int numChannels,
                  int numSamples,
                  float* gains) noexcept;

    /** The gain the wet gets at the current sample, as a factor. */
    double getCurrentGain() const noexcept;

    /** The estimate the gain is heading for, as a factor (unity before any). */
    double getTargetGain() const noexcept { return gainTo; }

    /** Four doubles in one vector: the four measured signals side by side. */
    typedef double Lanes __attribute__ ((vector_size (32)));

    /** The K-weighting's memory of the four signals, and the current step's
        sums of their squares and of dry times wet. */
    struct alignas (32) LaneState
    {
        Lanes shelf1 {}, shelf2 {}, highPass1 {}, highPass2 {};
        Lanes squares {}, products {};
    };

    /** The wet gain that puts dry + wet at wet share m at the dry's energy,
        given the energies of both and their cross term; limited to the
        gain's range. */
    static double blendGain (double dryEnergy, double wetEnergy, double crossEnergy, double mix) noexcept;

private:
    struct Sums
    {
        double dry = 0.0, wet = 0.0, cross = 0.0;
    };

    void endStep (double mix) noexcept;
    Sums currentStep() const noexcept;
    double withStartMargin (double gain) const noexcept;

    bool enabled = true;

    embrax::loudness::KWeighting weighting;

    // The four signals: dry 0, dry 1, wet 0, wet 1.
    LaneState lanes;
    int stepPosition = 0;

    // Energy sums of the window: dry, wet, dry times wet.
    Sums window;

    std::vector<Sums> ring; // the window's steps, oldest at ringPosition
    int ringPosition = 0;

    double silentEnergy = 0.0; // window energy below which the input counts as silent
    double silentStepEnergy = 0.0; // the same for one step
    int startSteps = 1; // steps over which the start margin closes
    int stepsOfSound = 0; // since sound began into a silent window
    bool windowSilent = true;

    double switchIncrement = 0.0; // on/off glide per sample
    double onAmount = 1.0; // 0 = off (unity), 1 = on

    // Gain as a factor at the start and end of the current step's glide.
    double gainFrom = 1.0, gainTo = 1.0;
};
