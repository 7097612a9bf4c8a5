/*
 * Constructs the plug-in's processor and checks the name it reports.
 */
#include "processor/EmbraxAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, ConstructsWithItsName)
{
    EmbraxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "EMBRAX");
}
