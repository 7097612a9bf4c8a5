#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's saved state: the parameters' value tree as XML in JUCE's
    binary wrapping, with the current program as an attribute of the root.
    Reading is strict: a block that is damaged, or was not written by us, is
    refused whole, never partly applied. */
class StatePersistence
{
public:
    /** Writes the state, with the program number, into destination. */
    static void write (juce::ValueTree state, int program, juce::MemoryBlock& destination);

    /** The state a block holds, with a root of type rootType, or an invalid
        tree when the block is refused. */
    static juce::ValueTree read (const void* data, int sizeInBytes, const juce::Identifier& rootType);

    /** The program a read state names, clamped to 0..numPrograms - 1 (0 when it names none). */
    static int programOf (const juce::ValueTree& state, int numPrograms);

    /** Adds the editor's last size (logical pixels, without a host's scale) to a state about to
        be written, as an "EDITOR" child with "width" and "height"; a size of 0 adds nothing. */
    static void writeEditorSize (juce::ValueTree& state, juce::Rectangle<int> size);

    /** Takes the editor's size out of a read state (which then holds only what it held before
        the size was saved): empty when it holds none, or none with two positive numbers. */
    static juce::Rectangle<int> takeEditorSize (juce::ValueTree& state);
};
