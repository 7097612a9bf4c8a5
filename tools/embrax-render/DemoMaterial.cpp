/*
 * Synthesises a short stereo loop by adding bass, kick, snare and hi-hat sounds into one buffer
 * and then scaling the sum to a fixed peak. Each sound is computed sample by sample from its step
 * in the pattern and goes in through Voice::add, so sounds overlap by plain addition and their
 * order does not matter for the mix. Snares and hats do draw from one random generator with a
 * fixed seed, so changing the order or length of those calls changes the noise of what follows.
 */
#include "DemoMaterial.h"

#include <cmath>

namespace embrax::render
{
namespace
{
constexpr double tempo = 120.0;
// 60 / 120 / 4 = 0.125 s, so 32 steps last 4 s and the whole buffer 4.5 s.
constexpr double stepSeconds = 60.0 / tempo / 4.0; // a sixteenth note
constexpr int steps = 32; // two bars
// The last sound to end is the snare on step 31: 3.875 + 0.25 = 4.125 s, well inside the buffer.
constexpr double ringOut = 0.5; // seconds after the last step
constexpr float peakLevel = 0.5f; // -6 dBFS

struct BassNote
{
    int step, midiNote, length; // length in sixteenths
};

// Each note starts on the step where the one before it ends, and the last ends on step 32. Keep
// this when editing, or notes overlap or leave gaps.
constexpr BassNote bassLine[] = {
    { 0, 33, 3 },  { 3, 33, 1 },  { 4, 45, 2 },  { 6, 33, 2 },  { 8, 36, 3 },  { 11, 38, 1 },
    { 12, 40, 2 }, { 14, 43, 2 }, { 16, 33, 3 }, { 19, 33, 1 }, { 20, 45, 2 }, { 22, 33, 2 },
    { 24, 41, 3 }, { 27, 40, 1 }, { 28, 38, 2 }, { 30, 36, 2 },
};

constexpr int kickSteps[] = { 0, 8, 10, 16, 24, 26, 29 };
constexpr int snareSteps[] = { 4, 12, 20, 28, 31 };

struct Voice
{
    juce::AudioBuffer<float>& mix;
    double sampleRate;

    int startSample (double seconds) const { return (int) std::lround (seconds * sampleRate); }

    void add (int sample, float value, float left, float right)
    {
        // Samples outside the buffer are dropped, so the callers need not check their lengths
        // against it.
        if (sample >= 0 && sample < mix.getNumSamples())
        {
            mix.addSample (0, sample, value * left);
            mix.addSample (1, sample, value * right);
        }
    }
};

/** A plucked string: harmonics of a sawtooth whose upper partials die away faster. */
void addBass (Voice& voice, const BassNote& note)
{
    // MIDI note 69 is 440 Hz and 12 notes make an octave: note 33 is three octaves lower, 55 Hz.
    const auto frequency = 440.0 * std::pow (2.0, (note.midiNote - 69) / 12.0);
    // Keeps the partials below 0.4 of the sample rate, under the Nyquist limit, so they do not
    // alias. At 8000 Hz a 110 Hz note gets 3200 / 110 = 29 of them; at 48000 Hz the cap of 40
    // applies.
    const auto harmonics = std::min (40, (int) (voice.sampleRate * 0.4 / frequency));
    const auto start = voice.startSample (note.step * stepSeconds);
    const auto duration = note.length * stepSeconds;
    const auto length = voice.startSample (duration);
    const auto release = voice.startSample (0.008);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / voice.sampleRate;
        double value = 0.0;

        for (int k = 1; k <= harmonics; ++k)
            value +=
                std::sin (juce::MathConstants<double>::twoPi * frequency * k * t) * std::exp (-t * (2.5 + 1.1 * k)) / k;

        // Stays at 1 until the last 8 ms, then falls in a straight line, so that a note cut off
        // while still ringing does not click.
        const auto fade = std::min (1.0, (double) (length - i) / release);
        voice.add (start + i, (float) (0.6 * value * fade), 1.0f, 1.0f);
    }
}

/** A kick: a sine swept down from 160 Hz with a click on top. */
void addKick (Voice& voice, int step)
{
    const auto start = voice.startSample (step * stepSeconds);
    const auto length = voice.startSample (0.45);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / voice.sampleRate;
        const auto frequency = 45.0 + 115.0 * std::exp (-t * 28.0);
        // The phase is summed step by step because the frequency changes: multiplying the current
        // frequency by t would give a wrong pitch during the sweep.
        phase += juce::MathConstants<double>::twoPi * frequency / voice.sampleRate;
        const auto value = std::sin (phase) * std::exp (-t * 7.0) + 0.3 * std::exp (-t * 400.0);
        voice.add (start + i, (float) (0.9 * value), 1.0f, 1.0f);
    }
}

/** A snare: a short 190 Hz body under a burst of brightened noise. */
void addSnare (Voice& voice, int step, juce::Random& random)
{
    const auto start = voice.startSample (step * stepSeconds);
    const auto length = voice.startSample (0.25);
    float previousNoise = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / voice.sampleRate;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        // Subtracting part of the previous sample weakens lows and lifts highs: a steady 1 comes
        // out as 0.4, while alternating 1 and -1 come out as 1.6 in size.
        const auto bright = noise - 0.6f * previousNoise;
        previousNoise = noise;
        const auto value = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * t) * std::exp (-t * 22.0)
                           + 0.45 * bright * std::exp (-t * 16.0);
        voice.add (start + i, (float) value, 0.55f, 0.45f);
    }
}

/** A hi-hat: twice-differentiated noise, closed or open. */
void addHat (Voice& voice, int step, bool open, float level, juce::Random& random)
{
    const auto start = voice.startSample (step * stepSeconds);
    const auto decay = open ? 11.0 : 70.0;
    // Long enough for the decay to fade nearly out: the open hat ends at exp(-3.85), about 0.02,
    // and the closed one at exp(-5.6), about 0.004.
    const auto length = voice.startSample (open ? 0.35 : 0.08);
    float previous = 0.0f, previousDifference = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / voice.sampleRate;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        const auto difference = noise - previous;
        // With noise within -1..1 this reaches at most 4 in size, which the factor 0.25 below
        // brings back to 1.
        const auto second = difference - previousDifference;
        previous = noise;
        previousDifference = difference;
        voice.add (start + i, (float) (level * 0.25 * second * std::exp (-t * decay)), 0.35f, 0.65f);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoMaterial (double sampleRate)
{
    const auto length = (int) std::lround ((steps * stepSeconds + ringOut) * sampleRate);
    juce::AudioBuffer<float> mix (2, length);
    mix.clear();

    Voice voice { mix, sampleRate };
    juce::Random random (0x454d4258);

    for (const auto& note : bassLine)
        addBass (voice, note);

    for (auto step : kickSteps)
        addKick (voice, step);

    for (auto step : snareSteps)
        addSnare (voice, step, random);

    // Hats fall on every second step. Steps 14 and 30 are open, and those divisible by 4 are
    // louder, so the open ones play at 0.6.
    for (int step = 0; step < steps; step += 2)
        addHat (voice, step, step % 16 == 14, step % 4 == 0 ? 1.0f : 0.6f, random);

    const auto peak = std::max (mix.getMagnitude (0, 0, length), mix.getMagnitude (1, 0, length));

    // One gain for both channels keeps the stereo balance, and the test avoids dividing by zero on
    // a silent mix.
    if (peak > 0.0f)
        mix.applyGain (peakLevel / peak);

    return mix;
}

} // namespace embrax::render
