// A host restores a state while the plug-in's window exists: made but never
// shown (some hosts make it at load), then shown, then closed. The window shows
// the state and never edits it: every save afterwards is the state restored.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "HostThreadRestore.h"
#include "ProcessorProbe.h"
#include "TestEnvironment.h"

#include <functional>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    /** One tick of every timer of the window and its parts, as the message loop
        would give them over time. */
    void tickTimers (juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&component))
            timer->timerCallback();

        for (int i = 0; i < component.getNumChildComponents(); ++i)
            if (auto* child = component.getChildComponent (i))
                tickTimers (*child);
    }

    /** The state's text in a saved chunk, so that a difference shows where it lies. */
    juce::String textOf (const juce::MemoryBlock& chunk)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9);
    }

    class EditorRestore  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);
        }

        /** What two seconds of a running plug-in do: posted messages, the
            window's timers and the processor's own. */
        void settle (Zelvanto3AudioProcessor& processor, juce::AudioProcessorEditor* editor)
        {
            for (int round = 0; round < 60; ++round)
            {
                ASSERT_TRUE (runMessagesPostedSoFar());
                if (editor != nullptr)
                    tickTimers (*editor);
                ProcessorProbe::runFollowHostTimer (processor);
            }
            // A nudge of the host waiting to be sent goes now.
            if (processor.getHostNotifier().isTimerRunning())
                processor.getHostNotifier().timerCallback();
            ASSERT_TRUE (runMessagesPostedSoFar());
        }

        /** Restores `chunk` from a host's thread into a fresh instance whose
            window is made but hidden, then shown, then closed; after each step
            the instance saves exactly `chunk`. */
        void checkRestoreKeepsTheState (const juce::MemoryBlock& chunk)
        {
            Zelvanto3AudioProcessor processor (Flavour::instrument);
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            ASSERT_TRUE (restoreOnHostThread (processor, chunk));
            settle (processor, editor.get());
            EXPECT_EQ (textOf (savedChunk (processor)), textOf (chunk)) << "with the window made but hidden";

            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
                editor->addToDesktop (0);
            editor->setVisible (true);
            settle (processor, editor.get());
            EXPECT_EQ (textOf (savedChunk (processor)), textOf (chunk)) << "with the window shown";

            processor.editorBeingDeleted (editor.get());
            editor.reset();
            settle (processor, nullptr);
            EXPECT_EQ (textOf (savedChunk (processor)), textOf (chunk)) << "with the window closed";
        }

        ScopedTestFolders folders;
    };
}

TEST_F (EditorRestore, EveryFactoryPresetsStateIsKeptWhileTheWindowIsMadeShownAndClosed)
{
    Zelvanto3AudioProcessor source (Flavour::instrument);
    auto& presets = source.getPresetManager();
    ASSERT_GE (presets.getNumPresets(), 4);

    for (int i = 0; i < presets.getNumPresets(); ++i)
    {
        const auto name = presets.getPresetByIndex (i).name;
        SCOPED_TRACE (name);
        presets.loadPreset (i);
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_EQ (presets.getCurrentPreset().name, name);
        checkRestoreKeepsTheState (savedChunk (source));
    }
}

TEST_F (EditorRestore, AStateThatViewsCouldBeTemptedToMendIsKeptAsSaved)
{
    // The snap on with a length no bar holds; a selected chord that only this
    // state holds; two chords on one beat; a clip; three beats a bar.
    Zelvanto3AudioProcessor source (Flavour::instrument);
    const auto set = [&source] (const char* id, float value)
    {
        auto* parameter = source.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("snaplooplength", 1.0f);
    set ("looplength", 1.0f);
    auto state = source.getValueTreeState().state;
    state.setProperty ("nume", 3, nullptr);
    state.setProperty ("crds", "0,3,4", nullptr);
    state.setProperty ("chord.3", "0|0|0|0|127|0|0|127|0|0|0|0|254|960", nullptr);
    state.setProperty ("chord.4", "127|0|0|0|0|0|0|0|0|0|0|0|127|960", nullptr);
    state.setProperty ("selC", 3, nullptr);
    state.setProperty ("clip.2", "NOn:60:100:0|NOff:60:480", nullptr);
    source.setMidiClip (sequenceFromString ("NOn:64:90:0|NOff:64:960"), true);

    const auto chunk = savedChunk (source);
    ASSERT_TRUE (textOf (chunk).contains ("<PARAM id=\"snaplooplength\" value=\"1.0\"/>"));
    ASSERT_TRUE (textOf (chunk).contains ("<PARAM id=\"looplength\" value=\"1.0\"/>"));
    checkRestoreKeepsTheState (chunk);
}
