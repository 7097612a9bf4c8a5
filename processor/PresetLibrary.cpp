/*
 * Keeps presets as files in one folder, where each direct subfolder is a category and the file
 * name is the preset's name. scan reads every candidate and lists unusable ones with the reason,
 * while save, rename and remove change single files and report an Outcome. Both save and rename
 * check names, build the path with fileFor and write through writeSafely, which prepares the new
 * text in a temporary file before it takes the target's place. Nothing is cached between calls, so
 * a list from scan can be out of date once files change.
 */
#include "processor/PresetLibrary.h"

#include <algorithm>

namespace
{
// The second flag stays false here. Among failures it is set only when the wanted name is taken,
// so callers can tell that case from the others.
PresetLibrary::Outcome failure (const juce::String& message) { return { false, false, message }; }

// Leaving out names with a leading dot also hides the temporary files of writeSafely, which carry
// the preset ending too.
bool isPresetFile (const juce::File& file)
{
    return file.hasFileExtension (PresetFile::extension) && ! file.getFileName().startsWithChar ('.');
}

void addPresetsOf (const juce::File& directory,
                   const juce::String& category,
                   const PresetLibrary::Judge& judge,
                   std::vector<PresetLibrary::Item>& items)
{
    std::vector<PresetLibrary::Item> found;

    for (const auto& file :
         directory.findChildFiles (juce::File::findFiles, false, juce::String ("*") + PresetFile::extension))
    {
        if (! isPresetFile (file))
            continue;

        PresetLibrary::Item item { category, file.getFileNameWithoutExtension(), file, {} };

        // The first problem found is the one reported: name, then form of the text, then the
        // judge's verdict on the contents. judge may be empty, in which case a well-formed file
        // has no problem.
        if (const auto problem = PresetFile::problemWithName (item.name); problem.isNotEmpty())
            item.problem = "its file name cannot be a preset's name";
        else if (const auto result = PresetFile::load (file); ! result.contents.has_value())
            item.problem = result.error;
        else if (judge)
            item.problem = judge (*result.contents);

        found.push_back (std::move (item));
    }

    // Sorted apart from items, so each folder's presets stay together. Natural order puts "Lead 2"
    // before "Lead 10".
    std::sort (found.begin(),
               found.end(),
               [] (const auto& a, const auto& b) { return a.name.compareNatural (b.name) < 0; });
    items.insert (items.end(), found.begin(), found.end());
}
} // namespace

PresetLibrary::PresetLibrary (juce::File presetFolder) :
    folder (std::move (presetFolder))
{
}

std::vector<PresetLibrary::Item> PresetLibrary::scan (const Judge& judge) const
{
    std::vector<Item> items;

    if (! folder.isDirectory())
        return items;

    // Presets directly in the folder have an empty category and come before all categories.
    addPresetsOf (folder, {}, judge, items);

    auto categories = folder.findChildFiles (juce::File::findDirectories, false);
    std::sort (categories.begin(),
               categories.end(),
               [] (const auto& a, const auto& b) { return a.getFileName().compareNatural (b.getFileName()) < 0; });

    // A subfolder whose name breaks the rules, such as a hidden one, is passed over without an
    // entry, and deeper levels are not searched.
    for (const auto& category : categories)
        if (PresetFile::problemWithName (category.getFileName()).isEmpty())
            addPresetsOf (category, category.getFileName(), judge, items);

    return items;
}

// Joins the parts unchecked. getChildFile follows slashes and "..", so names must have passed
// problemWithName or the path may leave the folder.
juce::File PresetLibrary::fileFor (const juce::String& category, const juce::String& name) const
{
    const auto directory = category.isEmpty() ? folder : folder.getChildFile (category);
    return directory.getChildFile (name + PresetFile::extension);
}

// "Bass/Fat" gives "Bass" and "Fat", and "Fat" gives an empty category. "/Fat" is refused because
// a slash demands a category, and "A/B/C" because the name "B/C" still holds a slash.
std::optional<std::pair<juce::String, juce::String>> PresetLibrary::splitPath (const juce::String& path)
{
    const auto slash = path.indexOfChar ('/');
    const auto category = slash < 0 ? juce::String() : path.substring (0, slash);
    const auto name = slash < 0 ? path : path.substring (slash + 1);

    if (PresetFile::problemWithName (name).isNotEmpty()
        || (slash >= 0 && PresetFile::problemWithName (category).isNotEmpty()))
        return std::nullopt;

    return std::make_pair (category, name);
}

PresetLibrary::Outcome PresetLibrary::writeSafely (const juce::File& target, const juce::String& text)
{
    const auto directory = target.getParentDirectory();

    if (! directory.isDirectory())
        if (const auto made = directory.createDirectory(); made.failed())
            return failure ("The folder \"" + directory.getFullPathName()
                            + "\" cannot be made: " + made.getErrorMessage());

    // Placed beside the target, so replacing it is a rename within one folder. On an early return
    // its destructor deletes the temporary file, and an existing target keeps its old content.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the file is moved.
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.failedToOpen())
            return failure ("Nothing can be written into the folder \"" + directory.getFullPathName()
                            + "\": " + stream.getStatus().getErrorMessage());

        // flush() also syncs the file to the disk, before the rename makes it the preset.
        const auto* utf8 = text.toRawUTF8();
        const auto written = stream.write (utf8, std::strlen (utf8));
        stream.flush();

        // Checked after the flush, because write may succeed while the data is still in the
        // stream's buffer.
        if (! written || stream.getStatus().failed())
            return failure ("\"" + target.getFullPathName() + "\" could not be written: "
                            + (stream.getStatus().failed() ? stream.getStatus().getErrorMessage()
                                                           : juce::String ("the disk may be full")));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure ("\"" + target.getFullPathName() + "\" could not be replaced");

    return {};
}

PresetLibrary::Outcome PresetLibrary::save (const juce::String& category,
                                            const juce::String& name,
                                            const juce::String& text,
                                            bool overwrite) const
{
    if (const auto problem = PresetFile::problemWithName (name); problem.isNotEmpty())
        return failure (problem);

    if (category.isNotEmpty())
        if (const auto problem = PresetFile::problemWithName (category); problem.isNotEmpty())
            return failure ("Category: " + problem);

    const auto target = fileFor (category, name);

    // Without overwrite a folder of that name also counts as taken; the folder check below matters
    // when overwrite is true.
    if (target.exists() && ! overwrite)
        return { false, true, "A preset named \"" + name + "\" exists already." };

    if (target.isDirectory())
        return failure ("\"" + target.getFullPathName() + "\" is a folder.");

    return writeSafely (target, text);
}

PresetLibrary::Outcome PresetLibrary::rename (const Item& item, const juce::String& newName) const
{
    if (const auto problem = PresetFile::problemWithName (newName); problem.isNotEmpty())
        return failure (problem);

    const auto target = fileFor (item.category, newName);

    // The unchanged name must be caught before the next check, which would find the preset's own
    // file and call the name taken.
    if (target == item.file)
        return {};

    if (target.exists())
        return { false, true, "A preset named \"" + newName + "\" exists already." };

    // The name inside the file follows the file's; a file that cannot be read
    // is only moved, as it is.
    if (auto result = PresetFile::load (item.file); result.contents.has_value())
    {
        result.contents->name = newName;

        // The new file is complete before the old one goes, so a failure at any point leaves a
        // copy. Rewriting keeps the entries and their order but drops comment lines.
        if (const auto written = writeSafely (target, PresetFile::write (*result.contents)); ! written.ok)
            return written;

        if (! item.file.deleteFile())
        {
            // Takes the new copy back, so that a failed rename does not leave the preset under
            // both names.
            target.deleteFile();
            return failure ("\"" + item.file.getFullPathName() + "\" cannot be removed.");
        }

        return {};
    }

    if (! item.file.moveFileTo (target))
        return failure ("\"" + item.file.getFullPathName() + "\" cannot be renamed.");

    return {};
}

PresetLibrary::Outcome PresetLibrary::remove (const Item& item) const
{
    // deleteFile also reports success for a file that is already gone, so that case needs its own
    // check.
    if (! item.file.existsAsFile())
        return failure ("\"" + item.file.getFullPathName() + "\" no longer exists.");

    if (! item.file.deleteFile())
        return failure ("\"" + item.file.getFullPathName() + "\" cannot be deleted.");

    return {};
}
