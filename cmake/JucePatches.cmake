# Fixes to the JUCE we build against. Each fix is a patch file in
# cmake/juce-patches/ (docs/juce-patches.md lists them), applied in order to a
# copy of JUCE's modules in the build tree; the system's own files are never
# touched.
#
# NN-name.patch serves every JUCE version, NN-name.<version>.patch one version
# (a JUCE without a file of its own takes the newest file for an older version).
# A header line "Needed-before: <version>" skips the fix from that version on.
# The files the patches change are patched with "\n" line endings (JUCE's own
# are "\r\n"), so that the patches are plain text. A patch that does not apply
# stops the configure with its name.
#
# The copy is patched again only when a patch, a file it changes, the JUCE in
# use or this file changes, and a file is written only when its text changes,
# so that a reconfigure rebuilds nothing that did not change.

find_program(EMBRAX_PATCH_PROGRAM patch REQUIRED)
set(EMBRAX_JUCE_PATCHES_OMIT "" CACHE STRING
    "Numbers of the JUCE patches to leave out, to test or measure the build without them")

file(STRINGS "${EMBRAX_JUCE_MODULES_ROOT}/juce_core/system/juce_StandardHeader.h" _version_lines
     REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
string(REGEX REPLACE ".*MAJOR_VERSION +([0-9]+).*MINOR_VERSION +([0-9]+).*BUILDNUMBER +([0-9]+).*" "\\1.\\2.\\3"
       EMBRAX_JUCE_VERSION "${_version_lines}")
if(NOT EMBRAX_JUCE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "EMBRAX: no JUCE version in ${EMBRAX_JUCE_MODULES_ROOT}/juce_core/system/juce_StandardHeader.h")
endif()

set(_patch_dir "${CMAKE_CURRENT_LIST_DIR}/juce-patches")
set(_copy_dir "${CMAKE_BINARY_DIR}/juce-patched")
set(_patched_root "${_copy_dir}/modules")

file(GLOB _patch_files RELATIVE "${_patch_dir}" CONFIGURE_DEPENDS "${_patch_dir}/*.patch")
list(SORT _patch_files)
set(_fixes "")
foreach(file IN LISTS _patch_files)
    if(NOT file MATCHES "^([0-9][0-9]-[a-z0-9-]+)(\\.([0-9]+\\.[0-9]+\\.[0-9]+))?\\.patch$")
        message(FATAL_ERROR "EMBRAX: cmake/juce-patches/${file} is not named NN-name.patch or NN-name.<version>.patch")
    endif()
    list(APPEND _fixes "${CMAKE_MATCH_1}")
    list(APPEND _files_of_${CMAKE_MATCH_1} "${file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_patch_dir}/${file}")
endforeach()
list(REMOVE_DUPLICATES _fixes)

# The patches for this JUCE, and the module files they change.
set(_selected "")
set(_touched "")
foreach(fix IN LISTS _fixes)
    string(SUBSTRING "${fix}" 0 2 _number)
    list(GET _files_of_${fix} 0 _first)
    file(STRINGS "${_patch_dir}/${_first}" _needed_before REGEX "^Needed-before: ")
    string(REPLACE "Needed-before: " "" _needed_before "${_needed_before}")

    if(_number IN_LIST EMBRAX_JUCE_PATCHES_OMIT)
        message(STATUS "EMBRAX: JUCE patch ${fix} left out (EMBRAX_JUCE_PATCHES_OMIT)")
        continue()
    endif()
    if(_needed_before AND NOT EMBRAX_JUCE_VERSION VERSION_LESS _needed_before)
        message(STATUS "EMBRAX: JUCE patch ${fix} not needed from JUCE ${_needed_before} on")
        continue()
    endif()

    set(_chosen "")
    set(_chosen_version "")
    foreach(file IN LISTS _files_of_${fix})
        if(file STREQUAL "${fix}.patch")
            set(_chosen "${file}")
        else()
            string(REGEX REPLACE "^[0-9][0-9]-[a-z0-9-]+\\.([0-9.]+)\\.patch$" "\\1" _file_version "${file}")
            if(NOT _file_version VERSION_GREATER EMBRAX_JUCE_VERSION
               AND (NOT _chosen_version OR _file_version VERSION_GREATER _chosen_version))
                set(_chosen "${file}")
                set(_chosen_version "${_file_version}")
            endif()
        endif()
    endforeach()
    if(NOT _chosen)
        message(FATAL_ERROR "EMBRAX: JUCE patch ${fix} has no file for JUCE ${EMBRAX_JUCE_VERSION}")
    endif()

    list(APPEND _selected "${_chosen}")
    file(STRINGS "${_patch_dir}/${_chosen}" _targets REGEX "^\\+\\+\\+ b/")
    foreach(target IN LISTS _targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" target "${target}")
        list(APPEND _touched "${target}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES _touched)

# A copy made from another JUCE is started afresh.
set(_copied_from "")
if(EXISTS "${_copy_dir}/source.txt")
    file(READ "${_copy_dir}/source.txt" _copied_from)
endif()
if(NOT _copied_from STREQUAL EMBRAX_JUCE_MODULES_ROOT)
    file(REMOVE_RECURSE "${_copy_dir}")
    file(WRITE "${_copy_dir}/source.txt" "${EMBRAX_JUCE_MODULES_ROOT}")
endif()

# Every file a patch has changed in this copy stays ours to write, so that an
# unpatched one is put back too when a patch is left out or no longer touches it.
set(_managed "${_touched}")
if(EXISTS "${_copy_dir}/managed.txt")
    file(STRINGS "${_copy_dir}/managed.txt" _previously_managed)
    foreach(relative IN LISTS _previously_managed)
        if(EXISTS "${EMBRAX_JUCE_MODULES_ROOT}/${relative}")
            list(APPEND _managed "${relative}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES _managed)
endif()
list(SORT _managed)

# file(COPY) keeps time stamps and skips files already there with the same one.
set(_exclusions "")
foreach(relative IN LISTS _managed)
    string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" _escaped "${relative}")
    list(APPEND _exclusions REGEX "/${_escaped}$" EXCLUDE)
endforeach()
file(COPY "${EMBRAX_JUCE_MODULES_ROOT}/" DESTINATION "${_patched_root}" ${_exclusions})

file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" _stamp)
string(APPEND _stamp "\n${EMBRAX_JUCE_VERSION}\n")
foreach(file IN LISTS _selected)
    file(SHA256 "${_patch_dir}/${file}" _hash)
    string(APPEND _stamp "${file} ${_hash}\n")
endforeach()
set(_all_there ON)
foreach(relative IN LISTS _managed)
    file(SHA256 "${EMBRAX_JUCE_MODULES_ROOT}/${relative}" _hash)
    string(APPEND _stamp "${relative} ${_hash}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${EMBRAX_JUCE_MODULES_ROOT}/${relative}")
    if(NOT EXISTS "${_patched_root}/${relative}")
        set(_all_there OFF)
    endif()
endforeach()
set(_previous_stamp "")
if(EXISTS "${_copy_dir}/stamp.txt")
    file(READ "${_copy_dir}/stamp.txt" _previous_stamp)
endif()

if(NOT _stamp STREQUAL _previous_stamp OR NOT _all_there)
    set(_staging "${_copy_dir}/staging")
    file(REMOVE_RECURSE "${_staging}")
    foreach(relative IN LISTS _managed)
        if(relative IN_LIST _touched)
            file(READ "${EMBRAX_JUCE_MODULES_ROOT}/${relative}" _text)
            string(REPLACE "\r\n" "\n" _text "${_text}")
            file(WRITE "${_staging}/${relative}" "${_text}")
        else()
            get_filename_component(_folder "${_staging}/${relative}" DIRECTORY)
            file(MAKE_DIRECTORY "${_folder}")
            file(COPY_FILE "${EMBRAX_JUCE_MODULES_ROOT}/${relative}" "${_staging}/${relative}")
        endif()
    endforeach()

    foreach(file IN LISTS _selected)
        foreach(pass --dry-run --no-backup-if-mismatch)
            execute_process(COMMAND "${EMBRAX_PATCH_PROGRAM}" ${pass} --forward --force --fuzz=0
                                    --reject-file=- -p1 -d "${_staging}" -i "${_patch_dir}/${file}"
                            RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
            if(NOT _result EQUAL 0)
                message(FATAL_ERROR "EMBRAX: JUCE patch cmake/juce-patches/${file} does not apply to "
                                    "JUCE ${EMBRAX_JUCE_VERSION} (${EMBRAX_JUCE_MODULES_ROOT}); update it:\n${_output}")
            endif()
        endforeach()
    endforeach()

    foreach(relative IN LISTS _managed)
        file(COPY_FILE "${_staging}/${relative}" "${_patched_root}/${relative}" ONLY_IF_DIFFERENT)
    endforeach()
    string(REPLACE ";" "\n" _managed_lines "${_managed}")
    file(WRITE "${_copy_dir}/managed.txt" "${_managed_lines}\n")
    file(WRITE "${_copy_dir}/stamp.txt" "${_stamp}")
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
list(JOIN _selected ", " _patch_list)
message(STATUS "EMBRAX: JUCE ${EMBRAX_JUCE_VERSION} patched with ${_patch_list}")
