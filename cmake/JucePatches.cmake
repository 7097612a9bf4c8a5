# Fixes to the JUCE we build against, applied to a copy of its modules made at
# configure time; the system's own files are never touched.
#
# JUCE 7.0.5's VST3 wrapper copies a channel mapping (which owns a std::vector)
# on every process call in setUpInputChannels, so the plug-in would allocate on
# the audio thread for every block. Later JUCE takes a reference; we carry that
# one-line backport when the JUCE in use still has the copy.
set(_vst3_common "${EMBRAX_JUCE_MODULES_ROOT}/juce_audio_processors/format_types/juce_VST3Common.h")
set(_faulty_line "const auto mapping = map[busIndex];")
set(EMBRAX_JUCE_PATCHED OFF)

if(EXISTS "${_vst3_common}")
    file(READ "${_vst3_common}" _vst3_common_text)
    string(FIND "${_vst3_common_text}" "${_faulty_line}" _fault_at)

    if(NOT _fault_at EQUAL -1)
        set(_patched_root "${CMAKE_BINARY_DIR}/juce-patched/modules")
        file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce-patched")
        file(COPY "${EMBRAX_JUCE_MODULES_ROOT}/" DESTINATION "${_patched_root}")
        string(REPLACE "${_faulty_line}" "const auto& mapping = map[busIndex];"
               _vst3_common_text "${_vst3_common_text}")
        file(WRITE "${_patched_root}/juce_audio_processors/format_types/juce_VST3Common.h"
             "${_vst3_common_text}")

        # 7.0.5's AudioPluginInstance has a constructor template that can never be
        # instantiated (it passes a decayed pointer to AudioProcessor); clang 19
        # and later reject it where it is defined. Nothing calls it, so the copy
        # leaves it out, which lets the clang-only sanitizer builds compile.
        set(_plugin_instance_h "${_patched_root}/juce_audio_processors/processors/juce_AudioPluginInstance.h")
        file(READ "${_plugin_instance_h}" _plugin_instance_text)
        string(REPLACE
               "    template <size_t numLayouts>\n    AudioPluginInstance (const short channelLayoutList[numLayouts][2]) : AudioProcessor (channelLayoutList) {}\n"
               "" _plugin_instance_text "${_plugin_instance_text}")
        file(WRITE "${_plugin_instance_h}" "${_plugin_instance_text}")
        # Keep the original time stamp: this header reaches every file that
        # includes JUCE's processors, which a reconfigure must not rebuild.
        execute_process(COMMAND touch -r
                        "${EMBRAX_JUCE_MODULES_ROOT}/juce_audio_processors/processors/juce_AudioPluginInstance.h"
                        "${_plugin_instance_h}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vst3_common}")

        # 7.0.5's VST3 wrapper copies each host block into scratch space sized for
        # the maximum block the host announced; a host that then sends a longer
        # block has it written past the end of that space (heap corruption).
        # The copy processes such a block in slices of the announced maximum.
        set(_vst3_wrapper "${_patched_root}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
        file(READ "${_vst3_wrapper}" _vst3_wrapper_text)
        set(_process_anchor "    template <typename FloatType>\n    void processAudio (Vst::ProcessData& data)\n")
        string(FIND "${_vst3_wrapper_text}" "${_process_anchor}" _process_at)
        string(FIND "${_vst3_wrapper_text}" "processAudio<float>  (data);" _call_at)
        if(NOT _process_at EQUAL -1 AND NOT _call_at EQUAL -1)
            string(REPLACE "processAudio<float>  (data);" "processAudioInSlices<float>  (data);"
                   _vst3_wrapper_text "${_vst3_wrapper_text}")
            string(REPLACE "processAudio<double> (data);" "processAudioInSlices<double> (data);"
                   _vst3_wrapper_text "${_vst3_wrapper_text}")
            string(REPLACE "${_process_anchor}" [=[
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
]=] _vst3_wrapper_text "${_vst3_wrapper_text}")
            file(WRITE "${_vst3_wrapper}" "${_vst3_wrapper_text}")
        else()
            message(WARNING "EMBRAX: JUCE's VST3 wrapper is not the one expected; blocks longer than announced are not sliced")
        endif()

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
        message(STATUS "EMBRAX: building from a copy of JUCE's modules with the VST3 channel-mapping fix")
    endif()
endif()
