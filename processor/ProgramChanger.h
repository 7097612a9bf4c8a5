#pragma once

#include "dsp/ChainSettings.h"
#include "processor/FactoryPresets.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

/** Applies factory presets to the parameters, whichever thread asks.

    A program is set at once on any thread but the audio thread: its
    parameters move inside change gestures, with the host told of every value.
    That covers a host's own program change, which VST3 hosts make from their
    UI thread (on Linux not always JUCE's message thread) and LV2 hosts when
    they restore a preset. A change carried by a process call arrives on the
    audio thread (JUCE's VST3 client passes it on from there), where it is only
    recorded, without locks or allocation; until the message thread has set
    the parameters, the audio path reads the preset's values in their place.
    Only parameters the host has left alone since the request are taken over,
    so an edit made after a program change survives it.

    The message thread catches up on a timer, once a process call has seen the
    request (or at once when nothing is processing): a state restored before
    that cancels the request. While an editor is open its display's frames look
    for requests instead, and the timer runs only while one is pending, so that
    the idle checks do not wake the message thread a second time. */
class ProgramChanger : private juce::Timer
{
public:
    /** The parameters a preset sets, each a slot: every one but bypass, in the order
        it sets them, the model first and the others in the parameter table's order. */
    static constexpr size_t numSlots = numParameters - 1;
    using Slot = size_t;

    /** The parameter of each slot. */
    static constexpr std::array<const ParameterInfo*, numSlots> slotParameterInfo = []
    {
        std::array<const ParameterInfo*, numSlots> infos {};
        size_t slot = 0;
        const auto isModel = [] (const ParameterInfo& info)
        { return info.id == std::string_view (ParameterIds::model); };

        for (const auto& info : parameterTable)
            if (isModel (info))
                infos[slot++] = &info;

        for (const auto& info : parameterTable)
            if (! isModel (info) && info.id != std::string_view (ParameterIds::bypass))
                infos[slot++] = &info;

        return infos;
    }();

    /** The parameter ID of each slot. */
    static constexpr std::array<const char*, numSlots> parameterIds = []
    {
        std::array<const char*, numSlots> ids {};

        for (size_t slot = 0; slot < numSlots; ++slot)
            ids[slot] = slotParameterInfo[slot]->id;

        return ids;
    }();

    /** The slot of the parameter with this ID; numSlots for bypass or an unknown ID. */
    static constexpr Slot slotOf (std::string_view id) noexcept
    {
        for (size_t slot = 0; slot < numSlots; ++slot)
            if (id == parameterIds[slot])
                return slot;

        return numSlots;
    }

    ProgramChanger (juce::AudioProcessor& processor,
                    juce::AudioProcessorValueTreeState& parameters,
                    std::atomic<int>& currentProgram);
    ~ProgramChanger() override;

    /** Selects a program (an index into factoryPresets, already clamped) from
        any thread; lock-free and without allocation off the message thread. */
    void change (int program);

    /** Forgets a request that has not reached the parameters (a state restore replaces it). */
    void cancelPending() noexcept;

    /** Whether the host is processing (between prepareToPlay and releaseResources). */
    void setProcessing (bool isProcessing) noexcept;

    /** Audio thread, before a block's first parameter read: takes in the latest request. */
    void beginBlock() noexcept;

    /** Audio thread, at the start of every block: the thread whose program
        changes are deferred. */
    void noteAudioThread() noexcept;

    /** Audio thread: the plain value a slot's parameter is to be read as in this block. */
    float read (Slot slot, const std::atomic<float>& raw) const noexcept
    {
        if (blockProgram < 0 || ! sameValue (raw.load (std::memory_order_relaxed), blockBefore[slot]))
            return raw.load (std::memory_order_relaxed);

        return presetValues[(size_t) blockProgram][slot];
    }

    /** Audio thread: puts a request's values into the settings the parameters
        gave, for the slots the host has left alone since the request. */
    void overridePending (ChainSettings& settings) const noexcept;

    /** Message thread: sets the parameters of a pending request now, if there is one. */
    void applyPending();

    /** Puts a pending request's values into a state about to be saved, so that
        what is saved is what is heard. */
    void writePendingInto (juce::ValueTree& state) const;

    /** Message thread. On: the caller calls lookForRequest() at least every
        100 ms (an open editor, on its frames), and the timer stops whenever no
        request is pending. Off: the timer looks again, as it does from the start. */
    void setLookedAfterByCaller (bool isLookedAfter);

    /** Message thread: what the timer does; takes over once a request is seen. */
    void lookForRequest() { timerCallback(); }

    /** Whether its own timer is running. */
    using juce::Timer::isTimerRunning;

    /** A factory preset's values as the parameters hold them once it is set. */
    const std::array<float, numSlots>& valuesOf (int program) const { return presetValues[(size_t) program]; }

    /** Held while a program's values are set. Whoever else sets several
        parameters as one change (an A/B slot, an undo step) holds it too, so
        that two such changes never interleave. Never taken on the audio thread. */
    const juce::CriticalSection& getValuesLock() const noexcept { return applyLock; }

    /** Whether the calling thread is setting a program's values right now. */
    bool isApplying() const noexcept { return applyingThread.load() == juce::Thread::getCurrentThreadId(); }

private:
    void timerCallback() override;
    void apply (int program, std::uint64_t token, const std::array<float, numSlots>* before);
    static bool sameValue (float a, float b) noexcept;
    bool isMessageThread() const noexcept;
    bool isAudioThread() const noexcept;

    static constexpr std::uint64_t programMask = 0xff;

    juce::AudioProcessor& processor;
    std::atomic<int>& currentProgram;
    std::array<juce::RangedAudioParameter*, numSlots> slotParameters {};
    std::array<const std::atomic<float>*, numSlots> rawValues {};

    // Each preset's values as the parameters hold them once set (snapped to
    // their grids), so that the handed-over sound equals the applied one.
    std::array<std::array<float, numSlots>, std::size (factoryPresets)> presetValues {};

    // A request: a serial number above the low byte, program + 1 in it (0: none).
    std::atomic<std::uint64_t> request { 0 }, seenByProcess { 0 };
    std::atomic<std::uint64_t> nextSerial { 1 };
    std::array<std::atomic<float>, numSlots> valuesBefore {};
    std::atomic<bool> processing { false };
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr }; // of the last block
    int ticksWaiting = 0;
    bool lookedAfterByCaller = false;

    // Programs are set from the host's threads and the message thread alike:
    // one at a time, so that two never leave a mix of both presets. The lock
    // is never taken on the audio thread, which only records a request.
    juce::CriticalSection applyLock;

    // The thread setting a program's values, and the one telling the host of
    // it (whose echo of the number is no new request); none while 0.
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr }, reportingThread { nullptr };

    // Owned by the audio thread.
    std::uint64_t blockRequest = 0;
    int blockProgram = -1;
    std::array<float, numSlots> blockBefore {};

    JUCE_DECLARE_NON_COPYABLE (ProgramChanger)
};
