// The "Save As" dialog on its own, at the size the window gives it, with
// temporary preset folders.

#include <gtest/gtest.h>

#include "CapturedMessages.h"
#include "InProcessWindow.h"
#include "ScriptedPrompts.h"
#include "SmallDisk.h"
#include "TestEnvironment.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/SavePresetModal.h"
#include "editor/ZV3DigitalLookAndFeel.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // Keeps every action message the modal broadcasts, in order of arrival. The tests compare the
    // whole list, so an empty list shows that nothing was sent.
    struct ActionRecorder  : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override  { messages.add (message); }
        juce::StringArray messages;
    };

    // Each test gets a fresh processor and dialog. Members are destroyed in reverse order, so the
    // temporary preset folders and the scripted prompts go last, after everything that writes to
    // or asks through them.
    class SavePresetModalTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp stops the test before its body runs. So no test runs
            // without the initial preset installed.
            ASSERT_TRUE (installInitPreset());

            // The dialog keeps a reference to the processor. So the processor is made first here
            // and reset after the dialog in TearDown.
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
            modal = std::make_unique<SavePresetModal> (*processor);
            modal->setLookAndFeel (&lookAndFeel);
            // The layout test's numbers all follow from this 800 x 800 area.
            modal->setBounds (0, 0, 800, 800);
            // Registered so that the "preset" message of a successful save is recorded.
            modal->addActionListener (&actions);
            modal->setVisible (true);
        }

        // Listener and look-and-feel are detached before the dialog is reset.
        void TearDown() override
        {
            modal->removeActionListener (&actions);
            modal->setLookAndFeel (nullptr);
            modal.reset();
            processor.reset();
        }

        /** Action messages are delivered by the message loop. */
        void pump()
        {
            // A fatal assertion inside a helper only returns from the helper; the calling test
            // goes on with a failure recorded.
            ASSERT_TRUE (runMessagesPostedSoFar());
        }

        /** The message boxes shown so far, as "title: message". */
        juce::StringArray warnings() const
        {
            // Built from the boxes the scripted prompts answered. The "title: message" form lets a
            // test compare a box with one string.
            juce::StringArray shown;
            for (auto& box : prompts.boxes)
                shown.add (box.title + ": " + box.message);
            return shown;
        }

        // Declared first and destroyed last.
        ScopedTestFolders folders;
        ScriptedPrompts prompts;
        ZV3DigitalLookAndFeel lookAndFeel;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<SavePresetModal> modal;
        ActionRecorder actions;
    };
}

// Panel: half the window each way, centred, so 400 x 400 at (200, 200).
TEST_F (SavePresetModalTest, LaysOutItsPanelCentredInHalfTheWindow)
{
    EXPECT_EQ (modal->panelArea, Rect (200, 200, 400, 400));
    // Three rows inside a 10-pixel margin: x = 200 + 10 = 210, width 400 - 20 = 380, and heights
    // 38 + 304 + 38 = 380.
    ASSERT_EQ (modal->rows.size(), 3);
    EXPECT_EQ (modal->rows[0], Rect (210, 210, 380, 38));
    EXPECT_EQ (modal->rows[1], Rect (210, 248, 380, 304));
    EXPECT_EQ (modal->rows[2], Rect (210, 552, 380, 38));

    // Controls sit 2 pixels inside their rows, so each is 380 - 4 = 376 wide. The middle row
    // stacks 20 + 37, a 3-pixel gap, then 20 + 220, ending at 550, 2 above the row's end at 552.
    // The buttons split 376 as 186, a 4-pixel gap, and 186.
    const struct { const char* name; juce::Component* component; Rect expected; } table[] = {
        { "name label",         &modal->nameLabel,         { 212, 250, 376, 20 } },
        { "name editor",        &modal->nameEditor,        { 212, 270, 376, 37 } },
        { "description label",  &modal->descriptionLabel,  { 212, 310, 376, 20 } },
        { "description editor", &modal->descriptionEditor, { 212, 330, 376, 220 } },
        { "Cancel",             &modal->cancelButton,      { 212, 554, 186, 34 } },
        { "Save",               &modal->saveButton,        { 402, 554, 186, 34 } },
    };
    for (auto& row : table)
        EXPECT_EQ (row.component->getBounds(), row.expected) << row.name << " is " << row.component->getBounds().toString();

    // The name editor draws no background of its own.
    EXPECT_EQ (modal->nameEditor.findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
}

TEST_F (SavePresetModalTest, AnEmptyNameIsRefusedAndANameSavesAPresetThatLoadsBack)
{
    // Typed before the refused attempt, to show that a refusal keeps it.
    modal->descriptionEditor.setText ("kept while the name is missing");
    modal->saveButton.triggerClick();
    pump();

    EXPECT_EQ (warnings(), juce::StringArray ("Fields Required: Presets require a name."));
    EXPECT_TRUE (modal->isVisible());
    EXPECT_EQ (modal->descriptionEditor.getText(), "kept while the name is missing");
    EXPECT_TRUE (actions.messages.isEmpty());
    // An empty name plus the extension gives this file name, so no preset was written under an
    // empty name.
    EXPECT_FALSE (DataFolders::getUserPresetFolder().getChildFile (".zv3pre").exists());

    // A value to find again in the saved preset.
    auto* quaver = processor->getValueTreeState().getParameter ("l.q");
    // A marked value. It is moved to 1.0 later, so the load must bring back exactly this 0.25 from
    // the saved file.
    quaver->setValueNotifyingHost (0.25f);

    modal->nameEditor.setText ("My Groove");
    modal->saveButton.triggerClick();
    pump();

    // A successful save hides the dialog, empties both fields and sends exactly one "preset"
    // message.
    EXPECT_FALSE (modal->isVisible());
    EXPECT_TRUE (modal->nameEditor.isEmpty());
    EXPECT_TRUE (modal->descriptionEditor.isEmpty());
    EXPECT_EQ (actions.messages, juce::StringArray ("preset"));
    EXPECT_TRUE (DataFolders::getUserPresetFolder().getChildFile ("My Groove.zv3pre").existsAsFile());

    // It loads back: the value comes back after another preset changed it.
    const auto saved = processor->getPresetManager().getPresetByName ("My Groove");
    ASSERT_TRUE (saved.isValid());
    // The description typed before the refusal is the one that reached the saved preset.
    EXPECT_EQ (saved.description, "kept while the name is missing");
    quaver->setValueNotifyingHost (1.0f);
    processor->getPresetManager().loadPreset (saved.index);
    EXPECT_FLOAT_EQ (quaver->getValue(), 0.25f);
}

// The warning's box takes the keyboard focus while it is up; once it is closed
// the next keys must go into the name again, not to the host.
TEST_F (SavePresetModalTest, AfterTheWarningTheCaretIsBackInTheName)
{
    // The dialog is put in a window here, so that keyboard focus moves between real components.
    InProcessWindow window;
    window.setBounds (0, 0, 800, 800);
    // As the window keeps it: a hidden child, shown for "Save As".
    modal->setVisible (false);
    window.addChildComponent (*modal);
    modal->setVisible (true);
    ASSERT_TRUE (modal->nameEditor.hasKeyboardFocus (false)) << "the dialog opens with the caret in the name";

    // The box, while it is up, has the focus; it goes with the box (as the
    // framework's alert window takes it and lets it go).
    juce::TextButton boxButton ("OK");
    // Stands for the alert window's button. The scripted prompts call the hook while answering,
    // before the box is recorded.
    window.addAndMakeVisible (boxButton);
    prompts.whileBoxShows = [&] (const juce::MessageBoxOptions&)
    {
        boxButton.grabKeyboardFocus();
        ASSERT_TRUE (boxButton.hasKeyboardFocus (false));
        boxButton.giveAwayKeyboardFocus();
    };

    // Twice: the second refusal finds the caret where the first left it.
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        SCOPED_TRACE (attempt);
        // Cleared so that each attempt's check sees only its own box.
        prompts.boxes.clear();
        modal->descriptionEditor.setText ("typed first");
        modal->saveButton.triggerClick();
        pump();

        EXPECT_EQ (warnings(), juce::StringArray ("Fields Required: Presets require a name."));
        EXPECT_TRUE (modal->isVisible());
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (focused, &modal->nameEditor)
            << "focused: " << (focused == &modal->descriptionEditor ? "the description"
                               : focused == nullptr ? "nothing" : "another component");
    }

    // The next keys go into the name, and Save then saves.
    ASSERT_TRUE (modal->nameEditor.hasKeyboardFocus (false));
    // The text lands in the name and the description is unchanged, so the keys did not go to the
    // description.
    modal->nameEditor.insertTextAtCaret ("Named After");
    EXPECT_EQ (modal->nameEditor.getText(), "Named After");
    EXPECT_EQ (modal->descriptionEditor.getText(), "typed first");
    modal->saveButton.triggerClick();
    pump();
    EXPECT_FALSE (modal->isVisible());
    EXPECT_TRUE (DataFolders::getUserPresetFolder().getChildFile ("Named After.zv3pre").existsAsFile());

    // The dialog belongs to the fixture, which outlives this local window, so it is taken out
    // before the window is destroyed.
    window.removeChildComponent (modal.get());
}

TEST_F (SavePresetModalTest, SaveAsOnAFullDiskKeepsThePresetOfThatNameAndSaysWhy)
{
    // The first preset must be larger than 4096 bytes. Then a write cut off after 4096 bytes
    // cannot pass for the whole file.
    processor->getPresetManager().savePreset ("My Groove", "the first");
    const auto file = DataFolders::getUserPresetFolder().getChildFile ("My Groove.zv3pre");
    const auto before = file.loadFileAsString();
    ASSERT_GT (before.getNumBytesAsUTF8(), (size_t) 4096);

    CapturedMessages shown { processor->getNotifications() };
    processor->getValueTreeState().getParameter ("l.q")->setValueNotifyingHost (0.25f);
    modal->nameEditor.setText ("My Groove");
    modal->descriptionEditor.setText ("the second");
    {
        // While this object lives, the save made by the click runs into a full disk, as the
        // message checked below shows.
        ScopedShortWrites fullAfter4096 (4096, 1000);
        modal->saveButton.triggerClick();
        pump();
    }

    // The old preset is kept byte for byte, so the failed save must not have changed the existing
    // file.
    EXPECT_EQ (file.loadFileAsString(), before);
    ASSERT_EQ (shown.messages.size(), 1);
    EXPECT_EQ (shown.kinds[0], (int) Notifications::error);
    EXPECT_TRUE (shown.messages[0].startsWith ("ERROR: Couldn't save preset! No space left on device: ")) << shown.messages[0];
    EXPECT_TRUE (shown.messages[0].endsWith ("My Groove.zv3pre")) << shown.messages[0];
    // Only the one preset file is in the folder; the failed save left nothing beside it.
    EXPECT_EQ (DataFolders::getUserPresetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (SavePresetModalTest, CancelAndEscapeCloseWithoutSavingAndLeaveTheFieldsEmpty)
{
    // Three ways to close: the Cancel button, Escape on the dialog itself, and Escape while the
    // name editor has the key.
    const struct { const char* how; std::function<void (SavePresetModal&)> close; } table[] = {
        { "Cancel",               [] (SavePresetModal& m) { m.cancelButton.triggerClick(); } },
        { "Escape on the dialog", [] (SavePresetModal& m) { m.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "Escape in the name",   [] (SavePresetModal& m) { m.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
    };

    for (auto& row : table)
    {
        SCOPED_TRACE (row.how);
        // Each row reopens and refills the dialog, so every way starts from the same state.
        modal->setVisible (true);
        modal->nameEditor.setText ("Not Saved");
        modal->descriptionEditor.setText ("typed");

        row.close (*modal);
        // Any action message the close might post is delivered before the checks.
        pump();

        EXPECT_FALSE (modal->isVisible());
        EXPECT_TRUE (modal->nameEditor.isEmpty());
        EXPECT_TRUE (modal->descriptionEditor.isEmpty());
    }

    // Checked after all three rows: no way of closing sent a message, showed a box or wrote a
    // file.
    EXPECT_TRUE (actions.messages.isEmpty());
    EXPECT_TRUE (warnings().isEmpty());
    EXPECT_FALSE (DataFolders::getUserPresetFolder().getChildFile ("Not Saved.zv3pre").exists());
}
