/*
 * Turns the command-line arguments into an Options value and supplies the usage text. parseOptions
 * walks the arguments once through an ArgumentReader, hands value texts to the small parse
 * functions, and checks which options may stand together only when the walk is over. Whatever is
 * wrong ends in usageError, which does not return, so a caller gets either a complete Options or
 * none. Files are only named here, not opened.
 */
#include "Options.h"

#include "Failure.h"

namespace embrax::render
{
namespace
{
// Being noreturn, it can close a function that must return a value, as in parseBits and
// parseFormat, and code after a failed check may rely on that check.
[[noreturn]] void usageError (const juce::String& message)
{
    fail (ExitCode::usage, message + "\n(embrax-render --help shows the usage)");
}

// A cursor over the argument list, which it holds by reference, so the list must outlive it. For
// each argument the order is next(), then at most one valueFor() or fileFor(), then
// hasInlineValue() to see whether a value was left unused.
class ArgumentReader
{
public:
    explicit ArgumentReader (const juce::StringArray& argumentsIn) :
        arguments (argumentsIn)
    {
    }

    bool finished() const noexcept { return index >= arguments.size(); }

    /** The next argument; an option's inline value (--bits=16) is split off. */
    juce::String next()
    {
        auto argument = arguments[index++];
        // Clears the previous argument's value, so that it cannot be taken for this one's.
        inlineValue.reset();

        // Only arguments with two dashes are split, so an input file called a=b.wav keeps its
        // whole name.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            // The first "=" divides, and later ones stay in the value: --set=drive=18 becomes the
            // option --set with the value drive=18.
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }

        return argument;
    }

    // An inline value comes first; otherwise the following argument is consumed, whatever it looks
    // like, even when it begins with a dash.
    juce::String valueFor (const juce::String& option)
    {
        // The exchange empties inlineValue, which marks it as used for hasInlineValue(). An empty
        // inline value still counts: --preset= yields an empty text and leaves the next argument
        // alone.
        if (inlineValue.has_value())
            return *std::exchange (inlineValue, std::nullopt);

        if (finished())
            usageError (option + " needs a value");

        return arguments[index++];
    }

    juce::String fileFor (const juce::String& option)
    {
        auto value = valueFor (option);

        // Options treats an empty file name as "not given", so --snapshot= would otherwise be
        // ignored without a word. The trimming is for this test only; the name is returned as
        // typed.
        if (value.trim().isEmpty())
            usageError (option + " needs a file name");

        return value;
    }

    bool hasInlineValue() const noexcept { return inlineValue.has_value(); }

private:
    const juce::StringArray& arguments;
    int index = 0;
    std::optional<juce::String> inlineValue;
};

// Both bounds are inclusive.
int parseInteger (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    const auto trimmed = text.trim();

    // Digits alone pass, so a sign, a decimal point or a space between digits is refused here,
    // before the range is looked at.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
        usageError (option + " takes a whole number, not \"" + text + "\"");

    // Read as 64 bits so that the range check sees the full number: 4294967312 would wrap to 16 in
    // a 32-bit int and pass for a block size.
    const auto value = trimmed.getLargeIntValue();

    if (value < lowest || value > highest)
        usageError (option + " takes a number from " + juce::String (lowest) + " to " + juce::String (highest)
                    + ", not " + trimmed);

    return (int) value;
}

// Never yields asInput; that value stays in Options only when --bits is absent.
BitDepth parseBits (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();

    if (trimmed == "16")
        return BitDepth::int16;
    if (trimmed == "24")
        return BitDepth::int24;
    if (trimmed == "32f" || trimmed == "32")
        return BitDepth::float32;

    usageError ("--bits takes 16, 24 or 32f, not \"" + text + "\"");
}

// Never yields asInput, which lets parseOptions tell from the value alone whether --format was
// given.
FileFormat parseFormat (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();

    if (trimmed == "wav")
        return FileFormat::wav;
    if (trimmed == "flac")
        return FileFormat::flac;
    if (trimmed == "aiff" || trimmed == "aif")
        return FileFormat::aiff;

    usageError ("--format takes wav, flac or aiff, not \"" + text + "\"");
}

double parseSeconds (const juce::String& option, const juce::String& text)
{
    const auto trimmed = text.trim();

    // No minus sign gets through the character test, so only the upper limit needs comparing.
    // Exponents such as 1e1 are refused as well.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") || trimmed.getDoubleValue() > 60.0)
        usageError (option + " takes a number of seconds from 0 to 60, not \"" + text + "\"");

    return trimmed.getDoubleValue();
}
} // namespace

// The checks on combinations wait until all arguments are read, so the order of options does not
// matter to them. When an option with a value is repeated the last one wins, except for --set,
// whose entries add up in the order given.
Options parseOptions (const juce::StringArray& arguments)
{
    Options options;
    juce::StringArray files;
    ArgumentReader reader (arguments);
    bool outDirGiven = false;

    while (! reader.finished())
    {
        const auto argument = reader.next();

        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument == "--preset")
            options.preset = reader.valueFor (argument);
        else if (argument == "--preset-file")
            options.presetFile = reader.fileFor (argument);
        else if (argument == "--save-preset")
            options.savePreset = reader.valueFor (argument);
        else if (argument == "--set")
        {
            const auto setting = reader.valueFor (argument);

            if (! setting.containsChar ('='))
                usageError ("--set takes ID=VALUE (for example --set drive=18), not \"" + setting + "\"");

            // Split at the first "=": " drive =18" gives the ID "drive" and the value "18". The ID
            // is trimmed, the value text is kept as typed.
            options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           setting.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (argument == "--state")
            options.stateFile = reader.fileFor (argument);
        else if (argument == "--save-state")
            options.saveStateFile = reader.fileFor (argument);
        else if (argument == "--bits")
            options.bits = parseBits (reader.valueFor (argument));
        else if (argument == "--block")
            options.blockSize = parseInteger (argument, reader.valueFor (argument), 16, 8192);
        else if (argument == "--tail")
            options.tailSeconds = parseSeconds (argument, reader.valueFor (argument));
        else if (argument == "--plugin")
            options.pluginPath = reader.fileFor (argument);
        else if (argument == "--demo")
            options.demo = true;
        else if (argument == "--out-dir")
        {
            options.outDir = reader.fileFor (argument);
            // outDir has a default, so its text cannot show whether the option was given; this
            // flag can.
            outDirGiven = true;
        }
        else if (argument == "--format")
            options.format = parseFormat (reader.valueFor (argument));
        else if (argument == "--strict")
            options.strict = true;
        else if (argument == "--list")
            options.list = true;
        else if (argument == "--snapshot")
            options.snapshotFile = reader.fileFor (argument);
        else if (argument == "--scale")
            options.snapshotScale = parseInteger (argument, reader.valueFor (argument), 1, 2);
        else if (argument == "--quiet" || argument == "-q")
            options.quiet = true;
        else if (argument.startsWith ("-") && argument.length() > 1)
            usageError ("unknown option " + argument);
        else
            files.add (argument);

        // A value still held here was not asked for by the branch that ran, as with --list=yes.
        // Without this check it would be dropped silently.
        if (reader.hasInlineValue())
            usageError (argument + " takes no value");
    }

    // Returns before the combination checks, so --help works beside a lone file name. A malformed
    // option has already failed in the loop, even with --help present.
    if (options.help || options.version)
        return options;

    // --out-dir without files takes the other branch, where it names the demo's folder.
    if (outDirGiven && ! files.isEmpty())
    {
        // Has to be checked here, because the later demo check looks only at rendersFile(), which
        // stays false for a batch.
        if (options.demo)
            usageError ("the demo and input files cannot be rendered in one run");

        // With --out-dir every file named is an input, rendered into that folder.
        options.batchInputs = files;
    }
    else
    {
        // No files at all passes through these three checks, as --list or the demo needs none.
        if (files.size() == 1)
            usageError ("an output file is needed after the input file " + files[0]
                        + " (or --out-dir DIR to render it into a folder)");

        if (files.size() > 2)
            usageError ("too many files: " + files.joinIntoString (" ")
                        + " (one input and one output, or several inputs with --out-dir DIR)");

        if (files.size() == 2)
        {
            // Position alone decides the roles: input first, output second, wherever options stand
            // between them.
            options.inputFile = files[0];
            options.outputFile = files[1];
        }
    }

    // Any format other than asInput means that --format was given.
    if (options.format != FileFormat::asInput && ! options.rendersBatch())
        usageError ("--format goes with --out-dir and input files (a single OUT file's extension names its format)");

    if (options.preset.has_value() && options.presetFile.isNotEmpty())
        usageError ("--preset and --preset-file cannot both be given: each sets what the other does");

    // A scale of 1 equals the default, so --scale 1 without --snapshot passes.
    if (options.snapshotFile.isEmpty() && options.snapshotScale != 1)
        usageError ("--scale goes with --snapshot");

    // The demo is what the tool does when it is given nothing else to do.
    const auto hasOtherWork = options.rendersFile() || options.rendersBatch() || options.list
                              || options.saveStateFile.isNotEmpty() || options.snapshotFile.isNotEmpty()
                              || options.savePreset.isNotEmpty();

    // Settings alone are not work: --set drive=18 by itself renders the demo with that setting. An
    // --out-dir without input files also asks for the demo, even beside --list, since the folder
    // would have no other use.
    if (! hasOtherWork || (outDirGiven && ! options.rendersBatch()))
        options.demo = true;

    // With an input and an output file there is other work, so demo can be true here only through
    // an explicit --demo.
    if (options.demo && options.rendersFile())
        usageError ("the demo and an input file cannot be rendered in one run");

    return options;
}

// The limits and defaults in this text are typed by hand. The ranges of --block, --scale and
// --tail are enforced in parseOptions and parseSeconds, and defaults such as 512 and embrax-demo
// sit in Options, so a change there must be repeated here.
juce::String usageText()
{
    // In a raw string each space and line break is output as it stands, so the columns are aligned
    // by hand. The text starts right after the opening parenthesis to avoid a blank first line.
    return R"(embrax-render: renders audio through the EMBRAX VST3 plug-in, as a DAW would.

Usage:
  embrax-render IN OUT [settings] [options]   render IN (WAV, AIFF or FLAC, mono or stereo) into OUT
  embrax-render IN... --out-dir DIR [--format wav|flac|aiff] [settings] [options]
                                              render each IN (or each audio file in a folder IN)
                                              into DIR/<its name>; the others go on if one fails
  embrax-render [--out-dir DIR] [settings]    render the built-in demo through every preset into DIR
  embrax-render --list [settings]             print the presets (the user's too, with their folder)
                                              and the parameters with their texts

Settings, applied in this order:
  --state FILE          load a plug-in state saved with --save-state
  --preset NAME|NUMBER  apply a factory preset, by name (any case) or program number 0..4,
                        or else a user preset, by NAME or CATEGORY/NAME (a factory name wins)
  --preset-file FILE    apply a preset file (.embraxpreset) in --preset's place
  --set ID=VALUE        set a parameter by ID, with a value in its own text form, e.g.
                        --set drive=18 --set highCut=8k --set model=Fuzz --set autoGain=Off
                        Numbers must start with a number (a unit may follow); choices and
                        switches take one of their names (switches also on/off, yes/no, 1/0).
                        A value beyond the range, or in a unit that is not the parameter's,
                        is reported on standard error with the value used instead.
  --strict              make those reports errors: nothing is rendered

Options:
  --bits 16|24|32f      sample format of OUT (default: that of IN; 32f is WAV only)
  --format wav|flac|aiff  the format of the files --out-dir writes (default: each input's)
  --block N             host block size in samples, 16..8192 (default 512)
  --tail SECONDS        length of the tail rendered after the input (default: until silent)
  --save-state FILE     write the plug-in state a host would store, after the settings
  --save-preset NAME    save the settings as a user preset NAME or CATEGORY/NAME, or to a
                        file when NAME ends in .embraxpreset; never replaces a preset
  --snapshot FILE.png   save a picture of the plug-in's editor (needs an X display)
  --scale 1|2           pixel scale of the snapshot (default 1)
  --demo                render the demo even when other work is asked for
  --out-dir DIR         folder for the input files' renders, or for the demo
                        (default ./embrax-demo)
  --plugin PATH         the EMBRAX.vst3 or EMBRAX.lv2 to load (default: the installed
                        ~/.vst3/EMBRAX.vst3; for the tool in a build tree, that tree's first)
  --quiet, -q           no progress bar and no summary
  --help, -h            this text
  --version             the tool's version

Output lines up with the input sample for sample: the plug-in's latency is compensated.
An output is never the input: OUT naming IN (or the same file through a link) is refused.
Exit codes: 0 done, 1 processing failed (with --out-dir: any file failed), 2 bad command
line, 3 bad input, 4 plug-in not found or not loadable, 5 output not writable,
130 interrupted.
)";
}

} // namespace embrax::render
