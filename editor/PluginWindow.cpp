/*
 * Puts an instrument's editor in an always-on-top native window near the main display's centre;
 * its close button asks the owning section to delete it.
 */
#include "PluginWindow.h"
#include "PlaybackSection.h"

PluginWindow::PluginWindow (PlaybackSection& section, juce::Component* editor)
    : juce::DocumentWindow ("Plugin Window", juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      owner (section)
{
    setUsingNativeTitleBar (true);
    setBroughtToFrontOnMouseClick (true);
    setAlwaysOnTop (true);
    setContentOwned (editor, true);
    setVisible (true);

    juce::Rectangle<int> display;
    if (auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        display = main->totalArea;

    setTopLeftPosition (positionFor (display));
}

void PluginWindow::closeButtonPressed()
{
    // Deletes this window.
    owner.closePluginWindow();
}

juce::Point<int> PluginWindow::positionFor (juce::Rectangle<int> displayArea)
{
    // A 1920 by 1080 display gives (810, 390); with no primary display the area stays empty,
    // giving (-150, -150).
    return { displayArea.getWidth() / 2 - 150, displayArea.getHeight() / 2 - 150 };
}
