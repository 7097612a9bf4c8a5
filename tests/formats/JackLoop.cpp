/*
 * Plays a signal into a host and records what comes back, with one JACK client on each side of it.
 * A test checks getError() after construction, waits for the host's ports, connects them and then
 * calls playAndRecord. That call fills the shared buffer and arms the callbacks on JACK's threads:
 * the player's callback marks the start, the recorder's callback counts samples, and the test
 * thread polls that count.
 */
#include "formats/JackLoop.h"

#include <cerrno>
#include <thread>

namespace embrax::test
{

// Tries every 50 ms until the server answers or the time is up, and returns null in the latter
// case. At least one attempt is made, however short the timeout.
jack_client_t*
    JackLoop::openClient (const juce::String& serverName, const juce::String& clientName, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        jack_status_t status {};
        auto* client = jack_client_open (clientName.toRawUTF8(),
                                         (jack_options_t) (JackNoStartServer | JackServerName | JackUseExactName),
                                         &status,
                                         serverName.toRawUTF8());

        if (client != nullptr || juce::Time::getMillisecondCounter() > deadline)
            return client;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

JackLoop::JackLoop (const juce::String& serverName, int numChannels, int maxRecordedSamples) :
    playing (numChannels, maxRecordedSamples),
    recording (numChannels, maxRecordedSamples)
{
    player = openClient (serverName, "embrax-test-player", 20000);
    recorder = openClient (serverName, "embrax-test-recorder", 20000);

    if (player == nullptr || recorder == nullptr)
    {
        error = "cannot open JACK clients on the server " + serverName;
        // No ports exist after this. A client that did open is closed by the destructor.
        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Port names count from 1, so channel 0 is out_1 and in_1.
        const auto suffix = juce::String (channel + 1);
        outputs.push_back (
            jack_port_register (player, ("out_" + suffix).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        inputs.push_back (
            jack_port_register (recorder, ("in_" + suffix).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }

    // JACK accepts these callbacks only while a client is inactive, and the port lists must be
    // complete before its thread starts to walk them. Hence activation comes last.
    jack_set_process_callback (player, playCallback, this);
    jack_set_process_callback (recorder, recordCallback, this);
    jack_set_xrun_callback (player, xrunCallback, this);

    if (jack_activate (player) != 0 || jack_activate (recorder) != 0)
        error = "cannot activate the JACK clients";
}

JackLoop::~JackLoop()
{
    for (auto* client : { player, recorder })
        if (client != nullptr)
        {
            // Stops the callbacks while the buffers and port lists they use still exist.
            jack_deactivate (client);
            jack_client_close (client);
        }
}

jack_nframes_t JackLoop::getSampleRate() const { return jack_get_sample_rate (player); }
jack_nframes_t JackLoop::getBufferSize() const { return jack_get_buffer_size (player); }

juce::StringArray JackLoop::findPorts (const juce::String& pattern) const
{
    juce::StringArray names;

    // The pattern is a regular expression, and JACK returns null when nothing matches. The names
    // are full ones, in the form "client:port".
    if (const auto** ports = jack_get_ports (player, pattern.toRawUTF8(), nullptr, 0))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.add (*port);

        jack_free (ports);
    }

    return names;
}

bool JackLoop::waitForPorts (const juce::String& pattern, int count, int timeoutMilliseconds) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (findPorts (pattern).size() < count)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

// Wires player to host and host to recorder, channel by channel. Both lists need an entry for each
// of this loop's channels.
bool JackLoop::connect (const juce::StringArray& hostInputs, const juce::StringArray& hostOutputs)
{
    // A host may register its ports a moment before it activates its client,
    // and JACK connects only the ports of active clients: retry for a while.
    const auto connectPair = [] (jack_client_t* client, const char* source, const char* destination)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto result = jack_connect (client, source, destination);

            // EEXIST means that the two ports are connected already. Otherwise a pair gets 100
            // attempts, about 5 seconds, before it counts as failed.
            if (result == 0 || result == EEXIST)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    };

    for (size_t channel = 0; channel < outputs.size(); ++channel)
    {
        if (! connectPair (player, jack_port_name (outputs[channel]), hostInputs[(int) channel].toRawUTF8())
            || ! connectPair (recorder, hostOutputs[(int) channel].toRawUTF8(), jack_port_name (inputs[channel])))
            return false;
    }

    return true;
}

// Returns the signal's length plus extraSamples, the extra part being recorded while silence is
// played. The result is an empty buffer if the request does not fit or the recording does not
// finish in time.
juce::AudioBuffer<float> JackLoop::playAndRecord (const juce::AudioBuffer<float>& signal, int extraSamples)
{
    const auto total = signal.getNumSamples() + extraSamples;

    if (total > recording.getNumSamples() || signal.getNumChannels() != (int) outputs.size())
        return {};

    // The callbacks touch neither buffer until armed.
    recording.clear();

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        playing.copyFrom (channel, 0, signal, channel, 0, signal.getNumSamples());

    playLength = signal.getNumSamples();
    recorded = 0;
    wanted = total;
    started = false;
    // Set last, because the player may start in the very next cycle and needs the lengths and the
    // cleared count by then.
    armed = true;

    const auto deadline =
        juce::Time::getMillisecondCounter() + (juce::uint32) (2000 + 2000.0 * total / (double) getSampleRate());

    while (recorded.load() < total)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Disarmed first: with started cleared while armed still held, the player would begin again
    // from sample 0.
    armed = false;
    started = false;

    // Whatever cycle was running when the flags fell has ended by now.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    if (recorded.load() < total)
        return {};

    juce::AudioBuffer<float> result (recording.getNumChannels(), total);

    for (int channel = 0; channel < result.getNumChannels(); ++channel)
        result.copyFrom (channel, 0, recording, channel, 0, total);

    return result;
}

int JackLoop::playCallback (jack_nframes_t frames, void* context)
{
    auto& self = *static_cast<JackLoop*> (context);

    // True only in the first cycle after arming, so the signal begins at the start of a cycle.
    if (self.armed.load() && ! self.started.load())
    {
        self.playPosition = 0;
        self.started = true;
    }

    // Read once and advanced only after the loop, so that all channels play the same stretch.
    const auto position = self.playPosition.load();

    for (size_t channel = 0; channel < self.outputs.size(); ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (self.outputs[channel], frames));

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const auto index = position + (int) i;
            // Silence is written as well, when idle and past the signal's end, because JACK does
            // not clear output buffers.
            out[i] = self.started.load() && index < self.playLength.load()
                         ? self.playing.getSample ((int) channel, index)
                         : 0.0f;
        }
    }

    if (self.started.load())
        self.playPosition = position + (int) frames;

    return 0;
}

int JackLoop::xrunCallback (void* context)
{
    ++static_cast<JackLoop*> (context)->xruns;
    return 0;
}

int JackLoop::recordCallback (jack_nframes_t frames, void* context)
{
    auto& self = *static_cast<JackLoop*> (context);

    // The player runs before the host and the host before the recorder in
    // every cycle, so the recorder starts in the player's first cycle.
    if (! self.started.load())
        return 0;

    const auto position = self.recorded.load();
    // With 1000 wanted, 768 recorded and 256 frames, 232 are taken; later cycles take 0.
    const auto count = juce::jlimit (0, (int) frames, self.wanted.load() - position);

    for (size_t channel = 0; channel < self.inputs.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (self.inputs[channel], frames));

        for (int i = 0; i < count; ++i)
            self.recording.setSample ((int) channel, position + i, in[i]);
    }

    // Stored after the samples, so once the waiting thread sees the full count they are all in the
    // buffer.
    self.recorded = position + count;
    return 0;
}

} // namespace embrax::test
