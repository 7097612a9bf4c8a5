/*
 * Lets the tests run the plug-in in separate programs and look at the results from outside. Child
 * processes get their variables from hostEnvironment(), which gives them a home folder of the
 * tests' own and the path to the built bundle. Audio goes to and from the render tool as WAV files
 * in a folder from scratchFolder(). Windows are found by polling through xdriver, and a wait that
 * runs out gives an empty optional. The standalone's functions share one settings file below a
 * given home: it is written before the program starts and read back once the program has saved it.
 */
#include "formats/OutsideHosts.h"

#include "compat/JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <unistd.h>

namespace embrax::test
{

namespace
{
/** The build tree's test output, or the folder EMBRAX_TEST_OUTPUT_DIR names
    (so that runs of the same test side by side keep apart). */
juce::File testOutput()
{
    // The quoted name is the environment variable, looked up at each call; the bare one is the
    // macro set at build time, used when the variable doesn't exist.
    return juce::File (juce::SystemStats::getEnvironmentVariable ("EMBRAX_TEST_OUTPUT_DIR", EMBRAX_TEST_OUTPUT_DIR));
}
} // namespace

juce::File scratchFolder (const juce::String& name)
{
    // Whatever the folder held is deleted, so a second call with the same name also removes the
    // files of the first.
    const auto folder = testOutput().getChildFile ("outside-hosts").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// The home folder is created but not emptied, so what one host saves there is still there for the
// next. LV2_PATH names the folder around the bundle, because lilv looks for bundles inside the
// folders listed.
juce::StringPairArray hostEnvironment (const juce::String& jackServer)
{
    juce::StringPairArray environment;
    const auto home = testOutput().getChildFile ("outside-hosts/home");
    home.createDirectory();
    environment.set ("HOME", home.getFullPathName());
    environment.set ("LV2_PATH", juce::File (EMBRAX_LV2_PATH).getParentDirectory().getFullPathName());
    environment.set ("JACK_NO_AUDIO_RESERVATION", "1");
    // Keeps a client from starting a server by itself when it finds none: it fails to connect
    // instead, and the tests use only servers they started.
    environment.set ("JACK_NO_START_SERVER", "1");

    // The server that a client joins if it names none itself. jackd is started without this
    // variable and gets its name through -n.
    if (jackServer.isNotEmpty())
        environment.set ("JACK_DEFAULT_SERVER", jackServer);

    return environment;
}

juce::String DummyJackServer::makeName()
{
    // A name of its own for every server, so that one still shutting down
    // never meets the next.
    static int serversNamed = 0;
    // The process ID keeps test programs running side by side apart, the counter the servers
    // within one: process 4242 makes embrax-test-4242-1, then embrax-test-4242-2.
    return "embrax-test-" + juce::String ((int) getpid()) + "-" + juce::String (++serversNamed);
}

// The options after "-d dummy" belong to the backend, so the second -r is the sample rate. It has
// to stay at 48000, the rate renderThroughVst3() writes and the standalone's settings ask for. The
// constructor has no wait of its own for the server to accept clients.
DummyJackServer::DummyJackServer (const juce::File& folder, int periodSize, const juce::String& serverName) :
    name (serverName.isNotEmpty() ? serverName : makeName())
{
    // -r: no real-time scheduling, which CI machines may not grant.
    process = std::make_unique<Process> (juce::StringArray { "jackd",
                                                             "-r",
                                                             "-n",
                                                             name,
                                                             "-d",
                                                             "dummy",
                                                             "-r",
                                                             "48000",
                                                             "-p",
                                                             juce::String (periodSize),
                                                             "-C",
                                                             "2",
                                                             "-P",
                                                             "2" },
                                         hostEnvironment(),
                                         folder.getChildFile ("jackd.log"));
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // FileOutputStream appends to a file that exists, so the old one has to go first. The
    // assertions below leave only this function; the caller carries on after a failure. The writer
    // completes the file when it is destroyed at the end.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    const auto writer = embrax::compat::createWriterFor (wav, stream, sampleRate, audio.getNumChannels(), 32);
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader owns the stream, and the true has the stream deleted if no reader can be made. A
    // missing or unreadable file therefore ends in an empty buffer, which callers notice by its
    // sample count.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// Expects a folder fresh from scratchFolder(): if the tool wrote nothing, an older vst3.wav would
// be read as its result. The 32-bit float format keeps the samples unrounded for exact comparison,
// and with a tail of 0 the output should be as long as the input. A different length is recorded
// as a failure with the tool's log, but the buffer is still returned.
juce::AudioBuffer<float> renderThroughVst3 (const juce::File& folder,
                                            const juce::AudioBuffer<float>& input,
                                            int blockSize,
                                            const juce::StringArray& settings)
{
    const auto in = folder.getChildFile ("input.wav"), out = folder.getChildFile ("vst3.wav");
    writeWav (in, input, 48000.0);

    juce::StringArray arguments { EMBRAX_RENDER_TOOL,
                                  in.getFullPathName(),
                                  out.getFullPathName(),
                                  "--plugin",
                                  EMBRAX_VST3_PATH,
                                  "--block",
                                  juce::String (blockSize),
                                  "--bits",
                                  "32f",
                                  "--tail",
                                  "0",
                                  "--quiet" };
    arguments.addArray (settings);
    const auto log = Process::output (arguments, hostEnvironment());
    auto rendered = readWav (out);
    EXPECT_EQ (rendered.getNumSamples(), input.getNumSamples()) << log;
    return rendered;
}

std::optional<xdriver::Window> waitForWindow (const std::function<bool (const xdriver::Window&)>& predicate,
                                              int timeoutMilliseconds)
{
    // The time is checked before each look, so a timeout of 0 returns without looking at all.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (auto window = xdriver::findWindow (predicate))
            return window;

        juce::Thread::sleep (100);
    }

    return std::nullopt;
}

int differingPixels (const xdriver::Pixels& a, const xdriver::Pixels& b)
{
    // Counts whole pixels, however much they differ, and only over the length both pictures have:
    // an empty picture differs from nothing.
    int count = 0;

    for (size_t i = 0; i < std::min (a.argb.size(), b.argb.size()); ++i)
        count += a.argb[i] != b.argb[i] ? 1 : 0;

    return count;
}

std::optional<xdriver::Pixels> waitForSettledPicture (const std::function<xdriver::Pixels()>& capture,
                                                      int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    auto last = capture();
    int unchanged = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (100);
        auto now = capture();
        // A picture counts as drawn once some pixel differs from the first, so a window still
        // filled with one colour doesn't pass as settled. For an empty picture the lambda is never
        // called, and front() isn't reached.
        const auto drawn = std::any_of (now.argb.begin(),
                                        now.argb.end(),
                                        [&] (std::uint32_t pixel) { return pixel != now.argb.front(); });
        // Five unchanged comparisons in a row are needed, about half a second of stillness; a
        // single change after four of them starts the count again at 0.
        unchanged = drawn && differingPixels (last, now) == 0 ? unchanged + 1 : 0;
        last = std::move (now);

        if (unchanged >= 5)
            return last;
    }

    return std::nullopt;
}

bool canDriveWindows()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() && xdriver::available();
}

// Has to run before the standalone starts, and replaces the whole file, including any plug-in
// state saved in it. The rate and buffer size are those of a DummyJackServer with a period of
// 1024. The input is unmuted because JUCE's standalone can mute it, and then no signal would reach
// the plug-in. The text begins right after the parenthesis, since an XML declaration must come
// first in its file.
void writeStandaloneJackSettings (const juce::File& home)
{
    const auto file = home.getChildFile (".config/EMBRAX.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="1024"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)");
}

// The home must be the one given to writeStandaloneJackSettings() and the functions that read the
// settings back, or they'd be looking at another file than the program.
juce::StringPairArray standaloneEnvironment (const juce::File& home, const juce::String& jackServer)
{
    auto environment = hostEnvironment (jackServer);
    environment.set ("HOME", home.getFullPathName());
    return environment;
}

juce::String savedStandaloneSettings (const juce::File& home)
{
    return home.getChildFile (".config/EMBRAX.settings").loadFileAsString();
}

// Null if the settings are missing or aren't XML, if they hold no filterState, or if its value
// can't be decoded. The value is a MemoryBlock in JUCE's own base64 form, around the binary form
// in which a processor stores XML.
std::unique_ptr<juce::XmlElement> savedStandalonePluginState (const juce::File& home)
{
    const auto settings = juce::parseXML (savedStandaloneSettings (home));

    if (settings == nullptr)
        return nullptr;

    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "filterState")
            continue;

        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (value->getStringAttribute ("val")))
            return nullptr;

        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    return nullptr;
}

std::optional<ScreenPoint> waitForStandaloneEditor (int timeoutMilliseconds)
{
    // Popups such as menus are override-redirect windows and are passed over; the width limits
    // leave out JUCE's narrower notice and windows much larger than the editor.
    const auto window = waitForWindow (
        [] (const xdriver::Window& w)
        { return ! w.overrideRedirect && w.width >= editorWidth && w.height > editorHeight && w.width < 800; },
        timeoutMilliseconds);

    if (! window.has_value())
        return std::nullopt;

    // The border is taken to be equal at the left, right and bottom, with the title bar in the
    // height left over. A window 8 pixels wider than the editor has a border of 4, so the editor
    // begins at x + 4 and ends 4 above the window's foot.
    const auto border = (window->width - editorWidth) / 2;
    return ScreenPoint { window->x + border, window->y + window->height - border - editorHeight };
}

// True means that no notice stands in the way, whether it was closed or never there. The window is
// looked for only once, so call this when the standalone has had time to show it.
bool closeNoDeviceNotice (Process& standalone)
{
    if (! standalone.getLog().contains ("No audio device could be opened"))
        return true;

    const auto isNotice = [] (const xdriver::Window& w)
    { return ! w.overrideRedirect && w.width > 200 && w.width < editorWidth && w.height < 400; };
    const auto notice = xdriver::findWindow (isNotice);

    if (! notice.has_value())
        return true;

    // JUCE's alert window puts its one button at the middle of its foot.
    xdriver::clickAt (notice->x + notice->width / 2, notice->y + notice->height - 41);

    // Waits up to about five seconds (100 times 50 ms) for the click to take effect; false means
    // the notice is still open.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (! xdriver::findWindow (isNotice).has_value())
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

} // namespace embrax::test
