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

// The history keeps what fits in its budget, newest first.

namespace LoopHistoryBudgetTest
{
    /** A loop of `events` controller messages; its first event's tick is its name. */
    FlatLoop::Shared namedLoop (int name, int events)
    {
        FlatLoop::Events list ((size_t) events);
        for (int i = 0; i < events; ++i)
            list[(size_t) i] = { name + i, { 0xb0, 1, (juce::uint8) (i % 128) } };
        return FlatLoop::share (FlatLoop (std::move (list)));
    }

    int nameOf (const FlatLoop::Shared& loop)    { return loop->isEmpty() ? -1 : (*loop)[0].tick; }

    /** The names of the loops the history holds, oldest first. */
    std::vector<int> namesHeld (const LoopStore& store)
    {
        std::vector<int> names;
        for (int i = 0; i < store.getHistorySize(); ++i)
            names.push_back (nameOf (store.getHistoryEntry (i)));
        return names;
    }

    std::vector<int> range (int first, int last)
    {
        std::vector<int> names;
        for (int n = first; n <= last; ++n)
            names.push_back (n);
        return names;
    }

    /** Steps back through the whole history and forward again, one step past
        each end: the names met on the way. */
    std::vector<int> walkBackAndForth (LoopStore& store)
    {
        std::vector<int> met;
        const auto steps = store.getHistorySize();
        for (int i = 0; i < steps; ++i)
            met.push_back (nameOf (store.stepHistory (-1)));
        for (int i = 0; i < steps; ++i)
            met.push_back (nameOf (store.stepHistory (1)));
        return met;
    }

    std::vector<int> expectedWalk (int first, int last)
    {
        std::vector<int> walk;
        for (int n = last - 1; n >= first; --n)
            walk.push_back (n);
        walk.push_back (first);                  // Prev at the oldest stays there
        for (int n = first + 1; n <= last; ++n)
            walk.push_back (n);
        walk.push_back (last);                   // Next at the newest stays there
        return walk;
    }
}

TEST (LoopStore, DenseLoopsKeepTheHistoryWithinItsBudgetOldestGoingFirst)
{
    using namespace LoopHistoryBudgetTest;
    static_assert (sizeof (FlatLoop::Event) == 8, "the figures below count 8 bytes an event");

    // The densest generation's 118,000 events take 944,000 bytes and a little:
    // 64 MiB (67,108,864 bytes) hold 71 of them.
    LoopStore store;
    ASSERT_EQ (store.getHistoryBudget(), (size_t) 67108864);

    for (int n = 0; n < 100; ++n)
    {
        store.addToHistory (namedLoop (n, 118000));
        ASSERT_LE (store.getHistoryBytes(), store.getHistoryBudget()) << n;
        ASSERT_EQ (store.getHistoryIndex(), store.getHistorySize() - 1) << n;
    }

    EXPECT_EQ (store.getHistorySize(), 71);
    EXPECT_EQ (namesHeld (store), range (29, 99));
    EXPECT_EQ (walkBackAndForth (store), expectedWalk (29, 99));

    // Back in the middle when a new loop comes: the history points at the new
    // one, and one step back is the loop made before it.
    for (int i = 0; i < 30; ++i)
        store.stepHistory (-1);
    store.addToHistory (namedLoop (100, 118000));
    EXPECT_EQ (store.getHistorySize(), 71);
    EXPECT_EQ (store.getHistoryIndex(), 70);
    EXPECT_EQ (nameOf (store.stepHistory (-1)), 99);
    EXPECT_EQ (namesHeld (store), range (30, 100));

    store.clearHistory();
    EXPECT_EQ (store.getHistoryBytes(), (size_t) 0);
}

TEST (LoopStore, AFewHundredOrdinaryLoopsAreAllKept)
{
    using namespace LoopHistoryBudgetTest;

    // Eight bars of semiquavers in four-note chords, with the modulation wheel
    // and pitch bend on every one: 32 x 4 x (8 + 2) = 1280 events, a busy
    // ordinary loop.
    LoopStore store;
    for (int n = 0; n < 500; ++n)
        store.addToHistory (namedLoop (n, 1280));

    EXPECT_EQ (store.getHistorySize(), 500);
    EXPECT_EQ (namesHeld (store), range (0, 499));
    EXPECT_EQ (walkBackAndForth (store), expectedWalk (0, 499));
}

TEST (LoopStore, TheNewestLoopIsKeptWhateverItTakes)
{
    using namespace LoopHistoryBudgetTest;

    // A budget of 10,000 bytes; loops of 1000 (8,000 bytes and a little) and of
    // 100 events (800 bytes and a little).
    struct Case { std::vector<int> eventsAdded; std::vector<int> namesKept; };
    const Case cases[] {
        { { 1000 },                    { 0 } },
        { { 1000, 1000 },              { 1 } },
        { { 2000 },                    { 0 } },          // over the budget alone, yet the newest
        { { 2000, 100 },               { 1 } },
        { { 1000, 100, 100 },          { 0, 1, 2 } },
        { { 100, 1000, 100, 100 },     { 1, 2, 3 } },
        { { 100, 100, 100, 1000 },     { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        LoopStore store (10000);
        for (size_t i = 0; i < c.eventsAdded.size(); ++i)
            store.addToHistory (namedLoop ((int) i, c.eventsAdded[i]));

        EXPECT_EQ (namesHeld (store), c.namesKept) << c.eventsAdded.size() << " loops";
        EXPECT_EQ (store.getHistoryIndex(), (int) c.namesKept.size() - 1);
    }

    // An empty history: a step points before its start and gives an empty loop.
    LoopStore empty;
    EXPECT_TRUE (empty.stepHistory (-1)->isEmpty());
    EXPECT_TRUE (empty.stepHistory (1)->isEmpty());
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
