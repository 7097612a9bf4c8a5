// embrax_quality: measures how EMBRAX sounds, through the built EMBRAX.vst3
// loaded with JUCE's VST3 hosting, and prints the figures as a Markdown table.
// Every figure comes from an offline render at 44.1 kHz: the auto gain's start,
// rebound, pumping, DC and long-term match, the output's independence of the
// host's block size, the processing noise, and what folds back from above the
// host's Nyquist. Not a test: run it by hand, optionally with --plugin PATH to
// measure another build the same way.

#include "tools/embrax-render/DemoMaterial.h"
#include "tools/embrax-render/Failure.h"
#include "tools/embrax-render/PluginSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double twoPi = 6.283185307179586476925286766559;

const char* const models[] = { "Tube", "Tape", "Transistor", "Fuzz", "Fry" };
const char* const factors[] = { "1x", "2x", "4x", "8x" };

juce::File pluginBundle;

using Settings = std::vector<std::pair<juce::String, juce::String>>;

/** Renders a stereo buffer through a fresh instance prepared after the
    settings were made, in blocks of the given size (or of sizes drawn from the
    seed when blockSize is 0), and returns the output with the reported latency
    taken off its front. */
juce::AudioBuffer<float> render (const Settings& settings,
                                 const juce::AudioBuffer<float>& input,
                                 int blockSize = 512,
                                 bool settingsAfterPrepare = false,
                                 juce::int64 randomSeed = 0)
{
    const auto maxBlock = blockSize > 0 ? blockSize : 4096;
    embrax::render::PluginSession plugin (pluginBundle, sampleRate, maxBlock);
    plugin.setChannelCount (2);

    if (! settingsAfterPrepare)
        for (const auto& [id, value] : settings)
            plugin.setParameter (id, value);

    auto latency = plugin.prepare (sampleRate, maxBlock);

    if (settingsAfterPrepare)
        for (const auto& [id, value] : settings)
            plugin.setParameter (id, value);

    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> work (2, length + 8192);
    work.clear();

    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, input, std::min (c, input.getNumChannels() - 1), 0, length);

    juce::Random random (randomSeed);
    juce::MidiBuffer midi;

    for (int start = 0; start < work.getNumSamples();)
    {
        const auto n = std::min (work.getNumSamples() - start, blockSize > 0 ? blockSize : 1 + random.nextInt (4096));
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start, n);
        plugin.instance().processBlock (block, midi);
        start += n;
    }

    // A latency change from the processing side reaches the host through the
    // message loop.
    if (settingsAfterPrepare)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        latency = plugin.instance().getLatencySamples();
    }

    juce::AudioBuffer<float> output (2, length);

    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, work, c, latency, length);

    return output;
}

int latencyOf (const juce::String& factor)
{
    embrax::render::PluginSession plugin (pluginBundle, sampleRate, 512);
    plugin.setChannelCount (2);
    plugin.setParameter ("oversampling", factor);
    return plugin.prepare (sampleRate, 512);
}

double toDecibels (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-30)); }

/** RMS over both channels of samples [start, start + length). */
double rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (length * buffer.getNumChannels()));
}

/** RMS with each channel's mean over the range taken off first. */
double acRms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        double mean = 0.0;

        for (int i = start; i < start + length; ++i)
            mean += buffer.getSample (c, i);

        mean /= length;

        for (int i = start; i < start + length; ++i)
            sum += (buffer.getSample (c, i) - mean) * (buffer.getSample (c, i) - mean);
    }

    return std::sqrt (sum / (length * buffer.getNumChannels()));
}

int samplesOf (double seconds) { return (int) std::lround (seconds * sampleRate); }

/** A sine that repeats exactly every `period` samples, `cycles` times in each. */
juce::AudioBuffer<float> periodicSine (double seconds, int period, int cycles, double amplitude)
{
    juce::AudioBuffer<float> buffer (2, samplesOf (seconds));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = (float) (amplitude * std::sin (twoPi * (double) ((i % period) * cycles) / (double) period));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    return buffer;
}

juce::AudioBuffer<float> square (double seconds, double frequency, double amplitude)
{
    juce::AudioBuffer<float> buffer (2, samplesOf (seconds));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto phase = std::fmod ((double) i * frequency / sampleRate, 1.0);
        const auto x = (float) (phase < 0.5 ? amplitude : -amplitude);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    return buffer;
}

/** Pink noise (Paul Kellet's filter on white noise) scaled to the given RMS. */
juce::AudioBuffer<float> pinkNoise (double seconds, double rmsLevel)
{
    juce::AudioBuffer<float> buffer (2, samplesOf (seconds));
    juce::Random random (0x70696e6b);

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

    buffer.applyGain ((float) (rmsLevel / acRms (buffer, 0, buffer.getNumSamples())));
    return buffer;
}

juce::AudioBuffer<float> repeated (const juce::AudioBuffer<float>& material, int times)
{
    const auto n = material.getNumSamples();
    juce::AudioBuffer<float> buffer (2, n * times);

    for (int t = 0; t < times; ++t)
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, t * n, material, c, 0, n);

    return buffer;
}

/** A level, `louder` dB above it from `at` for `seconds`, then the level again. */
juce::AudioBuffer<float> sineWithBurst (double level, double burstAmplitude, double at, double seconds, double total)
{
    auto buffer = periodicSine (total, 441, 10, level);
    const auto scale = (float) (burstAmplitude / level);

    for (int c = 0; c < 2; ++c)
        buffer.applyGain (c, samplesOf (at), samplesOf (seconds), scale);

    return buffer;
}

struct Range
{
    double low = 1.0e30, high = -1.0e30;
    juce::String worst;

    void add (double value, const juce::String& label)
    {
        if (value > high)
            worst = label;

        low = std::min (low, value);
        high = std::max (high, value);
    }

    juce::String text (int decimals = 1, const char* unit = " dB") const
    {
        const auto format = [decimals] (double x) { return (x >= 0 ? "+" : "") + juce::String (x, decimals); };

        if (std::abs (high - low) < std::pow (10.0, -decimals))
            return format (high) + unit;

        return format (low) + " to " + format (high) + unit;
    }
};

std::vector<std::pair<juce::String, juce::String>> rows;

void row (const juce::String& name, const juce::String& value)
{
    rows.emplace_back (name, value);
    std::cerr << name << ": " << value << std::endl;
}

/** Worst 10 ms window in the first half second over the settled level. */
void startOvershoot()
{
    struct Signal
    {
        const char* name;
        juce::AudioBuffer<float> buffer;
    };

    std::vector<Signal> signals;
    signals.push_back ({ "1 kHz 0.03", periodicSine (1.5, 441, 10, 0.03) });
    signals.push_back ({ "1 kHz 0.1", periodicSine (1.5, 441, 10, 0.1) });
    signals.push_back ({ "100 Hz 0.03", periodicSine (1.5, 441, 1, 0.03) });
    signals.push_back ({ "100 Hz 0.1", periodicSine (1.5, 441, 1, 0.1) });
    signals.push_back ({ "square 0.1", square (1.5, 100.0, 0.1) });
    signals.push_back ({ "square 1.0", square (1.5, 100.0, 1.0) });
    const auto demo = embrax::render::makeDemoMaterial (sampleRate);
    const auto window = samplesOf (0.01);
    Range range, demoRange;
    juce::StringArray perModel, demoPerModel;

    for (const auto* model : models)
    {
        Range modelRange, demoModelRange;

        for (const auto* drive : { "0", "24", "48" })
        {
            const Settings settings { { "model", model }, { "drive", drive } };

            for (const auto& signal : signals)
            {
                const auto out = render (settings, signal.buffer);
                const auto settled = rms (out, samplesOf (1.0), samplesOf (0.5));
                double worst = -1.0e30;

                for (int start = 0; start + window <= samplesOf (0.5); start += window)
                    worst = std::max (worst, toDecibels (rms (out, start, window) / settled));

                range.add (worst, juce::String (model) + " drive " + drive + " " + signal.name);
                modelRange.add (worst, {});
            }

            // The demo played twice: the gain each window of the first half
            // second of the first play gets (output with auto gain on over the
            // output with it off) against what the same window gets in the
            // second. The models' own memory (Fuzz's gate, Tape's pull) makes
            // the two plays differ slightly even without auto gain.
            auto withoutAutoGain = settings;
            withoutAutoGain.push_back ({ "autoGain", "Off" });
            const auto out = render (settings, repeated (demo, 2));
            const auto reference = render (withoutAutoGain, repeated (demo, 2));
            double worst = -1.0e30;

            for (int start = 0; start + window <= samplesOf (0.5); start += window)
            {
                const auto later = start + demo.getNumSamples();

                if (rms (reference, start, window) > 1.0e-3 && rms (reference, later, window) > 1.0e-3)
                    worst = std::max (worst,
                                      toDecibels ((rms (out, start, window) / rms (reference, start, window))
                                                  / (rms (out, later, window) / rms (reference, later, window))));
            }

            demoRange.add (worst, juce::String (model) + " drive " + drive);
            demoModelRange.add (worst, {});
        }

        perModel.add (juce::String (model) + " " + juce::String (modelRange.high, 1));
        demoPerModel.add (juce::String (model) + " " + juce::String (demoModelRange.high, 1));
    }

    row (
        "first 10 ms windows after an abrupt start, worst over the settled level (1 kHz and 100 Hz sines 0.03 and 0.1, "
        "100 Hz squares 0.1 and 1.0; every model; drive 0, 24, 48)",
        "worst per model " + perModel.joinIntoString (", ") + " dB (" + range.worst + ")");
    row ("the same for the demo material: the gain each 10 ms window of its first half second gets, against the gain "
         "the same window gets when the demo is played again right after",
         "worst per model " + demoPerModel.joinIntoString (", ") + " dB (" + demoRange.worst + ")");
}

/** The demo's first downbeat (100 ms) against the same downbeat a bar later. */
void downbeats()
{
    const auto demo = embrax::render::makeDemoMaterial (sampleRate);
    juce::StringArray texts;
    Range range;

    for (const auto* preset : { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" })
    {
        embrax::render::PluginSession plugin (pluginBundle, sampleRate, 512);
        plugin.setChannelCount (2);
        plugin.applyPreset (preset);
        const auto latency = plugin.prepare (sampleRate, 512);

        juce::AudioBuffer<float> work (2, demo.getNumSamples() + 8192);
        work.clear();

        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, demo, c, 0, demo.getNumSamples());

        juce::MidiBuffer midi;

        for (int start = 0; start < work.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(),
                                            2,
                                            start,
                                            std::min (512, work.getNumSamples() - start));
            plugin.instance().processBlock (block, midi);
        }

        const auto first = rms (work, latency, samplesOf (0.1));
        const auto later = rms (work, latency + samplesOf (2.0), samplesOf (0.1));
        const auto difference = toDecibels (first / later);
        range.add (difference, preset);
        texts.add (juce::String (preset) + " " + (difference >= 0 ? "+" : "") + juce::String (difference, 1));
    }

    row ("the demo's first downbeat against the same downbeat a bar later (100 ms RMS, each preset)",
         texts.joinIntoString (", ") + " dB");
}

/** Worst 50 ms window in the two seconds after a loud passage, over the level before it. */
Range afterLoudPassage (double burstAmplitude)
{
    const auto quiet = std::pow (10.0, -12.0 / 20.0);
    const auto input = sineWithBurst (quiet, burstAmplitude, 1.0, 0.5, 3.5);
    const auto window = samplesOf (0.05);
    Range range;

    for (const auto* model : models)
    {
        const auto out = render ({ { "model", model } }, input);
        const auto before = rms (out, samplesOf (0.5), samplesOf (0.5));
        double worst = -1.0e30;

        for (int start = samplesOf (1.5); start + window <= samplesOf (3.5); start += window)
            worst = std::max (worst, toDecibels (rms (out, start, window) / before));

        range.add (worst, model);
    }

    return range;
}

/** Spread of the applied gain on the demo material: the output with auto gain
    on over the output with it off, in 50 ms windows after the first second. */
void pumping()
{
    const auto demo = repeated (embrax::render::makeDemoMaterial (sampleRate), 2);
    const auto window = samplesOf (0.05);
    Range range;

    for (const auto* model : models)
    {
        for (const auto* drive : { "24", "48" })
        {
            const auto on = render ({ { "model", model }, { "drive", drive } }, demo);
            const auto off = render ({ { "model", model }, { "drive", drive }, { "autoGain", "Off" } }, demo);
            double low = 1.0e30, high = -1.0e30;

            for (int start = samplesOf (1.0); start + window <= demo.getNumSamples() - samplesOf (0.5); start += window)
            {
                const auto reference = rms (off, start, window);

                if (reference < 1.0e-3)
                    continue;

                const auto gain = toDecibels (rms (on, start, window) / reference);
                low = std::min (low, gain);
                high = std::max (high, gain);
            }

            range.add (0.5 * (high - low), juce::String (model) + " drive " + drive);
        }
    }

    row ("pumping: spread of the applied gain on the demo, drive 24 and 48, 50 ms windows after the first second",
         "+-" + juce::String (range.high, 2) + " dB (worst: " + range.worst + ")");
}

/** Output over input RMS for pink noise at -18 dBFS, every model and drive. */
void longTermMatch()
{
    const auto input = pinkNoise (6.0, std::pow (10.0, -18.0 / 20.0));
    const auto inputLevel = rms (input, samplesOf (3.0), samplesOf (3.0));
    Range range;

    for (const auto* model : models)
    {
        for (const auto* drive : { "0", "12", "24", "36", "48" })
        {
            const auto out = render ({ { "model", model }, { "drive", drive } }, input);
            range.add (toDecibels (rms (out, samplesOf (3.0), samplesOf (3.0)) / inputLevel),
                       juce::String (model) + " drive " + drive);
        }
    }

    row ("long-term RMS match, pink noise -18 dBFS, every model, drive 0 to 48 (output over input, 3 to 6 s)",
         range.text (2));
}

/** Change of the output's level when the input carries a DC offset of 0.5. */
void dcOffset()
{
    const auto clean = periodicSine (4.0, 441, 10, std::pow (10.0, -12.0 / 20.0));
    auto offset = clean;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < offset.getNumSamples(); ++i)
            offset.addSample (c, i, 0.5f);

    Range range;

    for (const auto* model : models)
    {
        const Settings settings { { "model", model } };
        const auto a = render (settings, clean), b = render (settings, offset);
        range.add (
            toDecibels (acRms (b, samplesOf (2.0), samplesOf (2.0)) / acRms (a, samplesOf (2.0), samplesOf (2.0))),
            model);
    }

    row ("output level change from a 0.5 DC offset on a -12 dBFS 1 kHz sine, each model (2 to 4 s)", range.text (2));
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double largest = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

juce::String differenceText (double largest)
{
    return largest <= 0.0 ? juce::String ("bit-identical")
                          : "up to " + juce::String (toDecibels (largest), 1) + " dBFS apart";
}

/** The output at several block sizes against the output at 512, auto gain on. */
void blockSizes()
{
    juce::AudioBuffer<float> input (2, samplesOf (1.0));
    const auto demo = embrax::render::makeDemoMaterial (sampleRate);

    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, demo, c, 0, input.getNumSamples());

    double largest = 0.0;

    for (const auto* model : models)
    {
        for (const auto* factor : factors)
        {
            const Settings settings { { "model", model }, { "oversampling", factor }, { "drive", "24" } };
            const auto reference = render (settings, input, 512);

            for (auto size : { 1, 16, 100, 256, 4096, 0 })
                largest = std::max (largest, largestDifference (reference, render (settings, input, size, false, 7)));
        }
    }

    row ("output at block sizes 1, 16, 100, 256, 4096 and random 1 to 4096 against 512, auto gain on, every model "
         "and factor",
         differenceText (largest));
}

/** Settings made between preparation and the first block against the same
    settings made before preparation, auto gain off. */
void settingsBeforeFirstBlock()
{
    const auto input = repeated (embrax::render::makeDemoMaterial (sampleRate), 1);
    double largest = 0.0;

    for (const auto* model : models)
    {
        const Settings settings { { "autoGain", "Off" }, { "model", model },  { "oversampling", "8x" },
                                  { "drive", "30" },     { "lowCut", "200" }, { "highCut", "6000" },
                                  { "mix", "70" },       { "output", "-6" },  { "crunch", "50" },
                                  { "tone", "4" },       { "heat", "80" },    { "bias", "20" } };
        largest = std::max (largest, largestDifference (render (settings, input), render (settings, input, 512, true)));
    }

    row ("auto gain off: settings made between preparation and the first block against the same made before "
         "preparation",
         differenceText (largest));
}

/** Output minus the average of its frames of whole periods, 1 to 3.5 s. */
double residual (const juce::AudioBuffer<float>& out, int period)
{
    const auto start = samplesOf (1.0);
    const auto frames = (samplesOf (3.5) - start) / period;
    double sum = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        std::vector<double> average ((size_t) period, 0.0);

        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < period; ++i)
                average[(size_t) i] += out.getSample (c, start + f * period + i) / frames;

        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < period; ++i)
            {
                const auto d = out.getSample (c, start + f * period + i) - average[(size_t) i];
                sum += d * d;
            }
    }

    return std::sqrt (sum / (2.0 * frames * period));
}

void noiseFloor()
{
    const Settings settings { { "drive", "0" }, { "autoGain", "Off" } };
    const auto level = [] (double dbfsRms) { return std::pow (10.0, dbfsRms / 20.0) * std::sqrt (2.0); };
    const auto a = residual (render (settings, periodicSine (4.0, 147, 20, level (-15.0))), 147);
    const auto b = residual (render (settings, periodicSine (4.0, 441, 1, level (-9.6))), 441);
    const auto c = residual (render (settings, periodicSine (4.0, 441, 10, level (-9.6))), 441);

    row ("residual noise, drive 0, auto gain off, Tube 4x: 6 kHz at -15 dBFS RMS / 100 Hz / 1 kHz at -9.6 dBFS RMS",
         juce::String (toDecibels (a), 1) + " / " + juce::String (toDecibels (b), 1) + " / "
             + juce::String (toDecibels (c), 1) + " dBFS");
}

/** Level of each multiple of 300 Hz up to the host's Nyquist, over whole
    periods of 147 samples, relative to the fundamental at that multiple. */
std::vector<double> lines (const juce::AudioBuffer<float>& out, int fundamentalBin)
{
    const auto start = samplesOf (1.0);
    const auto length = 147 * 200;
    std::vector<double> levels;

    for (int bin = 0; bin <= 73; ++bin)
    {
        std::complex<double> sum { 0.0, 0.0 };

        for (int i = 0; i < length; ++i)
        {
            const auto phase = twoPi * (double) ((i * bin) % 147) / 147.0;
            sum += (double) out.getSample (0, start + i) * std::complex<double> (std::cos (phase), -std::sin (phase));
        }

        levels.push_back (std::abs (sum));
    }

    const auto fundamental = levels[(size_t) fundamentalBin];

    for (auto& level : levels)
        level = toDecibels (level / fundamental);

    return levels;
}

void foldBack()
{
    Range foldRange, nearRange;
    juce::StringArray strongest;

    for (const auto* model : { "Tube", "Tape", "Transistor" })
    {
        for (const auto* factor : { "4x", "8x" })
        {
            const auto out =
                render ({ { "model", model }, { "oversampling", factor }, { "drive", "24" }, { "autoGain", "Off" } },
                        periodicSine (2.5, 147, 20, 0.25));
            const auto levels = lines (out, 20);
            foldRange.add (levels[67], juce::String (model) + " " + factor);

            // 5.7 kHz: its 4th harmonic at 22.8 kHz lies just above the
            // Nyquist, where a half-band decimator still passes much of it.
            const auto near =
                render ({ { "model", model }, { "oversampling", factor }, { "drive", "24" }, { "autoGain", "Off" } },
                        periodicSine (2.5, 147, 19, 0.25));
            nearRange.add (lines (near, 19)[71], juce::String (model) + " " + factor);

            if (juce::String (factor) == "8x")
            {
                double worst = -1.0e30;

                for (int bin = 1; bin <= 73; ++bin)
                    if (bin % 20 != 0)
                        worst = std::max (worst, levels[(size_t) bin]);

                strongest.add (juce::String (worst, 1));
            }
        }
    }

    row ("fold-back through the decimator: the 20.1 kHz line of a 6 kHz sine 0.25, drive 24, auto gain off, Tube, "
         "Tape, Transistor at 4x and 8x",
         foldRange.text (1, " dBr") + " (worst: " + foldRange.worst + ")");
    row ("fold-back from just above the Nyquist: the 21.3 kHz line of a 5.7 kHz sine 0.25 (its 4th harmonic at "
         "22.8 kHz), same settings",
         nearRange.text (1, " dBr") + " (worst: " + nearRange.worst + ")");
    row ("strongest alias of any kind at 8x, same settings, Tube / Tape / Transistor",
         strongest.joinIntoString (" / ") + " dBr");
}

void latencies()
{
    juce::StringArray texts;

    for (const auto* factor : factors)
        texts.add (juce::String (factor) + " " + juce::String (latencyOf (factor)));

    row ("reported latency in samples at 44.1 kHz", texts.joinIntoString (", "));
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        juce::String requested;
        juce::StringArray sections;

        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);

            if (argument == "--plugin" && i + 1 < argc)
                requested = argv[++i];
            else if (argument == "--only" && i + 1 < argc)
                sections.addTokens (argv[++i], ",", {});
            else
            {
                std::cerr << "usage: embrax_quality [--plugin PATH/TO/EMBRAX.vst3] [--only SECTION,...]\n"
                             "sections: latency, start, downbeat, rebound, pumping, overs, match, dc, blocks, "
                             "first-block, noise, fold-back"
                          << std::endl;
                return 2;
            }
        }

        pluginBundle = embrax::render::PluginSession::locate (requested);
        std::cerr << "measuring " << pluginBundle.getFullPathName() << std::endl;

        const auto wanted = [&sections] (const char* name) { return sections.isEmpty() || sections.contains (name); };

        if (wanted ("latency"))
            latencies();

        if (wanted ("start"))
            startOvershoot();

        if (wanted ("downbeat"))
            downbeats();

        if (wanted ("rebound"))
        {
            const auto rebound = afterLoudPassage (std::pow (10.0, -12.0 / 20.0) * 4.0);
            row ("-12 dBFS 1 kHz sine, 0.5 s of it 12 dB louder at 1.0 s: worst 50 ms RMS in the 2 s after, over the "
                 "level before, each model",
                 rebound.text() + " (worst: " + rebound.worst + ")");
        }

        if (wanted ("pumping"))
            pumping();

        if (wanted ("overs"))
        {
            const auto overs = afterLoudPassage (8.0);
            row ("the same after 0.5 s of +-8.0 overs", overs.text() + " (worst: " + overs.worst + ")");
        }

        if (wanted ("match"))
            longTermMatch();

        if (wanted ("dc"))
            dcOffset();

        if (wanted ("blocks"))
            blockSizes();

        if (wanted ("first-block"))
            settingsBeforeFirstBlock();

        if (wanted ("noise"))
            noiseFloor();

        if (wanted ("fold-back"))
            foldBack();
    }
    catch (const embrax::render::Failure& failure)
    {
        std::cerr << "embrax_quality: " << failure.message << std::endl;
        return (int) failure.exitCode;
    }

    std::cout << "| case | measured |\n|---|---|\n";

    for (const auto& [name, value] : rows)
        std::cout << "| " << name << " | " << value << " |\n";

    return 0;
}
