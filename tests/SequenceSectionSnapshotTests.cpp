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
#include "SequenceSectionFixture.h"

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

namespace
{
    class SequenceSectionLabelTest  : public SequenceSectionFixture {};

    /** The first and last columns of `area` holding bright text ink; empty when none. */
    juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area)
    {
        int first = -1, last = -1;
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f && image.getPixelAt (x, y).getSaturation() < 0.2f)
                {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }
}

TEST_F (SequenceSectionLabelTest, theLoopLengthLabelAndTheSnapsTextStayWholeAndApart)
{
    // Lengths of one and two digits of bars, and the longest texts: 128 beats
    // as bars of one beat ("128 . 0"), as beats of a bar longer than the loop
    // ("0 . 128"), and two digits of each ("10 . 10").
    struct Case { int nume; int length; const char* text; };
    const Case cases[] = {
        { 4, 1, "Loop Length: 0 . 1" },    { 4, 9, "Loop Length: 2 . 1" },    { 4, 10, "Loop Length: 2 . 2" },
        { 4, 64, "Loop Length: 16 . 0" },  { 4, 128, "Loop Length: 32 . 0" }, { 2, 128, "Loop Length: 64 . 0" },
        { 1, 10, "Loop Length: 10 . 0" },  { 1, 64, "Loop Length: 64 . 0" },  { 1, 128, "Loop Length: 128 . 0" },
        { 7, 9, "Loop Length: 1 . 2" },    { 11, 120, "Loop Length: 10 . 10" }, { 1000, 128, "Loop Length: 0 . 128" },
    };

    // The section as wide as in the window (780) and as the fixture's 800.
    for (const auto width : { 780, 800 })
    {
        section->setBounds (0, 0, width, 280);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (width) + " wide, " + c.text);
            state().setProperty ("nume", c.nume, nullptr);
            setParameter ("looplength", (float) c.length);
            section->timerCallback();
            auto& label = section->loopLengthLabel;
            auto& toggle = section->snapToggle;
            ASSERT_EQ (label.getText(), c.text);

            // Each drawn alone, to tell whose ink is whose.
            const auto row = label.getBounds().getUnion (toggle.getBounds());
            label.setVisible (false);
            const auto toggleImage = section->createComponentSnapshot (section->getLocalBounds(), true, 1.0f);
            label.setVisible (true);
            toggle.setVisible (false);
            const auto labelImage = section->createComponentSnapshot (section->getLocalBounds(), true, 1.0f);
            toggle.setVisible (true);

            // The toggle's text starts right of its tick box.
            const auto tickEnd = toggle.getX() + 4 + (int) std::ceil (1.1f * juce::jmin (15.0f, 0.75f * (float) toggle.getHeight()));
            const auto toggleInk = inkColumns (toggleImage, row.withLeft (tickEnd + 1));
            const auto labelInk = inkColumns (labelImage, row);
            ASSERT_FALSE (toggleInk.isEmpty());
            ASSERT_FALSE (labelInk.isEmpty());

            // Apart: a gap of a few pixels between the toggle's last ink and the label's first.
            EXPECT_GE (labelInk.getStart() - toggleInk.getEnd(), 3)
                << "toggle ink " << toggleInk.getStart() << "-" << toggleInk.getEnd()
                << ", label ink " << labelInk.getStart() << "-" << labelInk.getEnd();

            // Whole: the label's ink is as wide as its text in the label's font,
            // neither cut nor squeezed; the toggle's text keeps at least the
            // width its drawing allows it (no less than 0.7 of its own).
            const auto labelFont = ZV3DigitalLookAndFeel::fontFor (label, label.getFont());
            EXPECT_GE ((float) labelInk.getLength(), 0.93f * labelFont.getStringWidthFloat (c.text));
            EXPECT_GE (labelFont.getHeight(), 10.0f) << "readable";
            const auto toggleFont = ZV3DigitalLookAndFeel::fontFor (toggle, juce::Font (juce::jmin (15.0f, 0.75f * (float) toggle.getHeight())));
            EXPECT_GE ((float) toggleInk.getLength(), 0.65f * toggleFont.getStringWidthFloat ("Length In Bars"));

            if (c.length == 128 && c.nume == 1)
            {
                // On the window's dark background (the section draws none of its own), three times as large.
                const auto area = row.expanded (4);
                juce::Image picture (juce::Image::RGB, area.getWidth() * 3, area.getHeight() * 3, true);
                {
                    juce::Graphics g (picture);
                    g.fillAll (lookAndFeel.backgroundColour);
                    g.addTransform (juce::AffineTransform::scale (3.0f));
                    g.drawImageAt (section->createComponentSnapshot (area, true, 1.0f), 0, 0);
                }
                Snapshots::writePng (picture, "sequence/loop-length-label-" + juce::String (width) + ".png");
            }
        }
    }
}
