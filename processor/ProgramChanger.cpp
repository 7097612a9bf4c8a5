#include "processor/ProgramChanger.h"

#include <cstring>

static_assert (ProgramChanger::slotOf (ParameterIds::model) == 0
                   && ProgramChanger::slotOf (ParameterIds::bypass) == ProgramChanger::numSlots,
               "every slot holds a parameter: the table has one model and one bypass");

namespace
{
/** A factory preset's values, slot by slot; a parameter the preset does not name keeps its default. */
std::array<float, ProgramChanger::numSlots> plainValuesOf (const FactoryPreset& preset)
{
    ChainSettings settings;
    settings.model = preset.model;
    settings.drive = preset.drive;
    settings.tone = preset.tone;
    settings.heat = preset.heat;
    settings.crunch = preset.crunch;
    settings.bias = preset.bias;
    settings.lowCut = preset.lowCut;
    settings.highCut = preset.highCut;
    settings.mix = preset.mix;
    settings.output = preset.output;
    settings.autoGain = preset.autoGain;
    settings.oversampling = preset.oversampling;

    std::array<float, ProgramChanger::numSlots> values {};

    for (size_t slot = 0; slot < values.size(); ++slot)
        values[slot] = ProgramChanger::slotParameterInfo[slot]->valueIn (settings);

    return values;
}

// While a request is pending the timer ticks every tickMilliseconds, and a
// catch-up waits for a process call to have seen the request for at most
// maxTicksWaiting ticks (a host may hold processing while it is prepared).
// With nothing pending it only looks for a request, less often: every wake-up
// of the message thread costs the host, and the sound follows a request at
// once anyway, only the host's view of the parameters comes later.
constexpr int tickMilliseconds = 20;
constexpr int idleTickMilliseconds = 100;
constexpr int maxTicksWaiting = 13;

} // namespace

bool ProgramChanger::isMessageThread() const noexcept
{
    // With no message manager there is no other thread to hand over to. JUCE 7
    // takes a lock to answer isThisTheMessageThread(), so the audio thread
    // compares with the thread the timer last ran on instead.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return true;

    return juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed);
}

ProgramChanger::ProgramChanger (juce::AudioProcessor& p,
                                juce::AudioProcessorValueTreeState& parameters,
                                std::atomic<int>& program) :
    processor (p),
    currentProgram (program)
{
    for (size_t slot = 0; slot < numSlots; ++slot)
    {
        slotParameters[slot] = parameters.getParameter (parameterIds[slot]);
        rawValues[slot] = parameters.getRawParameterValue (parameterIds[slot]);
        jassert (slotParameters[slot] != nullptr && rawValues[slot] != nullptr);
    }

    for (size_t index = 0; index < std::size (factoryPresets); ++index)
    {
        const auto values = plainValuesOf (factoryPresets[index]);

        for (size_t slot = 0; slot < numSlots; ++slot)
        {
            const auto* parameter = slotParameters[slot];
            presetValues[index][slot] = parameter != nullptr
                                            ? parameter->convertFrom0to1 (parameter->convertTo0to1 (values[slot]))
                                            : values[slot];
        }
    }

    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        if (messageManager->isThisTheMessageThread())
            messageThread.store (juce::Thread::getCurrentThreadId());

    startTimer (idleTickMilliseconds);
}

ProgramChanger::~ProgramChanger() { stopTimer(); }

bool ProgramChanger::sameValue (float a, float b) noexcept
{
    // Bit patterns, so that a value that is no number still counts as unchanged.
    std::uint32_t x = 0, y = 0;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

namespace
{
/** Marks the calling thread in an atomic for its scope, and puts back what was there. */
struct MarkedThread
{
    explicit MarkedThread (std::atomic<juce::Thread::ThreadID>& markToSet) :
        mark (markToSet),
        previous (markToSet.exchange (juce::Thread::getCurrentThreadId()))
    {
    }

    ~MarkedThread() { mark.store (previous); }

    std::atomic<juce::Thread::ThreadID>& mark;
    const juce::Thread::ThreadID previous;

    JUCE_DECLARE_NON_COPYABLE (MarkedThread)
};
} // namespace

bool ProgramChanger::isAudioThread() const noexcept
{
    const auto current = juce::Thread::getCurrentThreadId();
    return current == audioThread.load (std::memory_order_relaxed) && ! isMessageThread();
}

void ProgramChanger::noteAudioThread() noexcept
{
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

void ProgramChanger::change (int program)
{
    if (! isAudioThread())
    {
        // JUCE's client echoes the program number we report back to us; that is
        // no new request.
        if (reportingThread.load() == juce::Thread::getCurrentThreadId() && program == currentProgram.load())
            return;

        // The number and the values change together, whichever thread asks.
        const juce::ScopedLock lock (applyLock);
        currentProgram.store (program);
        cancelPending();
        apply (program, 0, nullptr);
        return;
    }

    // Recorded before the request is published, so that listeners of the
    // changes already see the new program.
    currentProgram.store (program);

    for (size_t slot = 0; slot < numSlots; ++slot)
        valuesBefore[slot].store (rawValues[slot]->load (std::memory_order_relaxed), std::memory_order_relaxed);

    const auto serial = nextSerial.fetch_add (1, std::memory_order_relaxed);
    request.store ((serial << 8) | (std::uint64_t) (program + 1), std::memory_order_release);
}

void ProgramChanger::cancelPending() noexcept
{
    const auto serial = nextSerial.fetch_add (1, std::memory_order_relaxed);
    request.store (serial << 8, std::memory_order_release);
}

void ProgramChanger::setProcessing (bool isProcessing) noexcept { processing.store (isProcessing); }

void ProgramChanger::beginBlock() noexcept
{
    const auto latest = request.load (std::memory_order_acquire);

    if (latest != blockRequest)
    {
        blockRequest = latest;
        blockProgram = (int) (latest & programMask) - 1;

        for (size_t slot = 0; slot < numSlots; ++slot)
            blockBefore[slot] = valuesBefore[slot].load (std::memory_order_relaxed);
    }

    seenByProcess.store (latest, std::memory_order_release);
}

void ProgramChanger::overridePending (ChainSettings& settings) const noexcept
{
    if (blockProgram < 0)
        return;

    for (size_t slot = 0; slot < numSlots; ++slot)
        slotParameterInfo[slot]->setIn (settings, read (slot, *rawValues[slot]));
}

void ProgramChanger::timerCallback()
{
    // The message thread can change (JUCE's VST3 client on Linux moves it to
    // the host's thread once the host shows an editor).
    messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    if (const auto latest = request.load (std::memory_order_acquire); (latest & programMask) != 0)
    {
        if (getTimerInterval() != tickMilliseconds)
            startTimer (tickMilliseconds);

        // While the host processes, a request waits for the next process call, so
        // that a state restored right after a program change wins over it.
        if (processing.load() && seenByProcess.load (std::memory_order_acquire) != latest
            && ++ticksWaiting < maxTicksWaiting)
            return;

        applyPending();

        if ((request.load (std::memory_order_acquire) & programMask) != 0)
            return; // a newer request came in meanwhile
    }

    ticksWaiting = 0;

    if (lookedAfterByCaller)
        stopTimer();
    else if (getTimerInterval() != idleTickMilliseconds)
        startTimer (idleTickMilliseconds);
}

void ProgramChanger::setLookedAfterByCaller (bool isLookedAfter)
{
    lookedAfterByCaller = isLookedAfter;
    lookForRequest();
}

void ProgramChanger::applyPending()
{
    ticksWaiting = 0;
    const auto latest = request.load (std::memory_order_acquire);

    if ((latest & programMask) == 0)
        return;

    std::array<float, numSlots> before {};

    for (size_t slot = 0; slot < numSlots; ++slot)
        before[slot] = valuesBefore[slot].load (std::memory_order_relaxed);

    apply ((int) (latest & programMask) - 1, latest, &before);
}

void ProgramChanger::apply (int program, std::uint64_t token, const std::array<float, numSlots>* before)
{
    const auto& values = presetValues[(size_t) program];
    const juce::ScopedLock lock (applyLock);
    const MarkedThread applyingNow (applyingThread);

    for (size_t slot = 0; slot < numSlots; ++slot)
    {
        // A newer request (or a restored state) takes over from here.
        if (token != 0 && request.load (std::memory_order_acquire) != token)
            return;

        auto* parameter = slotParameters[slot];

        if (parameter == nullptr)
            continue;

        // A parameter the host changed after the request keeps the host's value.
        if (before != nullptr && ! sameValue (rawValues[slot]->load(), (*before)[slot]))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[slot]));
        parameter->endChangeGesture();
    }

    if (token != 0)
    {
        auto expected = token;

        if (! request.compare_exchange_strong (expected, token & ~programMask))
            return;
    }

    // Tells the host which program is current; JUCE's client then sends the
    // number back to us, which change() recognises by this flag.
    const MarkedThread reportingNow (reportingThread);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void ProgramChanger::writePendingInto (juce::ValueTree& state) const
{
    const auto latest = request.load (std::memory_order_acquire);

    if ((latest & programMask) == 0)
        return;

    const auto program = (int) (latest & programMask) - 1;

    for (size_t slot = 0; slot < numSlots; ++slot)
    {
        if (! sameValue (rawValues[slot]->load(), valuesBefore[slot].load (std::memory_order_relaxed)))
            continue;

        auto child = state.getChildWithProperty ("id", juce::String (parameterIds[slot]));

        if (child.isValid())
            child.setProperty ("value", presetValues[(size_t) program][slot], nullptr);
    }
}
