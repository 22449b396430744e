#pragma once

#include <juce_core/juce_core.h>

#include "editor/DesktopLauncher.h"

/** While it lives, the programs the window would start are written down here
    ("xdg-open|/path") instead of started. */
struct RecordedLaunches
{
    RecordedLaunches()
    {
        DesktopLauncher::setLauncher ([this] (const juce::StringArray& arguments)
        {
            launches.add (arguments.joinIntoString ("|"));
            return true;
        });
    }

    ~RecordedLaunches()   { DesktopLauncher::setLauncher (nullptr); }

    juce::StringArray launches;

    JUCE_DECLARE_NON_COPYABLE (RecordedLaunches)
};
