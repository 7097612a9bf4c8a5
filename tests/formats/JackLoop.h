#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <jack/jack.h>

#include <atomic>

namespace embrax::test
{

/** Two JACK clients of the test: one plays a signal into a host's input ports,
    the other records its output ports. JACK runs both in every cycle, in the
    order of the graph (player, host, recorder), so that each counting the
    samples of the cycles it has run lines the recording up with the signal:
    output[n] is what the host gave back in the cycle that carried input[n]
    (its latency included), even where a busy machine makes the dummy
    backend's clock skip ahead. */
class JackLoop
{
public:
    /** Opens both clients on the named JACK server; check getError(). */
    JackLoop (const juce::String& serverName, int numChannels, int maxRecordedSamples);
    ~JackLoop();

    const juce::String& getError() const noexcept { return error; }

    /** Connects player outputs to the given input ports and the given output
        ports to the recorder, channel by channel. */
    bool connect (const juce::StringArray& hostInputs, const juce::StringArray& hostOutputs);

    /** Plays the signal from the start of the next cycle, records until
        extraSamples past its end and returns the recording, lined up with the
        signal; empty on timeout. */
    juce::AudioBuffer<float> playAndRecord (const juce::AudioBuffer<float>& signal, int extraSamples);

    /** How many times JACK has reported a cycle not finished in time (an
        xrun) since the clients opened: a recording made across one has lost
        or repeated a period, through no fault of the host's. */
    int getXrunCount() const noexcept { return xruns.load(); }

    jack_nframes_t getSampleRate() const;
    jack_nframes_t getBufferSize() const;

    /** Ports of the server whose names match the pattern (JACK's regular expression). */
    juce::StringArray findPorts (const juce::String& pattern) const;

    /** Waits until ports matching the pattern exist; false on timeout. */
    bool waitForPorts (const juce::String& pattern, int count, int timeoutMilliseconds) const;

    /** Opens a client on the named server, retrying until it runs; null on timeout. */
    static jack_client_t*
        openClient (const juce::String& serverName, const juce::String& clientName, int timeoutMilliseconds);

private:
    static int playCallback (jack_nframes_t frames, void* self);
    static int recordCallback (jack_nframes_t frames, void* self);
    static int xrunCallback (void* self);

    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    std::vector<jack_port_t*> outputs, inputs;
    juce::String error;

    // Shared with the process callbacks, which only read the signal and write
    // into space made beforehand.
    juce::AudioBuffer<float> playing, recording;
    std::atomic<int> playLength { 0 };
    std::atomic<bool> armed { false };
    std::atomic<int> playPosition { 0 };
    std::atomic<bool> started { false };
    std::atomic<int> recorded { 0 };
    std::atomic<int> wanted { 0 };
    std::atomic<int> xruns { 0 };
};

} // namespace embrax::test
