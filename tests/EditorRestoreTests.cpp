// A host restores a state while the plug-in's window exists: made but never
// shown (some hosts make it at load), then shown, then closed. The window shows
// the state and never edits it: every save afterwards is the state restored.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "HostThreadRestore.h"
#include "ProcessorProbe.h"
#include "ComponentTimers.h"
#include "TestEnvironment.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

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

        /** What a host hears of the plug-in's parameters: any change it is told
            of is an edit it saves and marks its project changed for. */
        struct HostEars  : public juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
            {
                const std::scoped_lock sl (lock);
                heard.add (p->getParameters()[index]->getName (64) + " = " + juce::String (value));
            }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

            juce::StringArray taken()
            {
                const std::scoped_lock sl (lock);
                return std::exchange (heard, {});
            }

            std::mutex lock;
            juce::StringArray heard;
        };

        /** Ardour's order when it opens a session: on its own GUI thread, which is
            not the plug-in's message thread, it restores the state, then makes the
            window only to ask whether there is one (under the message thread's
            lock, as the VST3 wrapper does) and lets it go again, while the
            plug-in's message thread runs on. The host hears nothing afterwards
            and saves exactly `chunk`. */
        void checkRestoreThenWindowProbeOnTheHostsThread (const juce::MemoryBlock& chunk)
        {
            Zelvanto3AudioProcessor processor (Flavour::instrument);
            HostEars ears;
            std::atomic<int> step { 0 };
            std::unique_ptr<juce::AudioProcessorEditor> editor;

            std::thread host ([&]
            {
                processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
                processor.addListener (&ears);
                {
                    const juce::MessageManagerLock lock;
                    editor.reset (processor.createEditorIfNeeded());
                }
                step = 1;
                for (int waited = 0; step.load() != 2 && waited < 10000; ++waited)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                {
                    const juce::MessageManagerLock lock;
                    processor.editorBeingDeleted (editor.get());
                    editor.reset();
                }
                step = 3;
            });

            // The message thread runs what the restore and the window posted while
            // the window exists, then until the host has let the window go.
            const auto windowMade = dispatchUntil ([&] { return step.load() == 1; }, 10000);
            const auto posted = windowMade && runMessagesPostedSoFar();
            step = 2;
            const auto windowGone = dispatchUntil ([&] { return step.load() == 3; }, 10000);
            host.join();
            ASSERT_TRUE (windowMade && posted && windowGone);

            settle (processor, nullptr);
            EXPECT_EQ (ears.taken(), juce::StringArray()) << "edits the host was told of";
            EXPECT_EQ (textOf (savedChunk (processor)), textOf (chunk));
            processor.removeListener (&ears);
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

TEST_F (EditorRestore, ARestoreFollowedByTheHostsWindowProbeOnItsOwnThreadIsNoEdit)
{
    Zelvanto3AudioProcessor source (Flavour::instrument);
    auto& presets = source.getPresetManager();
    ASSERT_GE (presets.getNumPresets(), 4);

    for (int i = 0; i < presets.getNumPresets(); ++i)
    {
        SCOPED_TRACE (presets.getPresetByIndex (i).name);
        presets.loadPreset (i);
        ASSERT_TRUE (runMessagesPostedSoFar());
        checkRestoreThenWindowProbeOnTheHostsThread (savedChunk (source));
    }

    // Every parameter at a random value it can hold, on the Init state.
    for (const auto seed : { 3, 17, 2024 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        Zelvanto3AudioProcessor randomised (Flavour::instrument);
        juce::Random random (seed);
        for (auto* p : randomised.getParameters())
        {
            if (p->getName (64) == "Generate")
                continue;
            auto value = random.nextFloat();
            if (const auto steps = p->getNumSteps(); steps > 1 && steps < 100000)
                value = (float) juce::roundToInt (value * (float) (steps - 1)) / (float) (steps - 1);
            p->setValueNotifyingHost (value);
        }
        ASSERT_TRUE (runMessagesPostedSoFar());
        checkRestoreThenWindowProbeOnTheHostsThread (savedChunk (randomised));
    }
}
