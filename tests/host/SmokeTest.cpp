/*
 * Passes if a file or folder exists at EMBRAX_VST3_PATH, without loading it.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

TEST (HostSmoke, FindsTheBuiltModule) { EXPECT_TRUE (juce::File (EMBRAX_VST3_PATH).exists()) << EMBRAX_VST3_PATH; }
