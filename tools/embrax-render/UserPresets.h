#pragma once

#include "PluginSession.h"

namespace embrax::render
{

/** The user presets the editor saves, as the renderer uses them: the same
    files in the same folder (processor/PresetLibrary), read with the same
    reader, and applied through the plug-in's parameters by their text, as
    --set applies values. */
namespace UserPresets
{
/** Prints the user presets of the folder, with their categories and the
    reason any of them cannot be used. */
void print (PluginSession& plugin);

/** The user preset a name stands for ("Name" or "Category/Name", any case),
    or an invalid file when none does; refuses a name more than one preset
    has, naming the candidates. */
juce::File find (PluginSession& plugin, const juce::String& name);

/** Applies a preset file: all of it, or nothing (the tool stops, naming the
    file and the reason). Returns notes on what was ignored or clamped. */
juce::StringArray apply (PluginSession& plugin, const juce::File& file);

/** Writes the plug-in's present settings as a preset: into the folder for a
    name ("Name" or "Category/Name"), or to a path (anything ending in the
    preset ending or holding a path separator before a name with it). Never
    replaces a file. Returns the file written. */
juce::File save (PluginSession& plugin, const juce::String& nameOrPath);
} // namespace UserPresets

} // namespace embrax::render
