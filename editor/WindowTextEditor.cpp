#include "WindowTextEditor.h"
#include "ZV3DigitalLookAndFeel.h"

WindowTextEditor::WindowTextEditor() = default;

WindowTextEditor::~WindowTextEditor() = default;

void WindowTextEditor::lookAndFeelChanged()
{
    // Also called by the framework when the editor gets a new parent.
    juce::TextEditor::lookAndFeelChanged();
    applyFontToAllText (ZV3DigitalLookAndFeel::fontFor (*this, getFont()));
}
