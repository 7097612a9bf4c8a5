// The editor's last size, saved with the plug-in's state and given to the
// next editor that opens: after a save and restore, with a host's own scale,
// and from states that hold no size or a damaged one (which read as before).

#include "ProcessorTestSupport.h"
#include "editor/EmbraxAudioProcessorEditor.h"

#include <memory>

using embrax::test::rawValue;
using embrax::test::setParameter;
using embrax::test::stateOf;

namespace
{
std::unique_ptr<juce::AudioProcessorEditor> openEditor (EmbraxAudioProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
}

/** A state block with its "EDITOR" element replaced by one with these attributes (or removed). */
juce::MemoryBlock withEditorElement (const juce::MemoryBlock& state, const juce::StringPairArray& attributes)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    EXPECT_NE (xml, nullptr);

    if (auto* editor = xml->getChildByName ("EDITOR"))
        xml->removeChildElement (editor, true);

    if (attributes.size() > 0)
    {
        auto* editor = xml->createNewChildElement ("EDITOR");

        for (const auto& key : attributes.getAllKeys())
            editor->setAttribute (key, attributes[key]);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::StringPairArray sizeAttributes (const char* width, const char* height)
{
    juce::StringPairArray attributes;
    attributes.set ("width", width);
    attributes.set ("height", height);
    return attributes;
}
} // namespace

TEST (EditorSizeState, AResizedEditorReopensAtItsSizeAfterASaveAndRestore)
{
    EmbraxAudioProcessor saved;
    {
        auto editor = openEditor (saved);
        editor->setSize (1140, 1380);
    }

    auto reopened = openEditor (saved);
    EXPECT_EQ (reopened->getBounds(), juce::Rectangle<int> (1140, 1380)) << "reopened in the same session";
    reopened.reset();

    EmbraxAudioProcessor restored;
    const auto state = stateOf (saved);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (openEditor (restored)->getBounds(), juce::Rectangle<int> (1140, 1380)) << "opened after a restore";

    // The size is the editor's, not the parameters': it does not stay in their tree, and the
    // next save writes it once.
    EXPECT_FALSE (restored.parameters.copyState().getChildWithName ("EDITOR").isValid());
    const auto again =
        juce::AudioProcessor::getXmlFromBinary (stateOf (restored).getData(), (int) stateOf (restored).getSize());
    ASSERT_NE (again, nullptr);
    int editorElements = 0;

    for (auto* child : again->getChildIterator())
        editorElements += child->hasTagName ("EDITOR") ? 1 : 0;

    EXPECT_EQ (editorElements, 1);
}

TEST (EditorSizeState, AHostsScaleStaysTheHostsAndIsNotSaved)
{
    EmbraxAudioProcessor processor;
    {
        auto editor = openEditor (processor);
        editor->setSize (912, 1104);
        editor->setScaleFactor (2.0f); // as a host's content scale reaches the editor
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (912, 1104)) << "the scale is a transform";
    }

    EXPECT_EQ (processor.getEditorSize(), juce::Rectangle<int> (912, 1104)) << "saved in the editor's own pixels";
}

TEST (EditorSizeState, StatesWithoutASizeOrWithADamagedOneReadAsBefore)
{
    EmbraxAudioProcessor source;
    setParameter (source, ParameterIds::drive, 17.0f);
    const auto plain = stateOf (source);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("EDITOR"), nullptr) << "no size is saved before an editor has opened";

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        juce::Rectangle<int> wantedEditor;
    };

    const Case cases[] = {
        { "no size", plain, { 760, 920 } },
        { "a size above the limits", withEditorElement (plain, sizeAttributes ("99999", "5")), { 1520, 1840 } },
        { "a size below the limits", withEditorElement (plain, sizeAttributes ("100", "120")), { 456, 552 } },
        { "a size of the wrong ratio", withEditorElement (plain, sizeAttributes ("1140", "900")), { 1140, 1380 } },
        { "no numbers", withEditorElement (plain, sizeAttributes ("wide", "tall")), { 760, 920 } },
        { "a negative size", withEditorElement (plain, sizeAttributes ("-800", "-900")), { 760, 920 } },
        { "a size that is not a number", withEditorElement (plain, sizeAttributes ("nan", "inf")), { 760, 920 } },
    };

    for (const auto& c : cases)
    {
        EmbraxAudioProcessor restored;
        restored.setStateInformation (c.state.getData(), (int) c.state.getSize());
        EXPECT_FLOAT_EQ (rawValue (restored, ParameterIds::drive), 17.0f) << c.name << ": the parameters restore";
        EXPECT_EQ (openEditor (restored)->getBounds(), c.wantedEditor) << c.name;
    }
}
