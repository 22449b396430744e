#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One tick of every timer of `component` and its children, as the message loop
    would give them over time; tests drive timers this way instead of waiting. */
inline void tickTimers (juce::Component& component)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&component))
        timer->timerCallback();

    for (int i = 0; i < component.getNumChildComponents(); ++i)
        if (auto* child = component.getChildComponent (i))
            tickTimers (*child);
}
