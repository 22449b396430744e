#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** For the lifetime of this object the desktop reports one main display of the
    given size, or none at all, instead of the screen the tests run on; the real
    list comes back afterwards. Lets a test ask what a window does on screens of
    other sizes, with expectations worked out for each by hand. */
class ScopedDisplay
{
public:
    /** A main display of `total` pixels of which `user` is free of panels and docks. */
    ScopedDisplay (juce::Rectangle<int> total, juce::Rectangle<int> user)
    {
        juce::Displays::Display display;
        display.isMain = true;
        display.totalArea = total;
        display.userArea = user;
        display.topLeftPhysical = total.getTopLeft();
        display.scale = 1.0;
        display.dpi = 96.0;
        list().displays = { display };
    }

    /** No display at all: what a host without a screen of its own reports. */
    ScopedDisplay()
    {
        list().displays.clear();
    }

    ~ScopedDisplay()
    {
        list().displays = saved;
    }

    ScopedDisplay (const ScopedDisplay&) = delete;
    ScopedDisplay& operator= (const ScopedDisplay&) = delete;

private:
    static juce::Displays& list()
    {
        // The desktop hands its list out read-only; the object itself is an
        // ordinary member of the desktop, so this changes what it reports.
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    }

    juce::Array<juce::Displays::Display> saved = list().displays;
};
