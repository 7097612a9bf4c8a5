# Fixes to the JUCE we build against, applied to a copy of its modules made at
# configure time; the system's own files are never touched.
#
# Each patch finds the code it changes by an anchor (a few lines that Debian's
# JUCE 7.0.5 and JUCE 8 have in common) rather than by version number. A patch
# whose anchor is missing stops the configure, unless the JUCE in use is known
# to have the fix already: a plug-in silently built without one of these fixes
# would corrupt memory or lose a host's program changes. The copy is made
# whenever at least one patch applies.
#
# Files are compared and patched with their line endings normalised to "\n"
# (JUCE's sources mix both kinds); a patched file is written with "\n".

set(_patch_names "")
set(_patched_files "")

# Reads a module file for patching: from the patched text when an earlier
# patch has already changed it, else from JUCE.
function(_embrax_patch_read relative out)
    get_property(_text GLOBAL PROPERTY "EMBRAX_PATCHED_TEXT_${relative}" SET)

    if(_text)
        get_property(_text GLOBAL PROPERTY "EMBRAX_PATCHED_TEXT_${relative}")
    else()
        file(READ "${EMBRAX_JUCE_MODULES_ROOT}/${relative}" _text)
        string(REPLACE "\r\n" "\n" _text "${_text}")
    endif()

    set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# embrax_juce_patch(<what it fixes> <path under modules> <anchor> <replacement>
#                   [ALREADY_FIXED <text that shows the fix is in JUCE>] [UNLESS_MISSING])
# Replaces every occurrence of the anchor. Without the anchor, the configure
# fails unless ALREADY_FIXED is found, or UNLESS_MISSING says that a JUCE
# without the anchor does not need the patch. The texts are read from ARGV<n>
# (not through cmake_parse_arguments), so that their semicolons stay text.
function(embrax_juce_patch)
    set(PATCH_NAME "${ARGV0}")
    set(PATCH_FILE "${ARGV1}")
    set(PATCH_ANCHOR "${ARGV2}")
    set(PATCH_REPLACE "${ARGV3}")
    set(PATCH_ALREADY_FIXED "")
    set(PATCH_UNLESS_MISSING OFF)

    if(ARGC GREATER 5 AND ARGV4 STREQUAL "ALREADY_FIXED")
        set(PATCH_ALREADY_FIXED "${ARGV5}")
    elseif(ARGC GREATER 4 AND ARGV4 STREQUAL "UNLESS_MISSING")
        set(PATCH_UNLESS_MISSING ON)
    endif()

    if(NOT EXISTS "${EMBRAX_JUCE_MODULES_ROOT}/${PATCH_FILE}")
        message(FATAL_ERROR "EMBRAX: JUCE patch \"${PATCH_NAME}\": ${PATCH_FILE} is not in "
                            "${EMBRAX_JUCE_MODULES_ROOT}; cmake/JucePatches.cmake needs updating for this JUCE")
    endif()

    _embrax_patch_read("${PATCH_FILE}" _text)
    string(FIND "${_text}" "${PATCH_ANCHOR}" _at)

    if(_at EQUAL -1)
        if(PATCH_ALREADY_FIXED)
            string(FIND "${_text}" "${PATCH_ALREADY_FIXED}" _fixed_at)
        else()
            set(_fixed_at -1)
        endif()

        if(NOT _fixed_at EQUAL -1 OR PATCH_UNLESS_MISSING)
            message(STATUS "EMBRAX: JUCE patch \"${PATCH_NAME}\" not needed (this JUCE has the fix)")
            return()
        endif()

        message(FATAL_ERROR "EMBRAX: JUCE patch \"${PATCH_NAME}\" cannot be applied: its anchor is not in "
                            "${PATCH_FILE}. The plug-in would be built without the fix; update "
                            "cmake/JucePatches.cmake for this JUCE.")
    endif()

    string(REPLACE "${PATCH_ANCHOR}" "${PATCH_REPLACE}" _text "${_text}")
    set_property(GLOBAL PROPERTY "EMBRAX_PATCHED_TEXT_${PATCH_FILE}" "${_text}")
    set_property(GLOBAL APPEND PROPERTY EMBRAX_PATCHED_FILES "${PATCH_FILE}")
    set_property(GLOBAL APPEND PROPERTY EMBRAX_PATCH_NAMES "${PATCH_NAME}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${EMBRAX_JUCE_MODULES_ROOT}/${PATCH_FILE}")
endfunction()

# embrax_juce_module_file(<out> <what it is> <candidate path>...)
# Sets <out> to the first candidate (a path under modules) that this JUCE has:
# files move between versions. Stops the configure when none is there.
function(embrax_juce_module_file out what)
    foreach(candidate IN LISTS ARGN)
        if(EXISTS "${EMBRAX_JUCE_MODULES_ROOT}/${candidate}")
            set(${out} "${candidate}" PARENT_SCOPE)
            return()
        endif()
    endforeach()

    message(FATAL_ERROR "EMBRAX: ${what} was not found under ${EMBRAX_JUCE_MODULES_ROOT}; "
                        "cmake/JucePatches.cmake needs updating for this JUCE")
endfunction()

set(_vst3_common "juce_audio_processors/format_types/juce_VST3Common.h")

# The VST3 client: a file of its own in JUCE 7, the module's VST3 unit in JUCE 8.
set(_vst3_wrapper "")
foreach(candidate juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
                  juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
    if(NOT _vst3_wrapper AND EXISTS "${EMBRAX_JUCE_MODULES_ROOT}/${candidate}")
        file(READ "${EMBRAX_JUCE_MODULES_ROOT}/${candidate}" _candidate_text)
        string(FIND "${_candidate_text}" "class JuceVST3Component" _class_at)
        if(NOT _class_at EQUAL -1)
            set(_vst3_wrapper "${candidate}")
        endif()
    endif()
endforeach()
if(NOT _vst3_wrapper)
    message(FATAL_ERROR "EMBRAX: JUCE's VST3 client was not found under ${EMBRAX_JUCE_MODULES_ROOT}; "
                        "cmake/JucePatches.cmake needs updating for this JUCE")
endif()

# 1. JUCE 7.0.5's VST3 wrapper copies a channel mapping (which owns a
#    std::vector) on every process call in setUpInputChannels, so the plug-in
#    would allocate on the audio thread for every block. Later JUCE takes a
#    reference.
embrax_juce_patch("no channel-mapping copy per block" "${_vst3_common}"
    "const auto mapping = map[busIndex];"
    "const auto& mapping = map[busIndex];"
    ALREADY_FIXED "const auto& mapping = map[busIndex];")

# 2. AudioPluginInstance has a constructor template that can never be
#    instantiated (it passes a decayed pointer to AudioProcessor); clang 19 and
#    later reject it where it is defined. Nothing calls it, so the copy leaves
#    it out, which lets the clang-only sanitizer builds compile.
embrax_juce_patch("uninstantiable AudioPluginInstance constructor"
    "juce_audio_processors/processors/juce_AudioPluginInstance.h"
    "    template <size_t numLayouts>\n    AudioPluginInstance (const short channelLayoutList[numLayouts][2]) : AudioProcessor (channelLayoutList) {}\n"
    ""
    UNLESS_MISSING)

# 3. The VST3 client copies each host block into scratch space sized for the
#    maximum block the host announced; a host that then sends a longer block
#    has it written past the end of that space (heap corruption). The copy
#    processes such a block in slices of the announced maximum.
embrax_juce_patch("host blocks longer than announced" "${_vst3_wrapper}"
    "processAudio<float>  (data);"
    "processAudioInSlices<float>  (data);")
embrax_juce_patch("host blocks longer than announced (double)" "${_vst3_wrapper}"
    "processAudio<double> (data);"
    "processAudioInSlices<double> (data);")
embrax_juce_patch("host blocks longer than announced (slicing)" "${_vst3_wrapper}"
    "    template <typename FloatType>\n    void processAudio (Vst::ProcessData& data)\n"
    [=[
    // A block longer than the maximum announced in setupProcessing goes through
    // in slices of that maximum, so that it never overruns the scratch space.
    // MIDI events go with the first slice.
    template <typename FloatType>
    void processAudioInSlices (Vst::ProcessData& data)
    {
        const auto maxBlock = (int) processSetup.maxSamplesPerBlock;

        if (maxBlock <= 0 || data.numSamples <= maxBlock)
        {
            processAudio<FloatType> (data);
            return;
        }

        constexpr int maxBuses = 16, maxPointers = 256;
        Vst::AudioBusBuffers inputs[maxBuses], outputs[maxBuses];
        FloatType* pointers[maxPointers];

        if (data.numInputs > maxBuses || data.numOutputs > maxBuses)
            return;

        for (int offset = 0; offset < data.numSamples; offset += maxBlock)
        {
            int used = 0;

            const auto offsetBuses = [&] (Vst::AudioBusBuffers* source, Vst::AudioBusBuffers* target, int numBuses)
            {
                for (int b = 0; b < numBuses; ++b)
                {
                    target[b] = source[b];
                    auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, source[b]);

                    if (channels == nullptr || source[b].numChannels <= 0)
                        continue;

                    if (used + source[b].numChannels > maxPointers)
                        return false;

                    for (int c = 0; c < source[b].numChannels; ++c)
                        pointers[used + c] = channels[c] != nullptr ? channels[c] + offset : nullptr;

                    getAudioBusPointer (detail::Tag<FloatType>{}, target[b]) = pointers + used;
                    used += source[b].numChannels;
                }

                return true;
            };

            auto slice = data;
            slice.numSamples = jmin (maxBlock, data.numSamples - offset);
            slice.inputs = data.inputs != nullptr ? inputs : nullptr;
            slice.outputs = data.outputs != nullptr ? outputs : nullptr;

            if ((data.inputs != nullptr && ! offsetBuses (data.inputs, inputs, data.numInputs))
                || (data.outputs != nullptr && ! offsetBuses (data.outputs, outputs, data.numOutputs)))
                return;

            processAudio<FloatType> (slice);
            midiBuffer.clear();
        }
    }

    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
]=])

# 4. A host's change of program is dropped when it names the program that is
#    already current: the first preset can never be chosen on a fresh
#    instance, and a preset cannot be chosen again to undo edits. The client
#    applies every change the host makes; only the places where JUCE itself
#    re-sends the current program number to its controller (after a state
#    restore, and when it reports the current program) are marked, so that
#    they do not apply the program a second time. The program parameter's
#    text rounds a value to the nearest program where the change it makes
#    truncates to one of equal bins, so a host shows the program applied.
embrax_juce_patch("program changes to the current program" "${_vst3_wrapper}"
    "static thread_local bool inParameterChangedCallback = false;\n"
    "static thread_local bool inParameterChangedCallback = false;\n\n// Set while the client re-sends its own values to the controller.\nstatic thread_local bool inControllerResync = false;\n")
embrax_juce_patch("program changes to the current program (apply)" "${_vst3_wrapper}"
    "            if (programValue != owner.getCurrentProgram())\n                owner.setCurrentProgram (programValue);\n"
    "            if (programValue != owner.getCurrentProgram() || ! inControllerResync)\n                owner.setCurrentProgram (programValue);\n")
embrax_juce_patch("program changes to the current program (state resync)" "${_vst3_wrapper}"
    "                setParamNormalized (vstParamId, paramValue);\n"
    "                const ScopedValueSetter<bool> resync (inControllerResync, true);\n                setParamNormalized (vstParamId, paramValue);\n")
embrax_juce_patch("program changes to the current program (report resync)" "${_vst3_wrapper}"
    "            EditController::setParamNormalized (vstParamId, newValue);\n"
    "            {\n                const ScopedValueSetter<bool> resync (inControllerResync, true);\n                EditController::setParamNormalized (vstParamId, newValue);\n            }\n\n")

embrax_juce_patch("the program parameter's text names the program it selects" "${_vst3_wrapper}"
    "owner.getProgramName (roundToInt (value * info.stepCount))"
    "owner.getProgramName (getProgramValueFromNormalised (value))")

# 5. A program change that reaches only the processing side (a host's
#    automation of the program parameter) sets the client's program parameter
#    but never the program. The processor is asked to change program there
#    too, unless the controller has already made that change.
embrax_juce_patch("program changes in the process call" "${_vst3_wrapper}"
    "                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))\n                        setValueAndNotifyIfChanged (*param, (float) change->value);\n"
    [=[
                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                    {
                        setValueAndNotifyIfChanged (*param, (float) change->value);

                        if (vstParamID == comPluginInstance->getProgramParamID())
                        {
                            const auto numPrograms = pluginInstance->getNumPrograms();
                            const auto program = jlimit (0, jmax (0, numPrograms - 1), (int) (change->value * numPrograms));

                            if (numPrograms > 1 && program != pluginInstance->getCurrentProgram())
                                pluginInstance->setCurrentProgram (program);
                        }
                    }
]=])

# 6. Neither a choice parameter nor the program parameter is flagged as a list,
#    so hosts show them as continuous sliders (and Steinberg's validator
#    rejects a program-change parameter that is no list).
embrax_juce_patch("choice parameters as lists" "${_vst3_wrapper}"
    "            if (isBypassParameter)\n                info.flags |= Vst::ParameterInfo::kIsBypass;\n"
    "            if (isBypassParameter)\n                info.flags |= Vst::ParameterInfo::kIsBypass;\n\n            if (dynamic_cast<AudioParameterChoice*> (&param) != nullptr)\n                info.flags |= Vst::ParameterInfo::kIsList;\n")
embrax_juce_patch("the program parameter as a list" "${_vst3_wrapper}"
    "info.flags = Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kCanAutomate;"
    "info.flags = Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList;")

# 7. Until a host hands the plug-in its run loop (on showing an editor), the
#    Linux client runs JUCE's messages on a thread of its own that looks for
#    them every millisecond: a thousand wake-ups a second for as long as the
#    plug-in is loaded with its editor closed. The copy sleeps in poll() on the
#    event loop's descriptors (the message queue, the X connection) until one
#    has something to read, for at most 50 ms (an X event that Xlib has already
#    read into its queue is not seen by poll()), and stopping the thread wakes
#    it through a pipe of its own. The event loop's own sleep is not used: it
#    holds the loop's lock while it sleeps, which would keep a host attaching
#    its run loop waiting.
embrax_juce_module_file(_message_thread "JUCE's Linux plug-in message thread"
    juce_audio_plugin_client/utility/juce_LinuxMessageThread.h
    juce_audio_plugin_client/detail/juce_LinuxMessageThread.h)
embrax_juce_module_file(_event_loop_internal "JUCE's Linux event loop"
    juce_events/native/juce_linux_EventLoopInternal.h
    juce_events/native/juce_EventLoopInternal_linux.h)
# The message thread asks the event loop for its descriptors, so it includes
# the event loop's internal header, which the clients include again later.
embrax_juce_patch("a plug-in message thread that sleeps until there is work (event loop once)" "${_event_loop_internal}"
    "namespace juce\n{\n\nstruct LinuxEventLoopInternal\n"
    "#pragma once\n\nnamespace juce\n{\n\nstruct LinuxEventLoopInternal\n")
embrax_juce_patch("a plug-in message thread that sleeps until there is work (headers)" "${_message_thread}"
    "#if JUCE_LINUX || JUCE_BSD\n"
    "#if JUCE_LINUX || JUCE_BSD\n\n#include <fcntl.h>\n#include <poll.h>\n#include <unistd.h>\n\n#include <${_event_loop_internal}>\n")
embrax_juce_patch("a plug-in message thread that sleeps until there is work (wait)" "${_message_thread}"
    "            if (! dispatchNextMessageOnSystemQueue (true))\n                Thread::sleep (1);\n"
    "            if (! dispatchNextMessageOnSystemQueue (true))\n                waitForEvents (50);\n")
embrax_juce_patch("a plug-in message thread that sleeps until there is work (start)" "${_message_thread}"
    "    void start()\n    {\n        startThread (Priority::high);\n"
    "    void start()\n    {\n        if (wakePipe[0] < 0 && pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)\n            wakePipe[0] = wakePipe[1] = -1;\n\n        startThread (Priority::high);\n")
embrax_juce_patch("a plug-in message thread that sleeps until there is work (stop)" "${_message_thread}"
    "        signalThreadShouldExit();\n        stopThread (-1);\n"
    "        signalThreadShouldExit();\n\n        if (wakePipe[1] >= 0)\n        {\n            const char byte = 0;\n            [[maybe_unused]] const auto written = write (wakePipe[1], &byte, 1);\n        }\n\n        stopThread (-1);\n")
embrax_juce_patch("a plug-in message thread that sleeps until there is work (close)" "${_message_thread}"
    "        MessageManager::getInstance()->stopDispatchLoop();\n        stop();\n    }\n"
    "        MessageManager::getInstance()->stopDispatchLoop();\n        stop();\n\n        for (auto fd : wakePipe)\n            if (fd >= 0)\n                close (fd);\n    }\n")
embrax_juce_patch("a plug-in message thread that sleeps until there is work (poll)" "${_message_thread}"
    "private:\n    WaitableEvent threadInitialised;\n"
    [=[
private:
    // Sleeps until a descriptor of the event loop has something to read, stop()
    // writes to the wake-up pipe, or the timeout has passed.
    void waitForEvents (int timeoutMs)
    {
        fds.clear();

        const auto watch = [this] (int fd)
        {
            pollfd entry {};
            entry.fd = fd;
            entry.events = POLLIN;
            fds.push_back (entry);
        };

        for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
            watch (fd);

        if (wakePipe[0] >= 0)
            watch (wakePipe[0]);

        if (threadShouldExit())
            return;

        if (fds.empty() || poll (fds.data(), (nfds_t) fds.size(), timeoutMs) < 0)
            Thread::sleep (1);

        char drained[16];

        while (wakePipe[0] >= 0 && read (wakePipe[0], drained, sizeof (drained)) > 0)
        {
        }
    }

    std::vector<pollfd> fds;
    int wakePipe[2] { -1, -1 };
    WaitableEvent threadInitialised;
]=])

# 8. Every Linux window runs a timer at the display's refresh rate (100 Hz
#    where the display reports none, as Xvfb and some remote desktops do) that
#    looks for repaints to do and calls the window's vertical-blank listeners,
#    whether or not there is anything to do: a host window and a plug-in
#    editor that sit still still wake the message thread a few hundred times a
#    second. The copy stops the timer while a window has no repaint pending
#    and no vertical-blank listener. A new listener starts it again at the
#    full rate at once; a repaint does from a message of its own, once
#    whatever asked for the repaint has finished, so that a component that
#    paints what it asked for at once (performAnyPendingRepaintsNow) leaves the
#    timer stopped. While the window still holds its back-buffer image it
#    ticks once more after 3.1 s, so that the image is let go of after 3 s
#    unused, as before. A repaint done at once first takes in the X server's
#    word that the previous one has reached the screen (as the timer's tick
#    does), or else it would wait for the timer. An opaque window's repainted
#    areas are not cleared before they are painted over.
embrax_juce_module_file(_linux_windowing "JUCE's Linux windowing"
    juce_gui_basics/native/juce_linux_Windowing.cpp
    juce_gui_basics/native/juce_Windowing_linux.cpp)
embrax_juce_patch("windows that idle when there is nothing to repaint (repaint)" "${_linux_windowing}"
    "            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));\n    }\n"
    "            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));\n\n        vBlankWaker.triggerAsyncUpdate();\n    }\n")
embrax_juce_patch("windows that idle when there is nothing to repaint (pending)" "${_linux_windowing}"
    "        void repaint (Rectangle<int> area)\n        {\n"
    "        bool hasRepaintsPending() const  { return ! regionsNeedingRepaint.isEmpty(); }\n        bool holdsImage() const          { return ! image.isNull(); }\n\n        void repaint (Rectangle<int> area)\n        {\n")
embrax_juce_patch("windows that idle when there is nothing to repaint (tick)" "${_linux_windowing}"
    "        if (repainter != nullptr)\n            repainter->dispatchDeferredRepaints();\n    }\n"
    [=[
        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        const auto idle = vBlankListeners.isEmpty() && (repainter == nullptr || ! repainter->hasRepaintsPending());

        if (! idle)
            wakeVBlankTimer();
        else if (repainter != nullptr && repainter->holdsImage())
        {
            if (vBlankManager.getTimerInterval() != imageReleaseInterval)
                vBlankManager.startTimer (imageReleaseInterval);
        }
        else
        {
            vBlankManager.stopTimer();
        }
    }

    void vBlankListenerAdded() override { wakeVBlankTimer(); }

    // Repaints wake the timer from here, after what asked for them has finished.
    struct VBlankWaker : AsyncUpdater
    {
        explicit VBlankWaker (LinuxComponentPeer& p) : peer (p) {}

        void handleAsyncUpdate() override
        {
            if (! peer.vBlankListeners.isEmpty() || (peer.repainter != nullptr && peer.repainter->hasRepaintsPending()))
                peer.wakeVBlankTimer();
        }

        LinuxComponentPeer& peer;
    };

    VBlankWaker vBlankWaker { *this };

    // Back to the display's rate, from stopped or from the one late tick.
    void wakeVBlankTimer()
    {
        if (! vBlankManager.isTimerRunning() || vBlankManager.getTimerInterval() == imageReleaseInterval)
            updateVBlankTimer();
    }

    // Milliseconds from going idle to the tick that lets an unused image go.
    static constexpr int imageReleaseInterval = 3100;
]=])
embrax_juce_patch("windows that idle when there is nothing to repaint (repaint now)" "${_linux_windowing}"
    "        void performAnyPendingRepaintsNow()\n        {\n            if (XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) > 0)\n"
    "        void performAnyPendingRepaintsNow()\n        {\n            XWindowSystem::getInstance()->processPendingPaintsForWindow (peer.windowH);\n\n            if (XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) > 0)\n")
embrax_juce_patch("opaque windows are not cleared before they are painted" "${_linux_windowing}"
    "                if (XWindowSystem::getInstance()->canUseARGBImages())\n                    for (auto& i : originalRepaintRegion)\n"
    "                if (XWindowSystem::getInstance()->canUseARGBImages() && ! peer.getComponent().isOpaque())\n                    for (auto& i : originalRepaintRegion)\n")
embrax_juce_patch("windows that idle when there is nothing to repaint (listeners)"
    "juce_gui_basics/windows/juce_ComponentPeer.h"
    "    void addVBlankListener (VBlankListener* listenerToAdd)       { vBlankListeners.add (listenerToAdd); }\n"
    "    void addVBlankListener (VBlankListener* listenerToAdd)       { vBlankListeners.add (listenerToAdd); vBlankListenerAdded(); }\n\n    /** Called after a VBlankListener has been added: a peer whose vertical-blank timer idles starts it. */\n    virtual void vBlankListenerAdded() {}\n")

# 9. The VST3 client's wrapper round the editor fills itself black before the
#    editor paints. JUCE leaves an opaque child's area out of its parent's
#    paint, but not a transformed child's, and a host's scale factor reaches
#    the editor as a transform: at any host scale but 1 every repaint of the
#    editor, each frame of a moving display included, first filled its whole
#    area black. The copy leaves the black out where an opaque editor covers
#    the wrapper entirely.
embrax_juce_patch("no black fill under an opaque scaled editor" "${_vst3_wrapper}"
    "            void paint (Graphics& g) override\n            {\n                g.fillAll (Colours::black);\n            }\n"
    [=[
            void paint (Graphics& g) override
            {
                if (pluginEditor != nullptr && pluginEditor->isVisible() && pluginEditor->isOpaque()
                    && getLocalArea (pluginEditor.get(), pluginEditor->getLocalBounds().toFloat())
                           .contains (getLocalBounds().toFloat()))
                    return;

                g.fillAll (Colours::black);
            }
]=])

# 10. The software renderer draws an ARGB image into an ARGB one (every Linux
#     window with shared-memory images paints into ARGB) by blending each
#     pixel, opaque or not, through pixel strides it reads at run time: a
#     moving display at a host scale of 2 spent more time there than drawing
#     its own picture. Blended over anything, an opaque pixel gives itself, so
#     the copy takes four opaque pixels at a time as they are and blends the
#     rest as before, which gives the same pixels.
embrax_juce_patch("opaque pixels copied into ARGB images as they are"
    "juce_graphics/native/juce_RenderingHelpers.h"
    "                memcpy ((void*) dest, src, (size_t) (width * srcStride));\n            }\n            else\n            {\n"
    [=[
                memcpy ((void*) dest, src, (size_t) (width * srcStride));
            }
           #if JUCE_LITTLE_ENDIAN
            else if (std::is_same_v<DestPixelType, PixelARGB> && std::is_same_v<SrcPixelType, PixelARGB>
                      && destStride == (int) sizeof (PixelARGB) && srcStride == (int) sizeof (PixelARGB))
            {
                // Each pixel is one word with its alpha in the top byte.
                constexpr uint64 opaque = 0xff000000ff000000ull;
                int i = 0;

                while (i < width)
                {
                    if (i + 4 <= width)
                    {
                        uint64 w[2];
                        memcpy (w, src + i, sizeof (w));

                        if ((w[0] & w[1] & opaque) == opaque)
                        {
                            memcpy ((void*) (dest + i), w, sizeof (w));
                            i += 4;
                            continue;
                        }
                    }

                    dest[i].blend (src[i]);
                    ++i;
                }
            }
           #endif
            else
            {
]=])

# The copy: JUCE's modules, with the patched files written over them. A file
# is rewritten only when its patched text changes, so that a reconfigure does
# not rebuild what includes it.
get_property(_patched_files GLOBAL PROPERTY EMBRAX_PATCHED_FILES)
get_property(_patch_names GLOBAL PROPERTY EMBRAX_PATCH_NAMES)
set(EMBRAX_JUCE_PATCHED OFF)

if(_patched_files)
    list(REMOVE_DUPLICATES _patched_files)
    set(_patched_root "${CMAKE_BINARY_DIR}/juce-patched/modules")
    set(_source_stamp "${CMAKE_BINARY_DIR}/juce-patched/source.txt")

    # A copy made from another JUCE is started afresh.
    if(EXISTS "${_source_stamp}")
        file(READ "${_source_stamp}" _copied_from)
        if(NOT _copied_from STREQUAL EMBRAX_JUCE_MODULES_ROOT)
            file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce-patched")
        endif()
    endif()

    set(_exclusions "")
    foreach(relative IN LISTS _patched_files)
        get_filename_component(_name "${relative}" NAME)
        list(APPEND _exclusions PATTERN "${_name}" EXCLUDE)
    endforeach()

    # file(COPY) keeps time stamps and skips files that are already there.
    file(COPY "${EMBRAX_JUCE_MODULES_ROOT}/" DESTINATION "${_patched_root}" ${_exclusions})
    file(WRITE "${_source_stamp}" "${EMBRAX_JUCE_MODULES_ROOT}")

    foreach(relative IN LISTS _patched_files)
        get_property(_text GLOBAL PROPERTY "EMBRAX_PATCHED_TEXT_${relative}")
        file(WRITE "${CMAKE_BINARY_DIR}/juce-patched/staging/${relative}" "${_text}")
        configure_file("${CMAKE_BINARY_DIR}/juce-patched/staging/${relative}" "${_patched_root}/${relative}" COPYONLY)
    endforeach()

    # Point every JUCE module target at the patched copy.
    set(_targets juce_audio_plugin_client_utils juce_vst3_headers juce_lilv_headers juce_ara_headers)
    foreach(module IN LISTS EMBRAX_JUCE_MODULE_TARGETS)
        foreach(suffix "" _VST3 _Standalone _VST _AU _AUv3 _AAX _LV2 _Unity)
            list(APPEND _targets ${module}${suffix})
        endforeach()
    endforeach()
    foreach(target IN LISTS _targets)
        if(TARGET ${target})
            foreach(prop INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES)
                get_target_property(_value ${target} ${prop})
                if(_value)
                    string(REPLACE "${EMBRAX_JUCE_MODULES_ROOT}" "${_patched_root}" _value "${_value}")
                    set_target_properties(${target} PROPERTIES ${prop} "${_value}")
                endif()
            endforeach()
        endif()
    endforeach()

    set(EMBRAX_JUCE_MODULES_ROOT "${_patched_root}")
    set(EMBRAX_JUCE_PATCHED ON)
    list(JOIN _patch_names "; " _patch_list)
    message(STATUS "EMBRAX: building from a copy of JUCE's modules with these fixes: ${_patch_list}")
endif()
