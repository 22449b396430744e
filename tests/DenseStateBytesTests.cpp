// A state holding a dense loop of 32 beats (every length, sixteen voices, all
// lanes at full chance and glide), saved by an earlier build: restoring it and
// saving it again gives the bytes it was saved with, whichever thread restores.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "HostThreadRestore.h"
#include "TestEnvironment.h"

namespace
{
    juce::MemoryBlock savedDenseState()
    {
        const auto file = juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("tests/states/DenseLoopState.chunk.gz");
        juce::FileInputStream compressed (file);
        juce::GZIPDecompressorInputStream in (compressed);
        juce::MemoryBlock chunk;
        in.readIntoMemoryBlock (chunk);
        return chunk;
    }

    /** Where two chunks first differ, with a little of each around it. */
    juce::String firstDifference (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
    {
        const auto text = [] (const juce::MemoryBlock& b, size_t from)
        {
            const auto to = juce::jmin (b.getSize(), from + 80);
            return juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + from, (int) (to - from));
        };

        size_t i = 0;
        while (i < expected.getSize() && i < actual.getSize() && expected[i] == actual[i])
            ++i;

        const auto from = i < 40 ? 0 : i - 40;
        return "at byte " + juce::String ((juce::int64) i) + " of " + juce::String ((juce::int64) expected.getSize())
             + ":\nexpected " + text (expected, from) + "\nactual   " + text (actual, from);
    }

    class DenseStateBytes  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The preset the state names ("Init") must exist, or it is saved nameless.
            juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
            ASSERT_GT (saved.getSize(), 400000u);
        }

        ScopedTestFolders folders;
        const juce::MemoryBlock saved = savedDenseState();
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
    };
}

TEST_F (DenseStateBytes, RestoredOnTheMessageThreadItSavesItsOwnBytes)
{
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto again = savedChunk (*processor);
    EXPECT_TRUE (again == saved) << firstDifference (saved, again);
    // One event per item of the saved text.
    EXPECT_EQ (processor->getLoopStore().getCurrent()->getNumEvents(), 29886);

    // The state and the loop's text are the one string the chunk brought, not
    // copies of it to be compared character by character.
    EXPECT_EQ (processor->getValueTreeState().state["midiClip"].toString().toRawUTF8(),
               processor->getLoopStore().writeCurrentText().toRawUTF8());
}

TEST_F (DenseStateBytes, RestoredOnAHostThreadItSavesItsOwnBytesBeforeAndAfterTheTreeFollows)
{
    std::thread host ([&] { processor->setStateInformation (saved.getData(), (int) saved.getSize()); });
    host.join();

    const auto beforeTheTree = savedChunk (*processor);
    EXPECT_TRUE (beforeTheTree == saved) << firstDifference (saved, beforeTheTree);

    ASSERT_TRUE (runMessagesPostedSoFar());
    const auto afterTheTree = savedChunk (*processor);
    EXPECT_TRUE (afterTheTree == saved) << firstDifference (saved, afterTheTree);
}
