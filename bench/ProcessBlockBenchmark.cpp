// What one second of stereo 48 kHz audio costs through EmbraxAudioProcessor's
// processBlock, for each oversampling factor and model, beside what the same
// JUCE oversampler's up and down passes cost alone (the floor the chain was
// first measured against), and what the chain's own oversampler costs alone.
// After the runs, a table gives the three and the ratios to the floor.
//
// A second group shows that the cost of silent blocks right after a loud burst
// is the same as that of steady silence: decaying filter and envelope states
// must not fall into denormal arithmetic.

#include "dsp/Oversampler.h"
#include "dsp/SignalChain.h"
#include "processor/EmbraxAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalLength = 48000;
const char* const modelNames[] = { "Tube", "Tape", "Transistor", "Fuzz", "Fry" };
const char* const factorNames[] = { "1x", "2x", "4x", "8x" };

/** A second of stereo programme-like material around -12 dBFS: a few partials
    and some noise, different on the two channels. */
const juce::AudioBuffer<float>& testSignal()
{
    static const auto signal = []
    {
        juce::AudioBuffer<float> buffer (2, signalLength);
        juce::Random random (42);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < signalLength; ++i)
            {
                const auto t = (double) i / sampleRate;
                const auto tone = 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 3.0 * channel) * t)
                                  + 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                                  + 0.04 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t);
                samples[i] = (float) tone + 0.02f * (random.nextFloat() * 2.0f - 1.0f);
            }
        }

        return buffer;
    }();

    return signal;
}

void setParameter (EmbraxAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<EmbraxAudioProcessor> makeProcessor (int factorIndex, int model)
{
    auto processor = std::make_unique<EmbraxAudioProcessor>();
    setParameter (*processor, ParameterIds::oversampling, (float) factorIndex);
    setParameter (*processor, ParameterIds::model, (float) model);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Copies the next block of the test signal into the buffer. */
void fillBlock (juce::AudioBuffer<float>& block, int& position)
{
    const auto& signal = testSignal();

    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, signal, channel, position, blockSize);

    position = (position + blockSize) % (signalLength - blockSize);
}

/** Reports the cost per stereo frame and per second of 48 kHz audio. */
void setFrameCounters (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["time_per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["time_per_audio_s"] =
        benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

void processBlockCost (benchmark::State& state, int factorIndex, int model, bool engaged = false)
{
    auto processor = makeProcessor (factorIndex, model);

    // Every filter in use and a partly wet mix, where the defaults leave the
    // cut filters at their ends and the shelves flat.
    if (engaged)
    {
        setParameter (*processor, ParameterIds::lowCut, 80.0f);
        setParameter (*processor, ParameterIds::highCut, 12000.0f);
        setParameter (*processor, ParameterIds::crunch, 50.0f);
        setParameter (*processor, ParameterIds::tone, 3.0f);
        setParameter (*processor, ParameterIds::mix, 70.0f);
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    // Past the initial ramps and the auto gain's settling.
    for (int i = 0; i < 200; ++i)
    {
        fillBlock (block, position);
        processor->processBlock (block, midi);
    }

    for (auto _ : state)
    {
        fillBlock (block, position);
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setFrameCounters (state);
}

void prepare (juce::dsp::Oversampling<float>& oversampler)
{
    oversampler.initProcessing ((size_t) SignalChain::maxChunkSize);
}

void prepare (Oversampler& oversampler) { oversampler.initProcessing (SignalChain::maxChunkSize); }

/** Up and down passes alone over the test signal, in the processor's chunks,
    with the oversampler measured built beside the other three of its bank,
    in the same order, so that it sits in memory as processBlock's does. */
template <typename Oversampler, typename Make>
void oversamplerAlone (benchmark::State& state, size_t factorIndex, Make&& make)
{
    std::array<std::unique_ptr<Oversampler>, 4> oversamplers;

    for (size_t i = 0; i < oversamplers.size(); ++i)
        oversamplers[i] = make (i);

    for (auto& each : oversamplers)
    {
        prepare (*each);
        each->reset();
    }

    auto& oversampler = *oversamplers[factorIndex];

    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    // As inside processBlock.
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        fillBlock (block, position);

        for (int start = 0; start < blockSize; start += SignalChain::maxChunkSize)
        {
            juce::dsp::AudioBlock<float> chunk (block.getArrayOfWritePointers(),
                                                2,
                                                (size_t) start,
                                                (size_t) SignalChain::maxChunkSize);
            auto upsampled = oversampler.processSamplesUp (chunk);
            benchmark::DoNotOptimize (upsampled.getChannelPointer (0));
            oversampler.processSamplesDown (chunk);
        }

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setFrameCounters (state);
}

/** JUCE's oversampler with the settings the chain first used: the floor. */
void oversamplerFloor (benchmark::State& state, size_t factorIndex)
{
    oversamplerAlone<juce::dsp::Oversampling<float>> (
        state,
        factorIndex,
        [] (size_t stages)
        {
            return std::make_unique<juce::dsp::Oversampling<float>> (
                2,
                stages,
                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                true,
                true);
        });
}

/** The chain's own oversampler: the same half-band stages, and its steep last
    decimation in place of the last half-band stage down. */
void ourOversampler (benchmark::State& state, size_t factorIndex)
{
    oversamplerAlone<Oversampler> (state,
                                   factorIndex,
                                   [] (size_t stages) { return std::make_unique<Oversampler> ((int) stages); });
}

/** Per-block cost of silence: either right after a loud, heavily driven burst
    or after nothing but silence. */
void silenceCost (benchmark::State& state, int model, bool afterBurst)
{
    auto processor = makeProcessor (2, model);
    setParameter (*processor, ParameterIds::drive, 36.0f);
    setParameter (*processor, ParameterIds::bias, 40.0f);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    constexpr int silentBlocks = 94; // about a second

    const auto burst = [&]
    {
        int position = 0;
        for (int i = 0; i < 50; ++i)
        {
            fillBlock (block, position);
            block.applyGain (4.0f);
            processor->processBlock (block, midi);
        }
    };

    const auto silence = [&]
    {
        for (int i = 0; i < silentBlocks; ++i)
        {
            block.clear();
            processor->processBlock (block, midi);
        }
    };

    // Steady silence: long enough for every state to have decayed to zero.
    for (int i = 0; i < 20; ++i)
        silence();

    for (auto _ : state)
    {
        if (afterBurst)
        {
            state.PauseTiming();
            burst();
            state.ResumeTiming();
        }

        silence();
        benchmark::ClobberMemory();
    }

    state.counters["time_per_block"] = benchmark::Counter ((double) state.iterations() * silentBlocks,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Keeps the per-frame figures of every run, for the ratio table. */
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // With --benchmark_repetitions the table takes the median.
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("time_per_frame");

            if (counter == run.counters.end())
                continue;

            if (run.run_type == Run::RT_Iteration && secondsPerFrame.count (run.run_name.str()) == 0)
                secondsPerFrame[run.run_name.str()] = counter->second.value;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                secondsPerFrame[run.run_name.str()] = counter->second.value;
        }
    }

    std::map<std::string, double> secondsPerFrame; // by benchmark name
};

void printRatioTable (const CollectingReporter& reporter)
{
    std::printf (
        "\nCost per stereo frame at 48 kHz: JUCE's oversampler alone (the floor), ours alone, the whole chain\n");
    std::printf ("%-6s %-11s %10s %10s %10s %12s %12s %10s\n",
                 "factor",
                 "model",
                 "floor ns",
                 "ours ns",
                 "chain ns",
                 "ours/floor",
                 "chain/floor",
                 "x realtime");

    const auto find = [&] (const std::string& name)
    {
        const auto it = reporter.secondsPerFrame.find (name);
        return it == reporter.secondsPerFrame.end() ? -1.0 : it->second * 1.0e9;
    };

    for (int factor = 0; factor < 4; ++factor)
    {
        const auto floor = find ("oversampler_floor/" + std::string (factorNames[factor]));
        const auto ours = find ("our_oversampler/" + std::string (factorNames[factor]));

        for (int model = 0; model < 5; ++model)
        {
            const auto chain = find ("process_block/" + std::string (factorNames[factor]) + "/" + modelNames[model]);

            if (chain < 0.0 || floor < 0.0 || ours < 0.0)
                continue;

            std::printf ("%-6s %-11s %10.1f %10.1f %10.1f %12.2f %12.2f %10.1f\n",
                         factorNames[factor],
                         modelNames[model],
                         floor,
                         ours,
                         chain,
                         ours / floor,
                         chain / floor,
                         1.0e9 / sampleRate / chain);
        }
    }
}

void registerBenchmarks()
{
    for (int factor = 0; factor < 4; ++factor)
    {
        benchmark::RegisterBenchmark (("oversampler_floor/" + std::string (factorNames[factor])).c_str(),
                                      oversamplerFloor,
                                      (size_t) factor)
            ->Unit (benchmark::kMicrosecond);

        benchmark::RegisterBenchmark (("our_oversampler/" + std::string (factorNames[factor])).c_str(),
                                      ourOversampler,
                                      (size_t) factor)
            ->Unit (benchmark::kMicrosecond);

        for (int model = 0; model < 5; ++model)
            benchmark::RegisterBenchmark (
                ("process_block/" + std::string (factorNames[factor]) + "/" + modelNames[model]).c_str(),
                processBlockCost,
                factor,
                model,
                false)
                ->Unit (benchmark::kMicrosecond);

        for (auto model : { 0, 1 })
            benchmark::RegisterBenchmark (
                ("process_block_engaged/" + std::string (factorNames[factor]) + "/" + modelNames[model]).c_str(),
                processBlockCost,
                factor,
                model,
                true)
                ->Unit (benchmark::kMicrosecond);
    }

    for (auto model : { 0, 1, 3 })
        for (auto afterBurst : { false, true })
            benchmark::RegisterBenchmark (
                (std::string ("silence_4x/") + modelNames[model] + (afterBurst ? "/after_burst" : "/steady")).c_str(),
                silenceCost,
                model,
                afterBurst)
                ->Unit (benchmark::kMicrosecond)
                ->Iterations (30);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    registerBenchmarks();
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    printRatioTable (reporter);
    return 0;
}
