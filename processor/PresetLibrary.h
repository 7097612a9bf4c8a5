#pragma once

#include "processor/PresetFile.h"

#include <functional>
#include <vector>

/** The folder of user presets: one file per preset, in the folder itself or
    in a sub-folder of it, whose name is the preset's category. The preset's
    name is its file's name without the ending.

    Files are written to a hidden temporary file beside their place and then
    renamed over it, so that a crash or a full disk never leaves half a preset.
    Message thread, or any one thread at a time; nothing here touches audio. */
class PresetLibrary
{
public:
    /** One preset file as the list shows it. */
    struct Item
    {
        juce::String category; // the sub-folder's name; empty for the folder itself
        juce::String name;
        juce::File file;
        juce::String problem; // why it cannot be used; empty when it can

        /** "category/name", or the name alone without a category. */
        juce::String path() const { return category.isEmpty() ? name : category + "/" + name; }
    };

    /** What a change to the folder did: ok, or a message saying why not.
        exists is set when the change was refused because a preset of that name exists. */
    struct Outcome
    {
        bool ok = true;
        bool exists = false;
        juce::String message;
    };

    /** Judges a readable file's contents: the reason they cannot be applied, or empty. */
    using Judge = std::function<juce::String (const PresetFile::Contents&)>;

    explicit PresetLibrary (juce::File folder = PresetFile::defaultFolder());

    const juce::File& getFolder() const noexcept { return folder; }

    /** Every preset file, those of the folder itself first, then each
        category's, all by name (ignoring case). Each file is read, so that one
        that cannot be used says why; the judge, if given, looks at the
        readable ones. */
    std::vector<Item> scan (const Judge& judge = {}) const;

    /** Where the preset of this category and name lives. */
    juce::File fileFor (const juce::String& category, const juce::String& name) const;

    /** Writes the text as the preset of that category and name (the category
        folder is made if need be); an existing preset is replaced only when
        overwrite is set. */
    Outcome
        save (const juce::String& category, const juce::String& name, const juce::String& text, bool overwrite) const;

    /** Gives a preset a new name in its category, and the name inside it. */
    Outcome rename (const Item& item, const juce::String& newName) const;

    /** Deletes a preset's file. */
    Outcome remove (const Item& item) const;

    /** Writes text to a file through a temporary file beside it, then a rename. */
    static Outcome writeSafely (const juce::File& target, const juce::String& text);

    /** The category and name of a "category/name" or "name" path, if both are valid names. */
    static std::optional<std::pair<juce::String, juce::String>> splitPath (const juce::String& path);

private:
    juce::File folder;
};
