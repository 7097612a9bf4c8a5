#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** Synthesised stereo material to measure the auto gain with, the same on
    every run: pink noise, a drum-and-bass loop at any tempo, a swelling chord
    pad and a vocal-like line with gaps between its phrases. Shared by
    embrax_quality and the tests; header only, allocating (offline use). */
namespace embrax::material
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline int samplesOf (double seconds, double sampleRate) { return (int) std::lround (seconds * sampleRate); }

/** RMS over both channels of [start, start + length). */
inline double rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (std::max (1, length) * buffer.getNumChannels()));
}

/** Pink noise (Paul Kellet's filter on white noise) at the given RMS. */
inline juce::AudioBuffer<float> pinkNoise (double seconds, double sampleRate, double level, int seed = 0x70696e6b)
{
    juce::AudioBuffer<float> buffer (2, samplesOf (seconds, sampleRate));
    juce::Random random (seed);

    for (int c = 0; c < 2; ++c)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            buffer.setSample (c, i, (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362));
            b6 = white * 0.115926;
        }
    }

    buffer.applyGain ((float) (level / rms (buffer, 0, buffer.getNumSamples())));
    return buffer;
}

/** Each sample from `from` on times a gain in dB. */
inline void applyDecibels (juce::AudioBuffer<float>& buffer, int from, double decibels)
{
    const auto gain = (float) std::pow (10.0, decibels / 20.0);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.applyGain (c, from, buffer.getNumSamples() - from, gain);
}

/** A drum-and-bass loop at the given tempo: kick on 1 and 3 (and the "and"
    of 3), snare on 2 and 4, closed hi-hat on every eighth, a plucked bass on
    every beat; peaking near -6 dBFS. */
inline juce::AudioBuffer<float> drumLoop (double bpm, double seconds, double sampleRate, int seed = 7)
{
    const auto n = samplesOf (seconds, sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::Random random (seed);
    const auto beat = 60.0 / bpm;
    const double bassNotes[] = { 55.0, 55.0, 65.41, 49.0, 55.0, 73.42, 65.41, 49.0 };

    const auto add = [&] (double at, double length, auto&& voice)
    {
        const auto start = samplesOf (at, sampleRate);

        for (int i = 0; i < samplesOf (length, sampleRate) && start + i < n; ++i)
        {
            const auto t = i / sampleRate;
            float left = 0.0f, right = 0.0f;
            voice (t, left, right);
            buffer.addSample (0, start + i, left);
            buffer.addSample (1, start + i, right);
        }
    };

    for (int b = 0; b * beat < seconds; ++b)
    {
        const auto at = b * beat;
        const auto inBar = b % 4;

        if (inBar == 0 || inBar == 2)
            add (at,
                 0.4,
                 [] (double t, float& l, float& r)
                 {
                     const auto phase = twoPi * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
                     const auto y = (float) (0.45 * std::sin (phase) * std::exp (-t / 0.15));
                     l += y;
                     r += y;
                 });

        if (inBar == 2)
            add (at + 0.5 * beat,
                 0.3,
                 [] (double t, float& l, float& r)
                 {
                     const auto y = (float) (0.3 * std::sin (twoPi * 55.0 * t) * std::exp (-t / 0.1));
                     l += y;
                     r += y;
                 });

        if (inBar == 1 || inBar == 3)
        {
            juce::Random noise (seed + b);
            add (at,
                 0.25,
                 [&noise] (double t, float& l, float& r)
                 {
                     const auto body = 0.15 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.06);
                     const auto decay = std::exp (-t / 0.07);
                     l += (float) (body + 0.22 * (noise.nextDouble() * 2.0 - 1.0) * decay);
                     r += (float) (body + 0.22 * (noise.nextDouble() * 2.0 - 1.0) * decay);
                 });
        }

        for (int e = 0; e < 2; ++e)
        {
            juce::Random noise (seed * 31 + b * 2 + e);
            double previous = 0.0;
            add (at + e * 0.5 * beat,
                 0.06,
                 [&noise, &previous] (double t, float& l, float& r)
                 {
                     // Differenced noise: a hi-hat's top end.
                     const auto white = noise.nextDouble() * 2.0 - 1.0;
                     const auto y = (white - previous) * 0.05 * std::exp (-t / 0.015);
                     previous = white;
                     l += (float) (0.8 * y);
                     r += (float) y;
                 });
        }

        const auto note = bassNotes[(size_t) (b % 8)];
        add (at,
             beat * 0.9,
             [note, beat] (double t, float& l, float& r)
             {
                 // A pluck: a few harmonics decaying faster the higher they are.
                 double y = 0.0;

                 for (int h = 1; h <= 6; ++h)
                     y += std::sin (twoPi * note * h * t) * std::exp (-t * (2.0 + 3.0 * h)) / h;

                 const auto release = std::min (1.0, (0.9 * beat - t) / 0.01);
                 const auto v = (float) (0.18 * y * release);
                 l += v;
                 r += v;
             });
    }

    juce::ignoreUnused (random);
    buffer.applyGain (0.5f / std::max (0.01f, buffer.getMagnitude (0, n)));
    return buffer;
}

/** A material faded from 0 dB at `from` down to `depth` dB at `to`
    (linearly in dB), and held there. */
inline void fade (juce::AudioBuffer<float>& buffer, double from, double to, double depth, double sampleRate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = std::clamp ((i / sampleRate - from) / (to - from), 0.0, 1.0);
        const auto gain = (float) std::pow (10.0, depth * t / 20.0);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, buffer.getSample (c, i) * gain);
    }
}

/** A chord pad of detuned saw-like voices (C, E, G, B) swelling in over 1.5 s
    and breathing with a slow tremolo, at about -18 dBFS RMS. */
inline juce::AudioBuffer<float> chordPad (double seconds, double sampleRate)
{
    const auto n = samplesOf (seconds, sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    const double notes[] = { 130.81, 164.81, 196.0, 246.94 };

    for (int i = 0; i < n; ++i)
    {
        const auto t = i / sampleRate;
        double left = 0.0, right = 0.0;

        for (size_t v = 0; v < 4; ++v)
        {
            for (int h = 1; h <= 12; ++h)
            {
                const auto a = 1.0 / (h * (1.0 + 0.02 * h * h));
                left += a * std::sin (twoPi * notes[v] * 1.003 * h * t + v);
                right += a * std::sin (twoPi * notes[v] * 0.997 * h * t + 2 * v);
            }
        }

        const auto swell = std::min (1.0, t / 1.5) * (0.8 + 0.2 * std::sin (twoPi * 0.3 * t));
        buffer.setSample (0, i, (float) (left * swell));
        buffer.setSample (1, i, (float) (right * swell));
    }

    buffer.applyGain ((float) (std::pow (10.0, -18.0 / 20.0) / rms (buffer, 0, n)));
    return buffer;
}

/** A vocal-like line: a glottal pulse train with vibrato through three
    formant resonators that move from vowel to vowel, in phrases of about two
    seconds with true silence of half a second or so between them, at about
    -20 dBFS RMS while it sings. */
inline juce::AudioBuffer<float> vocalLike (double seconds, double sampleRate)
{
    const auto n = samplesOf (seconds, sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();

    struct Resonator
    {
        double y1 = 0.0, y2 = 0.0;

        double process (double x, double frequency, double bandwidth, double rate)
        {
            const auto r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
            const auto y = (1.0 - r) * x + 2.0 * r * std::cos (twoPi * frequency / rate) * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    const double vowels[][3] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 300, 870, 2240 }, { 530, 1840, 2480 } };
    Resonator formants[3];
    double phase = 0.0;
    const auto phrase = 2.1, gap = 0.55;

    for (int i = 0; i < n; ++i)
    {
        const auto t = i / sampleRate;
        const auto inCycle = std::fmod (t, phrase + gap);
        const auto index = (int) (t / (phrase + gap));

        if (inCycle >= phrase)
            continue;

        const auto envelope = std::min ({ 1.0, inCycle / 0.04, (phrase - inCycle) / 0.08 });
        const auto pitch = (150.0 + 30.0 * (index % 3)) * (1.0 + 0.01 * std::sin (twoPi * 5.5 * t));
        phase += pitch / sampleRate;
        const auto pulse = phase >= 1.0 ? 1.0 : 0.0;
        phase -= std::floor (phase);

        const auto vowel = std::fmod (inCycle / 0.45 + index, 4.0);
        const auto a = (size_t) vowel, b = (a + 1) % 4;
        const auto mixAmount = std::clamp ((vowel - (double) a - 0.7) / 0.3, 0.0, 1.0);
        double y = 0.0;

        for (size_t f = 0; f < 3; ++f)
        {
            const auto frequency = vowels[a][f] + (vowels[b][f] - vowels[a][f]) * mixAmount;
            y += formants[f].process (pulse, frequency, 80.0 + 40.0 * f, sampleRate) / (1.0 + f);
        }

        buffer.setSample (0, i, (float) (y * envelope));
        buffer.setSample (1, i, (float) (y * envelope * 0.9));
    }

    double sum = 0.0;
    int count = 0;

    for (int i = 0; i < n; ++i)
    {
        if (std::abs (buffer.getSample (0, i)) > 0.0f)
        {
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            ++count;
        }
    }

    buffer.applyGain ((float) (0.1 / std::sqrt (sum / std::max (1, count))));
    return buffer;
}

/** The material twice in a row. */
inline juce::AudioBuffer<float> twice (const juce::AudioBuffer<float>& material)
{
    const auto n = material.getNumSamples();
    juce::AudioBuffer<float> buffer (material.getNumChannels(), 2 * n);

    for (int c = 0; c < material.getNumChannels(); ++c)
    {
        buffer.copyFrom (c, 0, material, c, 0, n);
        buffer.copyFrom (c, n, material, c, 0, n);
    }

    return buffer;
}
} // namespace embrax::material
