/*
 * Supplies the preset list's rows. allPresets holds every preset the browser hands in, and
 * showFolder filters it into shownPresets by the folder rule in listsPreset. Each row paints from
 * shownPresets. A selection is passed on through a change message only when its preset index
 * differs from the last chosen one. Rows of presets that host an instrument draw an icon built
 * once in the constructor, at full strength or faded depending on whether the known-plug-in list
 * has a plug-in of that name.
 */
#include "PresetBrowserModel.h"
#include "FolderBrowserModel.h"
#include "LayoutHelpers.h"
#include "ZV3DigitalLookAndFeel.h"

PresetBrowserModel::PresetBrowserModel (juce::KnownPluginList& knownPluginList)
    : synthIcon (createSynthIcon()),
      fadedSynthIcon (synthIcon.createCopy()),
      knownPlugins (&knownPluginList)
{
    // The faded icon is a separate copy with every pixel's alpha scaled by 0.4, so the full icon
    // stays untouched.
    fadedSynthIcon.multiplyAllAlphas (fadedIconAlpha);
}

PresetBrowserModel::~PresetBrowserModel() = default;

//==============================================================================
int PresetBrowserModel::getNumRows()
{
    return shownPresets.size();
}

void PresetBrowserModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    LayoutHelpers::fillListRow (g, rowNumber, width, height, rowIsSelected);

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (listBox, juce::Font (12.0f)));

    // A row number past the end paints from the empty entry instead of reading out of range.
    const auto preset = getPresetAt (rowNumber);

    if (preset.hasSynth)
    {
        const auto& icon = isKnownInstrument (preset.synthName) ? synthIcon : fadedSynthIcon;
        // The icon is a square inset 5 px, so a 30 px row draws it 20 x 20 at (5, 5), and the name
        // starts at height + 5 = 35, just past it.
        g.drawImage (icon, juce::Rectangle<float> (5.0f, 5.0f, (float) (height - 10), (float) (height - 10)),
                     juce::RectanglePlacement::stretchToFit);
    }

    // Names line up whether or not their preset has an icon.
    g.drawText (preset.name, height + 5, 0, width - 10, height, juce::Justification::centredLeft, true);
}

void PresetBrowserModel::selectedRowsChanged (int lastRowSelected)
{
    // -1 means the selection was cleared; the last chosen preset is kept.
    if (lastRowSelected == -1)
        return;

    const auto preset = getPresetAt (lastRowSelected);

    // Comparing indices means a click on the already chosen row sends nothing, so the browser
    // hears only of a different preset.
    if (preset.index == selectedPreset.index)
        return;

    selectedPreset = preset;
    sendChangeMessage();
}

//==============================================================================
int PresetBrowserModel::indexOfPreset (const juce::String& name) const
{
    // A linear search in row order, so with duplicate names the earliest row wins.
    for (int row = 0; row < shownPresets.size(); ++row)
        if (shownPresets.getReference (row).name == name)
            return row;

    return -1;
}

PresetInfo PresetBrowserModel::getPresetAt (int row) const
{
    return juce::isPositiveAndBelow (row, shownPresets.size()) ? shownPresets.getReference (row) : PresetInfo();
}

void PresetBrowserModel::showFolder (const juce::String& folder)
{
    // clearQuick keeps the array's storage, since the rows are rebuilt on every folder change.
    shownPresets.clearQuick();

    for (const auto& preset : allPresets)
        if (listsPreset (folder, preset))
            shownPresets.add (preset);
}

// Example: a factory preset of category "Bass" is listed under "FACTORY" and under "Bass"; a user
// preset of the same category is listed only under "USER".
bool PresetBrowserModel::listsPreset (const juce::String& folder, const PresetInfo& preset)
{
    if (folder == FolderBrowserModel::userRow && ! preset.isFactory)
        return true;

    if (folder == FolderBrowserModel::factoryRow && preset.isFactory)
        return true;

    // A user preset keeps its category but is only ever listed under "USER".
    return preset.isFactory && preset.category == folder;
}

bool PresetBrowserModel::isKnownInstrument (const juce::String& name) const
{
    // getTypes() copies the list under its lock: the scan may be adding to it.
    for (const auto& type : knownPlugins->getTypes())
        if (type.name == name)
            return true;

    return false;
}

//==============================================================================
juce::Image PresetBrowserModel::createSynthIcon()
{
    // The last argument clears the ARGB canvas to transparent, so only what is drawn below shows.
    juce::Image icon (juce::Image::ARGB, iconSize, iconSize, true);

    {
        juce::Graphics g (icon);
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (6.0f, 20.0f, 116.0f, 88.0f, 10.0f);
    }

    // Holes cut into the white body: three knobs on the panel, the gap over the
    // keys, the gaps between the seven white keys and the five black keys.
    const auto cut = [&icon] (juce::Rectangle<int> area)
    {
        icon.clear (area, juce::Colours::transparentBlack);
    };

    // Each knob is a disc of radius 6 around (30, 34), (52, 34) and (74, 34). A pixel in the 17 x
    // 17 box around a centre is cleared when the pixel's own centre lies within that radius.
    for (int knob = 0; knob < 3; ++knob)
    {
        const juce::Point<float> centre (30.0f + 22.0f * (float) knob, 34.0f);
        for (int y = 26; y <= 42; ++y)
            for (int x = (int) centre.x - 8; x <= (int) centre.x + 8; ++x)
                if (centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= 6.0f)
                    icon.setPixelAt (x, y, juce::Colours::transparentBlack);
    }

    constexpr int left = 12, right = 116, top = 50, bottom = 102, whiteKeys = 7;
    // A 2 px strip, 4 px above the keys, separates them from the panel: x 12 to 116, y 46 to 48.
    cut ({ left, top - 4, right - left, 2 });

    for (int key = 1; key < whiteKeys; ++key)
    {
        // The key edges divide the 104 px keyboard into sevenths with integer division; for key 1,
        // x = 12 + 104 / 7 = 26.
        const auto x = left + (right - left) * key / whiteKeys;
        // A 2 px gap centred on the edge runs the full key height. A black key is a 10 px block,
        // 30 px deep, centred on the same edge, which gives five black keys for edges 1 to 6
        // without 3.
        cut ({ x - 1, top, 2, bottom - top });

        // No black key between E and F.
        if (key != 3)
            cut ({ x - 5, top, 10, 30 });
    }

    return icon;
}
