// Pictures of the sequence section in the window, at both window sizes, with a
// generated loop in the view and a clip in a slot: written to the test-output
// folder (sequence/) to be looked at, with checks at computed points.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "engine/SequenceText.h"
#include "Snapshots.h"
#include "ComponentTimers.h"
#include "TestEnvironment.h"

TEST (SequenceSectionSnapshot, showsAGeneratedLoopAtBothWindowSizes)
{
    ScopedTestFolders folders;
    ASSERT_TRUE (installInitPreset());
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
    processor.getSettings().getUserSettings()->setValue ("showAnimations", false);

    const auto set = [&processor] (const juce::String& id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    // Quavers and crotchets over two octaves of a C major chord, sometimes two at once.
    for (auto* id : { "l.q", "l.c" })
        set (id, 100.0f);
    for (auto* id : { "n.c", "n.e", "n.g" })
        set (id, 127.0f);
    for (auto* id : { "o.4", "o.5", "p.1" })
        set (id, 100.0f);
    set ("p.2", 40.0f);
    set ("looplength", 16.0f);
    processor.getValueTreeState().state.setProperty ("clip.1", "NOn:60:100:0|NOff:60:960", nullptr);

    RandomSource random (7);
    auto loop = FlatLoop::share (processor.getLoopGenerator().generateLoop (random));
    ASSERT_FALSE (loop->isEmpty());
    processor.setMidiClip (std::move (loop), true);

    auto editor = std::make_unique<Zelvanto3AudioProcessorEditor> (processor, processor.getValueTreeState());
    const juce::Colour accent (0xff00a1ff);

    for (const auto height : { 800, 550 })
    {
        editor->setSize (800, height);
        ASSERT_TRUE (runMessagesPostedSoFar());
        tickTimers (*editor);   // the window's timers catch up

        auto& section = editor->sequenceSection;
        ASSERT_TRUE (section.isVisible()) << height;
        const auto image = editor->createComponentSnapshot (section.getBounds(), true, 1.0f);
        Snapshots::writePng (image, "sequence/section-800x" + juce::String (height) + ".png");

        // Notes in the accent colour inside the view; the filled slot lit, the empty ones not.
        const auto viewArea = section.sequenceDrawer.getBounds().reduced (3);
        EXPECT_GT (Snapshots::countNear (image, viewArea, accent, 90), 40) << height;
        EXPECT_TRUE (section.clipSlots[0]->isEnabled());
        EXPECT_FALSE (section.clipSlots[1]->isEnabled());
        EXPECT_EQ (section.loopLengthLabel.getText(), "Loop Length: 4 . 0");
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
