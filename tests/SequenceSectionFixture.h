/*
 * Sets up a MIDI-effect processor and a sequence section over it, for tests that drive the section
 * by hand. SetUp stops the host-following timer and the section's timers, so tests set the time
 * signature in the state and call timerCallback themselves. It also swaps every drag hook for one
 * that appends the files to dragged. Helpers set parameters in plain units and read the loop
 * store.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/SequenceSection.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "engine/SequenceText.h"
#include "CapturedMessages.h"
#include "ProcessorProbe.h"
#include "ScriptedPrompts.h"
#include "TestEnvironment.h"

/** A processor and its sequence section in the window's sequence colours, with
    prompts answered by the test and drags recorded instead of started. */
class SequenceSectionFixture  : public ::testing::Test
{
protected:
    static constexpr juce::uint32 accent = 0xff00a1ff;

    void SetUp() override
    {
        ASSERT_TRUE (installInitPreset());
        lookAndFeel.foregroundColour = juce::Colour (accent);
        processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
        // The time signature is the test's to set in the state.
        ProcessorProbe::stopFollowHostTimer (*processor);
        section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
        section->setLookAndFeel (&lookAndFeel);
        section->setBounds (0, 0, 800, 280);
        stopTimers();

        // Returning true reports the drag as started, while the files are only recorded.
        const auto record = [this] (const juce::StringArray& files) { dragged.addArray (files); return true; };
        for (auto& slot : section->clipSlots)
            slot->dragFiles.startDrag = record;
        view().dragFiles.startDrag = record;
    }

    /** The section's and the view's timers are driven by calling them. */
    void stopTimers()
    {
        section->stopTimer();
        view().stopTimer();
    }

    void TearDown() override
    {
        // A failed ASSERT in SetUp returns early and can leave section null. The look and feel is
        // detached before the section goes.
        if (section != nullptr)
            section->setLookAndFeel (nullptr);
        // The section was built on the processor's state and processor, so it is destroyed first.
        section.reset();
        processor.reset();
    }

    SequenceDrawer& view()           { return section->sequenceDrawer; }
    // Slots count from 1, so slot (1) is clipSlots[0].
    MidiClip& slot (int n)           { return *section->clipSlots[(size_t) n - 1]; }
    juce::ValueTree state()          { return processor->getValueTreeState().state; }

    float parameter (const juce::String& id)
    {
        return processor->getValueTreeState().getRawParameterValue (id)->load();
    }

    void setParameter (const juce::String& id, float value)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        // Takes the value in the parameter's own units and normalises it before notifying the
        // host.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::String currentLoopText()   { return loopToString (*processor->getLoopStore().getCurrent()); }
    int historySize()                { return processor->getLoopStore().getHistorySize(); }

    void pump (int milliseconds = 20)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    ScopedTestFolders folders;
    ScriptedPrompts prompts;
    ZV3DigitalLookAndFeel lookAndFeel;
    std::unique_ptr<Zelvanto3AudioProcessor> processor;
    std::unique_ptr<SequenceSection> section;
    juce::StringArray dragged;
};
