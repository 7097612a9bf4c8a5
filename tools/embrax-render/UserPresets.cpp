/*
 * Lists, finds, applies and saves preset files against the parameters of the loaded plug-in.
 * Listing, finding and applying share problemWith, so a file is judged by the same test in each. A
 * name goes through find to become a file, and apply then checks that file whole before it sets
 * the first parameter. save goes the other way, turning the plug-in's state into entries that hold
 * the same kind of text problemWith accepts. Bypass is left out in both directions.
 */
#include "UserPresets.h"

#include "Failure.h"
#include "processor/Parameters.h"
#include "processor/PresetLibrary.h"

#include <iostream>

namespace embrax::render
{
namespace
{
/** The parameters a preset sets: all but bypass, which no preset touches. */
std::vector<const hosting::HostedParameter*> presetParameters (PluginSession& plugin)
{
    // The pointers refer to the session's own parameter list, so they must not outlive it.
    std::vector<const hosting::HostedParameter*> found;

    for (const auto& entry : plugin.getParameters())
        if (entry.id != ParameterIds::bypass)
            found.push_back (&entry);

    return found;
}

bool isSwitch (const hosting::HostedParameter& entry)
{
    // Both the order and the words matter: off must come first, in any letter case.
    return entry.values.size() == 2 && entry.values[0].equalsIgnoreCase ("off")
           && entry.values[1].equalsIgnoreCase ("on");
}

/** Why a file's contents cannot be applied to this plug-in, or an empty string. */
juce::String problemWith (PluginSession& plugin, const PresetFile::Contents& contents)
{
    // Walks the plug-in's parameters, not the file's entries, so a missing value is a problem
    // while an extra entry is not; apply reports extras as notes. The first problem found is the
    // one returned.
    for (const auto* entry : presetParameters (plugin))
    {
        const auto found = std::find_if (contents.entries.begin(),
                                         contents.entries.end(),
                                         [entry] (const auto& e) { return e.id == entry->id; });

        if (found == contents.entries.end())
            return "it has no value for \"" + entry->id + "\"";

        // A parameter without a list of values is numeric. Otherwise the text must match one of
        // the listed values, ignoring case. A number outside the range passes here and is left to
        // setParameter.
        if (entry->values.isEmpty())
        {
            if (! PresetFile::readNumber (found->value).has_value())
                return "\"" + entry->id + "\" is \"" + found->value + "\", which is not a number";
        }
        else if (! entry->values.contains (found->value, true))
        {
            return "\"" + entry->id + "\" is \"" + found->value + "\", which is none of "
                   + entry->values.joinIntoString (", ");
        }
    }

    return {};
}

PresetLibrary library() { return PresetLibrary (PresetFile::defaultFolder()); }

std::vector<PresetLibrary::Item> scan (PluginSession& plugin)
{
    // The check runs against this plug-in, so a well-formed file that lacks one of its parameters
    // is also marked with a problem.
    return library().scan ([&plugin] (const PresetFile::Contents& contents) { return problemWith (plugin, contents); });
}
} // namespace

void UserPresets::print (PluginSession& plugin)
{
    const auto folder = PresetFile::defaultFolder();
    const auto items = scan (plugin);

    std::cout << "\nUser presets (--preset NAME or CATEGORY/NAME) in " << folder.getFullPathName() << ":\n";

    if (items.empty())
        std::cout << "  none" << (folder.isDirectory() ? "" : " (the folder does not exist yet)") << "\n";

    for (const auto& item : items)
    {
        std::cout << "  " << item.path();

        if (item.problem.isNotEmpty())
            std::cout << "  (unreadable: " << item.problem << ")";

        std::cout << "\n";
    }
}

juce::File UserPresets::find (PluginSession& plugin, const juce::String& name)
{
    // A bare name is compared with both the path and the name of each item, and the search goes on
    // after a match so that duplicates show up. For example, "warm" matches both Bass/Warm and
    // Lead/Warm and is refused, while "bass/warm" returns at once. An item with a problem can
    // still be returned; apply then stops with the reason.
    const auto wanted = name.trim();
    juce::StringArray candidates;
    juce::File match;

    for (const auto& item : scan (plugin))
    {
        if (! item.path().equalsIgnoreCase (wanted) && ! item.name.equalsIgnoreCase (wanted))
            continue;

        // The whole path names one preset, whatever names the others have.
        if (item.path().equalsIgnoreCase (wanted) && wanted.containsChar ('/'))
            return item.file;

        candidates.add ("\"" + item.path() + "\"");
        match = item.file;
    }

    if (candidates.size() > 1)
        fail (ExitCode::usage,
              "the preset name \"" + name + "\" is ambiguous: " + candidates.joinIntoString (", ")
                  + "; give one as CATEGORY/NAME");

    // Reached with at most one candidate, so match is either that file or still the invalid
    // default.
    return match;
}

juce::StringArray UserPresets::apply (PluginSession& plugin, const juce::File& file)
{
    const auto read = PresetFile::load (file);

    if (! read.contents.has_value())
        fail (ExitCode::input, file.getFullPathName() + " cannot be used as a preset: " + read.error);

    // This must come before the first setParameter call, or a bad value halfway through would
    // leave the plug-in with a mix of old and new settings.
    if (const auto problem = problemWith (plugin, *read.contents); problem.isNotEmpty())
        fail (ExitCode::input, file.getFullPathName() + " cannot be used as a preset: " + problem);

    juce::StringArray notes;

    // Checked whole above: from here on every value is applied.
    for (const auto* entry : presetParameters (plugin))
    {
        // The result is used without testing for the end because problemWith has already found an
        // entry for each of these ids. If an id occurs twice in the file, the first entry counts
        // here and in the check.
        const auto& value = std::find_if (read.contents->entries.begin(),
                                          read.contents->entries.end(),
                                          [entry] (const auto& e) { return e.id == entry->id; })
                                ->value;

        if (const auto note = plugin.setParameter (entry->id, value); note.isNotEmpty())
            notes.add (file.getFileName() + ": " + note);
    }

    for (const auto& entry : read.contents->entries)
    {
        const auto known = std::any_of (plugin.getParameters().begin(),
                                        plugin.getParameters().end(),
                                        [&entry] (const auto& p) { return p.id == entry.id; });

        // Bypass is tested before known, as it may well be a parameter the plug-in has and would
        // then be skipped without a note.
        if (entry.id == ParameterIds::bypass)
            notes.add (file.getFileName() + ": \"bypass\" is never part of a preset and was ignored");
        else if (! known)
            notes.add (file.getFileName() + ": the unknown parameter \"" + entry.id + "\" was ignored");
    }

    return notes;
}

juce::File UserPresets::save (PluginSession& plugin, const juce::String& nameOrPath)
{
    // The ending alone decides: "Bass/Warm" is a category and name, but with the preset extension
    // added it becomes a path from the working directory. An absolute path is kept as it is.
    const auto isPath = nameOrPath.endsWithIgnoreCase (PresetFile::extension);
    juce::File target;
    juce::String name;

    if (isPath)
    {
        target = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
        name = target.getFileNameWithoutExtension();
    }
    else
    {
        const auto split = PresetLibrary::splitPath (nameOrPath);

        if (! split.has_value())
        {
            // Finds which half to blame: the name after the last slash first, then the category
            // before it. Without a slash, both calls return the whole text.
            const auto part = nameOrPath.fromLastOccurrenceOf ("/", false, false);
            const auto problem =
                PresetFile::problemWithName (part).isNotEmpty()
                    ? PresetFile::problemWithName (part)
                    : PresetFile::problemWithName (nameOrPath.upToLastOccurrenceOf ("/", false, false));
            fail (ExitCode::usage,
                  "--save-preset \"" + nameOrPath + "\": " + problem
                      + " (give NAME or CATEGORY/NAME, or a file path ending in " + PresetFile::extension + ")");
        }

        target = library().fileFor (split->first, split->second);
        name = split->second;
    }

    // A file name given as a path may not be allowed as a preset name; the file keeps its name and
    // only the name stored inside changes.
    if (PresetFile::problemWithName (name).isNotEmpty())
        name = "Preset";

    if (target.exists())
        fail (ExitCode::output,
              target.getFullPathName()
                  + " exists already; a preset is never replaced here: " + "delete it first or choose another name");

    // The values as the plug-in holds them, from its state: in their own
    // units and to the last bit, choices by name.
    const auto block = plugin.pluginState();
    // Gives null when the block is not in JUCE's binary XML form.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        fail (ExitCode::plugin, "the plug-in's state cannot be read");

    PresetFile::Contents contents;
    contents.name = name;
    contents.pluginVersion = plugin.instance().getPluginDescription().version;

    for (const auto* entry : presetParameters (plugin))
    {
        const auto* param = xml->getChildByAttribute ("id", entry->id);

        if (param == nullptr)
            fail (ExitCode::plugin, "the plug-in's state holds no value for " + entry->id);

        // The state holds a choice as its index, so 2 picks the third value. Rounding absorbs
        // float error, and the limit keeps a stray index inside the list.
        const auto value = (float) param->getDoubleAttribute ("value");
        juce::String text;

        // Switches are tested before other choices so that they are written as lower-case "on" or
        // "off", whatever case the plug-in uses.
        if (isSwitch (*entry))
            text = value > 0.5f ? "on" : "off";
        else if (! entry->values.isEmpty())
            text = entry->values[juce::jlimit (0, entry->values.size() - 1, juce::roundToInt (value))];
        else
            text = PresetFile::numberText (value);

        contents.entries.push_back ({ entry->id, text, 0 });
    }

    if (const auto outcome = PresetLibrary::writeSafely (target, PresetFile::write (contents)); ! outcome.ok)
        fail (ExitCode::output, outcome.message);

    return target;
}

} // namespace embrax::render
