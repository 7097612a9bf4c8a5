// embrax_quality: measures how EMBRAX sounds, through the built EMBRAX.vst3
// loaded with JUCE's VST3 hosting, and prints the figures as a Markdown table.
// Every figure comes from an offline render: the auto gain on program material
// (level steps, a large drop, a fade, the start, loudness against the dry, the
// factory presets, pumping), silence with bias, the flatness of a half mix, the
// output's independence of the host's block size, the processing noise, and
// what folds back from above the host's Nyquist. The auto gain's rows are at
// 48 kHz on material synthesised in bench/ProgramMaterial.h, the others at
// 44.1 kHz. Not a test: run it by hand, optionally with --plugin PATH to
// measure another build the same way.

#include "bench/ProgramMaterial.h"
#include "dsp/Loudness.h"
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
// The periods used further down are whole only at this rate: 44100 / 147 is 300 Hz and 44100 / 441
// is 100 Hz. Changing the rate shifts every sine built by periodicSine and the bins that lines
// reads.
constexpr double sampleRate = 44100.0;
constexpr double twoPi = 6.283185307179586476925286766559;

const char* const models[] = { "Tube", "Tape", "Transistor", "Fuzz", "Fry" };
const char* const factors[] = { "1x", "2x", "4x", "8x" };

// Set once in main before any section runs; each plug-in session below is opened from it.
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
                                 juce::int64 randomSeed = 0,
                                 double rate = sampleRate,
                                 const juce::String& preset = {})
{
    // With blockSize 0 the sizes are drawn as 1 + nextInt (4096), so 1 to 4096, and the plug-in
    // has to be prepared for the largest of them.
    const auto maxBlock = blockSize > 0 ? blockSize : 4096;
    embrax::render::PluginSession plugin (pluginBundle, rate, maxBlock);
    plugin.setChannelCount (2);

    // The preset goes in before the single settings, so that a setting given along with it wins.
    // presetLoudness needs this order to put the output at 0 dB on top of each preset.
    if (preset.isNotEmpty())
        plugin.applyPreset (preset);

    if (! settingsAfterPrepare)
        for (const auto& [id, value] : settings)
            plugin.setParameter (id, value);

    auto latency = plugin.prepare (rate, maxBlock);

    // The other order, for settingsBeforeFirstBlock: the plug-in is already prepared when the
    // values change, so the latency returned by prepare may no longer hold and is read again after
    // the render.
    if (settingsAfterPrepare)
        for (const auto& [id, value] : settings)
            plugin.setParameter (id, value);

    const auto length = input.getNumSamples();
    // The 8192 zero samples after the input push the delayed end of the signal out of the plug-in.
    // The copy at the end reads length samples from latency on, so the latency must not exceed
    // 8192.
    juce::AudioBuffer<float> work (2, length + 8192);
    work.clear();

    // A mono input is fed to both channels, as the source channel is capped at the last one there
    // is.
    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, input, std::min (c, input.getNumChannels() - 1), 0, length);

    // A fixed seed gives the same run of block sizes each time. It has no effect unless blockSize
    // is 0.
    juce::Random random (randomSeed);
    juce::MidiBuffer midi;

    // The step is the size of the block just processed, which can differ from block to block; the
    // last one is cut to what is left.
    for (int start = 0; start < work.getNumSamples();)
    {
        const auto n = std::min (work.getNumSamples() - start, blockSize > 0 ? blockSize : 1 + random.nextInt (4096));
        // Refers to work's memory without copying, so processBlock replaces the input there with
        // its output.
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

    // Sample i of the result now answers sample i of the input. The window comparisons below count
    // on this alignment.
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, work, c, latency, length);

    return output;
}

// Opens a session of its own, so that the figure is what prepare returns with this factor already
// set.
int latencyOf (const juce::String& factor)
{
    embrax::render::PluginSession plugin (pluginBundle, sampleRate, 512);
    plugin.setChannelCount (2);
    plugin.setParameter ("oversampling", factor);
    return plugin.prepare (sampleRate, 512);
}

// The lower limit keeps log10 away from zero: an amplitude of 0 comes out as -600 dB, which
// silenceWithBias uses to recognise a silent output.
double toDecibels (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-30)); }

/** RMS over both channels of samples [start, start + length). */
double rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    // The range must lie inside the buffer and length must be above zero, since the sum is divided
    // by it.
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (length * buffer.getNumChannels()));
}

/** RMS with each channel's mean over the range taken off first. */
double acRms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    // Two passes for each channel, first the mean and then the squared distance from it, so that
    // an offset left in the output does not count as level. dcOffset depends on that.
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

// Counts at 44.1 kHz; at48 is the counterpart for the rows at 48 kHz, and mixing the two would
// shift a window by about 9 %.
int samplesOf (double seconds) { return (int) std::lround (seconds * sampleRate); }

/** A sine that repeats exactly every `period` samples, `cycles` times in each. */
juce::AudioBuffer<float> periodicSine (double seconds, int period, int cycles, double amplitude)
{
    juce::AudioBuffer<float> buffer (2, samplesOf (seconds));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Taking i modulo the period first makes each period the same numbers bit for bit, with no
        // rounding that grows with time. With period 147 and 20 cycles the sine is at 20 * 300 =
        // 6000 Hz.
        const auto x = (float) (amplitude * std::sin (twoPi * (double) ((i % period) * cycles) / (double) period));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    return buffer;
}

// Reads channels 0 and 1, so the material must be stereo. With times 1 it is a plain copy.
juce::AudioBuffer<float> repeated (const juce::AudioBuffer<float>& material, int times)
{
    const auto n = material.getNumSamples();
    juce::AudioBuffer<float> buffer (2, n * times);

    for (int t = 0; t < times; ++t)
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, t * n, material, c, 0, n);

    return buffer;
}

// Gathers the smallest and largest of the values added, and the label of the largest. The smallest
// has no label, so callers add figures where higher is worse, or print the label as the highest.
struct Range
{
    // Starts the wrong way round, so that the first value added becomes both ends. At least one
    // value must be added before the range is printed.
    double low = 1.0e30, high = -1.0e30;
    juce::String worst;

    void add (double value, const juce::String& label)
    {
        // Has to compare before high is updated below. On a tie the earlier label stays.
        if (value > high)
            worst = label;

        low = std::min (low, value);
        high = std::max (high, value);
    }

    // Prints one figure where the ends differ by less than one unit of the last decimal: with one
    // decimal, 0.42 to 0.48 gives "+0.5 dB", while 0.42 to 0.71 gives "+0.4 to +0.7 dB".
    juce::String text (int decimals = 1, const char* unit = " dB") const
    {
        const auto format = [decimals] (double x) { return (x >= 0 ? "+" : "") + juce::String (x, decimals); };

        if (std::abs (high - low) < std::pow (10.0, -decimals))
            return format (high) + unit;

        return format (low) + " to " + format (high) + unit;
    }
};

// Filled by row in the order the sections run, and printed by main once all of them are done.
std::vector<std::pair<juce::String, juce::String>> rows;

void row (const juce::String& name, const juce::String& value)
{
    rows.emplace_back (name, value);
    // Progress goes to stderr, flushed at once, because the table on stdout only appears at the
    // end and a run takes many renders.
    std::cerr << name << ": " << value << std::endl;
}

// The auto gain's rows: 48 kHz stereo, every model, drive 18 and 42, mix
// 100 %, auto gain on, unless a row says otherwise. Levels are compared
// K-weighted (as loudness), so that the rumble of pink noise or a tilt does
// not sway a window's figure.
constexpr double rate48 = 48000.0;

namespace material = embrax::material;

int at48 (double seconds) { return (int) std::lround (seconds * rate48); }

juce::AudioBuffer<float>
    render48 (const Settings& settings, const juce::AudioBuffer<float>& input, const juce::String& preset = {})
{
    // Fixes the block size at 512 and the settings before preparation, so the random seed of 0 is
    // not used.
    return render (settings, input, 512, false, 0, rate48, preset);
}

/** Both channels K-weighted, with their energy over any stretch. */
struct Weighted
{
    // The whole buffer is filtered once and the windows are summed from the result, so a window in
    // the middle does not begin with the filter starting up from rest. The buffer must have two
    // channels.
    explicit Weighted (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < 2; ++c)
            channels.push_back (
                embrax::loudness::kWeighted (buffer.getReadPointer (c), buffer.getNumSamples(), rate48));
    }

    double energy (double from, double length) const
    {
        // A sum, not a mean, so two energies compare only over windows of the same length, as
        // gainOver takes them. A window running past the end counts just the samples there are.
        double sum = 0.0;

        for (const auto& channel : channels)
            for (auto i = (size_t) at48 (from); i < (size_t) at48 (from + length) && i < channel.size(); ++i)
                sum += channel[i] * channel[i];

        return sum;
    }

    std::vector<std::vector<double>> channels;
};

/** Output over input loudness in dB over [from, from + length) seconds. */
double gainOver (const Weighted& out, const Weighted& in, double from, double length)
{
    // Energies, hence 10 and not 20 times the logarithm. The limits keep silence from dividing by
    // zero: with both sides silent the gain comes out as 0 dB.
    return 10.0
           * std::log10 (std::max (out.energy (from, length), 1.0e-30) / std::max (in.energy (from, length), 1.0e-30));
}

double loudnessOf (const juce::AudioBuffer<float>& buffer)
{
    return embrax::loudness::integratedLoudness (buffer.getArrayOfReadPointers(), 2, buffer.getNumSamples(), rate48);
}

juce::String modelDrive (const char* model, const char* drive) { return juce::String (model) + " drive " + drive; }

// The sign is chosen from the rounded text and not from the number, so that a text that already
// begins with a minus does not get a plus as well.
juce::String signedText (double x, int decimals = 1)
{
    const auto rounded = juce::String (x, decimals);
    return (rounded.startsWithChar ('-') ? "" : "+") + rounded;
}

/** Pink noise at -18 dBFS stepping down 12 dB at 3 s and back up at 6 s:
    every 400 ms window ending 1.5 s or more after a step against the gain
    the segment settles at (its last 400 ms). */
void levelSteps()
{
    // -18 dBFS RMS is a level of 10^(-18 / 20), about 0.126.
    auto noise = material::pinkNoise (9.0, rate48, std::pow (10.0, -18.0 / 20.0));
    // Each call scales everything from its time to the end of the buffer, so the two together
    // leave only 3 to 6 s lowered and bring 6 to 9 s back to the first level.
    material::applyDecibels (noise, at48 (3.0), -12.0);
    material::applyDecibels (noise, at48 (6.0), 12.0);
    const Weighted input (noise);
    Range down, up;
    juce::StringArray perModel;

    for (const auto* model : models)
    {
        double worst = 0.0;

        for (const auto* drive : { "18", "42" })
        {
            // One render covers both steps, so the step up at 6 s starts from the state the auto
            // gain reached in the quiet stretch.
            const Weighted out (render48 ({ { "model", model }, { "drive", drive } }, noise));

            for (const double step : { 3.0, 6.0 })
            {
                // 2.6 to 3.0 s after the step: for the step at 3 s the window from 5.6 to 6.0 s,
                // which ends just as the next step comes.
                const auto settled = gainOver (out, input, step + 2.6, 0.4);
                double largest = 0.0;

                // Window ends run from 1.5 to 3.0 s after the step, so the first window starts 1.1
                // s after it. The 1e-9 keeps the last one from being lost to rounding, as the ends
                // are reached by adding 0.1 again and again.
                for (auto end = step + 1.5; end <= step + 3.0 + 1e-9; end += 0.1)
                    largest = std::max (largest, std::abs (gainOver (out, input, end - 0.4, 0.4) - settled));

                (step < 4.0 ? down : up).add (largest, modelDrive (model, drive));
                // Over both drives and both steps, for the figure per model; down and up keep the
                // two directions apart over all models.
                worst = std::max (worst, largest);
            }
        }

        perModel.add (juce::String (model) + " " + juce::String (worst, 2));
    }

    row ("input steps -12 dB and +12 dB (pink noise at -18 dBFS): largest distance of a 400 ms window ending 1.5 s or "
         "more after the step from the settled gain (goal: within 1 dB)",
         "-12 dB: " + juce::String (down.high, 2) + " dB, +12 dB: " + juce::String (up.high, 2) + " dB; per model "
             + perModel.joinIntoString (", ") + " dB");
}

/** Pink noise at -18 dBFS dropping 54 dB at 3 s: every 400 ms window from
    2 s after the drop against the gain it settles at. */
void largeDrop()
{
    auto noise = material::pinkNoise (7.0, rate48, std::pow (10.0, -18.0 / 20.0));
    // The noise carries on at -18 - 54 = -72 dBFS until the end.
    material::applyDecibels (noise, at48 (3.0), -54.0);
    const Weighted input (noise);
    Range range;

    for (const auto* model : { "Tube", "Tape", "Transistor", "Fry" })
    {
        for (const auto* drive : { "18", "42" })
        {
            const Weighted out (render48 ({ { "model", model }, { "drive", drive } }, noise));
            // The last 400 ms of the 7 s, 3.6 s after the drop.
            const auto settled = gainOver (out, input, 6.6, 0.4);
            double largest = 0.0;

            // From 5.0 s, which is 2 s after the drop, to a last window at 6.6 s that is the
            // settled one itself.
            for (auto from = 5.0; from + 0.4 <= 7.0 + 1e-9; from += 0.1)
                largest = std::max (largest, std::abs (gainOver (out, input, from, 0.4) - settled));

            range.add (largest, modelDrive (model, drive));
        }
    }

    row ("input drops 54 dB (pink noise at -18 dBFS; every model but Fuzz): largest distance of a 400 ms window from "
         "2 s after the drop on from the settled gain (goal: within 1 dB)",
         juce::String (range.high, 2) + " dB (worst: " + range.worst + ")");
}

/** A drum loop at 120 BPM faded from 0 to -60 dB between 4 and 24 s: output
    over input in bars, against the bar before the fade. */
void fadeOut()
{
    // At 120 BPM a beat lasts 0.5 s and a bar of four beats 2 s, so the 2 s windows below line up
    // with the bars and hold the same drum pattern. Another tempo would need another window.
    auto loop = material::drumLoop (120.0, 26.0, rate48);
    material::fade (loop, 4.0, 24.0, -60.0, rate48);
    const Weighted input (loop);
    Range range;

    for (const auto* model : { "Tube", "Tape", "Transistor", "Fry" })
    {
        for (const auto* drive : { "18", "42" })
        {
            const Weighted out (render48 ({ { "model", model }, { "drive", drive } }, loop));
            // The second bar, 2 to 4 s, right before the fade begins; the first bar is not
            // measured.
            const auto before = gainOver (out, input, 2.0, 2.0);

            // Bars start at 4, 6 and so on to 24 s, the last one lying in the stretch held at -60
            // dB. The sign is kept, so that the range shows output both above and below the bar
            // before the fade.
            for (auto bar = 4.0; bar + 2.0 <= 26.0 + 1e-9; bar += 2.0)
                range.add (gainOver (out, input, bar, 2.0) - before,
                           modelDrive (model, drive) + " bar at " + juce::String (bar, 0) + " s");
        }
    }

    row ("a drum loop faded 0 to -60 dB over 20 s before the plug-in (every model but Fuzz): output minus input in "
         "bars of 2 s, against the bar before the fade (goal: within +-2.5 dB)",
         range.text() + " (highest: " + range.worst + ")");
}

/** The first 2 s of each material, played twice: each 100 ms of the first
    play against the same 100 ms of the second. (Not the pad: it swells in, so
    its replay starts with the swell's loud end still in the window.) */
void startAgainstReplay()
{
    struct Material
    {
        const char* name;
        juce::AudioBuffer<float> buffer;
    };

    const Material materials[] = {
        { "drums 100 BPM", material::drumLoop (100.0, 2.0, rate48) },
        { "drums 130 BPM", material::drumLoop (130.0, 2.0, rate48) },
        { "vocal", material::vocalLike (2.0, rate48) },
    };

    juce::StringArray texts;

    for (const auto& m : materials)
    {
        // Both plays are in one render: the first meets a freshly prepared plug-in, the second one
        // that has already heard the material. Since the input is the same, what differs is due to
        // the state.
        const auto input = material::twice (m.buffer);
        // Windows starting before 0.5 s go to early, the others to late. The 1e-9 taken off the
        // limit below puts the window at 0.5 s in late even if the repeated adding of 0.1 lands a
        // hair under it.
        Range early, late;

        for (const auto* model : models)
        {
            for (const auto* drive : { "18", "42" })
            {
                const auto out = render48 ({ { "model", model }, { "drive", drive } }, input);

                for (auto from = 0.0; from + 0.1 <= 2.0 + 1e-9; from += 0.1)
                {
                    // Below -80 dBFS RMS of input both outputs may be close to nothing, and their
                    // ratio would say little about the gain.
                    if (rms (input, at48 (from), at48 (0.1)) < 1.0e-4)
                        continue;

                    // The replay starts 2.0 s later, the length of the material. Positive means
                    // that the first play is the louder one.
                    const auto difference =
                        toDecibels (rms (out, at48 (from), at48 (0.1)) / rms (out, at48 (from + 2.0), at48 (0.1)));
                    (from < 0.5 - 1e-9 ? early : late).add (difference, modelDrive (model, drive));
                }
            }
        }

        texts.add (juce::String (m.name) + ": before 0.5 s " + early.text() + ", from 0.5 s " + late.text());
    }

    row ("the first 2 s against the same material played again, 100 ms windows (goal: from 0.5 s within +-1.5 dB; "
         "before, at most 3 dB louder or 6 dB quieter)",
         texts.joinIntoString ("; "));
}

/** Integrated loudness of the whole file against the dry's. */
void loudnessAgainstDry()
{
    struct Material
    {
        const char* name;
        juce::AudioBuffer<float> buffer;
    };

    const Material materials[] = {
        { "drums 100 BPM", material::drumLoop (100.0, 8.0, rate48) },
        { "drums 125 BPM", material::drumLoop (125.0, 8.0, rate48) },
        { "pad", material::chordPad (8.0, rate48) },
        { "vocal", material::vocalLike (8.0, rate48) },
    };

    struct Variant
    {
        const char* name;
        Settings settings;
    };

    // The first four vary the drive alone; the last three hold it at 18 and add one filter or
    // crunch setting each.
    const Variant variants[] = {
        { "drive 6", { { "drive", "6" } } },
        { "drive 18", { { "drive", "18" } } },
        { "drive 30", { { "drive", "30" } } },
        { "drive 42", { { "drive", "42" } } },
        { "low cut 500 Hz", { { "drive", "18" }, { "lowCut", "500" } } },
        { "tone +6 dB", { { "drive", "18" }, { "tone", "6" } } },
        { "crunch 100 %", { { "drive", "18" }, { "crunch", "100" } } },
    };

    juce::StringArray texts;
    int outside = 0, cases = 0;

    for (const auto& v : variants)
    {
        Range range;

        for (const auto& m : materials)
        {
            // Taken once for each material and variant, as the model does not change the dry.
            const auto dry = loudnessOf (m.buffer);

            for (const auto* model : models)
            {
                // A copy, so that the model added for this render does not pile up in the
                // variant's own list.
                auto settings = v.settings;
                settings.push_back ({ "model", model });
                const auto difference = loudnessOf (render48 (settings, m.buffer)) - dry;
                range.add (difference, juce::String (model) + " " + m.name);
                ++cases;
                // Counts distances beyond the goal in either direction, out of 7 variants * 4
                // materials * 5 models = 140 cases.
                outside += std::abs (difference) > 0.5 ? 1 : 0;
            }
        }

        texts.add (juce::String (v.name) + " " + range.text (1, " LU") + " (highest: " + range.worst + ")");
    }

    row ("integrated loudness against the dry, whole file (drum loops at 100 and 125 BPM, pad, vocal; every model) "
         "(goal: within +-0.5 LU)",
         texts.joinIntoString ("; ") + "; " + juce::String (outside) + " of " + juce::String (cases)
             + " cases outside the goal");
}

/** The five factory presets on the demo, each with its output at 0 dB. */
void presetLoudness()
{
    const auto demo = repeated (embrax::render::makeDemoMaterial (rate48), 4);
    const auto dry = loudnessOf (demo);
    juce::StringArray texts;

    // The output setting is made after the preset has been applied, so it replaces whatever level
    // the preset brings.
    for (const auto* preset : { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" })
        texts.add (juce::String (preset) + " "
                   + signedText (loudnessOf (render48 ({ { "output", "0" } }, demo, preset)) - dry) + " LU");

    row ("the five factory presets on the demo (four bars), each with its output at 0 dB, against the dry (goal: "
         "within +-0.5 LU)",
         texts.joinIntoString (", "));
}

/** The output with auto gain on over the same with it off, in 400 ms windows
    after the first 3 s, on drum loops. */
void pumping()
{
    Range range;

    for (const auto bpm : { 100.0, 115.0, 130.0 })
    {
        const auto loop = material::drumLoop (bpm, 12.0, rate48);

        for (const auto* model : models)
        {
            for (const auto* drive : { "24", "48" })
            {
                const Weighted on (render48 ({ { "model", model }, { "drive", drive } }, loop));
                // The same render but for the auto gain, so that the model's own effect on the
                // dynamics drops out of the ratio and the movement of the gain remains.
                const Weighted off (render48 ({ { "model", model }, { "drive", drive }, { "autoGain", "Off" } }, loop));
                double low = 1.0e30, high = -1.0e30;

                for (auto from = 3.0; from + 0.4 <= 12.0 + 1e-9; from += 0.1)
                {
                    const auto gain = gainOver (on, off, from, 0.4);
                    low = std::min (low, gain);
                    high = std::max (high, gain);
                }

                // Only the spread counts, so a steady gain of any size adds nothing: a gain moving
                // between -9 and -7.5 dB gives 1.5 dB.
                range.add (high - low, modelDrive (model, drive) + " at " + juce::String (bpm, 0) + " BPM");
            }
        }
    }

    row ("pumping on drum loops of 100, 115 and 130 BPM, drive 24 and 48: spread of the output with auto gain on over "
         "it off, 400 ms windows after the first 3 s (goal: at most 2 dB)",
         juce::String (range.high, 2) + " dB (worst: " + range.worst + ")");
}

/** Digital silence: the output's peak from the start and after a reset. */
void silenceWithBias()
{
    // Drives a session by hand instead of calling render, because the plug-in has to be reset in
    // the middle of the run. No latency is taken off, so that whatever comes out counts.
    const auto peakOf = [] (const Settings& settings, const juce::String& preset)
    {
        embrax::render::PluginSession plugin (pluginBundle, rate48, 512);
        plugin.setChannelCount (2);

        if (preset.isNotEmpty())
            plugin.applyPreset (preset);

        for (const auto& [id, value] : settings)
            plugin.setParameter (id, value);

        plugin.prepare (rate48, 512);
        juce::MidiBuffer midi;
        // Shared by both silent passes, so the result is the louder of the start and the time
        // after the reset.
        double peak = 0.0;

        const auto play = [&] (bool noise)
        {
            juce::Random random (3);

            // 50 blocks of 512 samples, a little over half a second at 48 kHz.
            for (int block = 0; block < 50; ++block)
            {
                // Made anew and cleared for each block, since processBlock leaves its output in
                // the buffer and that would otherwise be the next input.
                juce::AudioBuffer<float> buffer (2, 512);
                buffer.clear();

                if (noise)
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

                plugin.instance().processBlock (buffer, midi);

                // The noise pass is not measured; it is there to fill the plug-in's states with
                // signal.
                if (! noise)
                    peak = std::max (peak, (double) buffer.getMagnitude (0, 512));
            }
        };

        // The order matters: silence on a fresh instance, then noise, then a reset, then silence
        // again. Anything that the reset leaves of the noise shows up in the last pass.
        play (false);
        play (true);
        plugin.instance().reset();
        play (false);
        return peak;
    };

    Range range;

    for (const auto* model : models)
        for (int bias = -100; bias <= 100; bias += 25)
            range.add (toDecibels (peakOf ({ { "model", model }, { "bias", juce::String (bias) } }, {})),
                       juce::String (model) + " bias " + juce::String (bias) + " %");

    for (const auto* preset : { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" })
        range.add (toDecibels (peakOf ({}, preset)), preset);

    // A zero peak is -600 dB after toDecibels, far under the -300 dB limit, and is printed as
    // "exactly 0" in place of a figure.
    row ("digital silence, every model with bias -100 to +100 % in steps of 25, every preset, from the start and after "
         "a reset: the output's peak (goal: at most -120 dBFS)",
         (range.high < -300.0 ? juce::String ("exactly 0") : juce::String (range.high, 1) + " dBFS")
             + " (loudest: " + range.worst + ")");
}

/** Level of the output at one frequency, from a -30 dBFS sine: the part of the
    output at that frequency, over whole periods of its second half. */
double levelAt (const Settings& settings, double frequency, double rate)
{
    const auto n = (int) std::lround (0.5 * rate);
    juce::AudioBuffer<float> input (2, n);
    const auto amplitude = std::pow (10.0, -30.0 / 20.0);

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, (float) (amplitude * std::sin (twoPi * frequency * i / rate)));

    const auto out = render (settings, input, 512, false, 0, rate);
    // As many whole periods as fit in 0.2 s, but at least one: at 63 Hz 12.6 becomes 12, which at
    // 44.1 kHz is 8400 samples. The window ends with the render, so about the first 0.3 s is left
    // for settling.
    const auto periods = std::max (1.0, std::floor (0.2 * frequency));
    const auto length = (int) std::lround (periods * rate / frequency);
    std::complex<double> sum { 0.0, 0.0 };

    // Correlates the output with a complex wave at the frequency. Over whole periods an offset and
    // harmonics cancel almost fully, and the magnitude does not depend on the phase, so a delay in
    // the plug-in does not matter.
    for (int i = n - length; i < n; ++i)
        sum += (double) out.getSample (0, i) * std::polar (1.0, -twoPi * frequency * i / rate);

    // A sine of amplitude A gives a sum of A * length / 2, hence the factor 2. Dividing by the
    // input's amplitude makes the result a gain: an unchanged sine reads 0 dB.
    return toDecibels (2.0 * std::abs (sum) / length / amplitude);
}

/** Mix 50 %, drive 0, default settings: Tube's response against its 1 kHz
    level, and each model's half mix against the quieter of its dry and wet. */
void halfMixFlatness()
{
    // 20 Hz is used only for the comparison of the half mix with dry and wet; the flatness figures
    // start at 30 Hz.
    const double frequencies[] = { 20, 30, 40, 63, 100, 200, 500, 1000, 2000, 5000, 8000, 12000, 16000, 18000, 20000 };
    juce::StringArray tubeTexts, rawTexts;
    Range dips;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        Range tube, raw;
        // No model is set here or in the settings with auto gain off, so both references are those
        // of the default model, which the row takes to be Tube.
        const auto reference = levelAt ({ { "drive", "0" }, { "mix", "50" } }, 1000.0, rate);
        const Settings off { { "drive", "0" }, { "mix", "50" }, { "autoGain", "Off" } };
        const auto rawReference = levelAt (off, 1000.0, rate);

        for (const auto f : frequencies)
            if (f >= 30.0)
                raw.add (levelAt (off, f, rate) - rawReference, juce::String (f, 0) + " Hz");

        rawTexts.add (juce::String (rate / 1000.0, 1) + " kHz " + raw.text (2));

        for (const auto* model : models)
        {
            for (const auto f : frequencies)
            {
                const Settings base { { "drive", "0" }, { "model", model } };
                // The wet case sets no mix and so leaves it at the default, which has to be fully
                // wet for the comparison to hold.
                auto half = base, dry = base, wet = base;
                half.push_back ({ "mix", "50" });
                dry.push_back ({ "mix", "0" });
                const auto halfLevel = levelAt (half, f, rate);
                const auto quieter = std::min (levelAt (dry, f, rate), levelAt (wet, f, rate));
                // Positive where the half mix lies below both: with the dry at 0 dB, the wet at -1
                // dB and the half mix at -1.4 dB, 0.4 dB is added. Where it lies above the quieter
                // one the value is negative.
                dips.add (quieter - halfLevel,
                          juce::String (model) + " " + juce::String (f, 0) + " Hz at " + juce::String (rate / 1000.0, 1)
                              + " kHz");

                if (juce::String (model) == "Tube" && f >= 30.0)
                    tube.add (halfLevel - reference, juce::String (f, 0) + " Hz");
            }
        }

        tubeTexts.add (juce::String (rate / 1000.0, 1) + " kHz " + tube.text (2));
    }

    row ("mix 50 %, drive 0, defaults: Tube from 30 Hz to 20 kHz against its 1 kHz level, a -30 dBFS sine at a time "
         "(goal: within +-0.5 dB)",
         tubeTexts.joinIntoString (", ")
             + "; with auto gain off, so that nothing levels the sines: " + rawTexts.joinIntoString (", "));
    // If no half mix dips below the quieter side, the highest value is negative and is shown as 0.
    row ("the same for every model: most the half mix lies below the quieter of its dry and its wet, at 20 Hz to "
         "20 kHz, 44.1 / 48 / 96 kHz (goal: at most 0.5 dB)",
         juce::String (std::max (0.0, dips.high), 2) + " dB (worst: " + dips.worst + ")");
}

/** Change of the output's level when the input carries a DC offset of 0.5. */
void dcOffset()
{
    // 10 cycles in 441 samples make 1 kHz. The amplitude is about 0.25, so with the offset of 0.5
    // the input peaks near 0.75, still under full scale.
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
        // The first 2 s are left out of both renders, so that the onset of the offset is not
        // measured as level.
        range.add (
            toDecibels (acRms (b, samplesOf (2.0), samplesOf (2.0)) / acRms (a, samplesOf (2.0), samplesOf (2.0))),
            model);
    }

    row ("output level change from a 0.5 DC offset on a -12 dBFS 1 kHz sine, each model (2 to 4 s)", range.text (2));
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Runs over a's length, so b must be at least as long. Both come from render with the same
    // input, which makes them equally long and already aligned.
    double largest = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

juce::String differenceText (double largest)
{
    // Only a difference of exactly zero counts as identical; the smallest deviation is given as a
    // level.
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

            // Size 0 makes render draw the sizes from seed 7, the same run of sizes for each model
            // and factor. render also prepares the plug-in for the size given, so the prepared
            // maximum changes together with the blocks.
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
        // The oversampling factor is among them, so the change after preparation can alter the
        // latency too; render reads it again, or the two outputs would be compared out of step.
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
    // 2.5 s are 110250 samples: 750 frames of 147 samples or 250 of 441, with nothing left over.
    const auto frames = (samplesOf (3.5) - start) / period;
    double sum = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        // The average of the frames holds all that repeats with the period: the sine, its
        // harmonics, and their aliases too, since 44.1 kHz is a whole multiple of the frame rate.
        // Taking it off leaves what changes from frame to frame, which is the noise.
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
    // Turns an RMS level into the peak amplitude that periodicSine expects: -15 dBFS RMS is 0.178,
    // times the square root of 2 about 0.251.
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
    // 200 whole periods, about 0.67 s from 1 s on, so that each multiple of 300 Hz falls on a bin
    // of its own and does not leak into the others.
    const auto length = 147 * 200;
    std::vector<double> levels;

    // Bin 73 is 21.9 kHz, the last multiple of 300 Hz below the Nyquist at 22.05 kHz; bin 0 is the
    // offset.
    for (int bin = 0; bin <= 73; ++bin)
    {
        std::complex<double> sum { 0.0, 0.0 };

        for (int i = 0; i < length; ++i)
        {
            // The product is reduced modulo 147 as an integer, so the phase stays exact however
            // far i has run.
            const auto phase = twoPi * (double) ((i * bin) % 147) / 147.0;
            sum += (double) out.getSample (0, start + i) * std::complex<double> (std::cos (phase), -std::sin (phase));
        }

        // Not scaled by the length, as that factor cancels in the division by the fundamental
        // below.
        levels.push_back (std::abs (sum));
    }

    // A copy, because the loop below overwrites the fundamental's own entry, which becomes 0 dB,
    // while later bins still need the old value.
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
            // The sine at bin 20 has its 4th harmonic at 24 kHz, which folds back to 44.1 - 24 =
            // 20.1 kHz, and 20100 / 300 is bin 67. No harmonic below the Nyquist lies there, so
            // the line is fold-back.
            foldRange.add (levels[67], juce::String (model) + " " + factor);

            // 5.7 kHz: its 4th harmonic at 22.8 kHz lies just above the
            // Nyquist, where a half-band decimator still passes much of it.
            const auto near =
                render ({ { "model", model }, { "oversampling", factor }, { "drive", "24" }, { "autoGain", "Off" } },
                        periodicSine (2.5, 147, 19, 0.25));
            // 22.8 kHz folds back to 44.1 - 22.8 = 21.3 kHz, bin 71, read relative to the
            // fundamental at bin 19.
            nearRange.add (lines (near, 19)[71], juce::String (model) + " " + factor);

            if (juce::String (factor) == "8x")
            {
                double worst = -1.0e30;

                // Bins 20, 40 and 60 are the fundamental and the harmonics below the Nyquist, and
                // bin 0 is the offset. What stands out in the remaining bins has folded back.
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
    // Has to outlive the plug-in sessions, and render runs the message loop that it sets up.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        // Stays empty without --plugin; the search for the bundle is then left to locate.
        juce::String requested;
        juce::StringArray sections;

        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);

            // The check for a following argument sends an option without its value to the usage
            // text and exit code 2, like any unknown argument. Several --only options add up.
            if (argument == "--plugin" && i + 1 < argc)
                requested = argv[++i];
            else if (argument == "--only" && i + 1 < argc)
                sections.addTokens (argv[++i], ",", {});
            else
            {
                std::cerr << "usage: embrax_quality [--plugin PATH/TO/EMBRAX.vst3] [--only SECTION,...]\n"
                             "sections: latency, steps, drop, fade, start, loudness, presets, pumping, "
                             "silence, flat, dc, blocks, first-block, noise, fold-back"
                          << std::endl;
                return 2;
            }
        }

        // Must come before the first section, as they all open their sessions from this path.
        pluginBundle = embrax::render::PluginSession::locate (requested);
        std::cerr << "measuring " << pluginBundle.getFullPathName() << std::endl;

        // Without --only the list is empty and each section runs. Names have to match exactly, and
        // the rows keep the order below whatever the order on the command line.
        const auto wanted = [&sections] (const char* name) { return sections.isEmpty() || sections.contains (name); };

        if (wanted ("latency"))
            latencies();

        if (wanted ("steps"))
            levelSteps();

        if (wanted ("drop"))
            largeDrop();

        if (wanted ("fade"))
            fadeOut();

        if (wanted ("start"))
            startAgainstReplay();

        if (wanted ("loudness"))
            loudnessAgainstDry();

        if (wanted ("presets"))
            presetLoudness();

        if (wanted ("pumping"))
            pumping();

        if (wanted ("silence"))
            silenceWithBias();

        if (wanted ("flat"))
            halfMixFlatness();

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
        // A failure ends the run before the table is printed, so stdout stays empty; the figures
        // measured up to then are found only on stderr.
        std::cerr << "embrax_quality: " << failure.message << std::endl;
        return (int) failure.exitCode;
    }

    // Only the table goes to stdout, so it can be redirected into a file as it is. A row's name or
    // value must not contain a vertical bar or a line break, which would split the cell.
    std::cout << "| case | measured |\n|---|---|\n";

    for (const auto& [name, value] : rows)
        std::cout << "| " << name << " | " << value << " |\n";

    return 0;
}
