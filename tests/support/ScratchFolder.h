#pragma once

#include <juce_core/juce_core.h>

namespace embrax::test
{
/** A new empty folder under the system's temporary folder, deleted with everything in it at the end. */
struct ScratchFolder
{
    ScratchFolder()
    {
        // A name no other test program running at the same time picks.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("embrax-test-presets-" + juce::Uuid().toString());
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace embrax::test
