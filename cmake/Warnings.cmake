# Our own code builds with JUCE's recommended warnings as errors. The flags are
# put on our source files only: the targets that compile JUCE's modules must not
# turn JUCE's own warnings into errors.
get_target_property(EMBRAX_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
# JUCE 8's list adds -Wfloat-equal to 7.0.5's (its -Wmissing-field-initializers
# is in -Wextra already): asked for on every JUCE, so that what builds here builds there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT "-Wfloat-equal" IN_LIST EMBRAX_WARNING_FLAGS)
    list(APPEND EMBRAX_WARNING_FLAGS -Wfloat-equal)
endif()
list(APPEND EMBRAX_WARNING_FLAGS -Werror)

# With clang (the fuzzing and real-time sanitizer builds), JUCE's list without
# -Wmissing-prototypes, which would ask for a declaration of every test helper.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(EMBRAX_WARNING_FLAGS
        -Wall -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing -Wuninitialized
        -Wunused-parameter -Wconversion -Wsign-compare -Wint-conversion
        -Wconditional-uninitialized -Wconstant-conversion -Wsign-conversion
        -Wbool-conversion -Wextra-semi -Wunreachable-code -Wcast-align
        -Wshift-sign-overflow -Wno-missing-prototypes -Wno-ignored-qualifiers
        -Wswitch-enum -Wpedantic -Wdeprecated -Wzero-as-null-pointer-constant
        -Wunused-private-field -Woverloaded-virtual -Wreorder
        -Winconsistent-missing-destructor-override
        -Werror)
endif()

function(embrax_strict_warnings target)
    target_compile_options(${target} PRIVATE ${EMBRAX_WARNING_FLAGS})
endfunction()

function(embrax_strict_warnings_on_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${EMBRAX_WARNING_FLAGS}")
endfunction()
