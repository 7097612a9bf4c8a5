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
