// Program changes as a VST3 host makes them, through JUCE's hosting of the
// built module: from the host's thread (which on Linux is not the plug-in's
// message thread), in the process call's parameter changes alone, offline
// with no message loop between blocks, around state saves and restores, and
// the parameter flags a host reads to show choices as lists.

#include "PresetTexts.h"
#include "processor/Parameters.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

using embrax::test::HostedPlugin;
using embrax::test::presetParameterNames;
using embrax::test::presetTexts;
using embrax::test::pumpMessages;
using embrax::test::setByText;

namespace
{
constexpr int programParameterIndex = (int) numParameters; // JUCE's client adds it after ours

/** What the host shows for the twelve parameters a preset sets, joined. */
juce::String shownPresetTexts (const HostedPlugin& plugin)
{
    juce::StringArray shown;

    for (const auto* name : presetParameterNames)
        shown.add (plugin.findParameter (name)->getCurrentValueAsText());

    return shown.joinIntoString (", ");
}

juce::String wantedTexts (int program)
{
    juce::StringArray texts;

    for (const auto* text : presetTexts[(size_t) program].texts)
        texts.add (text);

    return texts.joinIntoString (", ");
}

/** Runs the message loop until the host shows the wanted texts (at most two
    seconds, so that a loaded machine does not fail the test); returns the
    milliseconds of message loop it took, or -1. */
int waitUntilShown (const HostedPlugin& plugin, const juce::String& wanted)
{
    const auto start = std::chrono::steady_clock::now();

    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        if (shownPresetTexts (plugin) == wanted)
            return (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now()
                                                                                - start)
                .count();

        pumpMessages (1);
    }

    return -1;
}

/** A test signal, the same for every run. */
juce::AudioBuffer<float> testSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (99);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = 0.5f * std::sin (0.02f * (float) i) + 0.1f * (random.nextFloat() - 0.5f);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, -x);
    }

    return buffer;
}

/** Processes the audio in place in blocks of 512 (no message loop in between). */
void play (HostedPlugin& plugin, juce::AudioBuffer<float>& audio, int start = 0)
{
    for (; start < audio.getNumSamples(); start += 512)
    {
        const auto length = juce::jmin (512, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin.process (block);
    }
}

juce::AudioBuffer<float> render (HostedPlugin& plugin, const juce::AudioBuffer<float>& input)
{
    auto output = input;
    play (plugin, output);
    return output;
}

int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int differences = 0;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (channel, i), y = b.getSample (channel, i);
            differences += std::memcmp (&x, &y, sizeof (x)) == 0 ? 0 : 1;
        }
    }

    return differences;
}

/** An instance with the preset's twelve values typed into the host one by one. */
std::unique_ptr<HostedPlugin> withValuesTypedIn (int program)
{
    auto plugin = std::make_unique<HostedPlugin>();
    EXPECT_TRUE (plugin->isLoaded()) << plugin->getError();
    EXPECT_TRUE (plugin->prepare (44100.0, 512));

    for (size_t i = 0; i < presetParameterNames.size(); ++i)
        setByText (*plugin, presetParameterNames[i], presetTexts[(size_t) program].texts[i]);

    return plugin;
}

class HostProgramChange : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (HostProgramChange, FromTheHostReachesSoundHostViewAndSavedState)
{
    const auto program = GetParam();
    SCOPED_TRACE (presetTexts[(size_t) program].name);
    const auto wanted = wantedTexts (program);

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));
    ASSERT_NE (shownPresetTexts (plugin), wanted) << "a fresh instance shows its defaults";

    // The first block after the change already sounds as the preset does.
    const auto input = testSignal (44100);
    plugin->setCurrentProgram (program);
    auto heard = input;
    juce::AudioBuffer<float> firstBlock (heard.getArrayOfWritePointers(), 2, 0, 512);
    plugin.process (firstBlock);

    // The host's copy of the values follows from the plug-in's message thread.
    const auto caughtUp = waitUntilShown (plugin, wanted);
    EXPECT_GE (caughtUp, 0) << "the host shows " << shownPresetTexts (plugin) << ", wanted " << wanted;
    std::cout << "[ figure   ] the host showed " << presetTexts[(size_t) program].name << " after " << caughtUp
              << " ms of message loop\n";

    play (plugin, heard, 512);

    auto reference = withValuesTypedIn (program);
    const auto expected = render (*reference, input);
    EXPECT_EQ (countDifferences (heard, expected), 0)
        << "samples differing from the same preset typed in value by value";

    EXPECT_EQ (plugin->getCurrentProgram(), program);
    EXPECT_EQ (plugin->getParameters()[programParameterIndex]->getCurrentValueAsText(),
               presetTexts[(size_t) program].name);
    EXPECT_EQ (plugin.findParameter ("Bypass")->getCurrentValueAsText(), "Off");

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    HostedPlugin reopened;
    ASSERT_TRUE (reopened.isLoaded()) << reopened.getError();
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (50);
    EXPECT_EQ (shownPresetTexts (reopened), wanted) << "restored in a fresh instance";
    EXPECT_EQ (reopened->getCurrentProgram(), program);
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, HostProgramChange, ::testing::Range (0, 5));

TEST (HostProgramChanges, InTheProcessCallAloneApply)
{
    // A value set from a thread other than the host's message thread reaches
    // the plug-in's controller only later, on JUCE's dispatch timer; the block
    // processed at once carries it in its parameter changes.
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));
    auto* programParameter = plugin->getParameters()[programParameterIndex];

    const auto input = testSignal (8192);
    std::thread ([programParameter] { programParameter->setValue (3.0f / 4.0f); }).join();
    const auto heard = render (plugin, input);

    auto reference = withValuesTypedIn (3);
    EXPECT_EQ (countDifferences (heard, render (*reference, input)), 0) << "Fuzz Pedal heard from the first block";
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    EXPECT_GE (waitUntilShown (plugin, wantedTexts (3)), 0) << "the host shows " << shownPresetTexts (plugin);
}

TEST (HostProgramChanges, OfflineTheSoundFollowsAtOnceAndTheHostWhenItsLoopRuns)
{
    // A renderer or a DAW's export: blocks one after another, no message loop.
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));
    const auto input = testSignal (3 * 44100);

    plugin->setCurrentProgram (4);
    const auto heard = render (plugin, input);

    auto reference = withValuesTypedIn (4);
    EXPECT_EQ (countDifferences (heard, render (*reference, input)), 0) << "Bit Burn from the first block";
    EXPECT_GE (waitUntilShown (plugin, wantedTexts (4)), 0) << "the host shows " << shownPresetTexts (plugin);

    // An edit afterwards, again rendered with no message loop in between.
    pumpMessages (50);
    setByText (plugin, "Drive", "3");
    setByText (*reference, "Drive", "3");
    EXPECT_EQ (countDifferences (render (plugin, input), render (*reference, input)), 0) << "the edit heard";
    EXPECT_EQ (plugin.findParameter ("Drive")->getCurrentValueAsText(), "3.0 dB");
}

TEST (HostProgramChanges, AStateRestoredBeforeTheNextBlockWinsALaterChangeApplies)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));

    // A session's state: Fuzz Pedal chosen, then edited.
    plugin->setCurrentProgram (3);
    plugin.processBlocks (1);
    ASSERT_GE (waitUntilShown (plugin, wantedTexts (3)), 0);
    pumpMessages (50);
    setByText (plugin, "Drive", "23.2");
    setByText (plugin, "Auto Gain", "Off");
    setByText (plugin, "Oversampling", "8x");
    plugin.processBlocks (1);
    pumpMessages (50);
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    const auto edited = shownPresetTexts (plugin);
    ASSERT_TRUE (edited.startsWith ("23.2 dB")) << edited;

    // Reopened as a host does: the last preset selected again, then the state.
    HostedPlugin reopened;
    ASSERT_TRUE (reopened.isLoaded()) << reopened.getError();
    ASSERT_TRUE (reopened.prepare (44100.0, 512));
    reopened->setCurrentProgram (3);
    reopened->setStateInformation (session.getData(), (int) session.getSize());
    reopened.processBlocks (4);
    pumpMessages (300);
    EXPECT_EQ (shownPresetTexts (reopened), edited) << "the restored edits, not the preset";
    EXPECT_EQ (reopened->getCurrentProgram(), 3);
    EXPECT_EQ (reopened->getLatencySamples(), 81) << "the edit's 8x";

    // A program change after the restore applies.
    reopened->setCurrentProgram (1);
    reopened.processBlocks (1);
    EXPECT_GE (waitUntilShown (reopened, wantedTexts (1)), 0) << "the host shows " << shownPresetTexts (reopened);
}

TEST (HostProgramChanges, RandomValuesOnEveryParameterProgramIncludedSurviveAStateRoundTrip)
{
    // A validator's parameter fuzzing moves "Program" among the others; what
    // the host then holds must be what a restored state gives back.
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (44100.0, 512));
    juce::Random random (0x4810734);
    const auto parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), programParameterIndex + 1);

    for (int round = 0; round < 8; ++round)
    {
        // The program first: JUCE's host sends the values it set before a
        // program change to the processor after it, though the controller has
        // told it of the program's values (its resetParameters leaves them
        // pending), so values set before the program would reach the host's
        // view and the plug-in in either order.
        HostedPlugin::setNormalised (*parameters.getLast(), random.nextFloat());

        for (auto* parameter : parameters)
            if (parameter != parameters.getLast())
                HostedPlugin::setNormalised (*parameter, random.nextFloat());

        // As a host plays on: the changes reach the plug-in through both its
        // controller and the process calls, whichever comes first.
        for (int pass = 0; pass < 3; ++pass)
        {
            plugin.processBlocks (1);
            pumpMessages (100);
        }

        juce::StringArray held;
        for (auto* parameter : parameters)
            held.add (parameter->getCurrentValueAsText());

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        HostedPlugin restored;
        ASSERT_TRUE (restored.isLoaded()) << restored.getError();
        restored->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (50);

        juce::StringArray got;
        for (auto* parameter : restored->getParameters())
            got.add (parameter->getCurrentValueAsText());

        EXPECT_EQ (got.joinIntoString (", "), held.joinIntoString (", ")) << "round " << round;
    }
}

TEST (HostStateRestores, SetEverySwitchTheHostMovedOffItsGrid)
{
    // A host may leave a switch at any value it likes (0.838 reads as on); a
    // restored state that says on must show 1 again, though the switch's plain
    // value did not change. Both on and off, through the host's own view.
    for (const auto* name : { "Auto Gain", "Bypass" })
    {
        SCOPED_TRACE (name);
        HostedPlugin plugin;
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        ASSERT_TRUE (plugin.prepare (44100.0, 512));
        auto* parameter = plugin.findParameter (name);
        ASSERT_NE (parameter, nullptr);

        for (const auto& [saved, offGrid] : { std::pair { 1.0f, 0.838f }, std::pair { 0.0f, 0.162f } })
        {
            HostedPlugin::setNormalised (*parameter, saved);
            plugin.processBlocks (1);
            pumpMessages (50);
            juce::MemoryBlock state;
            plugin->getStateInformation (state);

            HostedPlugin::setNormalised (*parameter, offGrid);
            plugin.processBlocks (1);
            pumpMessages (50);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            pumpMessages (50);
            EXPECT_FLOAT_EQ (parameter->getValue(), saved) << "left at " << offGrid;
        }
    }
}

namespace
{
/** The plug-in's controller, made from the module's factory and connected to
    its component, as a host sets them up, for reading parameter infos. */
class ModuleController
{
public:
    ModuleController()
    {
        const auto binary = juce::File (EMBRAX_VST3_PATH).getChildFile ("Contents/x86_64-linux/EMBRAX.so");

        if (! library.open (binary.getFullPathName()))
            return;

        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        auto* entry = reinterpret_cast<Entry> (library.getFunction ("ModuleEntry"));
        auto* getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
            return;

        entered = true;
        factory = getFactory();

        if (factory == nullptr)
            return;

        Steinberg::TUID componentId {}, controllerId {};

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            factory->getClassInfo (i, &info);
            const juce::String category (info.category);

            if (category == kVstAudioEffectClass)
                std::memcpy (componentId, info.cid, sizeof (componentId));
            else if (category == kVstComponentControllerClass)
                std::memcpy (controllerId, info.cid, sizeof (controllerId));
        }

        factory->createInstance (componentId, Steinberg::Vst::IComponent::iid, (void**) &component);
        factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, (void**) &controller);

        if (component == nullptr || controller == nullptr)
            return;

        component->initialize (nullptr);
        controller->initialize (nullptr);
        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &controllerPoint);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~ModuleController()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit")))
                exit();
    }

    /** Each parameter's title and flags, as the controller describes it. */
    std::map<juce::String, Steinberg::int32> flagsByTitle() const
    {
        std::map<juce::String, Steinberg::int32> result;

        if (controller == nullptr)
            return result;

        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            result[juce::String (juce::CharPointer_UTF16 (
                reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))] = info.flags;
        }

        return result;
    }

private:
    juce::DynamicLibrary library;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
};
} // namespace

TEST (HostProgramChanges, ChoicesAndTheProgramAreListsForTheHost)
{
    const ModuleController module;
    const auto flags = module.flagsByTitle();
    ASSERT_EQ (flags.size(), numParameters + 1) << "our parameters and JUCE's program parameter";

    using Info = Steinberg::Vst::ParameterInfo;

    for (const auto& [title, value] : flags)
    {
        const auto isList = (value & Info::kIsList) != 0;
        const auto wanted = title == "Model" || title == "Oversampling" || title == "Program";
        EXPECT_EQ (isList, wanted) << title << " (flags " << value << ")";
    }

    EXPECT_NE (flags.at ("Program") & Info::kIsProgramChange, 0);
    EXPECT_NE (flags.at ("Bypass") & Info::kIsBypass, 0);
}
