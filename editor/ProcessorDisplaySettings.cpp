/*
 * Looks up four parameter values by ID once and keeps references to their atomics, so
 * currentSettings() only has to load them. The processor must outlive this object.
 */
#include "editor/ProcessorDisplaySettings.h"

namespace embrax
{

namespace
{
// The ID must belong to a registered parameter: an unknown one gives null, which the jassert
// reports in debug builds only.
const std::atomic<float>& valueOf (EmbraxAudioProcessor& p, const char* id)
{
    auto* value = p.parameters.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}
} // namespace

ProcessorDisplaySettings::ProcessorDisplaySettings (EmbraxAudioProcessor& p) :
    processor (p),
    model (valueOf (p, ParameterIds::model)),
    drive (valueOf (p, ParameterIds::drive)),
    heat (valueOf (p, ParameterIds::heat)),
    bias (valueOf (p, ParameterIds::bias))
{
}

PixelVisualizer::Settings ProcessorDisplaySettings::currentSettings() const
{
    PixelVisualizer::Settings settings;
    settings.model = static_cast<int> (model.load());
    settings.driveDb = drive.load();
    settings.heatPercent = heat.load();
    settings.biasPercent = bias.load();
    settings.sampleRate = processor.getSampleRate();
    return settings;
}

} // namespace embrax
