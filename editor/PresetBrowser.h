#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "FolderBrowserModel.h"
#include "PresetBrowserModel.h"
#include "core/state/PresetInfo.h"

class Zelvanto3AudioProcessor;
class ZVPresetManager2;
class PlaybackSection;

/** The panel that drops down under the top bar when the user clicks the preset
    button: the folder list ("USER", "FACTORY" and the factory's subfolders) on the
    left, the presets of the chosen folder beside it, and on the right a preview of
    a preset (name, author, description and the instrument it hosts).

    Clicking a preset row shows its preview at once and loads it 300 ms later; a
    further click within that time replaces the pending load, so only the last
    choice loads, and coming back to the current preset's row drops it. The browser
    follows the preset manager: whenever the manager announces a change (a load by
    the browser or the host, a save), the lists are read again, the chosen folder's
    rows included, and the current preset is marked and previewed.

    The window adds it hidden, opaque and always on top, gives it its bounds and
    shows and hides it. Message thread only; the models' and the manager's change
    messages arrive through the framework's asynchronous change broadcast.
*/
class PresetBrowser  : public juce::Component,
                       public juce::ChangeListener,
                       public juce::Timer
{
public:
    PresetBrowser (Zelvanto3AudioProcessor& processor, PlaybackSection& playbackSection);
    ~PresetBrowser() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Reads the manager's presets and factory subfolders into the two models,
        and the chosen folder's rows again. */
    void refreshPresetLists();

    /** Takes the manager's current preset, marks its row and previews it. */
    void showCurrentPreset();

    /** The preview's text under the name and the author: the description, or
        "---" without one, then for a preset that hosts an instrument a blank line
        and "Synth: " with the instrument's name. */
    juce::String getPreviewText() const;

    /** Called when the user chose another preset than the current one, before its
        load is scheduled: the window closes the hosted instrument's window there,
        so that it never outlives a preset change. */
    std::function<void()> beforePresetChange;

    static constexpr int loadDelayMs = 300;
    static constexpr int previewX = 450;
    static constexpr int previewWidth = 300;

    ZVPresetManager2* presetManager = nullptr;
    PresetBrowserModel presetModel;
    juce::ListBox presetList;
    FolderBrowserModel folderModel;
    juce::ListBox folderList;
    PresetInfo currentPresetInfo;
    juce::String previewName, previewAuthor, previewDescription, previewSynth;
    PlaybackSection* playbackSection = nullptr;
    int pendingPresetIndex = -1;

private:
    void showSelectedFolder();
    void presetChosen();
    void markCurrentPreset();
    void preview (const PresetInfo& preset);

    juce::Colour descriptionColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
