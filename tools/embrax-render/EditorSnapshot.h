#pragma once

#include "PluginSession.h"

namespace embrax::render
{

/** Opens the plug-in's editor as a host does (createEditorIfNeeded, in a
    window of its own) at 1x or 2x pixel scale and saves what it shows as a PNG.
    Needs an X display (xvfb-run -a gives one). Returns the picture's size. */
juce::Rectangle<int> saveEditorSnapshot (PluginSession& plugin, const juce::File& pngFile, int scale);

} // namespace embrax::render
