// The processor against what a host or a damaged project can throw at it:
// non-finite input samples, state blocks and typed texts that are no numbers,
// and the audio thread running flat out while the message thread saves and
// restores state, applies presets, moves every parameter, switches the
// oversampling and an editor's timers read the published peaks and the FIFO.
// The last one is the test the ThreadSanitizer configuration runs.

#include "processor/EmbraxAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

void prepare (EmbraxAudioProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    processor.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void setPlain (EmbraxAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float plainValue (EmbraxAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

//==============================================================================
struct NonFiniteCase
{
    const char* name;
    int numChannels;
    float badValue;
    int firstBadSample, numBadSamples; // within each damaged block
    bool onlyFirstChannel;
};

class ReliabilityNonFiniteInput : public ::testing::TestWithParam<NonFiniteCase>
{
};

/** A state block as the processor writes one: magic, length, the text and its zero. */
juce::MemoryBlock stateBlockOf (const juce::String& text)
{
    juce::MemoryBlock block;
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.getNumBytesAsUTF8();
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return block;
}
} // namespace

TEST_P (ReliabilityNonFiniteInput, OutputStaysFiniteAndEqualsProcessingSilenceInTheirPlace)
{
    // Two processors get the same noise; in blocks 10 to 12 one of them gets
    // non-finite samples where the other gets zeros. Their outputs must agree
    // to the bit throughout: non-finite samples count as silence, the chain
    // recovers at once, and finite input is processed exactly as before.
    const auto& testCase = GetParam();
    constexpr int blockSize = 480;

    EmbraxAudioProcessor damaged, reference;

    for (auto* processor : { &damaged, &reference })
    {
        processor->setCurrentProgram (3); // "Fuzz Pedal": the model with memory, heavy drive
        setPlain (*processor, ParameterIds::oversampling, 3.0f);
        prepare (*processor, testCase.numChannels, 48000.0, blockSize);
    }

    juce::Random random (42);
    juce::MidiBuffer midi;

    for (int block = 0; block < 30; ++block)
    {
        juce::AudioBuffer<float> a (testCase.numChannels, blockSize);

        for (int channel = 0; channel < testCase.numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                a.setSample (channel, i, random.nextFloat() * 1.6f - 0.8f);

        juce::AudioBuffer<float> b (a);

        if (block >= 10 && block <= 12)
            for (int channel = 0; channel < (testCase.onlyFirstChannel ? 1 : testCase.numChannels); ++channel)
                for (int i = testCase.firstBadSample; i < testCase.firstBadSample + testCase.numBadSamples; ++i)
                {
                    a.setSample (channel, i, testCase.badValue);
                    b.setSample (channel, i, 0.0f);
                }

        damaged.processBlock (a, midi);
        reference.processBlock (b, midi);

        for (int channel = 0; channel < testCase.numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_TRUE (std::isfinite (a.getSample (channel, i)))
                    << "block " << block << ", channel " << channel << ", sample " << i << " is "
                    << a.getSample (channel, i) << ", wanted a finite sample";
                ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                    << "block " << block << ", channel " << channel << ", sample " << i
                    << ": output differs from processing zeros in place of the non-finite input";
            }
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_TRUE (std::isfinite (damaged.analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::input, channel)))
            << "input peak " << channel;
        EXPECT_TRUE (std::isfinite (damaged.analysisFeed.readSide().takePeak (AnalysisFeed::Peaks::output, channel)))
            << "output peak " << channel;
    }

    EXPECT_TRUE (std::isfinite (damaged.analysisFeed.readSide().takeDrivePeak()));
}

INSTANTIATE_TEST_SUITE_P (Patterns,
                          ReliabilityNonFiniteInput,
                          ::testing::Values (NonFiniteCase { "OneNaN", 2, notANumber, 100, 1, false },
                                             NonFiniteCase { "OnePositiveInfinity", 2, infinity, 0, 1, false },
                                             NonFiniteCase { "NegativeInfinityRun", 2, -infinity, 200, 64, false },
                                             NonFiniteCase { "WholeBlocksOfNaN", 2, notANumber, 0, 480, false },
                                             NonFiniteCase { "NaNOnTheLeftOnly", 2, notANumber, 10, 300, true },
                                             NonFiniteCase { "MonoInfinity", 1, infinity, 479, 1, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (ReliabilityDamagedState, ValuesThatAreNoNumbersAreRefusedWhole)
{
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::drive, 20.0f);
    setPlain (processor, ParameterIds::mix, 50.0f);
    processor.setCurrentProgram (2);
    setPlain (processor, ParameterIds::drive, 20.0f);

    for (const auto* damagedValue : { "nan", "-nan", "NaN" })
    {
        juce::XmlElement xml ("EMBRAX");
        xml.setAttribute ("program", 4);
        auto* drive = xml.createNewChildElement ("PARAM");
        drive->setAttribute ("id", "drive");
        drive->setAttribute ("value", "30");
        auto* mix = xml.createNewChildElement ("PARAM");
        mix->setAttribute ("id", "mix");
        mix->setAttribute ("value", damagedValue);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (plainValue (processor, ParameterIds::drive), 20.0f)
            << "a block with mix \"" << damagedValue << "\" moved drive";
        EXPECT_TRUE (std::isfinite (plainValue (processor, ParameterIds::mix)))
            << "mix \"" << damagedValue << "\" was restored as " << plainValue (processor, ParameterIds::mix);
        EXPECT_EQ (processor.getCurrentProgram(), 2)
            << "a block with mix \"" << damagedValue << "\" changed the program";
    }

    // An infinity is no value a save ever writes either: refused the same way.
    juce::XmlElement xml ("EMBRAX");
    auto* drive = xml.createNewChildElement ("PARAM");
    drive->setAttribute ("id", "drive");
    drive->setAttribute ("value", "inf");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (plainValue (processor, ParameterIds::drive), 20.0f) << "a block with drive \"inf\" was applied";
}

TEST (ReliabilityDamagedState, TextThatIsNotUtf8IsRefusedBeforeParsing)
{
    // A block of the right shape whose XML text is broken UTF-8: JUCE's parser
    // would read past the end of it.
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::drive, 20.0f);

    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBRAX program=\"1\"><PARAM id=\"drive\" "
                             "value=\"40\"/></EMBRAX>");
    juce::MemoryBlock block;
    const juce::uint32 magic = 0x21324356;
    block.append (&magic, 4);
    const auto length = (juce::uint32) text.getNumBytesAsUTF8() + 2;
    block.append (&length, 4);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const unsigned char broken[] = { 0xff, 0xfe, 0 };
    block.append (broken, sizeof (broken));

    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (plainValue (processor, ParameterIds::drive), 20.0f) << "a block with broken UTF-8 was applied";
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (ReliabilityDamagedState, AnAttributeGivenTwiceIsRefused)
{
    // Malformed XML that JUCE's parser accepts: which of the two values a
    // parameter would follow changes with every save and restore.
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::oversampling, 1.0f);

    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBRAX program=\"3\"><PARAM "
                             "id=\"oversampling\" value=\"2.0\" value=\"0.0\"/></EMBRAX>");
    const auto block = stateBlockOf (text);

    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (plainValue (processor, ParameterIds::oversampling), 1.0f)
        << "a block repeating an attribute was applied";
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (ReliabilityDamagedState, BinaryAttributesAnnouncingMoreThanTheyCarryAreRefusedBeforeAnyAllocation)
{
    // JUCE's value tree reads "base64:name" as binary data of the size before
    // the dot and allocates that size first: "-1.5" is 2^64 - 1 bytes, which
    // threw out of the restore. A size its characters could hold still reads.
    struct Case
    {
        const char* attributes;
        bool refused;
    };

    for (const auto& c : { Case { "base64:value=\"-1.5\"", true },
                           Case { "base64:value=\"2000000000.A\"", true },
                           Case { "base64:extra=\"-7.\"", true },
                           Case { "value=\"2\" base64:extra=\"3.abcd\"", false } })
    {
        SCOPED_TRACE (c.attributes);
        EmbraxAudioProcessor processor;
        setPlain (processor, ParameterIds::oversampling, 1.0f);

        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBRAX program=\"3\"><PARAM "
                                        "id=\"oversampling\" ")
                          + c.attributes + "/></EMBRAX>";
        const auto block = stateBlockOf (text);

        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (plainValue (processor, ParameterIds::oversampling), c.refused ? 1.0f : 2.0f);
        EXPECT_EQ (processor.getCurrentProgram(), c.refused ? 0 : 3);
    }
}

TEST (ReliabilityDamagedState, AProcessingInstructionInsideTheTreeIsRefusedNotLoopedOn)
{
    // JUCE 7's parser goes round for ever on "<?...?>" followed by text inside
    // an element; the restore must come back, and change nothing.
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::drive, 20.0f);

    for (const auto* inside : { "a<?x?>b", "<?x?> text", "<PARAM id=\"mix\" value=\"10\"/><?pi?>\n z" })
    {
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBRAX program=\"2\">") + inside
                          + "<PARAM id=\"drive\" value=\"40\"/></EMBRAX>";
        const auto block = stateBlockOf (text);

        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (plainValue (processor, ParameterIds::drive), 20.0f) << "a block with " << inside << " was applied";
        EXPECT_EQ (processor.getCurrentProgram(), 0);
    }
}

TEST (ReliabilityDamagedState, ATreeThatWouldNotReadBackOnceSavedIsRefused)
{
    // The fuzzer's smallest find: an element named by an overlong UTF-8 "-"
    // (C1 AD), which JUCE reads as "-" and then cannot read back once written.
    // Accepting it would make the next save of the project unreadable.
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::drive, 20.0f);

    const std::string text ("<EMBRAX><\xc1\xad></");
    juce::MemoryBlock block;
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.size();
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.c_str(), text.size() + 1);

    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (plainValue (processor, ParameterIds::drive), 20.0f) << "a tree that would not read back was applied";

    // And whatever was accepted always reads back.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr);
}

TEST (ReliabilityDamagedState, WellFormedNonAsciiTextIsStillAccepted)
{
    // The strict UTF-8 check refuses overlong forms, not honest characters.
    EmbraxAudioProcessor processor;
    const std::string text (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <EMBRAX program=\"1\" note=\"\xc3\xa9\xe2\x82\xac"
        "\xf0\x9f\x94\xa5\"><PARAM id=\"drive\" value=\"40\"/></EMBRAX>");
    juce::MemoryBlock block;
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.size();
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.c_str(), text.size() + 1);

    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (plainValue (processor, ParameterIds::drive), 40.0f)
        << "a block with well-formed non-ASCII text was refused";
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}

TEST (ReliabilityDamagedState, AnExponentTooLongToReadIsRefused)
{
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::drive, 20.0f);

    juce::XmlElement xml ("EMBRAX");
    auto* drive = xml.createNewChildElement ("PARAM");
    drive->setAttribute ("id", "drive");
    drive->setAttribute ("value", "1e7000000709551");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (plainValue (processor, ParameterIds::drive), 20.0f) << "a block with an unreadable exponent was applied";
}

TEST (ReliabilityDamagedState, APartialStateGivesDefaultsForTheRestAndSurvivesTheNextSave)
{
    // A block naming only some parameters (an older project, a hand-made
    // preset) sets those, and every other parameter to its default, as JUCE's
    // value tree state does; a save made afterwards reopens exactly so.
    EmbraxAudioProcessor processor;
    setPlain (processor, ParameterIds::drive, 30.0f);
    setPlain (processor, ParameterIds::model, 3.0f);

    juce::XmlElement xml ("EMBRAX");
    auto* mix = xml.createNewChildElement ("PARAM");
    mix->setAttribute ("id", "mix");
    mix->setAttribute ("value", 40.0);
    juce::MemoryBlock partial;
    juce::AudioProcessor::copyXmlToBinary (xml, partial);
    processor.setStateInformation (partial.getData(), (int) partial.getSize());

    EXPECT_EQ (plainValue (processor, ParameterIds::mix), 40.0f);
    EXPECT_EQ (plainValue (processor, ParameterIds::drive), 12.0f) << "drive, not in the block, wanted its default";
    EXPECT_EQ (plainValue (processor, ParameterIds::model), 0.0f) << "model, not in the block, wanted its default";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    EmbraxAudioProcessor reopened;
    setPlain (reopened, ParameterIds::drive, 44.0f);
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto* id : ParameterIds::all)
        EXPECT_EQ (plainValue (reopened, id), plainValue (processor, id))
            << id << " came back from the save as " << plainValue (reopened, id) << ", wanted "
            << plainValue (processor, id);
}

TEST (ReliabilityParameterText, TextThatIsNoNumberGivesZeroNotNaN)
{
    EmbraxAudioProcessor processor;

    for (const auto* id : ParameterIds::all)
    {
        auto* parameter = processor.parameters.getParameter (id);

        for (const auto* text :
             { "nan", "NaN Hz", " -nan k", "inf", "-inf dB", "1e7000000709551", "-2E-99999999999 k" })
        {
            const auto normalised = parameter->getValueForText (text);
            EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f)
                << "text \"" << text << "\" gave " << id << " the normalised value " << normalised
                << ", wanted one in 0 .. 1";
        }
    }

    // "no number gives 0", then clamped to the range.
    auto* lowCut = processor.parameters.getParameter (ParameterIds::lowCut);
    EXPECT_FLOAT_EQ (lowCut->convertFrom0to1 (lowCut->getValueForText ("nan")), 20.0f);
    auto* drive = processor.parameters.getParameter (ParameterIds::drive);
    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValueForText ("nan dB")), 0.0f);

    // An exponent too long for JUCE's reader still means what it says.
    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValueForText ("1e7000000709551")), 48.0f);
    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValueForText ("5e-0000000000000000001")), 0.5f);
    EXPECT_EQ (ParameterText::withBoundedExponents ("3e000012 dB"), "3e12 dB");

    // An overlong zero (C0 80) ends the text; the digits after it must not be
    // joined to the exponent before it.
    // Built as the text fuzzer builds its strings, with the byte count given:
    // JUCE's String from a bare UTF-8 pointer overruns on such sequences.
    static const char overlongZero[] = "0e\xc0\x80"
                                       "20000000000000001";
    const auto withOverlongZero = juce::String::fromUTF8 (overlongZero, (int) sizeof (overlongZero) - 1);
    EXPECT_FALSE (std::isnan (drive->getValueForText (withOverlongZero)));

    // Nor may an overlong "9" (E0 80 B9) after an exponent become a plain one.
    static const char overlongNine[] = "-55e55551\xe0\x80\xb9"
                                       "05555555";
    const auto withOverlongNine = juce::String::fromUTF8 (overlongNine, (int) sizeof (overlongNine) - 1);
    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValueForText (withOverlongNine)), 0.0f);

    // The reader decodes the exponent's "E", so an overlong one (C1 85) must
    // have its long exponent bounded too (the text fuzzer's find).
    static const char overlongE[] = "24521840000\xc1\x85"
                                    "0245218400000";
    const auto withOverlongE = juce::String::fromUTF8 (overlongE, (int) sizeof (overlongE) - 1);
    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValueForText (withOverlongE)), 48.0f);
    EXPECT_EQ (ParameterText::withBoundedExponents (withOverlongE), "24521840000E9999");
}

//==============================================================================
namespace
{
/** Runs every timer of an editor's component tree once, as the message loop would. */
void tickTimers (juce::Component& component)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&component))
        timer->timerCallback();

    for (auto* child : component.getChildren())
        tickTimers (*child);
}
} // namespace

TEST (ReliabilityConcurrency, AudioRunsWhileTheMessageThreadSavesRestoresEditsAndAnEditorReads)
{
    EmbraxAudioProcessor processor;
    prepare (processor, 2, 48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> storage (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (9);

            while (running.load())
            {
                const auto length = 1 + random.nextInt (512);
                juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, length);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < length; ++i)
                        buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

                // As JUCE's VST3 client passes on a program change that comes
                // with the process call's parameter changes.
                if (random.nextInt (50) == 0)
                    processor.setCurrentProgram (random.nextInt (5));

                processor.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < length; ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            allFinite.store (false);

                blocksProcessed.fetch_add (1);
            }
        });

    juce::Random random (10);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    constexpr int numRounds = 300;

    for (int round = 0; round < numRounds; ++round)
    {
        switch (round % 6)
        {
            case 0:
                processor.getStateInformation (state);
                break;
            case 1:
                processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            case 2:
                processor.setCurrentProgram (random.nextInt (5));
                break;
            case 3:
                for (const auto* id : ParameterIds::all)
                    processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
                break;
            case 4:
                setPlain (processor, ParameterIds::oversampling, (float) random.nextInt (4));
                break;
            default:
                setPlain (processor, ParameterIds::model, (float) random.nextInt (5));
                break;
        }

        // The editor's meters read and clear the peaks, its display drains the FIFO.
        tickTimers (*editor);

        // Let the audio thread run between the rounds.
        const auto target = blocksProcessed.load() + 1;
        for (int wait = 0; wait < 1000 && blocksProcessed.load() < target; ++wait)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    running.store (false);
    audio.join();
    editor.reset();

    EXPECT_TRUE (allFinite.load()) << "the audio thread saw a non-finite output sample";
    EXPECT_GE (blocksProcessed.load(), numRounds) << "the audio thread processed too few blocks to overlap the edits";
}

TEST (ReliabilityConcurrency, HostStateCallsOnAnotherThreadMeetTheEditorsSlotsAndUndo)
{
    // Some hosts save and restore from a thread of their own while the editor
    // switches slots, chooses presets and undoes on the message thread.
    EmbraxAudioProcessor processor;
    auto& session = processor.presetSession;
    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };

    std::thread host (
        [&]
        {
            juce::MemoryBlock state;
            juce::Random random (4);

            while (running.load())
            {
                processor.getStateInformation (state);

                if (random.nextInt (3) == 0)
                    processor.setStateInformation (state.getData(), (int) state.getSize());

                if (random.nextInt (5) == 0)
                    processor.setCurrentProgram (random.nextInt (5));

                rounds.fetch_add (1);
            }
        });

    juce::Random random (11);

    // At least 300 rounds here and 100 on the host's thread, so that the two overlap.
    for (int round = 0; round < 300 || (rounds.load() < 100 && round < 1000000); ++round)
    {
        switch (round % 5)
        {
            case 0:
                session.switchSlot();
                break;
            case 1:
                session.chooseFactory (random.nextInt (5));
                break;
            case 2:
                session.chooseUserValues ("Mine", session.factoryValues (random.nextInt (5)));
                break;
            case 3:
                session.undo();
                break;
            default:
            {
                auto* drive = processor.parameters.getParameter (ParameterIds::drive);
                drive->beginChangeGesture();
                drive->setValueNotifyingHost (random.nextFloat());
                drive->endChangeGesture();
                break;
            }
        }

        juce::ignoreUnused (session.isModified(), session.getChosenName());
    }

    running.store (false);
    host.join();
    EXPECT_GE (rounds.load(), 100) << "the host's thread made too few calls to overlap the editor's";
}

TEST (ReliabilityHostValues, NonFiniteNormalisedValuesDoNotPoisonTheOutput)
{
    // A host's automation lane with a broken point: JUCE stores a NaN as it is
    // (infinities are clamped). The processor ignores such a reading, so the
    // output stays finite and comes back once the parameter is sane again.
    EmbraxAudioProcessor processor;
    prepare (processor, 2, 48000.0, 256);
    juce::MidiBuffer midi;

    const auto processAndCheck = [&] (const juce::String& what)
    {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            buffer.setSample (1, i, -0.5f);
        }

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                {
                    ADD_FAILURE() << what << ": output sample " << i << " of channel " << channel << " is "
                                  << buffer.getSample (channel, i) << ", wanted a finite sample";
                    return;
                }
    };

    for (const auto* id : ParameterIds::all)
    {
        auto* parameter = processor.parameters.getParameter (id);

        for (const auto bad : { notANumber, infinity, -infinity })
        {
            parameter->setValueNotifyingHost (bad);
            processAndCheck (juce::String (id) + " at normalised " + juce::String (bad));
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            processAndCheck (juce::String (id) + " back at its default");
        }
    }
}
