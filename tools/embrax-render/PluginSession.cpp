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

    const juce::File candidates[] = {
#ifdef EMBRAX_BUILD_TREE_VST3
        juce::File (EMBRAX_BUILD_TREE_VST3),
#endif
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/EMBRAX.vst3"),
    };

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

    hosted->setCurrentProgram (program);

    // A host sends a program change to the processing side with the next
    // block, where JUCE's client applies the program once more. Left pending,
    // that would undo any parameter set after the preset, so it is delivered
    // now, with a block of silence (a later prepare clears what it leaves).
    hosted->prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> silence (
        std::max (hosted->getTotalNumInputChannels(), hosted->getTotalNumOutputChannels()),
        blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    hosted->processBlock (silence, midi);
    hosted->releaseResources();

    // The client reports the program's parameter values to the host only
    // later; saving and restoring the state brings the host's view of every
    // parameter up to date at once, so what follows (--set, --list, the
    // summary) sees them.
    juce::MemoryBlock state;
    hosted->getStateInformation (state);
    hosted->setStateInformation (state.getData(), (int) state.getSize());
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

void PluginSession::setParameter (const juce::String& id, const juce::String& valueText)
{
    const auto* target = findParameter (id);

    if (target == nullptr)
    {
        juce::StringArray ids;

        for (const auto& entry : hosted.getParameters())
            ids.add (entry.id);

        fail (ExitCode::usage, "unknown parameter ID \"" + id + "\"; the IDs are " + ids.joinIntoString (", "));
    }

    juce::String text;

    if (! target->values.isEmpty())
    {
        text = matchValueText (*target, valueText);

        if (text.isEmpty())
            fail (ExitCode::usage,
                  "invalid value \"" + valueText + "\" for " + target->id + "; it takes one of "
                      + target->values.joinIntoString (", "));
    }
    else
    {
        if (! startsWithNumber (valueText))
            fail (ExitCode::usage,
                  "invalid value \"" + valueText + "\" for " + target->id
                      + "; it takes a number, optionally with its unit (" + target->parameter->getText (0.0f, 64)
                      + " to " + target->parameter->getText (1.0f, 64) + ")");

        text = valueText.trim();
    }

    // The plug-in's own conversion from text where the format carries it
    // (units, "k" for kHz), its grid and its range (out-of-range numbers land
    // on the nearest end).
    target->parameter->setValueNotifyingHost (hosted.valueForText (*target, text));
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
