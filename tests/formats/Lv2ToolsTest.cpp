// EMBRAX.lv2 as lilv's own tools (lv2ls, lv2info) read the bundle: the URI,
// the ports, the parameters, the presets and the latency port.

#include "formats/OutsideHosts.h"

#include "processor/Parameters.h"

using namespace embrax::test;

namespace
{
// The options go in front of the URI. hostEnvironment() is called without a JACK server, since
// lv2info only reads the bundle's files, and its LV2_PATH is what leads lilv to the bundle under
// test.
juce::String lv2info (const juce::StringArray& extraArguments = {})
{
    juce::StringArray arguments { "lv2info" };
    arguments.addArray (extraArguments);
    arguments.add ("urn:quorvel:embrax");
    return Process::output (arguments, hostEnvironment());
}

/** The lines of lv2info's block for one port, from "Port N:" to the next blank line. */
juce::String portBlock (const juce::String& info, int index)
{
    // The colon closes the number, so that index 1 finds "Port 1:" and not "Port 10:". A port that
    // isn't listed gives an empty string, which the check on port 9 below relies on; a block with
    // no blank line after it runs to the end of the text.
    const auto start = info.indexOf ("Port " + juce::String (index) + ":");
    return start < 0 ? juce::String() : info.substring (start).upToFirstOccurrenceOf ("\n\n", false, false);
}
} // namespace

// Both comparisons are for equality after trimming the final newline, so a second plug-in in the
// LV2_PATH folder would fail them as surely as a missing one.
TEST (Lv2Tools, Lv2lsFindsThePluginUnderItsUri)
{
    EXPECT_EQ (Process::output ({ "lv2ls" }, hostEnvironment()).trim(), "urn:quorvel:embrax");
    EXPECT_EQ (Process::output ({ "lv2ls", "-n" }, hostEnvironment()).trim(), "EMBRAX");
}

TEST (Lv2Tools, Lv2infoShowsPortsLatencyPresetsAndFeatures)
{
    const auto info = lv2info();
    // An assertion, because without a listing each check below would fail for the same reason; the
    // later ones are expectations, so that one run shows all that differ.
    ASSERT_TRUE (info.contains ("Name:              EMBRAX")) << info;
    EXPECT_TRUE (info.contains ("Has latency:       yes, reported by port 6")) << info;

    // What JUCE's LV2 client needs of a host, which lv2apply lacks and jalv has.
    for (const auto* feature : { "http://lv2plug.in/ns/ext/options#options",
                                 "http://lv2plug.in/ns/ext/urid#map",
                                 "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" })
        EXPECT_TRUE (info.fromFirstOccurrenceOf ("Required Features:", false, false)
                         .upToFirstOccurrenceOf ("Optional Features:", false, false)
                         .contains (feature))
            << feature;

    EXPECT_TRUE (info.contains ("Extension Data:    http://lv2plug.in/ns/ext/state#interface")) << info;

    // The names are looked for only between the two headings. With no "Presets:" heading the text
    // is empty and all five names fail.
    const auto presets =
        info.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false);

    for (const auto* name : { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" })
        EXPECT_TRUE (presets.contains (name)) << name << " in " << presets;

    struct Port
    {
        int index;
        const char* symbol;
        const char* type;
        const char* designation;
    };

    const Port ports[] = {
        { 0, "audio_in_1", "lv2core#AudioPort", "ext/port-groups#left" },
        { 1, "audio_in_2", "lv2core#AudioPort", "ext/port-groups#right" },
        { 2, "audio_out_1", "lv2core#AudioPort", "ext/port-groups#left" },
        { 3, "audio_out_2", "lv2core#AudioPort", "ext/port-groups#right" },
        { 4, "in", "atom#AtomPort", "lv2core#control" }, // the parameters arrive here
        { 5, "out", "atom#AtomPort", "lv2core#control" },
        { 6, "latency", "lv2core#ControlPort", "lv2core#latency" },
        { 8, "enabled", "lv2core#ControlPort", "lv2core#enabled" }, // the bypass
    };

    for (const auto& port : ports)
    {
        const auto block = portBlock (info, port.index);
        // Adds the port's whole block to the message of a failure in this round of the loop, since
        // the expectations below print only their conditions.
        SCOPED_TRACE (block.toStdString());
        EXPECT_TRUE (block.contains (juce::String ("Symbol:      ") + port.symbol));
        EXPECT_TRUE (block.contains (port.type));
        EXPECT_TRUE (block.contains (juce::String ("Designation: http://lv2plug.in/ns/") + port.designation));
    }

    EXPECT_TRUE (portBlock (info, 6).contains ("reportsLatency"));
    EXPECT_TRUE (portBlock (info, 8).contains ("Default:     1.000000")) << "enabled unless the host bypasses it";
    EXPECT_TRUE (portBlock (info, 9).isEmpty()) << "no control port per parameter: they travel as patch messages";
}

TEST (Lv2Tools, TheThirteenParametersAreWritableAndReadable)
{
    const auto description = juce::File (EMBRAX_TEST_OUTPUT_DIR).getChildFile ("outside-hosts/lv2info.ttl");
    // A description left by an earlier run would otherwise pass for the output of this one. The
    // text that lv2info prints is ignored; only the file it writes for -p counts.
    description.deleteFile();
    lv2info ({ "-p", description.getFullPathName() });
    const auto text = description.loadFileAsString();
    ASSERT_TRUE (text.isNotEmpty());

    for (const auto* property : { "patch#writable>", "patch#readable>" })
    {
        // In Turtle a semicolon ends a property's list of values and commas separate them. The
        // token "<urn:quorvel:embrax:drive>" becomes "drive": the prefix is cut off in front, then
        // the closing bracket.
        const auto list = text.fromFirstOccurrenceOf (property, false, false).upToFirstOccurrenceOf (";", false, false);
        juce::StringArray ids;

        for (const auto& token : juce::StringArray::fromTokens (list, " ,\t\n", ""))
            if (token.startsWith ("<urn:quorvel:embrax:"))
                ids.add (token.fromFirstOccurrenceOf ("<urn:quorvel:embrax:", false, false).dropLastCharacters (1));

        // The count complements the search below: together they show that each expected ID is
        // there and that no additional one has slipped in.
        EXPECT_EQ (ids.size(), (int) ParameterIds::all.size()) << property << list;

        for (const auto* id : ParameterIds::all)
            EXPECT_TRUE (ids.contains (id)) << id << " is not " << property;
    }
}

TEST (Lv2Tools, ADistortionPluginWithSwitchesChoicesAndFactoryPresetsInFilesOfTheirOwn)
{
    // Hosts show a switch as a toggle and a choice as steps from the value's
    // type; they take presets written into manifest.ttl for the user's own.
    const auto bundle = juce::File (EMBRAX_LV2_PATH);

    // lilv names the class from LV2's own description of the classes, which
    // it finds beside the plug-in's bundle here.
    const auto classes = juce::File (EMBRAX_TEST_OUTPUT_DIR).getChildFile ("outside-hosts/lv2-with-core");
    // Removes the links of an earlier run, not what they point to: deleteRecursively() doesn't
    // follow symbolic links unless told to, so the built bundle and the system's core.lv2 stay.
    classes.deleteRecursively();
    classes.createDirectory();
    juce::File ("/usr/lib/lv2/core.lv2").createSymbolicLink (classes.getChildFile ("core.lv2"), true);
    bundle.createSymbolicLink (classes.getChildFile ("EMBRAX.lv2"), true);
    auto environment = hostEnvironment();
    // Replaces the path from hostEnvironment() in this copy only, so lilv finds the two linked
    // bundles and the other tests keep their own path.
    environment.set ("LV2_PATH", classes.getFullPathName());
    const auto info = Process::output ({ "lv2info", "urn:quorvel:embrax" }, environment);
    EXPECT_TRUE (info.contains ("Class:             Distortion")) << info;

    const auto dsp = bundle.getChildFile ("dsp.ttl").loadFileAsString();
    // Takes a parameter's type out of the Turtle text: "rdfs:range atom:Bool ;" after the
    // parameter's own line gives "atom:Bool". The newline after the ID keeps a longer ID with the
    // same beginning from matching. An ID that isn't found gives an empty string, which fails the
    // comparison.
    const auto rangeOf = [&dsp] (const juce::String& id)
    {
        return dsp.fromFirstOccurrenceOf ("plug:" + id + "\n", false, false)
            .fromFirstOccurrenceOf ("rdfs:range ", false, false)
            .upToFirstOccurrenceOf (" ;", false, false);
    };

    for (const auto* id : ParameterIds::all)
    {
        // As a juce::String the ID is compared by its text below; == on plain character pointers
        // would compare addresses. An ID not named in the choice is expected to be a float, so a
        // new switch or choice has to be added there.
        const juce::String name (id);
        const auto wanted = name == "autoGain" || name == "bypass"      ? "atom:Bool"
                            : name == "model" || name == "oversampling" ? "atom:Int"
                                                                        : "atom:Float";
        EXPECT_EQ (rangeOf (name), wanted) << id;
    }

    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_FALSE (manifest.contains ("state:state")) << "no preset written into the manifest:\n" << manifest;

    // The manifest has to lead to each preset file by rdfs:seeAlso, and the values (state:state)
    // have to be in that file, the counterpart of the check above that the manifest holds none.
    for (int i = 1; i <= 5; ++i)
    {
        const auto preset = bundle.getChildFile ("preset" + juce::String (i) + ".ttl").loadFileAsString();
        EXPECT_TRUE (manifest.contains ("rdfs:seeAlso <preset" + juce::String (i) + ".ttl>")) << manifest;
        EXPECT_TRUE (preset.contains ("rdfs:comment")) << preset;
        EXPECT_TRUE (preset.contains ("state:state")) << preset;
    }
}
