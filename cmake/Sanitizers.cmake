# Opt-in sanitizer and fuzzing configurations. This file is included before any
# target exists, so the flags are added to the directory: every target built
# afterwards, JUCE's module sources included, is instrumented alike (mixing
# instrumented and plain code gives false reports under ThreadSanitizer and
# misses errors under AddressSanitizer).
#
#   EMBRAX_SANITIZE=address,undefined   g++ or clang; the whole test suite
#   EMBRAX_SANITIZE=thread              clang (g++ 12's runtime crashes at start-up on
#                                       recent kernels); the concurrency tests
#   EMBRAX_SANITIZE=realtime            clang 20 or later; the real-time stress driver
#   EMBRAX_FUZZ=ON                      clang; libFuzzer coverage on everything, and the
#                                       fuzz targets in fuzz/ (combine with address,undefined)
#
# Use a build type without link-time optimisation (Debug, RelWithDebInfo): the
# Release configuration of JUCE's recommended flags adds -flto.
set(EMBRAX_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined | thread | realtime")
option(EMBRAX_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(NOT EMBRAX_SANITIZE AND NOT EMBRAX_FUZZ)
    return()
endif()

set(_embrax_is_clang OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_embrax_is_clang ON)
endif()

string(REPLACE "," ";" _embrax_sanitizers "${EMBRAX_SANITIZE}")

foreach(sanitizer IN LISTS _embrax_sanitizers)
    if(NOT sanitizer MATCHES "^(address|undefined|thread|realtime)$")
        message(FATAL_ERROR "EMBRAX_SANITIZE: unknown sanitizer '${sanitizer}' (use address,undefined | thread | realtime)")
    endif()
endforeach()

if("realtime" IN_LIST _embrax_sanitizers AND NOT _embrax_is_clang)
    message(FATAL_ERROR "EMBRAX_SANITIZE=realtime needs clang 20 or later (for example -DCMAKE_CXX_COMPILER=clang++-22)")
endif()

if(EMBRAX_FUZZ AND NOT _embrax_is_clang)
    message(FATAL_ERROR "EMBRAX_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-22)")
endif()

if(EMBRAX_SANITIZE)
    add_compile_options(-fsanitize=${EMBRAX_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${EMBRAX_SANITIZE})

    if("undefined" IN_LIST _embrax_sanitizers)
        # Undefined behaviour fails the run rather than printing and carrying on.
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()

    if(_embrax_is_clang AND NOT EMBRAX_FUZZ AND NOT "realtime" IN_LIST _embrax_sanitizers)
        # Shared runtimes, so that the hosted EMBRAX.vst3 (linked with
        # --no-undefined) and the test program use the same one; g++ does this
        # by default.
        add_link_options(-shared-libsan)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                        OUTPUT_VARIABLE _embrax_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(_embrax_runtime_dir)
            add_link_options(-Wl,-rpath,${_embrax_runtime_dir})
        endif()
    endif()
endif()

if(EMBRAX_FUZZ)
    # Coverage for libFuzzer on every object; only the fuzz targets link its
    # driver (-fsanitize=fuzzer, in fuzz/CMakeLists.txt).
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

message(STATUS "EMBRAX: sanitizers '${EMBRAX_SANITIZE}', fuzzing ${EMBRAX_FUZZ}")
