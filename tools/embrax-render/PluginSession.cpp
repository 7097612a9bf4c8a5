#include "PluginSession.h"

#include "AudioFiles.h"
#include "Failure.h"

namespace embrax::render
{
namespace
{
bool isUnsignedNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

/** Text that begins with a number (optional sign, digits, optional decimals):
    what the plug-in's number and frequency fields can read. */
bool startsWithNumber (const juce::String& text)
{
    auto rest = text.trim();

    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);

    if (rest.startsWithChar ('.'))
        rest = rest.substring (1);

    return rest.isNotEmpty() && juce::CharacterFunctions::isDigit (rest[0]);
}

/** The canonical text for a switch or choice, or an empty string. */
juce::String matchValueText (const hosting::HostedParameter& target, const juce::String& text)
{
    const auto trimmed = text.trim();

    for (const auto& value : target.values)
        if (value.equalsIgnoreCase (trimmed))
            return value;

    // A switch (its texts are Off and On; VST3 has no flag for switches).
    if (target.values.size() == 2 && target.values[0].equalsIgnoreCase ("off")
        && target.values[1].equalsIgnoreCase ("on"))
    {
        const auto lower = trimmed.toLowerCase();

        if (lower == "on" || lower == "yes" || lower == "true" || lower == "1")
            return target.values[1];

        if (lower == "off" || lower == "no" || lower == "false" || lower == "0")
            return target.values[0];
    }

    return {};
}

/** What the number of a parameter's text counts, told by its unit. */
enum class Quantity
{
    decibels,
    percent,
    frequency,
    other
};

Quantity quantityOf (const hosting::HostedParameter& target)
{
    if (target.unit == "Hz")
        return Quantity::frequency;
    if (target.unit == "dB")
        return Quantity::decibels;
    if (target.unit == "%")
        return Quantity::percent;

    return Quantity::other;
}

/** The number a text stands for, read as the plug-in reads it: the leading
    number, times 1000 for a frequency written with "k". */
double numberIn (const juce::String& text, Quantity quantity)
{
    const auto lower = text.trim().toLowerCase();
    const auto number = lower.getDoubleValue();
    return quantity == Quantity::frequency && lower.containsChar ('k') ? number * 1000.0 : number;
}

/** What follows the leading number (sign, digits, decimal point). */
juce::String unitIn (const juce::String& text)
{
    auto rest = text.trim();

    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);

    return rest.trimCharactersAtStart ("0123456789.").trim();
}

bool unitFits (const juce::String& unit, Quantity quantity)
{
    const auto lower = unit.toLowerCase();

    if (lower.isEmpty() || quantity == Quantity::other)
        return true;

    switch (quantity)
    {
        case Quantity::decibels:
            return lower == "db";
        case Quantity::percent:
            return lower == "%";
        case Quantity::frequency:
            return lower == "hz" || lower == "k" || lower == "khz";
        case Quantity::other:
            break;
    }

    return true;
}

juce::String unitName (Quantity quantity)
{
    switch (quantity)
    {
        case Quantity::decibels:
            return "dB";
        case Quantity::percent:
            return "%";
        case Quantity::frequency:
            return "Hz or kHz";
        case Quantity::other:
            break;
    }

    return {};
}

/** A number without trailing zeros after its point. */
juce::String plainNumber (double value, int decimals)
{
    auto text = juce::String (value, decimals);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text;
}

/** A requested value, written the way the plug-in writes its values. */
juce::String describeValue (double value, Quantity quantity)
{
    switch (quantity)
    {
        case Quantity::decibels:
            return juce::String (value, 1) + " dB";
        case Quantity::percent:
            return plainNumber (value, 2) + " %";
        case Quantity::frequency:
            if (std::abs (value) >= 1000.0)
                return juce::String (value / 1000.0, std::abs (value) < 10000.0 ? 2 : 1) + " kHz";
            return plainNumber (value, 2) + " Hz";
        case Quantity::other:
            break;
    }

    return plainNumber (value, 2);
}

/** The note for a number that the plug-in will not take as it was written, or
    an empty string. */
juce::String noteOnValue (const hosting::HostedParameter& target, const juce::String& valueText, float normalisedValue)
{
    const auto quantity = quantityOf (target);
    const auto unit = unitIn (valueText);
    const auto requested = numberIn (valueText, quantity);
    const auto lowest = numberIn (target.parameter->getText (0.0f, 64), quantity);
    const auto highest = numberIn (target.parameter->getText (1.0f, 64), quantity);
    // Values within half a step of an end are snapped there, not clamped.
    constexpr double halfStep = 0.005;

    juce::StringArray reasons;

    if (! unitFits (unit, quantity))
        reasons.add ("\"" + unit + "\" is not a unit of " + target.id + " (" + unitName (quantity) + ")");

    if (! std::isfinite (requested) || requested < lowest - halfStep)
        reasons.add (describeValue (requested, quantity) + " is below the range");
    else if (requested > highest + halfStep)
        reasons.add (describeValue (requested, quantity) + " is above the range");

    if (reasons.isEmpty())
        return {};

    // LV2 carries the number alone, without the unit the plug-in writes.
    auto usedText = target.parameter->getText (normalisedValue, 64).trim();

    if (target.unit.isNotEmpty() && ! usedText.endsWith (target.unit))
        usedText << " " << target.unit;

    auto note = target.id + "=" + valueText.trim() + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "))
                + reasons.joinIntoString ("; ") + "; using " + usedText;

    // Hertz where kilohertz were surely meant: no range starts below 20 Hz.
    if (quantity == Quantity::frequency && ! valueText.containsIgnoreCase ("k") && requested < 20.0 && requested > 0.0)
        note << " (for " << plainNumber (requested, 3) << " kHz write " << plainNumber (requested, 3) << "k)";

    return note;
}

} // namespace

juce::File PluginSession::locate (const juce::String& requestedPath)
{
    if (requestedPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (requestedPath);

        if (! file.exists())
            fail (ExitCode::plugin, "plug-in not found: " + file.getFullPathName());

        return file;
    }

    // The tool in the build tree renders through that tree's plug-in; an
    // installed copy (in ~/.local/bin) through the installed one first.
    const auto installed =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/EMBRAX.vst3");
    juce::Array<juce::File> candidates { installed };

#ifdef EMBRAX_BUILD_TREE_VST3
    #ifdef EMBRAX_BUILD_TREE
    const auto inBuildTree =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).isAChildOf (juce::File (EMBRAX_BUILD_TREE));
    #else
    const auto inBuildTree = true; // a program that is never installed (the quality report)
    #endif
    candidates.insert (inBuildTree ? 0 : 1, juce::File (EMBRAX_BUILD_TREE_VST3));
#endif

    juce::StringArray looked;

    for (const auto& candidate : candidates)
    {
        if (candidate.isDirectory())
            return candidate;

        looked.add (candidate.getFullPathName());
    }

    fail (ExitCode::plugin,
          "EMBRAX.vst3 not found; looked in " + looked.joinIntoString (" and ")
              + " (build it, install it with ./scripts/install.sh, or give --plugin PATH)");
}

PluginSession::PluginSession (const juce::File& bundle, double sampleRate, int blockSizeIn) :
    hosted (bundle, sampleRate, blockSizeIn),
    blockSize (blockSizeIn)
{
    if (! hosted.isLoaded())
        fail (ExitCode::plugin, "cannot load " + bundle.getFullPathName() + ": " + hosted.getError());

    hosted->setNonRealtime (true);
}

PluginSession::~PluginSession() { hosted->releaseResources(); }

void PluginSession::setChannelCount (int channels)
{
    if (channels != 1 && channels != 2)
        fail (ExitCode::input, juce::String (channels) + " channels; EMBRAX takes mono or stereo");

    if (! hosted.setChannelCount (channels))
        fail (ExitCode::plugin,
              "the plug-in refuses " + juce::String (channels == 1 ? "mono" : "stereo") + " in and out");
}

void PluginSession::loadState (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile())
        fail (ExitCode::input, "state file not found: " + file.getFullPathName());

    if (! file.loadFileAsData (data))
        fail (ExitCode::input, "cannot read the state file " + file.getFullPathName());

    // A bare plug-in state block (what the plug-in itself writes), or a state a
    // host of either format saved with --save-state: the plug-in's block is
    // taken out and handed over as this format's host hands state over.
    const auto block = hosting::HostedPlugin::pluginStateIn (data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr || ! xml->hasTagName ("EMBRAX"))
        fail (ExitCode::input, file.getFullPathName() + " is not an EMBRAX state (write one with --save-state)");

    hosted.setPluginState (block);
}

void PluginSession::saveState (const juce::File& file)
{
    hosted.deliverChanges (44100.0, blockSize);
    juce::MemoryBlock data;
    hosted->getStateInformation (data);

    OutputFile output (file);
    output.stream().write (data.getData(), data.getSize());
    output.commit();
}

juce::StringArray PluginSession::getPresetNames() { return hosted.getProgramNames(); }

juce::MemoryBlock PluginSession::pluginState()
{
    hosted.deliverChanges (44100.0, blockSize);
    return hosted.getPluginState();
}

bool PluginSession::isFactoryPreset (const juce::String& nameOrNumber)
{
    const auto names = getPresetNames();
    const auto wanted = nameOrNumber.trim();
    return names.contains (wanted, true) || (isUnsignedNumber (wanted) && wanted.getLargeIntValue() < names.size());
}

void PluginSession::applyPreset (const juce::String& nameOrNumber)
{
    const auto names = getPresetNames();
    const auto wanted = nameOrNumber.trim();
    auto program = names.indexOf (wanted, true);

    if (program < 0 && isUnsignedNumber (wanted) && wanted.getLargeIntValue() < names.size())
        program = (int) wanted.getLargeIntValue();

    if (program < 0)
    {
        juce::StringArray choices;

        for (int i = 0; i < names.size(); ++i)
            choices.add (juce::String (i) + " \"" + names[i] + "\"");

        fail (ExitCode::usage,
              "unknown preset \"" + nameOrNumber + "\"; the presets are " + choices.joinIntoString (", "));
    }

    // The plug-in reports a program's values to the host from its own message
    // thread, a moment later, and JUCE's VST3 hosting hands such reports back
    // to the plug-in later still, where they would overwrite a --set made in
    // between. Prepared, the plug-in holds the change for the next process
    // call instead; saving and restoring the state now gives the host every
    // value at once (what follows, --set, --list and the summary, sees them)
    // and settles the change before it could report anything.
    hosted->prepareToPlay (44100.0, blockSize);
    hosted->setCurrentProgram (program);
    juce::MemoryBlock state;
    hosted->getStateInformation (state);
    hosted->setStateInformation (state.getData(), (int) state.getSize());
    hosted->releaseResources();
    hosted.deliverChanges (44100.0, blockSize);
}

const hosting::HostedParameter* PluginSession::findParameter (const juce::String& id) const
{
    if (const auto* entry = hosted.findEntry (id))
        return entry;

    // Forgive the case of an ID, or of the display name ("low cut" for lowCut).
    for (const auto& entry : hosted.getParameters())
        if (entry.id.equalsIgnoreCase (id) || entry.parameter->getName (128).equalsIgnoreCase (id))
            return &entry;

    return nullptr;
}

juce::String PluginSession::setParameter (const juce::String& id, const juce::String& valueText)
{
    const auto* target = findParameter (id);

    if (target == nullptr)
    {
        juce::StringArray ids;

        for (const auto& entry : hosted.getParameters())
            ids.add (entry.id);

        fail (ExitCode::usage, "unknown parameter ID \"" + id + "\"; the IDs are " + ids.joinIntoString (", "));
    }

    if (! target->values.isEmpty())
    {
        const auto text = matchValueText (*target, valueText);

        if (text.isEmpty())
            fail (ExitCode::usage,
                  "invalid value \"" + valueText + "\" for " + target->id + "; it takes one of "
                      + target->values.joinIntoString (", "));

        target->parameter->setValueNotifyingHost (hosted.valueForText (*target, text));
        return {};
    }

    if (! startsWithNumber (valueText))
        fail (ExitCode::usage,
              "invalid value \"" + valueText + "\" for " + target->id
                  + "; it takes a number, optionally with its unit (" + target->parameter->getText (0.0f, 64) + " to "
                  + target->parameter->getText (1.0f, 64) + ")");

    const auto text = valueText.trim();

    // The plug-in's own conversion from text where the format carries it
    // (units, "k" for kHz), its grid and its range (out-of-range numbers land
    // on the nearest end).
    const auto value = hosted.valueForText (*target, text);
    target->parameter->setValueNotifyingHost (value);
    return noteOnValue (*target, text, value);
}

int PluginSession::prepare (double sampleRate, int renderBlockSize)
{
    // The plug-in works out its latency for the current settings while it
    // prepares, and the host reads the figure before that; preparing a second
    // time makes the host read the settled value, as a DAW would after the
    // plug-in's latency-change notice.
    //
    // Through LV2 the settings reach the plug-in, and its latency the host,
    // only with a block of audio: one block of silence carries them, and the
    // second preparation starts the plug-in afresh from the state it then has
    // (JUCE's LV2 hosting instantiates it again), as the VST3 one starts.
    hosted->prepareToPlay (sampleRate, renderBlockSize);
    hosting::pumpMessages (20);
    hosted->releaseResources();
    hosted.deliverChanges (sampleRate, renderBlockSize);
    hosted->prepareToPlay (sampleRate, renderBlockSize);
    hosting::pumpMessages (20);
    return hosted->getLatencySamples();
}

juce::String PluginSession::describeSettings() const
{
    juce::StringArray texts;

    for (const auto& entry : hosted.getParameters())
        texts.add (entry.id + " " + entry.parameter->getCurrentValueAsText());

    return texts.joinIntoString (", ");
}

} // namespace embrax::render
