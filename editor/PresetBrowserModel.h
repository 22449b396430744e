#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/state/PresetInfo.h"

/** The rows of the preset browser's preset list: the presets of the folder chosen
    in the folder list, in the preset manager's order. A preset that hosts an
    instrument shows the synth icon before its name, faded when no plug-in of that
    name has been found on this system.

    Selecting the row of another preset than the one chosen last makes it the
    chosen preset (selectedPreset) and sends a change message; what follows is the
    browser's decision. A selection cleared changes nothing.

    Message thread only. The known-plug-in list is filled by the scan's own
    thread meanwhile; it is read through its locked copy.
*/
class PresetBrowserModel  : public juce::ListBoxModel,
                            public juce::ChangeBroadcaster
{
public:
    explicit PresetBrowserModel (juce::KnownPluginList& knownPluginList);
    ~PresetBrowserModel() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** The first row whose preset has exactly this name, or -1. */
    int indexOfPreset (const juce::String& name) const;

    /** The preset of a row, or the empty entry (index -1) outside the rows. */
    PresetInfo getPresetAt (int row) const;

    /** Makes the rows those of allPresets that `folder` lists (see listsPreset). */
    void showFolder (const juce::String& folder);

    /** Whether the folder row `folder` lists the preset: "USER" every user preset,
        "FACTORY" every factory preset, a factory subfolder the factory presets of
        that category, and no folder (empty) the factory presets of no category. */
    static bool listsPreset (const juce::String& folder, const PresetInfo& preset);

    /** Whether the known-plug-in list holds a plug-in of exactly this name. */
    bool isKnownInstrument (const juce::String& name) const;

    /** The synth icon: a keyboard in white on transparent ground, 128 x 128. */
    static juce::Image createSynthIcon();

    static constexpr int iconSize = 128;
    static constexpr float fadedIconAlpha = 0.4f;

    juce::Array<PresetInfo> allPresets;
    juce::Array<PresetInfo> shownPresets;
    PresetInfo selectedPreset;
    juce::Image synthIcon;
    juce::Image fadedSynthIcon;
    juce::KnownPluginList* knownPlugins;
    const juce::Component* listBox = nullptr;   // the rows' list, whose look-and-feel gives their typeface

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserModel)
};
