// The current loop and the history, on their own.

#include <gtest/gtest.h>

#include "core/state/LoopStore.h"
#include "engine/SequenceText.h"
#include "core/platform/ErrorLog.h"
#include "core/state/LoopDensityLimit.h"
#include "CapturedMessages.h"
#include "HostThreadRestore.h"
#include "NoteLedger.h"

TEST (LoopStore, AFreshStoreHasAnEmptyCurrentLoopButNoLoopToSave)
{
    LoopStore store;

    ASSERT_NE (store.getCurrent(), nullptr);
    EXPECT_TRUE (store.getCurrent()->isEmpty());
    EXPECT_EQ (store.writeCurrentText(), "");
    EXPECT_FALSE (store.writeTextOfLoopMadeCurrent().has_value());

    // An empty loop made current is a loop to save, with its empty text.
    store.setCurrent (nullptr);
    ASSERT_NE (store.getCurrent(), nullptr);
    EXPECT_TRUE (store.getCurrent()->isEmpty());
    ASSERT_TRUE (store.writeTextOfLoopMadeCurrent().has_value());
    EXPECT_EQ (*store.writeTextOfLoopMadeCurrent(), "");
}

TEST (LoopStore, TheHistoryKeepsTheLoopsItWasGivenAndPointsAtTheLast)
{
    LoopStore store;
    const auto first = FlatLoop::share (loopFromString ("NOn:60:100:0|NOff:60:10"));
    const auto second = FlatLoop::share (loopFromString ("NOn:62:90:0|NOff:62:20"));

    store.addToHistory (first);
    store.addToHistory (second);
    store.setCurrent (first);

    EXPECT_EQ (store.getHistorySize(), 2);
    EXPECT_EQ (store.getHistoryIndex(), 1);
    EXPECT_EQ (store.getHistoryEntry (0), first);
    EXPECT_EQ (store.getHistoryEntry (1), second);
    EXPECT_EQ (store.getCurrent(), first);   // the history does not decide what is current
    EXPECT_EQ (*store.writeTextOfLoopMadeCurrent(), "NOn:60:100:0|NOff:60:10");

    for (const int outside : { -1, 2, 1000 })
    {
        ASSERT_NE (store.getHistoryEntry (outside), nullptr) << outside;
        EXPECT_TRUE (store.getHistoryEntry (outside)->isEmpty()) << outside;
    }

    store.clearHistory();
    EXPECT_EQ (store.getHistorySize(), 0);
    EXPECT_EQ (store.getCurrent(), first);   // clearing the history leaves the current loop
}

// Loops from outside hold no more than the densest generation makes for their length.

namespace LoopDensityLimitTest
{
    /** `notes` notes on, `controllers` controller messages, the notes off, all at tick 0. */
    FlatLoop::Shared crowdedAtTickZero (int notes, int controllers)
    {
        FlatLoop::Events events;
        for (int n = 0; n < notes; ++n)
            events.push_back ({ 0, { 0x90, (juce::uint8) n, 100 } });
        for (int c = 0; c < controllers; ++c)
            events.push_back ({ 0, { 0xb0, 7, (juce::uint8) (c % 128) } });
        for (int n = 0; n < notes; ++n)
            events.push_back ({ 0, { 0x80, (juce::uint8) n, 0 } });
        return FlatLoop::share (FlatLoop (std::move (events)));
    }
}

TEST (LoopDensityLimit, KeepsTheFirstEventsUpToTheLengthsLimitWithEveryNoteEnded)
{
    using namespace LoopDensityLimitTest;
    // 2048 events a quarter note, and a bar of 4/4 at the least.
    struct Case { double quarterNotes; int notes, controllers; int expectedEvents; };
    const Case cases[] {
        { 4.0,   10, 100,     120 },      // within the limit: kept whole
        { 4.0,   10, 10000,   8192 },     // 10 on, 8172 controllers, the 10 ends added
        { 1.0,   10, 10000,   8192 },     // shorter than a bar counts as a bar
        { 128.0, 100, 300000, 262144 },
    };

    for (auto& c : cases)
    {
        const auto loop = crowdedAtTickZero (c.notes, c.controllers);
        const auto kept = LoopDensityLimit::cut (loop, c.quarterNotes);

        ASSERT_NE (kept, nullptr);
        EXPECT_EQ (kept->getNumEvents(), c.expectedEvents) << c.quarterNotes << " " << c.controllers;
        EXPECT_EQ (kept == loop, c.expectedEvents == loop->getNumEvents());

        NoteLedger ledger;
        for (const auto& e : *kept)
            ledger.apply (FlatLoop::toMessage (e), e.tick);
        EXPECT_EQ (ledger.sounding(), 0) << c.quarterNotes << " " << c.controllers;
        EXPECT_TRUE (ledger.strayNoteOffs.isEmpty());

        // What is kept is the loop's beginning.
        for (int i = 0; i < c.notes && i < kept->getNumEvents(); ++i)
            EXPECT_EQ ((*kept)[(size_t) i].bytes[1], (*loop)[(size_t) i].bytes[1]);
    }
}

TEST (LoopDensityLimit, ARestoredLoopTooDenseForItsLengthIsCutWithANoticeAndALogLine)
{
    using namespace LoopDensityLimitTest;
    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
    CapturedMessages toasts (processor.getNotifications());

    auto xml = juce::AudioProcessor::getXmlFromBinary (savedChunk (processor).getData(), (int) savedChunk (processor).getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("looplength", 4);
    xml->setAttribute ("deno", 4);
    xml->setAttribute ("midiClip", loopToString (*crowdedAtTickZero (20, 100000)));

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    ASSERT_TRUE (restoreOnHostThread (processor, chunk));
    ASSERT_TRUE (runMessagesPostedSoFar());

    // Four quarter notes: 4 x 2048 events.
    EXPECT_EQ (processor.getLoopStore().getCurrent()->getNumEvents(), 8192);

    const juce::String expected ("The loop holds 100040 events, more than 8192 for its length: what lies beyond was cut");
    EXPECT_TRUE (toasts.messages.contains (expected)) << toasts.messages.joinIntoString ("\n");
    EXPECT_EQ (toasts.kinds[toasts.messages.indexOf (expected)], (int) Notifications::notice);

    const auto log = folders.userDataFolder().getChildFile (ErrorLog::logFileName).loadFileAsString();
    EXPECT_TRUE (log.contains ("NOTICE: " + expected)) << log;
}
