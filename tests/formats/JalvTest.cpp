// EMBRAX.lv2 in jalv, a JACK host from Debian, on a JACK server with the
// dummy backend that the test starts itself; the test's own JACK clients
// play a signal into jalv and record what comes back. The recording, with
// the latency the plug-in reports taken off, is compared sample by sample
// with embrax-render's render of the same signal through EMBRAX.vst3.

#include "formats/OutsideHosts.h"

#include "compat/JuceCompat.h"
#include "processor/Parameters.h"

#include <cmath>
#include <optional>

using namespace embrax::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int period = 1024; // JACK's period, and embrax-render's block size
constexpr int latency = 77; // at 4x, the factor of the defaults and of Deep Fry
constexpr int signalLength = 24000; // half a second

// Before the signal, both hosts run the plug-in on silence for at least this
// long (jalv from its start, embrax-render over leading silence in its input),
// so that the filters, the DC blocker and auto gain reach the same rest. A
// whole number of periods: the signal starts a block in both hosts, so that
// auto gain measures the same chunks.
constexpr int settleLength = 47 * period;

/** A chirp on the left, noise bursts on the right, both under full scale. */
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, signalLength);
    juce::Random random (7);
    double phase = 0.0;

    for (int i = 0; i < signalLength; ++i)
    {
        const auto t = i / sampleRate;
        phase += juce::MathConstants<double>::twoPi * (40.0 * std::pow (400.0, t / 0.5)) / sampleRate;
        signal.setSample (0, i, (float) (0.6 * std::sin (phase)));
        signal.setSample (1, i, (i / 3000) % 2 == 0 ? 0.8f * (random.nextFloat() - 0.5f) : 0.0f);
    }

    return signal;
}

struct Comparison
{
    int identical = 0, total = 0;
    float largestDifference = 0.0f, largestLateDifference = 0.0f;
    int worstChannel = 0, worstSample = 0;
    double peak = 0.0;

    juce::String describe() const
    {
        return juce::String (total - identical) + " of " + juce::String (total)
               + " samples differ; the largest difference is " + juce::String (largestDifference) + " (channel "
               + juce::String (worstChannel) + ", sample " + juce::String (worstSample) + "), "
               + juce::String (largestLateDifference) + " after the first " + juce::String (lateFrom) + " samples";
    }

    static constexpr int lateFrom = 12000; // a quarter of a second
};

Comparison compare (const juce::AudioBuffer<float>& recorded, const juce::AudioBuffer<float>& rendered, int offset)
{
    Comparison result;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signalLength; ++i)
        {
            const auto a = recorded.getSample (channel, i + latency);
            const auto b = rendered.getSample (channel, i + offset);
            const auto difference = std::abs (a - b);
            result.identical += embrax::compat::exactlyEqual (a, b) ? 1 : 0;
            ++result.total;
            result.peak = std::max (result.peak, (double) std::abs (b));

            if (i >= Comparison::lateFrom)
                result.largestLateDifference = std::max (result.largestLateDifference, difference);

            if (difference > result.largestDifference)
            {
                result.largestDifference = difference;
                result.worstChannel = channel;
                result.worstSample = i;
            }
        }

    return result;
}

/** embrax-render's VST3 render of the signal after the settling silence. */
juce::AudioBuffer<float> renderAfterSilence (const juce::File& folder, const juce::StringArray& settings)
{
    const auto signal = testSignal();
    juce::AudioBuffer<float> input (2, settleLength + signalLength);
    input.clear();

    for (int channel = 0; channel < 2; ++channel)
        input.copyFrom (channel, settleLength, signal, channel, 0, signalLength);

    return renderThroughVst3 (folder, input, period, settings);
}

/** Starts a JACK server and jalv on it, gives jalv the command (if any) at its
    prompt, plays the signal through it after the settling time and compares
    what comes back with the render. A run that JACK reports an xrun in is
    made again from the start, up to three times: a busy machine can make a
    client miss a cycle, which says nothing about the plug-in. */
std::optional<Comparison> runInJalv (const juce::String& command, const juce::StringArray& renderSettings)
{
    const auto folder = scratchFolder ("jalv");
    const auto rendered = renderAfterSilence (folder, renderSettings);

    if (rendered.getNumSamples() != settleLength + signalLength)
        return std::nullopt;

    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        DummyJackServer server (folder, period);
        JackLoop loop (server.getName(), 2, signalLength + latency + 4 * period);

        if (! loop.getError().isEmpty() || loop.getBufferSize() != (jack_nframes_t) period)
        {
            ADD_FAILURE() << loop.getError() << "\n" << server.getLog();
            return std::nullopt;
        }

        Process jalv (juce::StringArray { "jalv", "-x", "-n", "embrax-lv2", "urn:quorvel:embrax" },
                      hostEnvironment (server.getName()),
                      folder.getChildFile ("jalv.log"));

        if (! loop.waitForPorts ("^embrax-lv2:audio_", 4, 10000)
            || ! loop.connect ({ "embrax-lv2:audio_in_1", "embrax-lv2:audio_in_2" },
                               { "embrax-lv2:audio_out_1", "embrax-lv2:audio_out_2" }))
        {
            ADD_FAILURE() << "jalv's ports did not appear or would not connect:\n" << jalv.getLog();
            return std::nullopt;
        }

        if (command.isNotEmpty())
            jalv.writeLine (command);

        // jalv has run the plug-in on silence since it started; this makes sure
        // it has done so for at least the settling time.
        juce::Thread::sleep (1000 * settleLength / (int) sampleRate + 200);
        const auto xrunsBefore = loop.getXrunCount();
        const auto recorded = loop.playAndRecord (testSignal(), latency + 2 * period);

        if (loop.getXrunCount() != xrunsBefore)
        {
            std::cout << "JACK reported an xrun during attempt " << attempt << "; again from the start" << std::endl;
            continue;
        }

        if (recorded.getNumSamples() != signalLength + latency + 2 * period)
        {
            ADD_FAILURE() << "the recording stopped short:\n" << jalv.getLog();
            return std::nullopt;
        }

        writeWav (folder.getChildFile ("jalv.wav"), recorded, sampleRate);
        const auto result = compare (recorded, rendered, settleLength);
        EXPECT_GT (result.peak, 0.05) << "the render is (nearly) silent";
        std::cout << "jalv against embrax-render's VST3: " << result.describe() << std::endl;
        return result;
    }

    ADD_FAILURE() << "an xrun in every attempt";
    return std::nullopt;
}
} // namespace

TEST (Jalv, RendersTheDefaultsBitIdenticallyToTheVst3)
{
    // The same code, the same block size, the same parameter values (the
    // plug-in's own defaults, which jalv leaves alone) and a chain at rest in
    // silence: nothing can differ.
    const auto result = runInJalv ({}, {});
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->identical, result->total) << result->describe();
}

TEST (Jalv, RendersAPresetChosenInJalvAsTheVst3Does)
{
    // jalv's own command for an LV2 preset, by its URI (Deep Fry is the third),
    // once its "presets" command has read the presets' files.
    const auto result = runInJalv ("presets\npreset urn:quorvel:embrax:preset3", { "--preset", "Deep Fry" });
    ASSERT_TRUE (result.has_value());

    // Deep Fry's bias puts a DC offset into the chain even in silence, and the
    // slowest parts of the chain come to rest from it over seconds: jalv's
    // instance has had the preset for a different stretch of silence than the
    // render's (measured: up to 3e-5, below -90 dBFS, in the first quarter
    // second, then within a few units in the last place). Equal within that,
    // which a wrong parameter, a shifted block or a missed preset far exceed.
    EXPECT_LT (result->largestDifference, 1.0e-4f) << result->describe();
    EXPECT_LT (result->largestLateDifference, 1.0e-6f) << result->describe();
}

namespace
{
/** What the plug-in told jalv.gtk3's generic interface (its -d dump of the
    messages from plug-in to interface): each patch:Set's property and value,
    in order, over the given seconds of running on a JACK server. */
juce::StringArray valuesToldToJalv (const juce::String& name, const juce::StringArray& options, int seconds)
{
    const auto folder = scratchFolder (name);
    DummyJackServer server (folder, period);
    JackLoop loop (server.getName(), 2, period);

    if (! loop.getError().isEmpty())
    {
        ADD_FAILURE() << loop.getError() << "\n" << server.getLog();
        return {};
    }

    juce::StringArray arguments { "stdbuf", "-oL", "jalv.gtk3", "-g", "-d", "-x", "--jack-name", name };
    arguments.addArray (options);
    arguments.add ("urn:quorvel:embrax");
    Process jalv (arguments, hostEnvironment (server.getName()), folder.getChildFile ("jalv.log"));

    if (! loop.waitForPorts ("^" + name + ":audio_", 4, 10000))
    {
        ADD_FAILURE() << "jalv.gtk3's ports did not appear:\n" << jalv.getLog();
        return {};
    }

    juce::Thread::sleep (1000 * seconds);
    const auto log = jalv.getLog();
    juce::StringArray told;

    for (auto block : juce::StringArray::fromTokens (log, "#", ""))
    {
        if (! block.contains ("a patch:Set"))
            continue;

        const auto property = block.fromFirstOccurrenceOf ("patch:property <urn:quorvel:embrax:", false, false)
                                  .upToFirstOccurrenceOf (">", false, false);
        const auto value =
            block.fromFirstOccurrenceOf ("patch:value ", false, false).upToFirstOccurrenceOf (" .", false, false);
        told.add (property + " = " + value);
    }

    return told;
}
} // namespace

TEST (Jalv, IsToldEveryValueAtTheStartAndAfterItsRequestAndNothingWhileNothingChanges)
{
    // Ten seconds of audio with nothing changing: the values once when the
    // plug-in starts and once more when jalv asks for them (patch:Get), as
    // numbers, switches and choices of the types the plug-in declares.
    const auto told = valuesToldToJalv ("embrax-told", {}, 10);
    EXPECT_EQ (told.size(), 2 * (int) ParameterIds::all.size()) << told.joinIntoString ("\n");

    for (const auto* wanted : { "drive = \"12.0\"^^xsd:float",
                                "highCut = \"20000.0\"^^xsd:float",
                                "autoGain = true",
                                "bypass = false",
                                "model = \"0\"^^xsd:int",
                                "oversampling = \"2\"^^xsd:int" })
        EXPECT_TRUE (told.contains (wanted)) << wanted << " in\n" << told.joinIntoString ("\n");
}

TEST (Jalv, IsToldAPresetsValues)
{
    const auto told = valuesToldToJalv ("embrax-preset", { "-p", "urn:quorvel:embrax:preset3" }, 3);

    for (const auto* wanted :
         { "drive = \"30.0\"^^xsd:float", "model = \"2\"^^xsd:int", "highCut = \"11000.0\"^^xsd:float" })
        EXPECT_TRUE (told.contains (wanted)) << "Deep Fry's " << wanted << " in\n" << told.joinIntoString ("\n");
}
