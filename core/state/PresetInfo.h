#pragma once

#include <juce_core/juce_core.h>

/** One entry of the preset manager's list. A plain value, copied freely.

    The default-constructed entry (index -1, no file) is what every lookup returns
    when nothing matches; callers test `index` for -1.
*/
struct PresetInfo
{
    juce::File file;
    juce::String name;           // root attribute "presetname"
    juce::String author;         // root attribute "author"
    juce::String description;    // root attribute "description"
    juce::String category;       // the factory subfolder the preset belongs to, or empty
    bool hasSynth = false;       // the file names a hosted instrument
    juce::String synthName;      // root attribute "plugin"
    bool isFactory = false;      // found in the factory preset folder
    int index = -1;              // program index: position in the list

    bool isValid() const noexcept  { return index >= 0; }
};
