#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace embrax::render
{

/** Two bars at 120 BPM of a plucked bass line over a kick, snare and hi-hat
    pattern, stereo, peaking at -6 dBFS: material whose low end, transients and
    decays show what each saturation model does. Synthesised, so it is the same
    on every run. */
juce::AudioBuffer<float> makeDemoMaterial (double sampleRate);

} // namespace embrax::render
