/*
 * Checks how NoteCreatorParameters keeps a NoteCreator's tables in step with an
 * EngineTestProcessor's parameters and state tree. The fixture builds the processor, the creator
 * and the wiring between them, and SetUp attaches the wiring so every test starts subscribed. A
 * change made on another thread only marks work: refreshTables brings the tables up to date from
 * any thread, and handlePendingWork writes the parameters and the state. Raising the wiring's
 * restoring flag around a restore keeps the legato pair exactly as sent. Chords come from the
 * "chord.N" properties, in the order that "crds" lists their ids.
 */
#include <gtest/gtest.h>

#include "core/plugin/NoteCreatorParameters.h"
#include "engine/NoteCreator.h"
#include "ChordTexts.h"
#include "EngineTestTree.h"
#include "TestEnvironment.h"

#include <thread>
#include <vector>

namespace
{
    // Joins the values into JSON array text, so {0, 50} gives "[0,50]" and an empty vector gives
    // "[]".
    juce::String jsonList (const std::vector<int>& values)
    {
        juce::StringArray items;
        for (auto v : values)
            items.add (juce::String (v));
        return "[" + items.joinIntoString (",") + "]";
    }
}

/** The note creator's tables as the parameters and the state tree make them. */
class NoteCreatorParametersTest  : public ::testing::Test
{
protected:
    void SetUp() override   { wiring.attachToParameters(); }

    /** Replaces the chord list by the given "chord." texts (id = position). */
    void setChords (const std::vector<juce::String>& texts)
    {
        juce::StringArray ids;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            processor.state().setProperty ("chord." + juce::String ((int) i), texts[i], nullptr);
            ids.add (juce::String ((int) i));
        }
        processor.state().setProperty ("crds", ids.joinIntoString (","), nullptr);
    }

    EngineTestProcessor processor;
    NoteCreator creator;
    // Declared after processor and creator because it is built from references to both, and
    // members are constructed in declaration order.
    NoteCreatorParameters wiring { processor.valueTreeState, creator };
    // Only the velocity test seeds it, so the same 500 draws come out on every run.
    RandomSource random;   // the numbers the draws take
};

//==============================================================================
TEST_F (NoteCreatorParametersTest, SubscriptionTakesEveryParameterAndTheState)
{
    const auto t = creator.getTables();

    std::vector<int> lengths (t.lengthWeights.begin(), t.lengthWeights.end());
    std::vector<int> expectedLengths (16, 0);
    // Only "l.q" has a weight here, so the total equals that single weight.
    expectedLengths[6] = 127;   // "l.q" defaults to 127
    EXPECT_EQ (lengths, expectedLengths);
    EXPECT_EQ (t.lengthTotal, 127);
    EXPECT_EQ (t.legatoLow, 100);
    EXPECT_EQ (t.legatoHigh, 100);
    EXPECT_EQ (t.restChance, 0);
    EXPECT_EQ (t.polyphonyWeights.size(), 16);
    EXPECT_EQ (t.polyphonyWeights[0], 127);
    EXPECT_EQ (t.polyphonyTotal, 127);
    EXPECT_EQ (t.octaveWeights.size(), 10);
    EXPECT_EQ (t.octaveWeights[4], 127);
    EXPECT_EQ (t.octaveWeights[5], 0);
    EXPECT_EQ (t.octaveTotal, 127);

    // No "v.w" in the state: an empty velocity table, every velocity 100.
    EXPECT_TRUE (t.velocityWeights.isEmpty());
    EXPECT_EQ (creator.pickVelocity (random), 100);

    // The "n." announcements write chord 0 before the state is listened to, so the
    // list keeps the constructed chord and the state holds its text.
    ASSERT_EQ (t.chords.size(), 1);
    EXPECT_EQ (t.chords[0].id, 0);
    EXPECT_EQ (t.chords[0].startTick, 0);
    EXPECT_EQ (t.chords[0].total, 127);
    // Chord text holds the twelve pitch-class weights C to B, then their total, then the start
    // tick.
    EXPECT_EQ (processor.state()["chord.0"].toString(), "127|0|0|0|0|0|0|0|0|0|0|0|127|0");
}

// Raising low above high drags high up to it, and lowering high below low drags low down to it.
// The drag is posted, so the posted messages must run before the values are checked.
TEST_F (NoteCreatorParametersTest, LegatoLimitsDragEachOtherAlong)
{
    processor.set ("l.leg.high", 100);
    processor.set ("l.leg.low", 110);
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (processor.get ("l.leg.high"), 110.0f);
    EXPECT_EQ (creator.getTables().legatoHigh, 110);
    EXPECT_EQ (creator.getTables().legatoLow, 110);

    processor.set ("l.leg.high", 50);
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (processor.get ("l.leg.low"), 50.0f);
    EXPECT_EQ (creator.getTables().legatoLow, 50);
    EXPECT_EQ (creator.getTables().legatoHigh, 50);
}

TEST_F (NoteCreatorParametersTest, LegatoLimitsFollowEditsInTheWindowAndAutomationAsSent)
{
    // In the window (the message thread) one limit moved past the other drags it.
    processor.set ("l.leg.high", 100);
    processor.set ("l.leg.low", 120);
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (processor.get ("l.leg.high"), 120.0f);
    EXPECT_EQ (creator.getTables().legatoLow, 120);
    EXPECT_EQ (creator.getTables().legatoHigh, 120);

    // Automation may come on the audio thread: there the listener only marks
    // the change, the tables follow at the next refresh (the generation
    // thread's or the owner's timer's), and the host's values stay as sent;
    // the draws use the pair in order.
    processor.set ("l.leg.high", 100);
    // This is not the message thread, so the listener only marks the change and the tables keep
    // the old low of 100.
    std::thread automation ([this] { processor.set ("l.leg.low", 110); });
    automation.join();
    EXPECT_EQ (creator.getTables().legatoLow, 100);

    // The refresh takes the pair as the host sent it, with low 100 and high 110, and leaves the
    // parameters undragged.
    std::thread generation ([this] { wiring.refreshTables(); });
    generation.join();
    EXPECT_EQ (creator.getTables().legatoLow, 100);
    EXPECT_EQ (creator.getTables().legatoHigh, 110);

    // Writes nothing back to the pair: without the drag, low stays 110 and high 100.
    wiring.handlePendingWork();
    EXPECT_EQ (processor.get ("l.leg.low"), 110.0f);
    EXPECT_EQ (processor.get ("l.leg.high"), 100.0f);
}

TEST_F (NoteCreatorParametersTest, ARestoreKeepsTheLegatoPairAsSaved)
{
    // A saved pair below the default low limit must not come back dragged, on
    // either thread, however the two values arrive.
    for (const bool onMessageThread : { true, false })
    {
        processor.set ("l.leg.low", 100);
        processor.set ("l.leg.high", 127);

        const auto restore = [this]
        {
            // High 94 arrives while low is still 100. Without the raised flag, that would drag low
            // down to 94 before the saved 21 arrives.
            const ThreadScopedFlag::ScopedRaise restoring (wiring.restoring);
            processor.set ("l.leg.high", 94);
            processor.set ("l.leg.low", 21);
        };

        if (onMessageThread)
        {
            restore();
        }
        else
        {
            std::thread host (restore);
            host.join();
        }

        // Runs both the marked work and the posted messages, so a deferred drag would show in the
        // checks below.
        wiring.handlePendingWork();
        ASSERT_TRUE (runMessagesPostedSoFar());
        EXPECT_EQ (processor.get ("l.leg.low"), 21.0f) << onMessageThread;
        EXPECT_EQ (processor.get ("l.leg.high"), 94.0f) << onMessageThread;
        EXPECT_EQ (creator.getTables().legatoLow, 21) << onMessageThread;
        EXPECT_EQ (creator.getTables().legatoHigh, 94) << onMessageThread;
    }
}

TEST_F (NoteCreatorParametersTest, ADragStillWaitingWhenARestoreComesIsDropped)
{
    processor.set ("l.leg.low", 60);
    processor.set ("l.leg.high", 80);

    // The user moves the high limit below the low one; before the low limit
    // follows, the host restores a pair that is saved out of order.
    processor.set ("l.leg.high", 40);
    {
        const ThreadScopedFlag::ScopedRaise restoring (wiring.restoring);
        processor.set ("l.leg.low", 70);
    }

    // Running the queue afterwards shows that the waiting drag was dropped, because low keeps the
    // restored 70.
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (processor.get ("l.leg.low"), 70.0f);
    EXPECT_EQ (processor.get ("l.leg.high"), 40.0f);
}

TEST_F (NoteCreatorParametersTest, ChordsFollowTheStateKeys)
{
    setChords ({ onlyPitchClass (0, 0), onlyPitchClass (1, 100), onlyPitchClass (2, 200),
                 onlyPitchClass (3, 300), onlyPitchClass (4, 400) });
    ASSERT_EQ (creator.getTables().chords.size(), 5);

    const auto ids = [this]
    {
        std::vector<int> result;
        for (auto& chord : creator.getTables().chords)
            result.push_back (chord.id);
        return result;
    };

    // The chord is removed from the list, and the others keep their order.
    processor.state().removeProperty ("chord.3", nullptr);
    EXPECT_EQ (ids(), (std::vector<int> { 0, 1, 2, 4 }));

    processor.state().setProperty ("chord.2", onlyPitchClass (9, 777), nullptr);   // replaced in place
    EXPECT_EQ (ids(), (std::vector<int> { 0, 1, 2, 4 }));
    EXPECT_EQ (creator.getTables().chords[2].startTick, 777);
    EXPECT_EQ (creator.getTables().chords[2].weights[9], 127);

    // The list then holds only the ids that "crds" names, in its order.
    processor.state().setProperty ("crds", "0,4", nullptr);
    EXPECT_EQ (ids(), (std::vector<int> { 0, 4 }));

    // The entry " 0" matches no id, so only id 4 remains.
    processor.state().setProperty ("crds", " 0,4", nullptr);   // entries are not trimmed
    EXPECT_EQ (ids(), (std::vector<int> { 4 }));

    // Id 12 is not in "crds" but is appended anyway. The text "1|2" gives a start tick of 0 as it
    // is parsed.
    processor.state().setProperty ("chord.12", "1|2", nullptr);   // unknown id: appended
    EXPECT_EQ (ids(), (std::vector<int> { 4, 12 }));
    EXPECT_EQ (creator.getTables().chords[1].startTick, 0);
}

TEST_F (NoteCreatorParametersTest, PitchClassParametersMirrorIntoChordZero)
{
    // "n.e" is pitch class 4, so chord 0's total becomes 127 + 90 = 217.
    processor.set ("n.e", 90);

    const auto text = processor.state()["chord.0"].toString();
    EXPECT_EQ (text, "127|0|0|0|90|0|0|0|0|0|0|0|217|0");
    const auto t = creator.getTables();
    EXPECT_EQ (t.chords[0].weights[4], 90);
    EXPECT_EQ (t.chords[0].total, 217);
    EXPECT_EQ (t.chords[0].startTick, 0);

    // Unknown ids change nothing and write nothing.
    processor.state().setProperty ("chord.0", "1|1|1|1|1|1|1|1|1|1|1|1|12|0", nullptr);
    for (auto* id : { "n.x", "l.zz", "p.17", "p.01", "o.10", "q.1", "cc.1.c" })
        wiring.parameterChanged (id, 77.0f);
    EXPECT_EQ (processor.state()["chord.0"].toString(), "1|1|1|1|1|1|1|1|1|1|1|1|12|0");
    EXPECT_EQ (creator.getTables().lengthTotal, 127);
    EXPECT_EQ (creator.getTables().polyphonyTotal, 127);
    EXPECT_EQ (creator.getTables().octaveTotal, 127);
}

TEST_F (NoteCreatorParametersTest, PitchClassChangesOffTheMessageThreadReachTheStateThere)
{
    // Automation on another thread: the draws get the new chord 0 at the next
    // refresh, the state tree is written on the message thread.
    std::thread automation ([this] { processor.set ("n.d", 64); });
    automation.join();
    // Before a refresh, the draws still see the old weight of 0.
    EXPECT_EQ (creator.getTables().chords[0].weights[2], 0);

    std::thread generation ([this] { wiring.refreshTables(); });
    generation.join();
    EXPECT_EQ (creator.getTables().chords[0].weights[2], 64);
    // The refresh updates the tables only and leaves the state text unchanged.
    EXPECT_EQ (processor.state()["chord.0"].toString(), "127|0|0|0|0|0|0|0|0|0|0|0|127|0");

    wiring.handlePendingWork();
    // The state is written here: 127 + 64 gives a total of 191.
    EXPECT_EQ (processor.state()["chord.0"].toString(), "127|0|64|0|0|0|0|0|0|0|0|0|191|0");
    EXPECT_EQ (creator.getTables().chords[0].weights[2], 64);
}

//==============================================================================
struct VelocityCase
{
    const char* name;
    juce::var value;      // void: the property is removed
    // Size of the velocity table after the curve has been read.
    int expectedSize;
    std::vector<int> allowedVelocities;
};

class NoteCreatorParametersVelocity  : public NoteCreatorParametersTest,
                             public ::testing::WithParamInterface<VelocityCase> {};

TEST_P (NoteCreatorParametersVelocity, FollowsTheCurveOrFallsBackTo100)
{
    const auto& c = GetParam();

    if (c.value.isVoid())
        processor.state().removeProperty ("v.w", nullptr);
    else
        processor.state().setProperty ("v.w", c.value, nullptr);

    // Lists longer than 128 entries are cut to 128, so index 127 stays and index 150 is dropped.
    EXPECT_EQ (creator.getTables().velocityWeights.size(), c.expectedSize) << c.name;

    // With a fixed seed, 500 draws that must all fall in the allowed set repeat exactly on every
    // run.
    random.seed (9);
    for (int n = 0; n < 500; ++n)
    {
        const auto v = (int) creator.pickVelocity (random);
        ASSERT_NE (std::find (c.allowedVelocities.begin(), c.allowedVelocities.end(), v), c.allowedVelocities.end())
            << c.name << ": " << v;
    }
}

namespace
{
    // A list of `size` zeros with 50 at `index`, so (1, 3) gives "[0,50,0]".
    juce::String weightAt (int index, int size)
    {
        std::vector<int> values ((size_t) size, 0);
        values[(size_t) index] = 50;
        return jsonList (values);
    }
}

// An absent, empty, unreadable, non-array or non-text value leaves the table empty. All-zero
// weights keep a size of 3. In every one of these cases each draw gives 100. A weight on velocity
// 0 is drawn as 1.
INSTANTIATE_TEST_SUITE_P (Core, NoteCreatorParametersVelocity, ::testing::Values (
    VelocityCase { "absent",                     juce::var(),                     0,   { 100 } },
    VelocityCase { "empty text",                 juce::var (""),                  0,   { 100 } },
    VelocityCase { "not JSON",                   juce::var ("abc"),               0,   { 100 } },
    VelocityCase { "not an array",               juce::var ("{\"v\": [1,2]}"),    0,   { 100 } },
    VelocityCase { "a number, not text",         juce::var (64),                  0,   { 100 } },
    VelocityCase { "all zero",                   juce::var ("[0,0,0]"),           3,   { 100 } },
    VelocityCase { "only velocity 0 becomes 1",  juce::var (weightAt (0, 127)),   127, { 1 } },
    VelocityCase { "only velocity 126",          juce::var (weightAt (126, 127)), 127, { 126 } },
    VelocityCase { "beyond 128 entries is cut",  juce::var (weightAt (150, 200)), 128, { 100 } },
    VelocityCase { "entry 127 of 200 is kept",   juce::var (weightAt (127, 200)), 128, { 127 } }
));

TEST_F (NoteCreatorParametersTest, DamagedChordTextReachesTheTablesAsRead)
{
    // What the draws make of such chords: EngineNoteCreatorTests.
    for (const juce::String text : { "", "abc", "1|2", "||||", "300|-1|999|0|0|0|0|0|0|0|0|0|0|0",
                                     "99999999999|1|1|1|1|1|1|1|1|1|1|1|x|-99999999999",
                                     "-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1" })
    {
        processor.state().setProperty ("chord.0", text, nullptr);
        // The expected chord comes from ChordData::fromString itself, so the test checks that the
        // wiring passes the parse result through unchanged.
        const auto expected = ChordData::fromString (text);
        const auto chord = creator.getTables().chords[0];
        EXPECT_EQ (chord.weights, expected.weights) << text;
        EXPECT_EQ (chord.total, expected.total) << text;
        EXPECT_EQ (chord.startTick, expected.startTick) << text;
        // The id comes from the property key, however damaged the text is.
        EXPECT_EQ (chord.id, 0) << text;
    }
}

TEST_F (NoteCreatorParametersTest, DetachedWiringNoLongerFollows)
{
    // After detaching, neither the "l.c" parameter nor the "v.w" state property reaches the
    // tables.
    wiring.detachFromParameters();
    processor.set ("l.c", 99);
    processor.state().setProperty ("v.w", "[1,2,3]", nullptr);
    EXPECT_EQ (creator.getTables().lengthWeights[9], 0);
    EXPECT_TRUE (creator.getTables().velocityWeights.isEmpty());
}
