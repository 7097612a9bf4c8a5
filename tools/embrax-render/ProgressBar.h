#pragma once

#include <juce_core/juce_core.h>

namespace embrax::render
{

/** A one-line progress bar on standard error. It appears only when standard
    error is a terminal and the work has already taken a second, so short runs
    and logs stay clean. */
class ProgressBar
{
public:
    ProgressBar (bool enabled, juce::String label);
    ~ProgressBar();

    void update (double fraction);

    /** The text before the bar (the file being rendered). */
    void setLabel (juce::String newLabel) { label = std::move (newLabel); }

    /** Takes the bar off its line, so that a message can be printed there; the
        next update draws it again. */
    void clear();

private:
    void finish();

    const bool enabled;
    juce::String label;
    const double started;
    double lastDrawn = 0.0;
    bool shown = false;
};

} // namespace embrax::render
