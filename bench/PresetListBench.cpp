// How long the editor's preset list takes to open with 200 user presets in
// ten categories: the folder read (every file parsed and judged) and the box
// filled, as the list does each time it opens, and the pop-up menu made from
// it. The goal is under 100 ms.
//
//   build/bench/embrax_preset_bench --benchmark_min_time=1

#include "editor/MainView.h"

#include <benchmark/benchmark.h>

namespace
{
struct Library
{
    Library()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("embrax-bench-presets", {}, false);
        const PresetLibrary library (folder);

        for (int i = 0; i < 200; ++i)
        {
            PresetFile::Contents contents;
            contents.name = "Preset " + juce::String (i);
            contents.pluginVersion = "1.0.0";

            for (const auto* id : ProgramChanger::parameterIds)
                contents.entries.push_back ({ id, "1", 0 });

            contents.entries[0].value = "Tape";
            contents.entries[10].value = "on";
            contents.entries[11].value = "4x";
            library.save ("Category " + juce::String (i % 10), contents.name, PresetFile::write (contents), true);
        }
    }

    ~Library() { folder.deleteRecursively(); }

    juce::File folder;
};

void openTheList (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library library;
    EmbraxAudioProcessor processor;
    processor.presetSession.library() = PresetLibrary (library.folder);
    embrax::MainView view (processor);

    for (auto _ : state)
    {
        view.presetBar.rebuildList (true);
        juce::PopupMenu menu (*view.presetBox.getRootMenu());
        benchmark::DoNotOptimize (menu.getNumItems());
    }

    if (view.presetBar.listedPresets().size() != 200)
        state.SkipWithError ("not all 200 presets were listed");

    state.counters["presets"] = (double) view.presetBar.listedPresets().size();
}
} // namespace

BENCHMARK (openTheList)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
