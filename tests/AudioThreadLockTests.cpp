// The thread that runs the blocks takes no lock at all, free or not, and never
// calls rand(): with the window open, in each generation mode, while a host
// automates the parameters that the window's views listen to.

#include <gtest/gtest.h>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/RandomSource.h"
#include "AllocationCounter.h"
#include "PassThroughProcessor.h"
#include "ComponentTimers.h"
#include "TestEnvironment.h"
#include "TestPlayHead.h"

namespace
{
    struct Counts
    {
        std::size_t blockLocks = 0, blockRands = 0, blockAllocations = 0;
        std::size_t automationLocks = 0, automationRands = 0, frameworkLocks = 0, changes = 0, blocks = 0, noteOns = 0;
    };

    /** The framework's side of automation, and nothing else: a bare tree with
        parameters of the same ranges as the automated ones and one listener on
        each, as the processor has. What the framework locks while it delivers a
        host's change (the parameter's listener list, the tree's) is counted
        here; the window's controls, open or not, must add nothing to it. */
    struct BareTree  : private juce::AudioProcessorValueTreeState::Listener
    {
        explicit BareTree (const juce::Array<juce::RangedAudioParameter*>& like)
            : tree (processor, nullptr, "bare", layoutLike (like))
        {
            for (auto* p : like)
                tree.addParameterListener (p->paramID, this);
        }

        ~BareTree() override
        {
            for (auto* p : tree.processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    tree.removeParameterListener (ranged->paramID, this);
        }

        void parameterChanged (const juce::String&, float) override {}

        static juce::AudioProcessorValueTreeState::ParameterLayout layoutLike (const juce::Array<juce::RangedAudioParameter*>& like)
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            for (auto* p : like)
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p->paramID, 1 }, p->paramID,
                                                                         p->getNormalisableRange(),
                                                                         p->convertFrom0to1 (p->getDefaultValue())));
            return layout;
        }

        PassThroughProcessor processor;
        juce::AudioProcessorValueTreeState tree;
    };

    class AudioThreadLocks  : public ::testing::TestWithParam<Zelvanto3AudioProcessor::Flavour>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;

        void SetUp() override
        {
            processor = std::make_unique<Zelvanto3AudioProcessor> (GetParam());
            processor->setPlayHead (&playHead);
            processor->prepareToPlay (sampleRate, blockSize);

            RandomSource random;
            processor->setMidiClip (FlatLoop::share (processor->getLoopGenerator().generateLoop (random)), true);

            editor.reset (processor->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->setVisible (true);
            ASSERT_TRUE (runMessagesPostedSoFar());

            auto& tree = processor->getValueTreeState();
            for (auto* id : { ParameterIds::key, ParameterIds::snapLoopLength, ParameterIds::loopLength })
                automated.add (tree.getParameter (id));
            loopMode = tree.getParameter (ParameterIds::loopMode);
        }

        void TearDown() override
        {
            if (editor != nullptr)
                processor->editorBeingDeleted (editor.get());
            editor.reset();
            processor->releaseResources();
            processor.reset();
        }

        /** Blocks of one mode on a thread of their own, as a host's audio thread
            runs them, with the automated values changed before every block. */
        Counts run (int mode, int blocks)
        {
            Counts counts;
            loopMode->setValueNotifyingHost (loopMode->convertTo0to1 ((float) mode));
            BareTree bare (automated);
            EXPECT_TRUE (runMessagesPostedSoFar());

            std::thread audio ([&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (1 << 16);

                for (int b = 0; b < blocks; ++b)
                {
                    // The first blocks settle the mode and are not counted.
                    const auto counted = b >= 4;

                    // Each host delivers a change as setValueNotifyingHost.
                    const auto automate = [b] (juce::AudioProcessorParameter& p, int i)
                    {
                        p.setValueNotifyingHost ((float) ((b * 7 + i * 3) % 11) / 10.0f);
                    };

                    {
                        const AllocationCounter::ScopedCount count;
                        for (int i = 0; i < automated.size(); ++i)
                        {
                            auto* p = automated.getUnchecked (i);
                            const auto before = p->convertFrom0to1 (p->getValue());
                            automate (*p, i);
                            if (p->convertFrom0to1 (p->getValue()) != before && counted)
                                ++counts.changes;
                        }

                        if (counted)
                        {
                            counts.automationLocks += count.locks();
                            counts.automationRands += count.randCalls();
                        }
                    }

                    {
                        const AllocationCounter::ScopedCount count;
                        for (int i = 0; i < automated.size(); ++i)
                            automate (*bare.tree.getParameter (automated.getUnchecked (i)->paramID), i);

                        if (counted)
                            counts.frameworkLocks += count.locks();
                    }

                    // Stopped now and then: the stop ends every note.
                    playHead.setPlaying (120.0, sampleRate, position, b % 100 != 99);
                    buffer.clear();
                    midi.clear();
                    if (b % 3 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 48, (juce::uint8) 90), b % blockSize);
                    if (b % 3 == 2)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (b - 2) % 48), 0);

                    {
                        const AllocationCounter::ScopedCount count;
                        processor->processBlock (buffer, midi);

                        if (counted)
                        {
                            counts.blockLocks += count.locks();
                            counts.blockRands += count.randCalls();
                            counts.blockAllocations += count.total();
                            ++counts.blocks;
                        }
                    }

                    position += blockSize;
                    for (const auto m : midi)
                        if (m.getMessage().isNoteOn())
                            ++counts.noteOns;
                }
            });

            audio.join();

            // The window takes up what the automation left for it.
            EXPECT_TRUE (runMessagesPostedSoFar());
            tickTimers (*editor);
            return counts;
        }

        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        PluginTestHost::TestPlayHead playHead;
        juce::int64 position = 0;
        juce::Array<juce::RangedAudioParameter*> automated;
        juce::RangedAudioParameter* loopMode = nullptr;
    };
}

TEST_P (AudioThreadLocks, BlocksAndAutomationWithTheWindowOpenTakeNoLockAndCallNoRand)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "no allocation counter in a sanitizer build";

    {
        // The counter sees a free lock, a tried lock and rand() on this thread.
        std::mutex m;
        std::size_t locks = 0, rands = 0;
        std::thread probe ([&]
        {
            const AllocationCounter::ScopedCount count;
            m.lock();
            m.unlock();
            if (m.try_lock())
                m.unlock();
            int (*volatile randFunction)() = std::rand;
            randFunction();
            locks = count.locks();
            rands = count.randCalls();
        });
        probe.join();
        ASSERT_EQ (locks, 2u);
        ASSERT_EQ (rands, 1u);
    }

    struct Mode { const char* name; int index; };
    for (const auto& mode : { Mode { "Loop", 0 }, Mode { "Freestyle", 1 }, Mode { "Trigger", 2 } })
    {
        const auto counts = run (mode.index, 404);

        EXPECT_EQ (counts.blocks, 400u) << mode.name;
        EXPECT_EQ (counts.blockLocks, 0u) << mode.name;
        EXPECT_EQ (counts.blockRands, 0u) << mode.name;
        EXPECT_EQ (counts.blockAllocations, 0u) << mode.name;
        EXPECT_GT (counts.changes, 400u) << mode.name << ": the automation must really move";
        // Automation reaches the listeners through the framework, which locks on
        // its own for each change (its listener lists): exactly what it locks
        // around bare parameters is the framework's, anything more would be
        // ours, the window's controls and views included.
        EXPECT_GT (counts.frameworkLocks, 0u) << mode.name;
        EXPECT_EQ (counts.automationLocks, counts.frameworkLocks) << mode.name;
        EXPECT_EQ (counts.automationRands, 0u) << mode.name;
        EXPECT_GT (counts.noteOns, 0u) << mode.name << ": the blocks must really make music";
    }
}

INSTANTIATE_TEST_SUITE_P (Flavours, AudioThreadLocks,
                          ::testing::Values (Zelvanto3AudioProcessor::Flavour::midiEffect,
                                             Zelvanto3AudioProcessor::Flavour::instrument),
                          [] (const auto& info)
                          { return info.param == Zelvanto3AudioProcessor::Flavour::midiEffect ? "MidiEffect" : "Instrument"; });
