#include "PresetBrowser.h"
#include "PlaybackSection.h"
#include "ZV3DigitalLookAndFeel.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

#include <utility>

PresetBrowser::PresetBrowser (Zelvanto3AudioProcessor& processor, PlaybackSection& section)
    : presetModel (processor.getKnownPluginList()),
      presetList ("Preset Browser", &presetModel),
      folderList ("Folder Browser", &folderModel)
{
    presetManager = &processor.getPresetManager();
    presetManager->addChangeListener (this);

    addAndMakeVisible (folderList);
    addAndMakeVisible (presetList);
    folderModel.listBox = &folderList;
    presetModel.listBox = &presetList;

    playbackSection = &section;
    pendingPresetIndex = -1;

    presetModel.addChangeListener (this);
    folderModel.addChangeListener (this);

    folderList.setMultipleSelectionEnabled (false);
    presetList.setMultipleSelectionEnabled (false);

    {
        const ZV3DigitalLookAndFeel palette;
        descriptionColour = palette.midColour.withMultipliedBrightness (2.0f);
    }

    refreshPresetLists();

    // "FACTORY" at first. Its rows are shown at once: the folder model's own
    // message, which does the same again, comes later.
    folderList.selectRow (1);
    showSelectedFolder();

    showCurrentPreset();
}

PresetBrowser::~PresetBrowser()
{
    stopTimer();
    presetManager->removeChangeListener (this);
    presetModel.removeChangeListener (this);
    folderModel.removeChangeListener (this);
}

//==============================================================================
void PresetBrowser::refreshPresetLists()
{
    presetModel.allPresets = presetManager->getPresetList();

    auto folders = presetManager->getFactorySubfolders();
    folders.insert (0, FolderBrowserModel::factoryRow);
    folders.insert (0, FolderBrowserModel::userRow);
    folderModel.folders = folders;

    // The chosen folder's rows follow at once, so a preset just saved is listed.
    presetModel.showFolder (folderModel.selectedFolder);

    folderList.updateContent();
    presetList.updateContent();
}

void PresetBrowser::showCurrentPreset()
{
    currentPresetInfo = presetManager->getCurrentPreset();
    markCurrentPreset();
    preview (currentPresetInfo);
}

void PresetBrowser::markCurrentPreset()
{
    // Marked without telling the model: marking is no choice of the user's. The
    // model takes the current preset as the last one chosen, so that a click on
    // any other row is a new choice, whatever was chosen before.
    const auto row = presetModel.indexOfPreset (currentPresetInfo.name);
    juce::SparseSet<int> rows;
    if (row >= 0)
        rows.addRange ({ row, row + 1 });

    presetList.setSelectedRows (rows, juce::dontSendNotification);
    presetModel.selectedPreset = currentPresetInfo;
}

void PresetBrowser::preview (const PresetInfo& preset)
{
    previewName = preset.name;
    previewAuthor = preset.author;
    previewSynth = preset.synthName;
    previewDescription = preset.description;
    repaint();
}

//==============================================================================
void PresetBrowser::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &folderModel)
    {
        showSelectedFolder();
    }
    else if (source == &presetModel)
    {
        presetChosen();
    }
    else if (source == presetManager)
    {
        refreshPresetLists();
        showCurrentPreset();
    }
}

void PresetBrowser::showSelectedFolder()
{
    // A folder is no preset choice: a load that waits still comes.
    presetModel.showFolder (folderModel.selectedFolder);
    presetList.setSelectedRows ({}, juce::dontSendNotification);
    presetList.updateContent();
    markCurrentPreset();
}

void PresetBrowser::presetChosen()
{
    const auto chosen = presetModel.selectedPreset;

    if (chosen.index == presetManager->getCurrentPreset().index)
    {
        // Back to the current preset: the choice made before it is dropped.
        if (pendingPresetIndex >= 0)
        {
            pendingPresetIndex = -1;
            stopTimer();
            preview (currentPresetInfo);
        }
        return;
    }

    if (beforePresetChange != nullptr)
        beforePresetChange();

    preview (chosen);

    if (chosen.index >= 0)
    {
        pendingPresetIndex = chosen.index;
        startTimer (loadDelayMs);
    }
}

void PresetBrowser::timerCallback()
{
    stopTimer();
    const auto index = std::exchange (pendingPresetIndex, -1);

    // The manager's change message brings the lists and the preview up to date.
    if (index >= 0)
        presetManager->loadPreset (index);
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (previewName.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (20.0f)));
    g.drawSingleLineText (previewName, previewX, 80);

    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (14.0f)));
    g.drawSingleLineText ("by: " + previewAuthor, previewX, 100);

    g.setColour (descriptionColour);
    g.drawMultiLineText (getPreviewText(), previewX, 130, previewWidth);
}

juce::String PresetBrowser::getPreviewText() const
{
    auto text = previewDescription.isEmpty() ? juce::String ("---") : previewDescription;
    if (previewSynth.isNotEmpty())
        text << "\n\nSynth: " << previewSynth;
    return text;
}

void PresetBrowser::resized()
{
    folderList.setBounds (25, 60, 100, 200);
    presetList.setBounds (138, 60, 300, 200);
}
