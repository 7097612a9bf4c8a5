#pragma once

#include <array>

/** Automatic gain compensation for the wet path: a gain that makes the wet's
    long-term RMS equal the input's, limited to -30..+12 dB.

    Both sides are measured without DC (the dry side's is tracked and taken
    off; the wet comes from the chain's DC blocker), sample by sample, into
    steps of a fixed number of samples counted across calls, so the gain it
    gives a sample depends only on the samples before it, never on how a host
    cuts its blocks.
    Each step moves the gain once; within a step it glides linearly.

    The estimate starts from the first samples measured rather than from
    unity, so an abrupt start is not a burst, and carefully: the first samples
    get no more than a quiet signal needs, the first sounds count for less as
    more is heard, and over the first half second the gain stays below the
    estimate by a share of the compression the first sounds show, more during
    their attack and more still where a model squashes everything (the first
    sound is usually louder than what follows, and driven hard the gain needed
    follows the input's level). Afterwards the gain follows a one-second ratio
    of mean squares: down quickly when the wet gets louder than that by more
    than a decibel (unless the input is what got quieter), up slowly when it
    gets quieter, so that a loud passage cannot leave the gain high behind it;
    within a decibel of it, by the mismatch of output and input power, which
    settles where the long-term powers are equal.
    Silence on either side holds the gain. */
class AutoGain
{
public:
    /** Samples per step of the estimate. */
    static constexpr int stepLength = 32;

    /** Sets the rate (Hz) the time constants refer to, and resets. */
    void prepare (double sampleRate) noexcept;

    /** Forgets everything measured: the next sound heard starts a new estimate. */
    void reset() noexcept;

    /** The wet path's gain for quiet signals, as a factor (the drive times the
        slope of the model's curve where it works); 0 or less when unknown. The
        more the first sounds are compressed beyond it, the more carefully the
        estimate starts. */
    void setSmallSignalGain (double gain) noexcept;

    /** Off glides to unity within 80 ms and freezes the statistics; on glides back. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    /** Measures a run of the latency-aligned dry signal and the wet signal (one
        or two channels; the wet without DC) and writes the gain for each of its
        samples. */
    void process (const float* const* dry,
                  const float* const* wet,
                  int numChannels,
                  int numSamples,
                  float* gains) noexcept;

    /** The gain the wet gets at the current sample, as a factor. */
    double getCurrentGain() const noexcept;

    /** The estimate the gain is heading for, as a factor (unity before any). */
    double getTargetGain() const noexcept;

private:
    void endStep() noexcept;
    double startMargin (double estimateDecibels) const noexcept;

    bool enabled = true;

    // Time constants turned into one-pole coefficients per step.
    double slowCoefficient = 0.0, attackCoefficient = 0.0, releaseCoefficient = 0.0, fastCoefficient = 0.0;
    double settleDecibelsPerMismatch = 0.0; // per step, near the estimate
    double dcCoefficient = 0.0; // per sample
    double switchIncrement = 0.0; // on/off glide per sample
    int warmUpSteps = 1; // steps until the slow averages become exponential
    double attackMarginDecay = 0.0; // per step, of the start margin's extra at the attack

    // DC of each channel of the dry side, tracked by a slow low-pass.
    std::array<double, 2> dc {};
    int dcSamples = 0, dcStartSamples = 1; // samples seen, and how many the running mean covers
    double dcPriorSamples = 89.0; // samples of no offset the running mean starts with

    // Mean square of the current step, per channel, on each side.
    double stepDry = 0.0, stepWet = 0.0;
    int stepPosition = 0;

    // Before the first step of sound: running sums since the start.
    double firstDry = 0.0, firstWet = 0.0;

    int stepsMeasured = 0;
    double slowDry = 0.0, slowWet = 0.0, fastDry = 0.0, fastWet = 0.0;
    double plainDry = 0.0, plainWet = 0.0; // during the warm-up: sums of the steps' mean squares
    double peakCompression = 0.0; // dB, the most the estimate has shown during the warm-up

    // Gain in dB at the start and end of the current step's glide.
    double gainFrom = 0.0, gainTo = 0.0, targetDecibels = 0.0;
    bool estimating = false; // false until the first step of sound is complete
    bool startedMeasuring = false; // false until the first sound on the dry side

    double onAmount = 1.0; // 0 = off (unity), 1 = on

    // The gain in dB a quiet signal needs, and whether it is known.
    double quietDecibels = 0.0;
    bool quietDecibelsKnown = false;
};
