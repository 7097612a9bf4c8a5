#pragma once

// Stands in for a window's peer while a component ticks: collects the areas
// the component asks the window to repaint, in the window's own coordinates,
// merged as a peer merges them. Install it with setCachedComponentImage on
// the window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace embrax::test
{

struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::RectangleList<int>& areasToFill) :
        areas (areasToFill)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& areas;
};

} // namespace embrax::test
