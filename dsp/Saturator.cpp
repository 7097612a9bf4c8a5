/*
 * Applies drive and one of five saturation curves to audio in place, fading between two curves
 * when the model changes. process cuts a block into short runs; for each, processRun writes the
 * smoothed controls into arrays, applies the drive and hands the audio to processModel, which
 * picks the loop. Tape and Fuzz carry per-channel memory from one run to the next. prepare has to
 * run whenever the oversampled rate changes, since the coefficients and ramp lengths are counted
 * in its samples.
 */
#include "dsp/Saturator.h"

#include "dsp/Decibels.h"
#include "dsp/FastMath.h"
#include "dsp/SaturatorFormulas.h"
#include "dsp/SmootherRuns.h"
#include "dsp/VectorVariant.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

// In y += (x - y) * c, this c covers about 63 % of a step in the given time. For 0.5 ms at 192 kHz
// that is 96 samples, so c = 1 - exp (-1 / 96), about 0.0104.
float Saturator::coefficientFromTime (double seconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

// The rate comes first here but second in coefficientFromTime; both arguments are doubles, so a
// swap compiles unnoticed. 18 kHz at 192 kHz gives about 0.445.
float Saturator::coefficientFromFrequency (double rate, double hz) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / rate));
}

// The ramps start from these values if the first setParameters call comes without force.
Saturator::Saturator()
{
    driveGain.setCurrentAndTargetValue (1.0f);
    heat.setCurrentAndTargetValue (0.4f);
    bias.setCurrentAndTargetValue (0.0f);
}

void Saturator::prepare (double oversampledRate)
{
    sampleRate = oversampledRate;

    // reset() keeps the target and makes the current value jump to it.
    driveGain.reset (sampleRate, 0.03);
    heat.reset (sampleRate, 0.05);
    bias.reset (sampleRate, 0.05);

    // 12 ms is 2304 samples at 192 kHz. The length is at least 1 because processRun divides by it.
    crossfadeLength = juce::jmax (1, (int) (sampleRate * 0.012));
    // A running fade keeps its count, capped at the new length, since the weight 1 - remaining /
    // length must not go negative. With 1000 samples left and a new length of 576, it goes on from
    // 576.
    crossfadeRemaining = juce::jmin (crossfadeRemaining, crossfadeLength);

    // The envelope falls far more slowly than it rises, so it holds through a waveform's zero
    // crossings instead of following each half-wave.
    envelopeAttackCoefficient = coefficientFromTime (0.0005, sampleRate);
    envelopeReleaseCoefficient = coefficientFromTime (0.03, sampleRate);
    gateOpenCoefficient = coefficientFromTime (0.002, sampleRate);
    gateCloseCoefficient = coefficientFromTime (0.12, sampleRate);
}

void Saturator::reset() noexcept
{
    // A cleared state means a shut gate, so Fuzz fades in over its opening time after a reset. The
    // parameter smoothers are left where they are.
    for (auto& state : channelState)
        state = {};

    previousModel = model;
    crossfadeRemaining = 0;
}

void Saturator::setModel (int newModel) noexcept
{
    // The same model again must not start a fade: processRun relies on the two models of a fade
    // being different.
    if (newModel == model)
        return;

    // A change during a running crossfade restarts it from the model that was
    // fading in, so the sound never jumps back to an older model.
    previousModel = model;
    crossfadeRemaining = crossfadeLength;
    model = newModel;
}

void Saturator::setParameters (float driveDecibels, float heatAmount, float biasAmount, bool force) noexcept
{
    const auto gain = Decibels::toGain (driveDecibels);

    // A multiplicative ramp cannot start from 0 (its step ratio would be
    // infinite and the ramp NaN), so from a muted drive the gain jumps.
    if (force || driveGain.getCurrentValue() <= 0.0f)
        driveGain.setCurrentAndTargetValue (gain);
    else
        driveGain.setTargetValue (gain);

    if (force)
    {
        heat.setCurrentAndTargetValue (heatAmount);
        bias.setCurrentAndTargetValue (biasAmount);
    }
    else
    {
        // Linear ramps add a fixed step, so unlike the drive these can start from 0.
        heat.setTargetValue (heatAmount);
        bias.setTargetValue (biasAmount);
    }
}

void Saturator::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // Channels beyond the second are left as they came, since the state and scratch arrays hold
    // two.
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();

    // The Tape low-pass follows the heat target, 18 kHz at heat 0 down to
    // 10 kHz at heat 1, and stays clear of the oversampled Nyquist.
    tapeLowpassCoefficient =
        coefficientFromFrequency (sampleRate,
                                  juce::jmin (0.45 * sampleRate, 18000.0 - 8000.0 * (double) heat.getTargetValue()));

    float* channels[2] = { numChannels > 0 ? block.getChannelPointer (0) : nullptr,
                           numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    // A block of 600 samples runs as 256, 256 and 88, so no run outgrows the control arrays.
    for (size_t start = 0; start < numSamples; start += runLength)
    {
        float* runChannels[2] = { numChannels > 0 ? channels[0] + start : nullptr,
                                  numChannels > 1 ? channels[1] + start : nullptr };
        processRun (runChannels, numChannels, juce::jmin (runLength, numSamples - start));
    }
}

namespace
{
namespace fm = embrax::fastmath;

// The model loops, each its model's formula with the fast math: the
// memoryless ones vectorise (built for SSE2 and AVX2, run through runLoop);
// the two recursions run both channels in one loop so that they overlap.

using Formulas = SaturatorFormulas;
using Fast = SaturatorFormulas::FastMath;

template <typename Loop, typename... Args>
void runSse2 (Args... args) noexcept
{
    Loop::run (args...);
}

#if EMBRAX_HAS_AVX2_VARIANT
template <typename Loop, typename... Args>
EMBRAX_AVX2_TARGET void runAvx2 (Args... args) noexcept
{
    Loop::run (args...);
}
#endif

template <typename Loop, typename... Args>
void runLoop (Args... args) noexcept
{
#if EMBRAX_HAS_AVX2_VARIANT
    // The choice is made once per call, outside the sample loop.
    if (VectorVariant::useAvx2())
        return runAvx2<Loop> (args...);
#endif

    runSse2<Loop> (args...);
}

struct TubeLoop
{
    EMBRAX_FAST_INLINE static void run (float* x, const float* h, const float* b, size_t n) noexcept
    {
        // A bias of 1 shifts the input by 0.5. shape forms the same sum, and the two must change
        // together for the displayed curve to match the sound.
        for (size_t i = 0; i < n; ++i)
            x[i] = Formulas::tube<Fast> (x[i] + 0.5f * b[i], h[i]);
    }
};

struct TransistorLoop
{
    EMBRAX_FAST_INLINE static void run (float* x, const float* h, const float* b, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
            x[i] = Formulas::transistor<Fast> (x[i] + 0.5f * b[i], h[i]);
    }
};

struct FuzzShapeLoop
{
    EMBRAX_FAST_INLINE static void run (float* x, const float* gate, const float* h, const float* b, size_t n) noexcept
    {
        // The gate scales the curve's output, not its input, so a shut gate also silences the
        // constant that bias would otherwise leave.
        for (size_t i = 0; i < n; ++i)
            x[i] = gate[i] * Formulas::fuzz<Fast> (x[i] + 0.5f * b[i], h[i]);
    }
};

struct FryLoop
{
    // levels comes before heat, and both are plain float pointers, so a swap at the call would
    // compile unnoticed.
    EMBRAX_FAST_INLINE static void
        run (float* x, const float* levels, const float* h, const float* b, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
            x[i] = Formulas::fry<Fast> (x[i] + 0.5f * b[i], h[i], levels[i]);
    }
};

void biasOnlyLoop (float* x, const float* b, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        x[i] = x[i] + 0.5f * b[i];
}

template <size_t numChannels>
void tapeLoop (float* const* x,
               Saturator::ChannelState* states,
               const float* h,
               const float* b,
               size_t n,
               float coefficient) noexcept
{
    // Local copies can stay in registers; through the pointers, a write to x might alias the state
    // and force a reload for each sample.
    float memory[numChannels], lowpass[numChannels];

    for (size_t c = 0; c < numChannels; ++c)
    {
        memory[c] = states[c].tapeMemory;
        lowpass[c] = states[c].tapeLowpass;
    }

    for (size_t i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            // Bias is added after the pull, so the pull does not weaken it. At heat 0.5 the pull
            // is 0.15: memory 0.4 and input 1 give 0.91, which the curve turns into about 0.751
            // without bias. The next sample is pulled toward that value, not toward the low-pass
            // output.
            memory[c] = Formulas::tape (Formulas::tapePull (x[c][i], memory[c], h[i]) + 0.5f * b[i], h[i]);
            lowpass[c] += (memory[c] - lowpass[c]) * coefficient;
            x[c][i] = lowpass[c];
        }
    }

    for (size_t c = 0; c < numChannels; ++c)
    {
        states[c].tapeMemory = memory[c];
        states[c].tapeLowpass = lowpass[c];
    }
}

struct GateCoefficients
{
    float attack, release, open, close;
};

// Follows the driven input and writes the gate gains beside it, leaving x untouched because
// FuzzShapeLoop still has to shape it.
template <size_t numChannels>
void fuzzGateLoop (const float* const* x,
                   float* const* gate,
                   Saturator::ChannelState* states,
                   const float* h,
                   size_t n,
                   GateCoefficients k) noexcept
{
    float envelope[numChannels], gain[numChannels];

    for (size_t c = 0; c < numChannels; ++c)
    {
        envelope[c] = states[c].fuzzEnvelope;
        gain[c] = states[c].fuzzGate;
    }

    for (size_t i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto a = std::abs (x[c][i]);
            envelope[c] += (a - envelope[c]) * (a > envelope[c] ? k.attack : k.release);
            // At heat 0 the threshold is 0.02, so an envelope of 0.01 gives a ratio of 0.5 and a
            // target of 0.125.
            const auto target = Formulas::fuzzGateTarget (envelope[c], h[i]);
            // The target and both coefficients lie within 0..1, which keeps the gain there too.
            gain[c] += (target - gain[c]) * (target > gain[c] ? k.open : k.close);
            gate[c][i] = gain[c];
        }
    }

    for (size_t c = 0; c < numChannels; ++c)
    {
        states[c].fuzzEnvelope = envelope[c];
        states[c].fuzzGate = gain[c];
    }
}
} // namespace

void Saturator::processRun (float* const* channels, size_t numChannels, size_t numSamples) noexcept
{
    // The smoothers advance once per run, before any model, so both channels and both models of a
    // fade see the same values.
    embrax::advanceInto (driveGain, run.drive.data(), (int) numSamples);
    embrax::advanceInto (heat, run.heat.data(), (int) numSamples);
    embrax::advanceInto (bias, run.bias.data(), (int) numSamples);

    // The crossfade weight of sample i is 1 - remaining / length, counted down
    // from the first sample (all old model) to the last (1 - 1 / length).
    const auto numFading = juce::jmin ((size_t) juce::jmax (0, crossfadeRemaining), numSamples);

    for (size_t i = 0; i < numFading; ++i)
        run.weight[i] = 1.0f - (float) (crossfadeRemaining - (int) i) / (float) crossfadeLength;

    // The count carries over between runs: a fade of 2304 samples spans nine full runs of 256.
    crossfadeRemaining -= (int) numFading;

    // The old model of a fade counts too, as its loop reads the same levels.
    if (model == (int) SaturationModel::fry || (numFading > 0 && previousModel == (int) SaturationModel::fry))
        fillFryLevels (numSamples);

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* x = channels[c];
        const auto* drive = run.drive.data();

        // Drive goes in before the copy for the fade, so both models start from the same driven
        // signal.
        for (size_t i = 0; i < numSamples; ++i)
            x[i] *= drive[i];
    }

    if (numFading == 0)
    {
        processModel (model, channels, numChannels, numSamples);
        return;
    }

    // Two different models never share a field of the channel memory (only
    // Tape and Fuzz have any, each its own), so running the new model over
    // the run and then the old one over its fading part updates the memory
    // exactly as alternating them sample by sample would.
    jassert (model != previousModel);
    float* old[2] = { run.oldModel[0].data(), run.oldModel[1].data() };

    // The copy has to come before processModel, which overwrites its input.
    for (size_t c = 0; c < numChannels; ++c)
        std::copy (channels[c], channels[c] + numFading, old[c]);

    processModel (model, channels, numChannels, numSamples);
    processModel (previousModel, old, numChannels, numFading);

    const auto* weight = run.weight.data();

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* x = channels[c];
        const auto* y = old[c];

        // At weight 0.25, a new sample of 0.8 and an old one of 0.4 give 0.2 + 0.3 = 0.5. Past
        // numFading the new model stands alone.
        for (size_t i = 0; i < numFading; ++i)
            x[i] = x[i] * weight[i] + y[i] * (1.0f - weight[i]);
    }
}

void Saturator::fillFryLevels (size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto bits = fm::floatToBits (run.heat[i]);

        // The flag is needed because bits of 0 are also those of heat 0, whose levels are 32768
        // and not the initial 1. Comparing bits rather than floats also lets a repeated NaN match
        // itself.
        if (! fryLevelsKnown || bits != fryLevelsHeatBits)
        {
            fryLevelsKnown = true;
            fryLevelsHeatBits = bits;
            fryLevelsValue = SaturatorFormulas::fryLevels (run.heat[i]);
        }

        run.fryLevels[i] = fryLevelsValue;
    }
}

// The control arrays are read from their start, so x must begin at the run's first sample; a call
// may cover fewer samples than the run, but not a later part of it.
void Saturator::processModel (int modelIndex, float* const* x, size_t numChannels, size_t numSamples) noexcept
{
    const auto* h = run.heat.data();
    const auto* b = run.bias.data();
    auto* states = channelState.data();

    switch (modelIndex)
    {
        case (int) SaturationModel::tube:
            for (size_t c = 0; c < numChannels; ++c)
                runLoop<TubeLoop> (x[c], h, b, numSamples);
            return;

        case (int) SaturationModel::tape:
            // A channel count fixed at compile time gives the inner loop a constant length; with
            // no channels neither branch runs.
            if (numChannels == 2)
                tapeLoop<2> (x, states, h, b, numSamples, tapeLowpassCoefficient);
            else if (numChannels == 1)
                tapeLoop<1> (x, states, h, b, numSamples, tapeLowpassCoefficient);
            return;

        case (int) SaturationModel::transistor:
            for (size_t c = 0; c < numChannels; ++c)
                runLoop<TransistorLoop> (x[c], h, b, numSamples);
            return;

        case (int) SaturationModel::fuzz:
        {
            float* gate[2] = { run.gate[0].data(), run.gate[1].data() };
            const GateCoefficients k { envelopeAttackCoefficient,
                                       envelopeReleaseCoefficient,
                                       gateOpenCoefficient,
                                       gateCloseCoefficient };

            // The gate has to be worked out first, from the driven input, because the shaping
            // below overwrites x.
            if (numChannels == 2)
                fuzzGateLoop<2> (x, gate, states, h, numSamples, k);
            else if (numChannels == 1)
                fuzzGateLoop<1> (x, gate, states, h, numSamples, k);

            for (size_t c = 0; c < numChannels; ++c)
                runLoop<FuzzShapeLoop> (x[c], (const float*) gate[c], h, b, numSamples);
            return;
        }

        case (int) SaturationModel::fry:
            for (size_t c = 0; c < numChannels; ++c)
                runLoop<FryLoop> (x[c], (const float*) run.fryLevels.data(), h, b, numSamples);
            return;

        default:
            // An index outside the five models passes the driven signal with half the bias added,
            // as the default of shape does.
            for (size_t c = 0; c < numChannels; ++c)
                biasOnlyLoop (x[c], b, numSamples);
            return;
    }
}

// Works on one sample without touching any instance, so Tape appears without its pull and
// low-pass, and Fuzz as with its gate fully open.
float Saturator::shape (int modelIndex, float x, float heatAmount, float biasAmount) noexcept
{
    const auto u = x + 0.5f * biasAmount;

    using Library = SaturatorFormulas::LibraryMath;

    switch (modelIndex)
    {
        case (int) SaturationModel::tube:
            return SaturatorFormulas::tube<Library> (u, heatAmount);
        case (int) SaturationModel::tape:
            // The tape formula takes no math type, so the curve and the audio loop share the very
            // same code.
            return SaturatorFormulas::tape (u, heatAmount);
        case (int) SaturationModel::transistor:
            return SaturatorFormulas::transistor<Library> (u, heatAmount);
        case (int) SaturationModel::fuzz:
            return SaturatorFormulas::fuzz<Library> (u, heatAmount);
        case (int) SaturationModel::fry:
            // A static function cannot reach the levels an instance keeps, so they are computed on
            // each call; heat 0.5 gives 2^9 = 512.
            return SaturatorFormulas::fry<Library> (u, heatAmount, SaturatorFormulas::fryLevels (heatAmount));
        default:
            return u;
    }
}
