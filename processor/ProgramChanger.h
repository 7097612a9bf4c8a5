#pragma once

#include "dsp/ChainSettings.h"
#include "processor/FactoryPresets.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

/** Applies factory presets to the parameters, whichever thread asks: at once
    off the audio thread; on it only recorded (lock- and allocation-free), the
    audio path reading the preset's values until the message thread has set
    the parameters. docs/hosts.md ("Program changes") has the reasoning. */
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

    /** Selects a program (an index into factoryPresets, already clamped) from any thread. */
    void change (int program);

    /** Forgets a request that has not reached the parameters (a state restore replaces it). */
    void cancelPending() noexcept;

    /** Whether the host is processing (between prepareToPlay and releaseResources). */
    void setProcessing (bool isProcessing) noexcept;

    /** Audio thread, before a block's first parameter read: takes in the latest request. */
    void beginBlock() noexcept;

    /** Audio thread, at the start of every block: marks the thread whose requests are deferred. */
    void noteAudioThread() noexcept;

    /** Audio thread: the plain value a slot's parameter is to be read as in this block. */
    float read (Slot slot, const std::atomic<float>& raw) const noexcept
    {
        if (blockProgram < 0 || ! sameValue (raw.load (std::memory_order_relaxed), blockBefore[slot]))
            return raw.load (std::memory_order_relaxed);

        return presetValues[(size_t) blockProgram][slot];
    }

    /** Audio thread: a pending request's values, for the slots the host has left alone since it. */
    void overridePending (ChainSettings& settings) const noexcept;

    /** Message thread: sets the parameters of a pending request now, if there is one. */
    void applyPending();

    /** Puts a pending request's values into a state about to be saved (what is saved is what is heard). */
    void writePendingInto (juce::ValueTree& state) const;

    /** Message thread. On: the caller calls lookForRequest() at least every
        100 ms (an open editor, on its frames) and the timer runs only while a
        request is pending. Off: the timer looks, as it does from the start. */
    void setLookedAfterByCaller (bool isLookedAfter);

    /** Message thread: what the timer does. */
    void lookForRequest() { timerCallback(); }

    using juce::Timer::isTimerRunning;

    /** A factory preset's values as the parameters hold them once it is set. */
    const std::array<float, numSlots>& valuesOf (int program) const { return presetValues[(size_t) program]; }

    /** Held while a program's values are set, and by whoever else sets several
        parameters as one change (an A/B slot, an undo step). Never taken on the audio thread. */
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

    // Snapped to the parameters' grids, so that the handed-over sound equals the applied one.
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

    juce::CriticalSection applyLock;

    // The thread setting a program's values, and the one reporting it (whose
    // echo of the number is no new request); null for none.
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr }, reportingThread { nullptr };

    // Owned by the audio thread.
    std::uint64_t blockRequest = 0;
    int blockProgram = -1;
    std::array<float, numSlots> blockBefore {};

    JUCE_DECLARE_NON_COPYABLE (ProgramChanger)
};
