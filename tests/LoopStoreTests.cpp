// The current loop and the history, on their own.

#include <gtest/gtest.h>

#include "core/state/LoopStore.h"
#include "engine/SequenceText.h"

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
