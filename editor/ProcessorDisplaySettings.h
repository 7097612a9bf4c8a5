#pragma once

#include "processor/EmbraxAudioProcessor.h"
#include "widgets/PixelVisualizer.h"

#include <atomic>

namespace embrax
{

/** The pixel display's settings as the processor holds them: the drawn
    parameters' current values and the processor's sample rate. The values
    are found once, when it is made, and read on every display frame. */
class ProcessorDisplaySettings : public PixelVisualizer::SettingsSource
{
public:
    explicit ProcessorDisplaySettings (EmbraxAudioProcessor&);

    PixelVisualizer::Settings currentSettings() const override;

private:
    const EmbraxAudioProcessor& processor;
    const std::atomic<float>& model;
    const std::atomic<float>& drive;
    const std::atomic<float>& heat;
    const std::atomic<float>& bias;

    JUCE_DECLARE_NON_COPYABLE (ProcessorDisplaySettings)
};

} // namespace embrax
