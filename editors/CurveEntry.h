#pragma once

#include <juce_core/juce_core.h>

/** One curve file a curve editor offers in its "Load Curve" menu. */
struct CurveEntry
{
    int id = 0;                 // the menu item's id
    juce::String fileName;      // with its extension, without a folder
    bool isUser = false;        // in the user's curve folder, else the factory's
};
