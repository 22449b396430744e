#include <gtest/gtest.h>

#include "core/plugin/IndexedParameterListener.h"
#include "EngineTestTree.h"

#include <thread>
#include <utility>
#include <vector>

namespace
{
    /** Keeps what it is told: the place and the value of each move. */
    struct MoveLog  : public IndexedParameterListener::Receiver
    {
        void parameterMoved (int index, float newValue) override   { moves.emplace_back (index, newValue); }

        std::vector<std::pair<int, float>> moves;
    };

    using Moves = std::vector<std::pair<int, float>>;

    // An id the tree lacks sits between two it has: the places after it stay
    // the places in this list.
    const juce::StringArray followed { "n.e", "no.such.id", "cc.3.d", "looplength" };
}

TEST (IndexedParameterListener, TellsEachMoveByItsPlaceInTheListOnTheThreadThatMadeIt)
{
    EngineTestProcessor processor;
    MoveLog log;
    IndexedParameterListener listener (processor.valueTreeState, log);

    listener.attach (followed);
    EXPECT_TRUE (listener.isAttached());
    EXPECT_TRUE (log.moves.empty()) << "attaching tells nothing";

    processor.set ("n.e", 90.0f);
    processor.set ("n.c", 12.0f);   // not followed
    processor.set ("cc.3.d", 5.0f);

    // Automation, on a host's audio thread.
    std::thread automation ([&] { processor.set ("looplength", 16.0f); processor.set ("n.e", 3.0f); });
    automation.join();

    EXPECT_EQ (log.moves, (Moves { { 0, 90.0f }, { 2, 5.0f }, { 3, 16.0f }, { 0, 3.0f } }));
}

TEST (IndexedParameterListener, DetachedOrDestroyedItLeavesNoRegistrationsBehind)
{
    EngineTestProcessor processor;
    MoveLog log;

    {
        IndexedParameterListener listener (processor.valueTreeState, log);
        listener.attach (followed);
        listener.attach (followed);   // a second call registers nothing twice
        processor.set ("cc.3.d", 7.0f);
        EXPECT_EQ (log.moves, (Moves { { 2, 7.0f } }));

        listener.detach();
        EXPECT_FALSE (listener.isAttached());
        processor.set ("cc.3.d", 8.0f);
        EXPECT_EQ (log.moves.size(), 1u);

        listener.attach (followed);
        processor.set ("looplength", 9.0f);
        EXPECT_EQ (log.moves, (Moves { { 2, 7.0f }, { 3, 9.0f } }));
    }

    // Gone, it is told nothing more.
    processor.set ("n.e", 1.0f);
    processor.set ("looplength", 2.0f);
    EXPECT_EQ (log.moves.size(), 2u);
}

TEST (IndexedParameterListener, ReceiversOfOneParameterEachHearItOnceAndAValueAlreadyHeldIsNotPassedOn)
{
    EngineTestProcessor processor;
    MoveLog first, second;
    IndexedParameterListener one (processor.valueTreeState, first), other (processor.valueTreeState, second);

    one.attach (followed);
    other.attach ({ "looplength" });

    processor.set ("looplength", 12.0f);
    processor.set ("looplength", 12.0f);   // no move
    processor.set ("n.e", 40.0f);

    EXPECT_EQ (first.moves, (Moves { { 3, 12.0f }, { 0, 40.0f } }));
    EXPECT_EQ (second.moves, (Moves { { 0, 12.0f } }));

    // The other's going leaves the first one's registration in place.
    other.detach();
    processor.set ("looplength", 13.0f);
    EXPECT_EQ (first.moves.back(), std::make_pair (3, 13.0f));
    EXPECT_EQ (second.moves.size(), 1u);
}
