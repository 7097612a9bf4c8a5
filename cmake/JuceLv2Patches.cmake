# Fixes to JUCE 7.0.5's LV2 client, applied to the copy of JUCE's modules that
# cmake/JucePatches.cmake makes (the system's own files are never touched).
#
# 7.0.5 writes the scale points of a choice or switch parameter with their
# normalised values (0, 0.25, ... 1) while it gives the parameter its plain
# range (0 to 4): a host that picks "Fry" from the list sends 1, which the
# plug-in reads as Tape. Later JUCE writes the plain value of each point; the
# copy does the same.
if(EMBRAX_JUCE_PATCHED)
    set(_lv2_client "${EMBRAX_JUCE_MODULES_ROOT}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    if(NOT EXISTS "${_lv2_client}")
        # JUCE 8 has the client in the module's LV2 unit itself.
        set(_lv2_client "${EMBRAX_JUCE_MODULES_ROOT}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    endif()
    set(_scale_point_value [=["\t\trdf:value " << value << " ;\n"]=])

    if(EXISTS "${_lv2_client}")
        file(READ "${_lv2_client}" _lv2_client_text)
        string(FIND "${_lv2_client_text}" "${_scale_point_value}" _scale_point_at)
        # Only where the point's value is the normalised one: JUCE 8 writes the
        # same line with a value it has already mapped to the plain range.
        string(FIND "${_lv2_client_text}" "const auto value = (float) i / (float) maxIndex;" _normalised_at)

        if(NOT _scale_point_at EQUAL -1 AND NOT _normalised_at EQUAL -1)
            string(REPLACE "${_scale_point_value}"
                   [=["\t\trdf:value " << (dynamic_cast<const RangedAudioParameter*> (&param) != nullptr ? dynamic_cast<const RangedAudioParameter*> (&param)->convertFrom0to1 (value) : value) << " ;\n"]=]
                   _lv2_client_text "${_lv2_client_text}")
            message(STATUS "EMBRAX: the LV2 client's scale points carry plain values")
        endif()

        # Its run() resizes its audio buffer to each block keeping the content,
        # and JUCE's AudioBuffer then reallocates whenever a block is longer
        # than the one before, even within the maximum it was prepared for: a
        # heap allocation on the audio thread for a host whose block lengths
        # vary. The content is overwritten by the block's input at once, so the
        # copy resizes without keeping it, within the space already there.
        set(_resize_keeping [=[audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);]=])
        string(FIND "${_lv2_client_text}" "${_resize_keeping}" _resize_at)

        if(NOT _resize_at EQUAL -1)
            string(REPLACE "${_resize_keeping}"
                   [=[audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);]=]
                   _lv2_client_text "${_lv2_client_text}")
            message(STATUS "EMBRAX: the LV2 client resizes its block buffer without allocating")
        endif()

        file(WRITE "${_lv2_client}" "${_lv2_client_text}")
    endif()
endif()
