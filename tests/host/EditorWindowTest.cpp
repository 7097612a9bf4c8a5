// The editor of the built EMBRAX.vst3 in a real window on the desktop, as a
// host shows it: opened, resized through the host's frame, closed and opened
// again several times while audio keeps running. Needs a display (the test
// script runs the suite under Xvfb); skipped without one.

#include "editor/BareXServer.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

using embrax::test::closeEditor;
using embrax::test::HostedPlugin;
using embrax::test::pumpMessages;
using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;

namespace
{

/** A plain host window holding the hosted editor without owning it. */
struct HostWindow : juce::DocumentWindow
{
    HostWindow() :
        juce::DocumentWindow ("EMBRAX", juce::Colours::black, juce::DocumentWindow::closeButton, true)
    {
    }
    void closeButtonPressed() override { setVisible (false); }
};

} // namespace

TEST (EditorWindow, OpensResizesClosesAndReopensOnTheDesktop)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    ASSERT_TRUE (plugin.prepare (48000.0, 512, 2));
    ASSERT_TRUE (plugin->hasEditor());

    struct Request
    {
        int width, height;
        int expectedWidth, expectedHeight;
    };

    // The host asks; the plug-in's constraints answer through the VST3 frame.
    const Request requests[] {
        { 1140, 1380, 1140, 1380 }, // 1.5 times: allowed as it is
        { 300, 300, 456, 552 }, // below the minimum
        { 4000, 4000, 1520, 1840 }, // above the maximum
        { 760, 920, 760, 920 },
    };

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("open number " + std::to_string (round + 1));

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "the hosted instance gave no editor";

        HostWindow window;
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessages (150);

        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), 760) << "default width";
        EXPECT_EQ (editor->getHeight(), 920) << "default height";

        for (const auto& r : requests)
        {
            editor->setSize (r.width, r.height);
            pumpMessages (60);
            EXPECT_NEAR (editor->getWidth(), r.expectedWidth, 1) << "asked for " << r.width << " x " << r.height;
            EXPECT_NEAR (editor->getHeight(), r.expectedHeight, 2) << "asked for " << r.width << " x " << r.height;
        }

        plugin.processBlocks (8); // audio keeps flowing with the window open

        // Deleted inside its window, before the window changes again, and as a
        // careful host deletes it (see closeEditor).
        closeEditor (editor);
        pumpMessages (50);
        window.clearContentComponent();
        window.setVisible (false);
        pumpMessages (20);

        EXPECT_EQ (plugin->getActiveEditor(), nullptr) << "the instance forgot its closed editor";
    }

    plugin.processBlocks (4);
    EXPECT_EQ (plugin->getNumPrograms(), 5) << "the instance still answers after the last close";
}

TEST (EditorWindow, ReopensAtTheSizeSavedWithTheHostsSession)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";

    // One session: the editor resized through the host's frame, then the session saved.
    juce::MemoryBlock session;
    {
        HostedPlugin plugin;
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window;
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessages (150);
        editor->setSize (1140, 1380);
        pumpMessages (250);
        EXPECT_EQ (editor->getWidth(), 1140);
        closeEditor (editor);
        pumpMessages (50);
        window.clearContentComponent();
        plugin->getStateInformation (session);
    }

    // The session reopened in a new instance: the editor opens at the size it had.
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
    plugin->setStateInformation (session.getData(), (int) session.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostWindow window;
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    pumpMessages (250);
    EXPECT_NEAR (editor->getWidth(), 1140, 1) << "width after reopening the session";
    EXPECT_NEAR (editor->getHeight(), 1380, 2) << "height after reopening the session";
    closeEditor (editor);
    pumpMessages (50);
    window.clearContentComponent();
}
