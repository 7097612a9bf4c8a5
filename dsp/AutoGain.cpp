#include "dsp/AutoGain.h"

#include <algorithm>
#include <cmath>

namespace
{
// The mean squares behind the estimate average over a second.
constexpr double slowSeconds = 1.0;

// Within a decibel of the estimate the gain follows the mismatch of output and
// input power with a 1.3 s time constant either way. Further above, it falls
// within 40 ms; further below, it rises with an 8 s time constant, and only
// while the last 50 ms agree that it should. All of it in decibels.
constexpr double attackSeconds = 0.04;
constexpr double releaseSeconds = 8.0;
constexpr double settleMarginDecibels = 1.0;
constexpr double settleSeconds = 1.3;

// The input counts as falling while its last 50 ms are 1 dB or more below its
// slow average.
const double inputFallingRatio = std::pow (10.0, -0.1);

// A jump in level that the slow averages would take their second to see: the
// wet suddenly far louder than the input over 50 ms pulls the gain down to
// within this margin.
constexpr double fastSeconds = 0.05;
constexpr double fastMarginDecibels = 6.0;

// Below this mean square (-70 dBFS RMS) a side counts as silent.
constexpr double silentDry = 1.0e-7;
constexpr double silentWet = 1.0e-10;

// -30 dB and +12 dB, exactly the factors 0.0316 and 4.
const double lowestDecibels = 20.0 * std::log10 (0.0316), highestDecibels = 20.0 * std::log10 (4.0);

// During the first second the first sounds count for less as more is heard:
// the averages start by weighing the latest steps this many times more than a
// plain running mean does, falling to a plain running mean at the second's
// end. A gate opening, a filter settling or a click the low cut takes off
// would otherwise stay in the estimate for the whole second.
constexpr double startForgetting = 4.0;

// The first sound heard is usually louder than what follows it (a downbeat,
// an attack), and the more the saturator compresses, the more gain it asks for
// beyond what the material as a whole will. So the estimate starts below what
// the first sounds ask for, by 30 % of the compression they show (their
// need in dB above a quiet signal's), and the margin closes over the first half
// second. A start a little low is heard as a soft start; one too high is a
// burst.
constexpr double startMarginShare = 0.3;

// The compression counted is the larger of what the estimate shows now and 60 %
// of the most it has shown since the first step: as the first sound is diluted
// in the running mean the compression shown falls, though the material is no
// less compressed, and a gate opening over the first milliseconds shows more
// than the open gate will.
constexpr double startPeakShare = 0.6;

// The margin is at most 5.5 dB, and 1 dB more for each dB of compression
// beyond 45 dB: driven that hard a model squashes everything to much the same
// level, so the gain it needs follows the input's level, and the first sound's
// excess over the material's average comes out in full.
constexpr double startMarginLimit = 5.5;
constexpr double squashedCompression = 45.0;

// Over its first tens of milliseconds the estimate rests on the attack of the
// first sound alone, its loudest part: the margin is larger by 60 % of the
// compression, at most 8 dB, fading with an 18 ms time constant.
constexpr double attackMarginShare = 0.6;
constexpr double attackMarginLimit = 8.0;
constexpr double attackMarginSeconds = 0.018;

// The DC the dry side carries, followed with a 0.5 Hz low-pass and taken off
// before measuring. No higher: what lies between it and the low cut is part
// of the input's level, which the wet's is matched to (noise and some music
// carry a good part of their power there).
constexpr double dcHz = 0.5;

constexpr double twoPi = 6.283185307179586476925286766559;

double decibelsOf (double meanSquareRatio) noexcept
{
    return std::clamp (10.0 * std::log10 (meanSquareRatio), lowestDecibels, highestDecibels);
}

double gainOf (double decibels) noexcept { return std::pow (10.0, decibels * 0.05); }
} // namespace

void AutoGain::prepare (double sampleRate) noexcept
{
    const auto perStep = [sampleRate] (double seconds)
    { return 1.0 - std::exp (-(double) stepLength / (seconds * sampleRate)); };

    slowCoefficient = perStep (slowSeconds);
    attackCoefficient = perStep (attackSeconds);
    releaseCoefficient = perStep (releaseSeconds);
    settleDecibelsPerMismatch = 10.0 / std::log (10.0) * perStep (settleSeconds);
    fastCoefficient = perStep (fastSeconds);
    dcCoefficient = 1.0 - std::exp (-twoPi * dcHz / sampleRate);
    dcPriorSamples = std::ceil (0.002 * sampleRate);
    dcStartSamples = (int) std::ceil (1.0 / dcCoefficient - dcPriorSamples);
    switchIncrement = 1.0 / (0.08 * sampleRate);
    warmUpSteps = std::max (1, (int) std::lround (slowSeconds * sampleRate / stepLength));
    attackMarginDecay = (double) stepLength / (attackMarginSeconds * sampleRate);
    reset();
}

void AutoGain::setSmallSignalGain (double gain) noexcept
{
    quietDecibelsKnown = gain > 0.0 && std::isfinite (gain);
    quietDecibels = quietDecibelsKnown ? -20.0 * std::log10 (gain) : 0.0;
}

double AutoGain::startMargin (double estimateDecibels) const noexcept
{
    if (! quietDecibelsKnown || stepsMeasured >= warmUpSteps)
        return 0.0;

    const auto compression = std::max (estimateDecibels - quietDecibels, startPeakShare * peakCompression);
    const auto limit = startMarginLimit + std::max (0.0, compression - squashedCompression);
    const auto remaining = std::max (0.0, 1.0 - 2.0 * stepsMeasured / warmUpSteps);
    const auto attack = std::clamp (compression * attackMarginShare, 0.0, attackMarginLimit)
                        * std::exp (-attackMarginDecay * stepsMeasured);
    return std::clamp (compression * startMarginShare, 0.0, limit) * remaining + attack;
}

void AutoGain::reset() noexcept
{
    dc = {};
    dcSamples = 0;
    stepDry = stepWet = 0.0;
    stepPosition = 0;
    firstDry = firstWet = 0.0;
    stepsMeasured = 0;
    slowDry = slowWet = fastDry = fastWet = 0.0;
    plainDry = plainWet = peakCompression = 0.0;
    gainFrom = gainTo = 1.0;
    targetDecibels = 0.0;
    estimating = false;
    startedMeasuring = false;
    onAmount = enabled ? 1.0 : 0.0;
}

double AutoGain::getCurrentGain() const noexcept
{
    const auto gain = gainFrom + (gainTo - gainFrom) * ((double) stepPosition / stepLength);
    return 1.0 + (gain - 1.0) * onAmount;
}

double AutoGain::getTargetGain() const noexcept { return estimating ? gainOf (targetDecibels) : 1.0; }

void AutoGain::process (const float* const* dry,
                        const float* const* wet,
                        int numChannels,
                        int numSamples,
                        float* gains) noexcept
{
    const auto channelScale = 1.0 / numChannels;
    const auto step = 1.0 / stepLength;

    for (int i = 0; i < numSamples; ++i)
    {
        // Before the first sound on the dry side nothing is measured, and the
        // steps start counting with it: however long the silence before it,
        // and whatever the wet path did in it (a bias settling through the DC
        // blocker), the estimate starts the same way.
        if (enabled && ! estimating && ! startedMeasuring)
        {
            for (int c = 0; c < numChannels; ++c)
                startedMeasuring = startedMeasuring || std::abs (dry[c][i]) > 0.0f;

            if (! startedMeasuring)
            {
                onAmount = std::min (1.0, onAmount + switchIncrement);
                gains[i] = (float) (1.0 + (gainTo - 1.0) * onAmount);
                continue;
            }
        }

        if (enabled)
        {
            double dryPower = 0.0, wetPower = 0.0;

            // The DC trackers start as a running mean that counts 2 ms of no
            // offset before the first sample, so that an offset present from
            // the start is soon taken off without a signal that starts on a
            // flat stretch (a square wave's first half period) being taken
            // for one. The wet is measured as it comes: it has been through
            // the chain's DC blocker already, and a running mean over its
            // first milliseconds would take a hard-clipped low note's first
            // half period for an offset and ask for a burst of gain.
            const auto k = dcSamples < dcStartSamples ? 1.0 / (dcPriorSamples + (double) ++dcSamples) : dcCoefficient;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = (double) dry[c][i], y = (double) wet[c][i];
                auto& dryDc = dc[(size_t) c];
                dryDc += (x - dryDc) * k;
                dryPower += (x - dryDc) * (x - dryDc);
                wetPower += y * y;
            }

            dryPower *= channelScale;
            wetPower *= channelScale;
            stepDry += dryPower;
            stepWet += wetPower;

            // Until the first step of sound is complete, every sample gets the
            // ratio of everything heard so far: there is no estimate to start
            // from, and unity would be a burst.
            if (! estimating)
            {
                firstDry += dryPower;
                firstWet += wetPower;

                if (firstDry > 0.0 && firstWet > 0.0 && std::isfinite (firstDry + firstWet))
                {
                    // No more than a quiet signal needs, either: what a
                    // few samples show is least to be trusted.
                    const auto first = decibelsOf (firstDry / firstWet);
                    auto start = first - startMargin (first);

                    if (quietDecibelsKnown)
                        start = std::min (start, quietDecibels);

                    gainFrom = gainTo = gainOf (std::clamp (start, lowestDecibels, highestDecibels));
                }
            }

            if (++stepPosition == stepLength)
                endStep();

            onAmount = std::min (1.0, onAmount + switchIncrement);
        }
        else
        {
            onAmount = std::max (0.0, onAmount - switchIncrement);
        }

        const auto gain = gainFrom + (gainTo - gainFrom) * ((double) stepPosition * step);
        gains[i] = onAmount <= 0.0 ? 1.0f : (float) (1.0 + (gain - 1.0) * onAmount);
    }
}

void AutoGain::endStep() noexcept
{
    const auto dryMean = stepDry / stepLength, wetMean = stepWet / stepLength;
    stepDry = stepWet = 0.0;
    stepPosition = 0;
    gainFrom = gainTo;

    // Silence, or a silent wet path, holds the gain; so does a step that
    // overflowed.
    if (! (dryMean > silentDry && wetMean > silentWet) || ! std::isfinite (dryMean + wetMean))
        return;

    ++stepsMeasured;

    // A running mean until it covers the time constant, then exponential: the
    // estimate is as good as the samples heard allow from the first step on.
    // In the first second the running mean weighs the latest steps more, less
    // and less so towards the second's end.
    const auto progress = std::min (1.0, (double) stepsMeasured / warmUpSteps);
    const auto weight = 1.0 + (startForgetting - 1.0) * (1.0 - progress);
    const auto slow = std::max (slowCoefficient, weight / (stepsMeasured + weight - 1.0));
    const auto fast = std::max (fastCoefficient, 1.0 / stepsMeasured);
    slowDry += (dryMean - slowDry) * slow;
    slowWet += (wetMean - slowWet) * slow;
    fastDry += (dryMean - fastDry) * fast;
    fastWet += (wetMean - fastWet) * fast;

    targetDecibels = decibelsOf (slowDry / slowWet);

    // While the start margin closes, the estimate it is taken from starts as a
    // plain running mean of everything heard and turns into the one above. The
    // forgetting one follows the first sound's own decay, and through a model
    // that squashes everything the gain it asks for follows the input's level:
    // up with each beat, down between them. The plain mean falls evenly, and
    // from the middle of the second on it has no part, so what the gain
    // settles at does not depend on it.
    if (stepsMeasured < warmUpSteps)
    {
        plainDry += dryMean;
        plainWet += wetMean;
        const auto remaining = std::max (0.0, 1.0 - 2.0 * stepsMeasured / warmUpSteps);
        targetDecibels += (decibelsOf (plainDry / plainWet) - targetDecibels) * remaining;
        peakCompression = std::max (peakCompression, targetDecibels - quietDecibels);
    }

    const auto current = 20.0 * std::log10 (gainTo);
    const auto quick = decibelsOf (fastDry / fastWet);
    double next;

    if (! estimating || stepsMeasured < warmUpSteps)
    {
        next = targetDecibels - startMargin (targetDecibels);
    }
    else
    {
        const auto difference = targetDecibels - current;
        const auto inputFalling = fastDry < slowDry * inputFallingRatio;

        if (std::abs (difference) <= settleMarginDecibels)
        {
            // Close to the estimate, the gain moves by the mismatch of output
            // and input power over the last 50 ms rather than towards the
            // log of a ratio of averages: the log of a noisy ratio is biased
            // (low when the input's level varies more than the wet's, as in
            // material with much below the low cut), the mismatch of powers
            // is not, so the gain settles where the long-term powers are
            // equal. The same pace either way.
            const auto gainSquared = gainTo * gainTo;
            const auto mismatch = (fastDry - gainSquared * fastWet) / (gainSquared * slowWet);
            next = current + settleDecibelsPerMismatch * std::clamp (mismatch, -1.0, 1.0);
        }
        else if (difference > 0.0)
        {
            // After a loud passage the slow averages still ask for more gain
            // for a while; the last 50 ms do not.
            next = quick > current ? current + difference * releaseCoefficient : current;
        }
        else
        {
            // Falling fast is for a wet that got louder (more drive, another
            // model), not for an input that got quieter: in a fade or a decay
            // the saturator holds the level up, and that is its sound.
            next = current + difference * (inputFalling ? releaseCoefficient : attackCoefficient);
        }

        // The wet far louder than the input over the last 50 ms, with the
        // input steady: a jump the slow averages have not seen yet.
        const auto ceiling = quick + fastMarginDecibels;

        if (next > ceiling && ! inputFalling)
            next += (ceiling - next) * attackCoefficient;
    }

    estimating = true;
    gainTo = gainOf (std::clamp (next, lowestDecibels, highestDecibels));
}
