#include "SavePresetModal.h"
#include "UserPrompts.h"
#include "LayoutHelpers.h"
#include "ZV3DigitalLookAndFeel.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

SavePresetModal::SavePresetModal (Zelvanto3AudioProcessor& p)
    : processor (p)
{
    for (auto* child : std::initializer_list<juce::Component*> { &cancelButton, &saveButton, &nameEditor,
                                                                 &descriptionEditor, &nameLabel, &descriptionLabel })
        addAndMakeVisible (child);

    cancelButton.addListener (this);
    saveButton.addListener (this);

    nameEditor.setMultiLine (false);
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);

    for (auto* editor : { &nameEditor, &descriptionEditor })
        editor->onEscapeKey = [this] { cancel(); };

    nameLabel.setText ("Name", juce::dontSendNotification);
    descriptionLabel.setText ("Description", juce::dontSendNotification);
    for (auto* label : { &nameLabel, &descriptionLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setFont (juce::Font (18.0f));
    }

    setWantsKeyboardFocus (true);
}

SavePresetModal::~SavePresetModal()
{
    cancelButton.removeListener (this);
    saveButton.removeListener (this);
}

void SavePresetModal::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xdd000000));

    const auto* lookAndFeel = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel());
    g.setColour (lookAndFeel != nullptr ? lookAndFeel->backgroundColour : juce::Colour (0xff1d1d1d));
    g.fillRect (panelArea);

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (20.0f)));
    g.drawFittedText ("Save Preset", rows.isEmpty() ? juce::Rectangle<int>() : rows.getReference (0),
                      juce::Justification::centred, 1);
}

void SavePresetModal::resized()
{
    using namespace LayoutHelpers;
    const auto w = getWidth(), h = getHeight();

    panelArea = { w / 4, h / 4, w / 2, h / 2 };
    const auto inner = panelArea.reduced (10);   // never below 0 wide or high
    rows = splitByPercent (inner, { 10, 80, 10 }, Direction::rows);

    const auto content = reduceRects (splitByPercent (rows[1], { 20, 80 }, Direction::rows), 2);

    const auto place = [] (juce::Rectangle<int> area, juce::Label& label, juce::TextEditor& editor)
    {
        label.setBounds (area.getX(), area.getY(), area.getWidth(), 20);
        editor.setBounds (area.getX(), area.getY() + 20, area.getWidth(), juce::jmax (0, area.getHeight() - 20));
        // The panel's colour shows through the fields.
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    };
    place (content[0], nameLabel, nameEditor);
    place (content[1], descriptionLabel, descriptionEditor);

    const auto buttons = reduceRects (splitColumns (rows[2], 2), 2);
    cancelButton.setBounds (buttons[0]);
    saveButton.setBounds (buttons[1]);
}

void SavePresetModal::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        cancel();
    else if (button == &saveButton)
        save();
}

bool SavePresetModal::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return false;
}

void SavePresetModal::visibilityChanged()
{
    // Typing goes to the name at once.
    if (isVisible())
        focusName();
}

void SavePresetModal::focusName()
{
    if (isShowing())
        nameEditor.grabKeyboardFocus();
}

void SavePresetModal::cancel()
{
    clearAndHide();
}

void SavePresetModal::save()
{
    // Blanks count as a name; only an empty field is refused.
    if (nameEditor.getText().isEmpty())
    {
        // The box (drawn in the window) takes the keyboard focus while it is
        // up; once it is gone nothing has it, and the X focus would go back to
        // the host's window (in a host the keys then start its transport): the
        // name takes it back for the next keys.
        juce::Component::SafePointer<SavePresetModal> dialog (this);
        UserPrompts::showMessageBox (juce::MessageBoxOptions()
                                         .withIconType (juce::MessageBoxIconType::WarningIcon)
                                         .withTitle ("Fields Required")
                                         .withMessage ("Presets require a name.")
                                         .withButton ("OK"),
                                     *this,
                                     [dialog] (int)
                                     {
                                         if (dialog != nullptr && dialog->isVisible())
                                             dialog->focusName();
                                     });
        return;
    }

    processor.storeHostedPluginState();
    processor.getPresetManager().savePreset (nameEditor.getText(), descriptionEditor.getText());

    clearAndHide();
    sendActionMessage ("preset");
}

void SavePresetModal::clearAndHide()
{
    nameEditor.clear();
    descriptionEditor.clear();

    // Hidden with the focus, the dialog would pass it to the window, which
    // hands it to its first control that takes keys (the preset list): no
    // control of the window had it before the dialog opened.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    setVisible (false);
}
