# Where JUCE comes from. By default Debian's packaged JUCE 7 (juce-modules-source),
# found through its CMake package; point EMBRAX_JUCE_DIR at a JUCE 8 source tree
# to build against that instead.
set(EMBRAX_JUCE_DIR "" CACHE PATH "Path to a JUCE source tree to use instead of the system's JUCE package")

if(EMBRAX_JUCE_DIR)
    add_subdirectory(${EMBRAX_JUCE_DIR} ${CMAKE_BINARY_DIR}/juce EXCLUDE_FROM_ALL)
    set(EMBRAX_JUCE_MODULES_ROOT "${EMBRAX_JUCE_DIR}/modules")
else()
    find_package(JUCE CONFIG REQUIRED)
    set(EMBRAX_JUCE_MODULES_ROOT "${JUCE_MODULES_DIR}")
endif()

set(EMBRAX_JUCE_MODULE_TARGETS
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices juce_audio_utils
    juce_audio_plugin_client juce_dsp)

include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)

# JUCE's own headers are included as system headers, so that our -Werror does not
# trip over warnings inside them (GCC 12 finds many in JUCE 7's ListenerList).
foreach(module IN LISTS EMBRAX_JUCE_MODULE_TARGETS)
    if(TARGET ${module})
        get_target_property(dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
        if(dirs)
            set_property(TARGET ${module} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${dirs})
        endif()
    endif()
endforeach()

# Settings shared by every JUCE build of the project.
set(EMBRAX_JUCE_COMMON_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

function(embrax_plugin_definitions target)
    target_compile_definitions(${target} PUBLIC
        ${EMBRAX_JUCE_COMMON_DEFINITIONS}
        JUCE_VST3_CAN_REPLACE_VST2=0
        # The standalone program talks to JACK as well as ALSA.
        JUCE_JACK=1
        # The plug-in reads and writes no audio files.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0)
endfunction()

function(embrax_host_definitions target)
    target_compile_definitions(${target} PUBLIC
        ${EMBRAX_JUCE_COMMON_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=0)
    # Debian's JUCE package compiles its audio formats against the system's FLAC
    # and Vorbis but its CMake package links neither.
    find_library(EMBRAX_FLAC_LIBRARY FLAC REQUIRED)
    find_library(EMBRAX_VORBIS_LIBRARY vorbis REQUIRED)
    find_library(EMBRAX_VORBISENC_LIBRARY vorbisenc REQUIRED)
    find_library(EMBRAX_VORBISFILE_LIBRARY vorbisfile REQUIRED)
    find_library(EMBRAX_OGG_LIBRARY ogg REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(EMBRAX_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
    target_link_libraries(${target} PUBLIC
        PkgConfig::EMBRAX_IMAGE_LIBS
        ${EMBRAX_FLAC_LIBRARY} ${EMBRAX_VORBISENC_LIBRARY} ${EMBRAX_VORBISFILE_LIBRARY}
        ${EMBRAX_VORBIS_LIBRARY} ${EMBRAX_OGG_LIBRARY})
endfunction()

# A target that compiles JUCE privately (the plug-in's shared code, the hosting
# build) passes on JUCE's headers and settings to the targets that link it, so
# that they use its compiled JUCE rather than compiling the modules again.
function(embrax_export_juce_usage target)
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()

# For targets that use JUCE's headers but link its compiled code from elsewhere:
# the include paths and standard definitions of the given modules, no sources.
function(embrax_use_juce_headers target scope)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} SYSTEM ${scope}
            $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} ${scope}
            $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()
