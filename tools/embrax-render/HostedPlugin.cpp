#include "HostedPlugin.h"

#include "AudioFiles.h"
#include "Failure.h"

namespace embrax::render
{
namespace
{
/** The VST3 parameter ID that JUCE's VST3 client derives from a parameter's
    string ID (a hash, with the top bit cleared for hosts that need that).
    Hosted parameters only know this number, so the string IDs are recovered
    by checking a candidate against it. */
juce::uint32 vst3IdFor (const juce::String& parameterId) { return (juce::uint32) parameterId.hashCode() & 0x7fffffffu; }

/** "Low Cut" gives "lowCut": the plug-in's IDs are its names in lower camel case. */
juce::String camelCaseOf (const juce::String& name)
{
    juce::String id;
    bool startOfWord = false;

    for (auto character : name)
    {
        if (! juce::CharacterFunctions::isLetterOrDigit (character))
        {
            startOfWord = true;
            continue;
        }

        if (id.isEmpty())
            id += juce::String::charToString (juce::CharacterFunctions::toLowerCase (character));
        else if (startOfWord)
            id += juce::String::charToString (juce::CharacterFunctions::toUpperCase (character));
        else
            id += juce::String::charToString (character);

        startOfWord = false;
    }

    return id;
}

bool isUnsignedNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

/** A parameter's string ID, or an empty string when it is not one of the
    plug-in's own (the program-change parameter JUCE's client adds). */
juce::String recoverId (const juce::HostedAudioProcessorParameter& parameter)
{
    const auto hostedId = parameter.getParameterID();

    if (! isUnsignedNumber (hostedId))
        return hostedId;

    const auto candidate = camelCaseOf (parameter.getName (128));
    return vst3IdFor (candidate) == (juce::uint32) hostedId.getLargeIntValue() ? candidate : juce::String();
}

juce::StringArray valueTextsOf (juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    const auto steps = parameter.getNumSteps();

    if (parameter.isDiscrete() && steps >= 2 && steps <= 64)
        for (int step = 0; step < steps; ++step)
            texts.add (parameter.getText ((float) step / (float) (steps - 1), 64));

    return texts;
}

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
juce::String matchValueText (const HostedParameter& target, const juce::String& text)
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

bool isEmbraxStateBlock (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr && xml->hasTagName ("EMBRAX");
}
} // namespace

juce::File HostedPlugin::locate (const juce::String& requestedPath)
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

HostedPlugin::HostedPlugin (const juce::File& bundle, double sampleRate, int blockSizeIn) :
    bundleFile (bundle),
    blockSize (blockSizeIn)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
        fail (ExitCode::plugin, "cannot load " + bundle.getFullPathName() + ": not a VST3 module with a plug-in in it");

    juce::String error;
    plugin = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSizeIn, error);

    if (plugin == nullptr)
        fail (ExitCode::plugin,
              "cannot load " + bundle.getFullPathName() + ": "
                  + (error.isNotEmpty() ? error : juce::String ("the plug-in refused to start")));

    plugin->setNonRealtime (true);

    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (auto id = recoverId (*hosted); id.isNotEmpty())
                parameters.push_back ({ hosted, id, valueTextsOf (*hosted) });
}

HostedPlugin::~HostedPlugin()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

void HostedPlugin::setChannelCount (int channels)
{
    if (channels != 1 && channels != 2)
        fail (ExitCode::input, juce::String (channels) + " channels; EMBRAX takes mono or stereo");

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! plugin->setBusesLayout (layout))
        fail (ExitCode::plugin, "the plug-in refuses " + set.getDescription() + " in and out");
}

void HostedPlugin::loadState (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile())
        fail (ExitCode::input, "state file not found: " + file.getFullPathName());

    if (! file.loadFileAsData (data))
        fail (ExitCode::input, "cannot read the state file " + file.getFullPathName());

    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml != nullptr && xml->hasTagName ("EMBRAX"))
    {
        // A bare plug-in state block (what the plug-in itself writes): give it
        // to the plug-in as its component state, as a host would.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (data.toBase64Encoding());
        data.reset();
        juce::AudioProcessor::copyXmlToBinary (hostState, data);
    }
    else
    {
        juce::MemoryBlock component;
        const auto* componentElement =
            xml != nullptr && xml->hasTagName ("VST3PluginState") ? xml->getChildByName ("IComponent") : nullptr;

        if (componentElement == nullptr || ! component.fromBase64Encoding (componentElement->getAllSubText())
            || ! isEmbraxStateBlock (component))
            fail (ExitCode::input, file.getFullPathName() + " is not an EMBRAX state (write one with --save-state)");
    }

    plugin->setStateInformation (data.getData(), (int) data.getSize());
}

void HostedPlugin::saveState (const juce::File& file)
{
    juce::MemoryBlock data;
    plugin->getStateInformation (data);

    OutputFile output (file);
    output.stream().write (data.getData(), data.getSize());
    output.commit();
}

juce::StringArray HostedPlugin::getPresetNames()
{
    juce::StringArray names;

    for (int program = 0; program < plugin->getNumPrograms(); ++program)
        names.add (plugin->getProgramName (program));

    return names;
}

void HostedPlugin::applyPreset (const juce::String& nameOrNumber)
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

    plugin->setCurrentProgram (program);

    // The plug-in reports the program's values to the host from its own
    // message thread, a moment later; saving and restoring the state brings
    // the host's view of every parameter up to date at once, so what follows
    // (--set, --list, the summary) sees them.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
}

const HostedParameter* HostedPlugin::findParameter (const juce::String& id) const
{
    for (const auto& entry : parameters)
        if (entry.id == id)
            return &entry;

    // Forgive the case of an ID, or the display name ("Low Cut" for lowCut).
    for (const auto& entry : parameters)
        if (entry.id.equalsIgnoreCase (id) || entry.parameter->getName (128).equalsIgnoreCase (id))
            return &entry;

    return nullptr;
}

void HostedPlugin::setParameter (const juce::String& id, const juce::String& valueText)
{
    const auto* target = findParameter (id);

    if (target == nullptr)
    {
        juce::StringArray ids;

        for (const auto& entry : parameters)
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

    // The plug-in's own conversion from text: units, "k" for kHz, its grid and
    // its range (out-of-range numbers land on the nearest end).
    target->parameter->setValueNotifyingHost (target->parameter->getValueForText (text));
}

int HostedPlugin::prepare (double sampleRate, int renderBlockSize)
{
    // The plug-in works out its latency for the current settings while it
    // prepares, and the host reads the figure before that; preparing a second
    // time makes the host read the settled value, as a DAW would after the
    // plug-in's latency-change notice.
    plugin->prepareToPlay (sampleRate, renderBlockSize);
    pumpMessages (20);
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, renderBlockSize);
    pumpMessages (20);
    return plugin->getLatencySamples();
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->runDispatchLoopUntil (milliseconds);
}

juce::String HostedPlugin::describeSettings() const
{
    juce::StringArray texts;

    for (const auto& entry : parameters)
        texts.add (entry.id + " " + entry.parameter->getCurrentValueAsText());

    return texts.joinIntoString (", ");
}

} // namespace embrax::render
