#include "FolderBrowserModel.h"
#include "LayoutHelpers.h"
#include "ZV3DigitalLookAndFeel.h"

FolderBrowserModel::FolderBrowserModel() = default;

FolderBrowserModel::~FolderBrowserModel() = default;

int FolderBrowserModel::getNumRows()
{
    return folders.size();
}

void FolderBrowserModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    LayoutHelpers::fillListRow (g, rowNumber, width, height, rowIsSelected);

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (listBox, juce::Font (12.0f)));

    // The factory's subfolders sit indented under the two main rows.
    const auto text = folders[rowNumber];
    const auto indent = (text == userRow || text == factoryRow) ? 2 : 12;
    g.drawText (text, indent, 0, width - indent - 2, height, juce::Justification::centredLeft, true);
}

void FolderBrowserModel::selectedRowsChanged (int lastRowSelected)
{
    // Out of range (-1 for a cleared selection) gives the empty name.
    selectedFolder = folders[lastRowSelected];
    sendChangeMessage();
}
