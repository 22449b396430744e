#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowTextEditor.h"

class Zelvanto3AudioProcessor;

/** The "Save As" dialog: a dark veil over the whole window with a centred panel
    that asks for a preset name and a description, and saves the current state as
    a user preset through the preset manager.

    The window owns one for its whole life and shows it for "Save As"; the dialog
    hides itself after Cancel (or Escape) and after a Save with a name, and then
    sends the action message "preset", also when the file could not be written
    (the preset manager reports that with its red toast). A Save without a name
    shows a warning (through UserPrompts); once it is closed the dialog is still
    open and the caret is back in the name, as when the dialog opened.
*/
class SavePresetModal  : public juce::Component,
                         public juce::Button::Listener,
                         public juce::ActionBroadcaster
{
public:
    explicit SavePresetModal (Zelvanto3AudioProcessor& processor);
    ~SavePresetModal() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton saveButton { "Save" };
    WindowTextEditor nameEditor;
    WindowTextEditor descriptionEditor;
    juce::Label nameLabel;
    juce::Label descriptionLabel;

    juce::Rectangle<int> panelArea;
    juce::Array<juce::Rectangle<int>> rows;

private:
    void cancel();
    void save();
    void focusName();
    void clearAndHide();

    Zelvanto3AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetModal)
};
