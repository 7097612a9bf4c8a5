#include "hosting/HostedPlugin.h"

#include "processor/Parameters.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>

namespace embrax::hosting
{
namespace
{
/** The number JUCE's VST3 client gives a parameter in place of its string ID (a
    hash, with the top bit cleared for hosts that need that). */
juce::String vst3NumberFor (const char* parameterId)
{
    return juce::String ((juce::int64) ((juce::uint32) juce::String (parameterId).hashCode() & 0x7fffffffu));
}

/** The plug-in's ID of a hosted parameter, or an empty string for a parameter
    that is not one of its own (the program parameter JUCE's VST3 client adds).
    VST3 hosts see the number above; LV2 hosts see the parameter's URI, which
    JUCE's LV2 client makes from the plug-in's URI and the ID. */
juce::String idOf (const juce::AudioProcessorParameter& parameter, Format format)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);

    if (hosted == nullptr)
        return {};

    const auto hostedId = hosted->getParameterID();

    for (const auto* id : ParameterIds::all)
    {
        if (format == Format::vst3 ? hostedId == vst3NumberFor (id)
                                   : hostedId == id || hostedId.endsWith (juce::String (":") + id))
            return id;
    }

    return {};
}

/** Each parameter's unit, in the order of ParameterIds::all; empty for the
    switches and choices. Read from the table as the program is compiled: its
    text rules point into the plug-in's code, which is not linked here. */
constexpr auto parameterUnits = []
{
    std::array<const char*, numParameters> units {};

    for (size_t i = 0; i < numParameters; ++i)
        units[i] = parameterTable[i].kind == ParameterInfo::Kind::floating ? parameterTable[i].text.unit : "";

    return units;
}();

juce::String unitOf (const juce::String& id)
{
    for (size_t i = 0; i < numParameters; ++i)
        if (id == ParameterIds::all[i])
            return parameterUnits[i];

    return {};
}

juce::StringArray valueTextsOf (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    const auto steps = parameter.getNumSteps();

    if (parameter.isDiscrete() && steps >= 2 && steps <= 64)
        for (int step = 0; step < steps; ++step)
            texts.add (parameter.getText ((float) step / (float) (steps - 1), 64));

    return texts;
}

/** The URI of the plug-in a bundle's manifest declares, or an empty string. */
juce::String pluginUriIn (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto declaration = manifest.indexOf ("a lv2:Plugin");

    if (declaration < 0)
        return {};

    const auto head = manifest.substring (0, declaration);
    const auto start = head.lastIndexOfChar ('<');
    const auto end = head.lastIndexOfChar ('>');
    return start >= 0 && end > start ? head.substring (start + 1, end) : juce::String();
}

/** Another bundle in the folders every LV2 host searches that declares the same
    plug-in: lilv keeps the first one it finds and ignores the rest. */
juce::File otherBundleDeclaring (const juce::String& uri, const juce::File& bundle)
{
    const auto folders = juce::LV2PluginFormat().getDefaultLocationsToSearch();

    for (int i = 0; i < folders.getNumPaths(); ++i)
        for (const auto& candidate : folders[i].findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (candidate != bundle && candidate.getLinkedTarget() != bundle.getLinkedTarget()
                && pluginUriIn (candidate) == uri)
                return candidate;

    return {};
}

constexpr const char* lv2StateKey = "StateString>";
} // namespace

std::optional<Format> formatOf (const juce::File& bundle)
{
    if (bundle.hasFileExtension ("vst3"))
        return Format::vst3;

    if (bundle.hasFileExtension ("lv2"))
        return Format::lv2;

    return std::nullopt;
}

juce::String nameOf (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

void pumpMessages (int milliseconds)
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->runDispatchLoopUntil (milliseconds);
}

bool deliverPostedMessages (int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return true;

    // JUCE's message queue is first in, first out: once this marker has run,
    // so has everything posted before it.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! *delivered && juce::Time::getMillisecondCounter() < end)
        messageManager->runDispatchLoopUntil (5);

    return *delivered;
}

void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor == nullptr)
        return;

#if JUCE_LINUX || JUCE_BSD
    std::function<void (juce::Component&)> letGo = [&letGo] (juce::Component& component)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
            embedding->removeClient();

        for (auto* child : component.getChildren())
            letGo (*child);
    };
    letGo (*editor);
    deliverPostedMessages();
#endif

    editor.reset();
}

HostedPlugin::HostedPlugin (const juce::File& bundleIn, double sampleRate, int blockSize) :
    bundle (bundleIn)
{
    const auto path = bundle.getFullPathName();
    const auto bundleFormat = formatOf (bundle);

    if (! bundleFormat.has_value())
    {
        error = path + " is neither a .vst3 nor a .lv2 bundle";
        return;
    }

    if (! bundle.exists())
    {
        error = "no plug-in found at " + path;
        return;
    }

    format = *bundleFormat;
    juce::OwnedArray<juce::PluginDescription> types;

    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        pluginFormat->findAllTypesForFile (types, path);
    }
    else
    {
        const auto uri = pluginUriIn (bundle);

        if (uri.isEmpty())
        {
            error = path + " has no manifest.ttl declaring a plug-in";
            return;
        }

        if (const auto other = otherBundleDeclaring (uri, bundle); other != juce::File())
        {
            error = other.getFullPathName() + " declares the same plug-in <" + uri + ">, and LV2 hosts load that one in"
                    + " place of " + path;
            return;
        }

        // JUCE's LV2 hosting knows plug-ins by URI, from the folders it has
        // searched: the standard ones, and now the bundle's own.
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                             false,
                                             false);
        pluginFormat->findAllTypesForFile (types, uri);
    }

    if (types.isEmpty())
    {
        error = "no plug-in found in " + path;
        return;
    }

    description = *types.getFirst();
    instance = pluginFormat->createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in refused to start";

        return;
    }

    collectParameters();
    pumpMessages (20);
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();

    // What the plug-in queued on the message loop (its host re-read after a
    // program change, among others) runs while its instance is still there:
    // on JUCE 8 a call run after the instance, inside the VST3 run loop's
    // dispatch, could end that run loop while it still had descriptors to serve.
    deliverPostedMessages();
    instance.reset();
    pumpMessages (5);
}

void HostedPlugin::collectParameters()
{
    for (auto* parameter : instance->getParameters())
    {
        auto id = idOf (*parameter, format);

        if (id.isEmpty())
            continue;

        // LV2 has no bypass parameter but an enable control (lv2:enabled),
        // from which JUCE's LV2 client sets the plug-in's bypass before every
        // block, overriding whatever the host sent to the parameter itself.
        // The host switches the bypass through the enable control, which
        // JUCE's LV2 hosting offers as the instance's bypass parameter.
        if (id == ParameterIds::bypass && format == Format::lv2 && instance->getBypassParameter() != nullptr)
            parameter = instance->getBypassParameter();

        parameters.push_back ({ parameter, id, valueTextsOf (*parameter), unitOf (id) });
    }
}

const HostedParameter* HostedPlugin::findEntry (const juce::String& idOrName) const
{
    for (const auto& entry : parameters)
        if (entry.id == idOrName)
            return &entry;

    for (const auto& entry : parameters)
        if (entry.parameter->getName (256) == idOrName)
            return &entry;

    return nullptr;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& idOrName) const
{
    const auto* entry = findEntry (idOrName);
    return entry != nullptr ? entry->parameter : nullptr;
}

float HostedPlugin::valueForText (const HostedParameter& entry, const juce::String& text) const
{
    if (! entry.values.isEmpty())
    {
        const auto index = entry.values.indexOf (text.trim(), true);
        return index < 0 ? entry.parameter->getValue() : (float) index / (float) (entry.values.size() - 1);
    }

    if (format == Format::vst3)
        return entry.parameter->getValueForText (text);

    // As the plug-in reads text: "k" (as in "8k" or "2.5 kHz") multiplies a
    // frequency only; any other number is taken as written, and its caller
    // says that "k" is no unit of it.
    const auto trimmed = text.trim();
    auto number = trimmed.getDoubleValue();

    if (entry.unit == "Hz" && trimmed.containsIgnoreCase ("k"))
        number *= 1000.0;

    return entry.parameter->getValueForText (juce::String (number, 6));
}

void HostedPlugin::setNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

bool HostedPlugin::setChannelCount (int numChannels)
{
    if (instance == nullptr || (numChannels != 1 && numChannels != 2))
        return false;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance->setBusesLayout (layout);
}

bool HostedPlugin::prepare (double sampleRate, int blockSize, int numChannels)
{
    if (instance == nullptr)
        return false;

    if (prepared)
        instance->releaseResources();

    prepared = false;

    if (! setChannelCount (numChannels))
        return false;

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    preparedBlockSize = blockSize;
    preparedChannels = numChannels;
    prepared = true;
    pumpMessages (50);
    return true;
}

void HostedPlugin::processBlocks (int numBlocks)
{
    juce::AudioBuffer<float> buffer (preparedChannels, juce::jmax (1, preparedBlockSize));

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        process (buffer);
    }
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
}

void HostedPlugin::deliverChanges (double sampleRate, int blockSize)
{
    if (format != Format::lv2 || instance == nullptr)
        return;

    if (prepared)
        instance->releaseResources();

    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> silence (
        juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
        blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    instance->processBlock (silence, midi);
    instance->releaseResources();
    prepared = false;
    pumpMessages (20);
}

juce::StringArray HostedPlugin::getProgramNames() const
{
    juce::StringArray names;

    for (int program = 0; program < instance->getNumPrograms(); ++program)
        names.add (instance->getProgramName (program));

    return names;
}

juce::MemoryBlock HostedPlugin::getPluginState() const
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    return pluginStateIn (hostState);
}

void HostedPlugin::setPluginState (const juce::MemoryBlock& pluginState)
{
    juce::MemoryBlock hostState;

    if (format == Format::vst3)
    {
        // JUCE's VST3 hosting hands over the component state it finds in its
        // own wrapper.
        juce::XmlElement wrapper ("VST3PluginState");
        wrapper.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    }
    else
    {
        // JUCE's LV2 hosting restores a state text as lilv writes it, where
        // JUCE's LV2 client keeps its block as text under one key: the
        // instance's present state with that text replaced.
        instance->getStateInformation (hostState);
        auto text = hostState.toString();
        const auto key = text.indexOf (lv2StateKey);
        const auto open = key >= 0 ? text.indexOfChar (key, '"') : -1;
        const auto close = open >= 0 ? text.indexOfChar (open + 1, '"') : -1;

        if (close < 0)
            return;

        text = text.substring (0, open + 1) + pluginState.toBase64Encoding() + text.substring (close);
        hostState.reset();
        hostState.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::MemoryBlock HostedPlugin::pluginStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock block;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (xml->hasTagName ("VST3PluginState"))
        {
            if (const auto* component = xml->getChildByName ("IComponent"))
                block.fromBase64Encoding (component->getAllSubText());

            return block;
        }

        return hostState;
    }

    const auto text = hostState.toString();
    const auto key = text.indexOf (lv2StateKey);
    const auto open = key >= 0 ? text.indexOfChar (key, '"') : -1;
    const auto close = open >= 0 ? text.indexOfChar (open + 1, '"') : -1;

    if (close > open)
        block.fromBase64Encoding (text.substring (open + 1, close));

    return block;
}

} // namespace embrax::hosting
