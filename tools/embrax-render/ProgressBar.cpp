/*
 * Keeps one status line on a terminal, timed from the construction of the object. update draws the
 * line, clear wipes it, and the destructor ends it with a newline so that the last state stays
 * readable. The shown flag links them: while nothing is drawn, clear and finish print nothing.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace embrax::render
{
namespace
{
constexpr double delayBeforeShowing = 1000.0, redrawInterval = 100.0; // milliseconds
constexpr int barWidth = 32;
} // namespace

ProgressBar::ProgressBar (bool enabledIn, juce::String labelIn) :
    enabled (enabledIn && isatty (STDERR_FILENO) != 0),
    label (std::move (labelIn)),
    started (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();

    // A fraction of 1 or more skips the redraw interval, so a full bar arriving 20 ms after the
    // last draw still appears. After clear, shown is false and the next update draws at once.
    if (now - started < delayBeforeShowing || (shown && now - lastDrawn < redrawInterval && fraction < 1.0))
        return;

    fraction = juce::jlimit (0.0, 1.0, fraction);
    const auto filled = juce::roundToInt (fraction * barWidth);
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled);

    std::fprintf (stderr,
                  "\r\033[K%s [%s] %3d%%  %.1f s",
                  label.toRawUTF8(),
                  bar.toRawUTF8(),
                  juce::roundToInt (fraction * 100.0),
                  (now - started) * 0.001);
    std::fflush (stderr);
    lastDrawn = now;
    shown = true;
}

void ProgressBar::clear()
{
    if (shown)
    {
        std::fprintf (stderr, "\r\033[K");
        std::fflush (stderr);
        shown = false;
    }
}

void ProgressBar::finish()
{
    if (shown)
    {
        std::fputc ('\n', stderr);
        shown = false;
    }
}

} // namespace embrax::render
