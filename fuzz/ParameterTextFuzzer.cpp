// libFuzzer target: the parameters' text-to-value functions with arbitrary text,
// as a host sends it when the user types a value into its own parameter field.
//
// For every one of the thirteen parameters: the text gives a normalised value
// that is finite and within 0..1, setting that value leaves the parameter in
// range, the value's text can be made again, and audio stays finite. The same
// bytes read as a float also go through value-to-text, which a host may call
// with any normalised value.

#include "fuzz/FuzzSupport.h"
#include "processor/StrictUtf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace embrax::fuzz;

/** The host hands over Unicode text; bytes that are not UTF-8 are read as Latin-1.
    JUCE 8's isValidString passes some malformed sequences that fromUTF8 then
    reads past the end of, so the project's strict check decides. */
juce::String makeText (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);

    if (StateText::isStrictUtf8 (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    std::vector<juce::juce_wchar> wide (data, data + size);
    wide.erase (std::remove (wide.begin(), wide.end(), 0), wide.end());
    wide.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (wide.data()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = getEnvironment();
    auto& processor = environment.processor;
    processor.setStateInformation (environment.baseState.getData(), (int) environment.baseState.getSize());

    const auto text = makeText (data, size);

    float asFloat = 0.5f;
    if (size >= sizeof (float))
        std::memcpy (&asFloat, data, sizeof (float));

    for (const auto* id : ParameterIds::all)
    {
        auto* parameter = processor.parameters.getParameter (id);

        const auto normalised = parameter->getValueForText (text);

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail (juce::String ("text \"") + text + "\" gave parameter " + id + " the normalised value "
                  + juce::String (normalised) + ", wanted a number in 0 .. 1");

        parameter->setValueNotifyingHost (normalised);
        checkInRange (processor, "after setting a typed value");

        // Value to text must cope with whatever a host passes, even nonsense.
        [[maybe_unused]] const auto shown = parameter->getText (parameter->getValue(), 64);
        [[maybe_unused]] const auto odd = parameter->getText (asFloat, 64);
        [[maybe_unused]] const auto label = parameter->getCurrentValueAsText();
    }

    checkAudioIsFinite (processor, "after setting typed values");
    return 0;
}
