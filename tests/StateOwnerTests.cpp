// A whole state put in place from a host's thread: the views hear of it once,
// on the message thread, with every part of the state already there.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "HostThreadRestore.h"
#include "TestEnvironment.h"

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    /** What a view sees when it is told: the tree as it is at that moment. */
    struct ReplacementWitness  : public StateOwner::Listener
    {
        explicit ReplacementWitness (Zelvanto3AudioProcessor& p)  : processor (p)   { processor.getStateOwner().addListener (this); }
        ~ReplacementWitness() override                                             { processor.getStateOwner().removeListener (this); }

        void stateReplaced() override
        {
            ++calls;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            seen = processor.getValueTreeState().state.createCopy();
            loopEventsPlaying = processor.getLoopStore().getCurrent()->getNumEvents();
        }

        Zelvanto3AudioProcessor& processor;
        int calls = 0;
        bool onMessageThread = false;
        juce::ValueTree seen;
        int loopEventsPlaying = 0;
    };

    class StateOwnerTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);
            source = std::make_unique<Zelvanto3AudioProcessor> (Flavour::instrument);
            target = std::make_unique<Zelvanto3AudioProcessor> (Flavour::instrument);

            // A state whose parts lean on one another: the selected chord names a
            // chord that only the same state holds; a clip slot and a loop.
            auto& state = source->getValueTreeState().state;
            state.setProperty ("crds", "0,3", nullptr);
            state.setProperty ("chord.3", "0|0|0|0|127|0|0|127|0|0|0|0|254|3840", nullptr);
            state.setProperty ("selC", 3, nullptr);
            state.setProperty ("clip.2", "NOn:60:100:0|NOff:60:480", nullptr);
            source->setMidiClip (sequenceFromString ("NOn:64:90:0|NOff:64:960|NOn:67:90:960|NOff:67:1920"), true);
            chunk = savedChunk (*source);
        }

        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> source, target;
        juce::MemoryBlock chunk;
    };
}

TEST_F (StateOwnerTest, AHostThreadRestoreIsAnnouncedOnceOnTheMessageThreadWithTheWholeStateInPlace)
{
    // The target first holds chords and clips of its own, which the restore must not leave behind.
    auto& old = target->getValueTreeState().state;
    old.setProperty ("crds", "0,5", nullptr);
    old.setProperty ("chord.5", "127|0|0|0|0|0|0|0|0|0|0|0|127|1920", nullptr);
    old.setProperty ("clip.7", "NOn:40:100:0|NOff:40:480", nullptr);

    ReplacementWitness witness (*target);
    ASSERT_TRUE (restoreOnHostThread (*target, chunk));

    EXPECT_EQ (witness.calls, 1);
    EXPECT_TRUE (witness.onMessageThread);
    EXPECT_EQ ((int) witness.seen["selC"], 3);
    EXPECT_EQ (witness.seen["crds"].toString(), "0,3");
    EXPECT_TRUE (witness.seen.hasProperty ("chord.3"));
    EXPECT_FALSE (witness.seen.hasProperty ("chord.5"));
    EXPECT_FALSE (witness.seen.hasProperty ("clip.7"));
    EXPECT_EQ (witness.seen["clip.2"].toString(), "NOn:60:100:0|NOff:60:480");
    EXPECT_EQ (witness.loopEventsPlaying, 4) << "the restored loop is current when the views hear of it";

    EXPECT_EQ (savedChunk (*target), chunk) << "the next save is the restored state";
}

TEST_F (StateOwnerTest, RestoresOnTheMessageThreadAndOnAHostThreadEndTheSame)
{
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Flavour::instrument);
    ReplacementWitness onHostThread (*target), onMessageThread (*other);

    ASSERT_TRUE (restoreOnHostThread (*target, chunk));
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (onMessageThread.calls, 1) << "told at once when restored on the message thread";
    EXPECT_TRUE (onHostThread.seen.isEquivalentTo (onMessageThread.seen));
    EXPECT_EQ (savedChunk (*target), savedChunk (*other));
}

TEST_F (StateOwnerTest, ARestoreOvertakenBeforeItReachedTheMessageThreadIsNeverShown)
{
    ReplacementWitness witness (*target);

    // Two restores from the host's thread before the message thread runs: the
    // views are told once, of the last.
    auto second = std::make_unique<Zelvanto3AudioProcessor> (Flavour::instrument);
    second->setMidiClip (sequenceFromString ("NOn:50:80:0|NOff:50:240"), true);
    const auto secondChunk = savedChunk (*second);

    std::thread host ([&]
    {
        target->setStateInformation (chunk.getData(), (int) chunk.getSize());
        target->setStateInformation (secondChunk.getData(), (int) secondChunk.getSize());
    });
    host.join();

    ASSERT_TRUE (dispatchUntil ([&] { return target->getStateOwner().getNumInstalled() > 0; }, 10000));
    ASSERT_TRUE (runMessagesPostedSoFar());   // what else was posted has run too

    EXPECT_EQ (witness.calls, 1);
    EXPECT_FALSE (witness.seen.hasProperty ("chord.3"));
    EXPECT_EQ (savedChunk (*target), secondChunk);
}
