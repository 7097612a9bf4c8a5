#include "formats/OutsideHosts.h"

#include "compat/JuceCompat.h"

#include <unistd.h>

namespace embrax::test
{

juce::File scratchFolder (const juce::String& name)
{
    const auto folder = juce::File (EMBRAX_TEST_OUTPUT_DIR).getChildFile ("outside-hosts").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::StringPairArray hostEnvironment (const juce::String& jackServer)
{
    juce::StringPairArray environment;
    const auto home = juce::File (EMBRAX_TEST_OUTPUT_DIR).getChildFile ("outside-hosts/home");
    home.createDirectory();
    environment.set ("HOME", home.getFullPathName());
    environment.set ("LV2_PATH", juce::File (EMBRAX_LV2_PATH).getParentDirectory().getFullPathName());
    environment.set ("JACK_NO_AUDIO_RESERVATION", "1");
    environment.set ("JACK_NO_START_SERVER", "1");

    if (jackServer.isNotEmpty())
        environment.set ("JACK_DEFAULT_SERVER", jackServer);

    return environment;
}

juce::String DummyJackServer::makeName()
{
    // A name of its own for every server, so that one still shutting down
    // never meets the next.
    static int serversNamed = 0;
    return "embrax-test-" + juce::String ((int) getpid()) + "-" + juce::String (++serversNamed);
}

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
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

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

} // namespace embrax::test
