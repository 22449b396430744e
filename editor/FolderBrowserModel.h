#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The rows of the preset browser's folder list: "USER" (the user's presets),
    "FACTORY" (every factory preset) and one row per subfolder of the factory
    preset folder, shown indented under them.

    Selecting a row makes its folder the selected one and sends a change message,
    also when the folder stays the same; the browser shows that folder's presets. A
    selection cleared leaves no folder selected (an empty name).
*/
class FolderBrowserModel  : public juce::ListBoxModel,
                            public juce::ChangeBroadcaster
{
public:
    FolderBrowserModel();
    ~FolderBrowserModel() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    static constexpr const char* userRow = "USER";
    static constexpr const char* factoryRow = "FACTORY";

    juce::StringArray folders;
    juce::String selectedFolder;
    const juce::Component* listBox = nullptr;   // the rows' list, whose look-and-feel gives their typeface

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderBrowserModel)
};
