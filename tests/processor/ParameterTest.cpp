// The thirteen parameters as a host lists them, and the rules that turn their
// values into text and typed text back into values.

#include "ProcessorTestSupport.h"

using embrax::test::rawValue;

namespace
{
// One row per parameter. The list test walks this table and the host's list with the same index,
// so the order of the rows is checked as strictly as their content.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // These are in the parameter's own units, not the 0..1 a host works with; the test converts
    // the parameter's normalised default before it compares.
    float start, end, interval, skew, defaultValue;
    const char* defaultText;
};

// A choice or switch has no float range of its own; its start/end are the
// index range JUCE gives it, with interval 1.
const ExpectedParameter expectedParameters[] = {
    { "drive", "Drive", 0.0f, 48.0f, 0.01f, 1.0f, 12.0f, "12.0 dB" },
    { "tone", "Tone", -6.0f, 6.0f, 0.01f, 1.0f, 0.0f, "0.0 dB" },
    { "heat", "Heat", 0.0f, 100.0f, 0.01f, 1.0f, 40.0f, "40 %" },
    { "crunch", "Crunch", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0 %" },
    { "bias", "Bias", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0 %" },
    { "lowCut", "Low Cut", 20.0f, 500.0f, 0.01f, 0.3868528f, 20.0f, "20 Hz" },
    { "highCut", "High Cut", 2000.0f, 20000.0f, 0.01f, 0.5f, 20000.0f, "20.0 kHz" },
    { "mix", "Mix", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, "100 %" },
    { "output", "Output", -24.0f, 12.0f, 0.01f, 1.0f, 0.0f, "0.0 dB" },
    { "autoGain", "Auto Gain", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "On" },
    { "model", "Model", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "Tube" },
    { "oversampling", "Oversampling", 0.0f, 3.0f, 1.0f, 1.0f, 2.0f, "4x" },
    { "bypass", "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Off" },
};

juce::RangedAudioParameter& parameter (EmbraxAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Goes the way a host does: plain value to 0..1, then 0..1 to text. convertTo0to1 also snaps and
// clamps to the range, so a value outside it would be shown as the nearest end.
juce::String textFor (EmbraxAudioProcessor& processor, const char* id, float value)
{
    auto& p = parameter (processor, id);
    return p.getText (p.convertTo0to1 (value), 64);
}

// The reverse of textFor. getValueForText gives 0..1, and convertFrom0to1 limits that and snaps it
// to the interval, so the result is what the parameter would really hold after the text is typed.
float valueFor (EmbraxAudioProcessor& processor, const char* id, const juce::String& text)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getValueForText (text));
}
} // namespace

TEST (Parameters, AreListedInOrderWithTheirIdsNamesRangesAndDefaults)
{
    EmbraxAudioProcessor processor;
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), (int) ParameterIds::all.size());
    // Both size checks are ASSERTs because the loop below indexes the expected table by the host's
    // list: with a row too few it would read past the end.
    ASSERT_EQ (std::size (expectedParameters), ParameterIds::all.size()) << "a parameter missing from the table below";

    for (int index = 0; index < list.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);

        // A host's list holds plain AudioProcessorParameter pointers, which offer neither an ID
        // nor a range. A failed cast ends the test here, since the lines below dereference the
        // result.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (list[index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected.id);
        EXPECT_EQ (ranged->getName (64), expected.name);
        // JUCE orders Audio Unit parameters by this hint, so a changed one can move a parameter in
        // such a host's list.
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // The unit is already part of the text, as in "12.0 dB"; a label as well could make a host
        // show it twice.
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        // The skew gets a tolerance because the table holds a rounded decimal of a logarithm
        // (0.3868528 for the low cut).
        EXPECT_NEAR (range.skew, expected.skew, 1e-6f);
        EXPECT_FALSE (range.symmetricSkew);

        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (rawValue (processor, expected.id), expected.defaultValue) << "raw value at construction";
        EXPECT_EQ (ranged->getCurrentValueAsText(), expected.defaultText);
    }

    // The loop can't tell these types apart: a float parameter of range 0..1 with interval 1 could
    // give the same range and default as a switch.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "autoGain")), nullptr) << "a switch";
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "model")), nullptr) << "a choice";
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "oversampling")), nullptr)
        << "a choice";
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "bypass")), nullptr) << "a switch";

    // The order counts, not just the names: the raw value is an index into these lists, so 3 has
    // to mean Fuzz and an oversampling of 2 has to mean 4x.
    EXPECT_EQ (modelChoices, juce::StringArray ({ "Tube", "Tape", "Transistor", "Fuzz", "Fry" }));
    EXPECT_EQ (oversamplingChoices, juce::StringArray ({ "1x", "2x", "4x", "8x" }));
}

TEST (Parameters, FrequencySkewsPutTheCentreMidTravel)
{
    EmbraxAudioProcessor processor;
    // 100 Hz lies (100 - 20) / (500 - 20) = 1/6 up the range, and ln 0.5 / ln (1/6) = 0.38685 is
    // the skew in the table above. Changing either end of the range without the skew moves this
    // centre.
    EXPECT_NEAR (parameter (processor, "lowCut").convertFrom0to1 (0.5f), 100.0f, 0.01f);
    // A skew of 0.5 squares the position: 0.5 becomes 0.25, and 2000 + 0.25 * 18000 = 6500.
    EXPECT_NEAR (parameter (processor, "highCut").convertFrom0to1 (0.5f), 6500.0f, 0.01f);
}

TEST (Parameters, ValueToText)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // The rows sit on the edges of the rules. Tone, output and bias carry a plus sign, drive does
    // not, and zero has no sign, even when it comes from rounding -0.4. The high cut's decimals
    // are chosen by the value before rounding: below 10000 there are two, so 9999 gives "10.00
    // kHz", while 10000 gives "10.0 kHz".
    const Case cases[] = {
        { "drive", 12.0f, "12.0 dB" },
        { "drive", 0.0f, "0.0 dB" },
        { "drive", 47.26f, "47.3 dB" },
        { "tone", 2.0f, "+2.0 dB" },
        { "tone", -2.0f, "-2.0 dB" },
        { "tone", 0.0f, "0.0 dB" },
        { "tone", 1.5f, "+1.5 dB" },
        { "output", -3.0f, "-3.0 dB" },
        { "output", 12.0f, "+12.0 dB" },
        { "heat", 40.0f, "40 %" },
        { "crunch", 99.6f, "100 %" },
        { "mix", 0.0f, "0 %" },
        { "bias", 0.4f, "0 %" },
        { "bias", 0.6f, "+1 %" },
        { "bias", 15.0f, "+15 %" },
        { "bias", -30.0f, "-30 %" },
        { "bias", -0.4f, "0 %" },
        { "lowCut", 20.0f, "20 Hz" },
        { "lowCut", 500.0f, "500 Hz" },
        { "lowCut", 99.5f, "100 Hz" },
        { "highCut", 9999.0f, "10.00 kHz" },
        { "highCut", 10000.0f, "10.0 kHz" },
        { "highCut", 6500.0f, "6.50 kHz" },
        { "highCut", 16000.0f, "16.0 kHz" },
        { "highCut", 2000.0f, "2.00 kHz" },
        { "model", 3.0f, "Fuzz" },
        { "oversampling", 0.0f, "1x" },
        { "autoGain", 0.0f, "Off" },
        { "bypass", 1.0f, "On" },
    };

    EmbraxAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (textFor (processor, c.id, c.value), juce::String (c.text)) << c.id << " at " << c.value;
}

TEST (Parameters, TextToValueIsSnappedAndClamped)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };

    // A "k" in either case, with or without a space before it, multiplies by 1000, and clamping
    // comes afterwards: "5 K" is 5000, which the low cut limits to 500. A bare "800" is in Hz, so
    // the high cut raises it to 2000. Text without a number reads as 0, and a unit after the
    // number is ignored.
    const Case cases[] = {
        { "highCut", "20k", 20000.0f },    { "highCut", "30k", 20000.0f }, { "highCut", "2.5 kHz", 2500.0f },
        { "highCut", "  4.5K ", 4500.0f }, { "highCut", "800", 2000.0f },  { "lowCut", "5 K", 500.0f },
        { "lowCut", "800 Hz", 500.0f },    { "lowCut", "60 Hz", 60.0f },   { "lowCut", "0.1k", 100.0f },
        { "drive", "letters", 0.0f },      { "drive", "13.337", 13.34f },  { "drive", "-5", 0.0f },
        { "output", "+6 dB", 6.0f },       { "output", "-30", -24.0f },    { "tone", " -2.5 dB", -2.5f },
        { "mix", "150", 100.0f },          { "mix", "42 %", 42.0f },       { "bias", "-12", -12.0f },
        { "model", "Fry", 4.0f },          { "oversampling", "8x", 3.0f }, { "autoGain", "Off", 0.0f },
        { "bypass", "On", 1.0f },
    };

    EmbraxAudioProcessor processor;

    // Passing through 0..1 costs float precision, so the match is not exact, yet the tolerance is
    // tight enough to show a missing snap: an unsnapped 13.337 would be 0.003 away from 13.34.
    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (processor, c.id, c.text), c.value, 1e-3f) << c.id << " from \"" << c.text << "\"";
}

TEST (Parameters, RawValuesOfChoicesAndSwitchesAreIndices)
{
    EmbraxAudioProcessor processor;
    // The raw value is the index itself; the same setting seen by a host is 2/3, as there are four
    // choices.
    EXPECT_EQ (rawValue (processor, "oversampling"), 2.0f);
    EXPECT_EQ (rawValue (processor, "autoGain"), 1.0f);
    EXPECT_EQ (rawValue (processor, "model"), 0.0f);
    EXPECT_EQ (rawValue (processor, "bypass"), 0.0f);

    embrax::test::setParameter (processor, "model", 4.0f);
    EXPECT_EQ (rawValue (processor, "model"), 4.0f);
}

// The table wires each parameter to one field of the chain's settings, and
// the settings' own defaults (which the chain starts from before it is told
// anything) are the parameters' defaults.
TEST (Parameters, EachReachesItsOwnChainSettingAndStartsAtItsDefault)
{
    EmbraxAudioProcessor processor;
    EmbraxAudioProcessorTestAccess access (processor);
    const auto& objects = processor.getParameters();

    // Reads the one field a table row points to through its pointer to member, as a float, so that
    // switches, choices and plain numbers can all be compared with the row's default.
    const auto fieldOf = [] (const ChainSettings& settings, const ParameterInfo& info)
    {
        switch (info.kind)
        {
            case ParameterInfo::Kind::floating:
                return settings.*info.floatSetting;
            case ParameterInfo::Kind::toggle:
                return settings.*info.toggleSetting ? 1.0f : 0.0f;
            case ParameterInfo::Kind::choice:
                // Leaves the switch for the return below, which handles choices; that way the
                // lambda has a return after the switch and does not end without a value.
                break;
        }

        return (float) (settings.*info.choiceSetting);
    };

    const ChainSettings unset;
    ASSERT_EQ (objects.size(), (int) numParameters);

    for (size_t i = 0; i < numParameters; ++i)
    {
        // Row i is paired with the host's parameter i, so the table has to keep the order in which
        // the parameters are listed.
        const auto& info = parameterTable[i];
        SCOPED_TRACE (info.id);
        EXPECT_EQ (fieldOf (unset, info), info.defaultValue) << "ChainSettings' own default";
        EXPECT_EQ (fieldOf (access.parameterSettings(), info), info.defaultValue) << "the parameter's default";

        auto& parameter = *objects[(int) i];
        const auto before = access.parameterSettings();
        const auto oldValue = parameter.getValue();
        // Jumps to the far end so that the change can't be missed: drive rests at 12 of 48, which
        // is 0.25, and goes to 1.0, while the high cut rests at 1.0 and goes to 0.
        parameter.setValue (oldValue > 0.5f ? 0.0f : 1.0f);
        const auto after = access.parameterSettings();
        // Worked out from what the parameter now holds, in its own units, since the settings hold
        // 48 for drive and not 1.0.
        const auto wanted =
            dynamic_cast<juce::RangedAudioParameter&> (parameter).convertFrom0to1 (parameter.getValue());
        EXPECT_EQ (fieldOf (after, info), wanted) << "its field follows it";

        // Catches two rows wired to one field: moving the first would move the value read for the
        // second.
        for (const auto& other : parameterTable)
        {
            // Rows are told apart by address, which works because both loop variables are
            // references into the same table.
            if (&other != &info)
            {
                EXPECT_EQ (fieldOf (after, other), fieldOf (before, other)) << other.id << " moved with it";
            }
        }

        // Put back so that the next row is tried with the others at their defaults.
        parameter.setValue (oldValue);
    }
}

// What tooltips show: a line on what each parameter does, and its range in its own texts.
TEST (Parameters, EachHasADescriptionAndARangeText)
{
    for (const auto& info : parameterTable)
        EXPECT_GT (juce::String (info.description).length(), 10) << info.id;

    // The ends follow the same text rules as the values: drive has no plus sign, bias has one, and
    // the high cut goes from two decimals to one.
    EXPECT_EQ (findParameterInfo ("drive")->rangeText(), "0.0 dB to 48.0 dB");
    EXPECT_EQ (findParameterInfo ("bias")->rangeText(), "-100 % to +100 %");
    EXPECT_EQ (findParameterInfo ("highCut")->rangeText(), "2.00 kHz to 20.0 kHz");
    // A choice has no meaningful span, so its names are listed in index order instead.
    EXPECT_EQ (findParameterInfo ("model")->rangeText(), "Tube, Tape, Transistor, Fuzz, Fry");
    EXPECT_EQ (findParameterInfo ("bypass")->rangeText(), "Off or On");
    EXPECT_EQ (findParameterInfo ("nothing"), nullptr);
}
