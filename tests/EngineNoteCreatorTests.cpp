#include <gtest/gtest.h>

#include "engine/NoteCreator.h"
#include "engine/WeightedPick.h"
#include "AllocationCounter.h"
#include "EngineTestTree.h"

#include <thread>
#include <vector>

namespace
{
    const char* const allOctaves[] { "o.0", "o.1", "o.2", "o.3", "o.4", "o.5", "o.6", "o.7", "o.8", "o.9" };

    juce::String chordText (std::initializer_list<int> weightsThenTotalThenStart)
    {
        juce::StringArray fields;
        for (auto v : weightsThenTotalThenStart)
            fields.add (juce::String (v));
        return fields.joinIntoString ("|");
    }

    /** Chord text holding one pitch class. */
    juce::String onlyPitchClass (int pitchClass, int startTick, int weight = 127)
    {
        juce::StringArray fields;
        for (int k = 0; k < 12; ++k)
            fields.add (k == pitchClass ? juce::String (weight) : "0");
        fields.add (juce::String (weight));
        fields.add (juce::String (startTick));
        return fields.joinIntoString ("|");
    }

    juce::String jsonList (const std::vector<int>& values)
    {
        juce::StringArray items;
        for (auto v : values)
            items.add (juce::String (v));
        return "[" + items.joinIntoString (",") + "]";
    }
}

class NoteCreatorTest  : public ::testing::Test
{
protected:
    void SetUp() override   { creator.attachToParameters(); }

    void setFamily (const juce::StringArray& ids, float value)
    {
        for (auto& id : ids)
            processor.set (id, value);
    }

    void clearOctaves()             { for (auto* id : allOctaves) processor.set (id, 0.0f); }
    void clearLengths()             { for (auto* id : NoteCreator::lengthIds) processor.set (id, 0.0f); }
    void clearPolyphony()           { for (int i = 1; i <= 16; ++i) processor.set ("p." + juce::String (i), 0.0f); }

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
    NoteCreator creator { processor.valueTreeState };
};

//==============================================================================
TEST_F (NoteCreatorTest, SubscriptionTakesEveryParameterAndTheState)
{
    const auto t = creator.getTables();

    std::vector<int> lengths (t.lengthWeights.begin(), t.lengthWeights.end());
    std::vector<int> expectedLengths (16, 0);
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
    EXPECT_EQ (creator.pickVelocity(), 100);

    // The "n." announcements write chord 0 before the state is listened to, so the
    // list keeps the constructed chord and the state holds its text.
    ASSERT_EQ (t.chords.size(), 1);
    EXPECT_EQ (t.chords[0].id, 0);
    EXPECT_EQ (t.chords[0].startTick, 0);
    EXPECT_EQ (t.chords[0].total, 127);
    EXPECT_EQ (processor.state()["chord.0"].toString(), "127|0|0|0|0|0|0|0|0|0|0|0|127|0");
}

TEST_F (NoteCreatorTest, DrawsComeInAFixedOrderFromTheSeed)
{
    // Every table holds two equal choices, so each draw is r % 254 (r % 127 for
    // the velocity curve and the rest, r % 40 for legato between 60 and 100).
    clearPolyphony();
    processor.set ("p.1", 127);
    processor.set ("p.2", 127);
    clearOctaves();
    processor.set ("o.4", 127);
    processor.set ("o.5", 127);
    clearLengths();
    processor.set ("l.q", 127);
    processor.set ("l.c", 127);
    processor.set ("l.leg.low", 60);
    processor.set ("l.leg.high", 100);
    processor.set ("l.rest", 20);
    setChords ({ chordText ({ 127, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0, 0, 254, 0 }) });   // C and G

    std::vector<int> curve (127, 0);
    curve[100] = 127;   // always velocity 100, still one draw
    processor.state().setProperty ("v.w", jsonList (curve), nullptr);

    // The C library's numbers after srand (1): 1804289383, 846930886, 1681692777,
    // 1714636915, 1957747793, 424238335, 719885386, 1649760492, 596516649,
    // 1189641421, 1025202362, 1350490027, 783368690, 1102520059, 2044897763,
    // 1967513926, 1365180540, 1540383426, 304089172, 1303455736, 35005211,
    // 521595368, 294702567.
    // Step at tick 0:
    //   notes    1804289383 % 254 = 129 -> second entry: 2 notes
    //   octave    846930886 % 254 = 144 -> o.5: 60
    //   class    1681692777 % 254 = 179 -> G: 67
    //   velocity 1714636915 -> 100
    //   length   1957747793 % 254 = 121 -> quaver, step 480
    //   legato    424238335 % 40 = 15  -> 75: length 75 / 127 * 480 = 283
    //   rest      719885386 % 127 = 110 -> not below 20: sounds
    //   2nd note 1649760492 % 254 = 12 -> o.4: 48; 596516649 % 254 = 189 -> G: 55
    //   velocity 1189641421 -> 100
    // Step at tick 480:
    //   notes    1025202362 % 254 = 196 -> 2 notes
    //   octave   1350490027 % 254 = 221 -> 60; class 783368690 % 254 = 178 -> G: 67
    //   velocity 1102520059; length 2044897763 % 254 = 151 -> crotchet, step 960
    //   legato   1967513926 % 40 = 6 -> 66: length 66 / 127 * 960 = 498
    //   rest     1365180540 % 127 = 9 -> a rest: no further note is drawn
    // Step at tick 1440 (its draws start right after the rest's):
    //   notes    1540383426 % 254 = 172 -> 2 notes
    //   octave    304089172 % 254 = 118 -> 48; class 1303455736 % 254 = 126 -> C: 48
    //   velocity   35005211; length 521595368 % 254 = 18 -> quaver, step 480
    //   legato    294702567 % 40 = 7 -> 67: length 67 / 127 * 480 = 253
    //   rest     1726956429 % 127 = 15 -> a rest
    const std::vector<std::vector<NoteEvent>> expected {
        { { 67, 100, 480, 283, false }, { 55, 100, 480, 283, false } },
        { { 67, 100, 960, 498, true } },
        { { 48, 100, 480, 253, true } },
    };

    std::srand (1);
    juce::Array<NoteEvent> events;
    events.ensureStorageAllocated (NoteCreator::maxNotesPerStep);

    for (int step = 0, tick = 0; step < (int) expected.size(); ++step)
    {
        creator.createNotes (tick, events);
        const std::vector<NoteEvent> got (events.begin(), events.end());
        EXPECT_EQ (got, expected[(size_t) step]) << "step " << step << " at tick " << tick;
        tick += got.empty() ? 0 : got.front().step;
    }

    // The same seed gives the same notes again.
    std::srand (1);
    creator.createNotes (0, events);
    EXPECT_EQ (std::vector<NoteEvent> (events.begin(), events.end()), expected.front());
}

//==============================================================================
// Draws skipped because a table's total is below 2, and what a draw then gives.
struct PitchDrawCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> octaves;   // after all octaves are set to 0
    std::vector<juce::String> chords;                      // empty: no chord at all
    int expectedPitch;
    int expectedRandomNumbers;
};

class NoteCreatorPitchDraws  : public NoteCreatorTest,
                               public ::testing::WithParamInterface<PitchDrawCase> {};

TEST_P (NoteCreatorPitchDraws, SkipsDrawsForTotalsBelowTwo)
{
    const auto& c = GetParam();
    clearOctaves();
    for (auto& [id, value] : c.octaves)
        processor.set (id, value);

    if (c.chords.empty())
        processor.state().setProperty ("crds", "", nullptr);
    else
        setChords (c.chords);

    for (unsigned int seed = 1; seed <= 20; ++seed)
    {
        int pitch = -1;
        EXPECT_EQ (randomNumbersUsedBy (seed, [&] { pitch = creator.pickPitch (0); }), c.expectedRandomNumbers) << c.name;
        EXPECT_EQ (pitch, c.expectedPitch) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, NoteCreatorPitchDraws, ::testing::Values (
    PitchDrawCase { "no octave, chord total 1",      {},                 { onlyPitchClass (4, 0, 1) },  48, 0 },
    PitchDrawCase { "a single octave weight of 1",   { { "o.2", 1 } },   { onlyPitchClass (0, 0, 1) },  48, 0 },
    PitchDrawCase { "silent chord",                  {},                 { chordText ({ 0,0,0,0,0,0,0,0,0,0,0,0, 1, 0 }) }, 48, 0 },
    PitchDrawCase { "octave 9 and B only",           { { "o.9", 127 } }, { onlyPitchClass (11, 0) },    119, 2 },
    PitchDrawCase { "octave 9 weight 5, B weight 2", { { "o.9", 5 } },   { onlyPitchClass (11, 0, 2) }, 119, 2 },
    PitchDrawCase { "empty list uses the default",   {},                 {},                            48, 1 },
    PitchDrawCase { "octave 2 and E",                { { "o.2", 2 } },   { onlyPitchClass (4, 0, 3) },  28, 2 }
));

TEST_F (NoteCreatorTest, PolyphonyBelowTwoGivesOneNoteWithoutADraw)
{
    clearOctaves();
    setChords ({ onlyPitchClass (0, 0, 1) });   // pitch needs no draw
    processor.set ("l.leg.low", 100);

    // Velocity, length and rest: three numbers; the count takes one more when drawn.
    for (auto [weightOfOne, weightOfTwo, expectedNumbers] : { std::tuple { 0, 0, 3 }, std::tuple { 0, 1, 3 },
                                                               std::tuple { 127, 0, 4 } })
    {
        clearPolyphony();
        processor.set ("p.1", (float) weightOfOne);
        processor.set ("p.2", (float) weightOfTwo);

        juce::Array<NoteEvent> events;
        EXPECT_EQ (randomNumbersUsedBy (3, [&] { events = creator.createNotes (0); }), expectedNumbers);
        EXPECT_EQ (events.size(), 1);
    }
}

//==============================================================================
TEST_F (NoteCreatorTest, StepsFollowTheLengthLegatoAndRestTables)
{
    struct Case { const char* name; std::vector<std::pair<const char*, float>> lengths; int low, high, rest;
                  std::vector<int> allowedSteps; bool lengthEqualsStep, lengthIsOne, allRests; };

    const Case cases[] {
        { "all lengths 0 give 180 ticks", {},                                   100, 100, 0,   { 180 },       false, false, false },
        { "legato 127 fills the step",    { { "l.b", 127 }, { "l.dsq", 127 } }, 127, 127, 0,   { 3840, 120 }, true,  false, false },
        { "legato 0 gives length 1",      { { "l.q3", 50 } },                   0,   0,   0,   { 320 },       false, true,  false },
        { "rest 127 rests every step",    { { "l.c", 1 } },                     100, 100, 127, { 960 },       false, false, true },
    };

    processor.set ("p.4", 127);   // chords wanted, so rests must suppress them

    for (const auto& c : cases)
    {
        clearLengths();
        for (auto& [id, value] : c.lengths)
            processor.set (id, value);
        processor.set ("l.leg.high", (float) c.high);
        processor.set ("l.leg.low", (float) c.low);
        processor.set ("l.leg.high", (float) c.high);
        processor.set ("l.rest", (float) c.rest);

        std::srand (11);

        for (int n = 0; n < 300; ++n)
        {
            const auto events = creator.createNotes (n * 120);
            ASSERT_FALSE (events.isEmpty());
            const auto& first = events.getReference (0);
            EXPECT_NE (std::find (c.allowedSteps.begin(), c.allowedSteps.end(), first.step), c.allowedSteps.end()) << c.name;
            EXPECT_GE (first.length, 1);
            if (c.lengthEqualsStep)  { EXPECT_EQ (first.length, first.step) << c.name; }
            if (c.lengthIsOne)       { EXPECT_EQ (first.length, 1) << c.name; }
            if (c.allRests)
            {
                EXPECT_TRUE (first.rest) << c.name;
                EXPECT_EQ (events.size(), 1) << c.name << ": a rest step holds only its first event";
            }
            else
            {
                EXPECT_FALSE (first.rest) << c.name;
            }

            for (const auto& e : events)
            {
                EXPECT_EQ (e.step, first.step);
                EXPECT_EQ (e.length, first.length);
            }
        }
    }
}

TEST_F (NoteCreatorTest, ChordsThatAllowTwoPitchesGiveAtMostTwoNotes)
{
    clearOctaves();
    processor.set ("o.5", 127);
    clearPolyphony();
    processor.set ("p.3", 127);
    setChords ({ chordText ({ 100, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 150, 0 }) });

    std::srand (5);
    int twoNoteSteps = 0;

    for (int n = 0; n < 200; ++n)
    {
        const auto events = creator.createNotes (0);
        ASSERT_LE (events.size(), 2);
        twoNoteSteps += events.size() == 2 ? 1 : 0;

        for (const auto& e : events)
            EXPECT_TRUE (e.note == 60 || e.note == 67);

        if (events.size() == 2)
        {
            EXPECT_NE (events[0].note, events[1].note);
        }
    }

    EXPECT_GT (twoNoteSteps, 150);
}

TEST_F (NoteCreatorTest, TheLatestChordStartedAtTheTickGoverns)
{
    clearOctaves();   // base 48, no draw
    // List order: C from 0, D from 1920, E from 960.
    setChords ({ onlyPitchClass (0, 0), onlyPitchClass (2, 1920), onlyPitchClass (4, 960) });

    for (auto [tick, pitch] : { std::pair { -5, 48 }, { 0, 48 }, { 959, 48 }, { 960, 52 }, { 1919, 52 },
                                { 1920, 50 }, { 100000, 50 } })
        EXPECT_EQ (creator.pickPitch (tick), pitch) << "tick " << tick;

    // The first entry governs before its own start when nothing else qualifies.
    setChords ({ onlyPitchClass (5, 3000), onlyPitchClass (2, 1920) });
    EXPECT_EQ (creator.pickPitch (100), 53);
    EXPECT_EQ (creator.pickPitch (2000), 50);
    EXPECT_EQ (creator.pickPitch (3000), 53);
}

TEST_F (NoteCreatorTest, LegatoLimitsDragEachOtherAlong)
{
    processor.set ("l.leg.high", 100);
    processor.set ("l.leg.low", 110);
    EXPECT_EQ (processor.get ("l.leg.high"), 110.0f);
    EXPECT_EQ (creator.getTables().legatoHigh, 110);
    EXPECT_EQ (creator.getTables().legatoLow, 110);

    processor.set ("l.leg.high", 50);
    EXPECT_EQ (processor.get ("l.leg.low"), 50.0f);
    EXPECT_EQ (creator.getTables().legatoLow, 50);
    EXPECT_EQ (creator.getTables().legatoHigh, 50);
}

TEST_F (NoteCreatorTest, LegatoLimitsFollowEditsInTheWindowAndAutomationAsSent)
{
    // In the window (the message thread) one limit moved past the other drags it.
    processor.set ("l.leg.high", 100);
    processor.set ("l.leg.low", 120);
    EXPECT_EQ (processor.get ("l.leg.high"), 120.0f);
    EXPECT_EQ (creator.getTables().legatoLow, 120);
    EXPECT_EQ (creator.getTables().legatoHigh, 120);

    // Automation may come on the audio thread: there the listener only marks
    // the change, the tables follow at the next refresh (the generation
    // thread's or the owner's timer's), and the host's values stay as sent;
    // the draws use the pair in order.
    processor.set ("l.leg.high", 100);
    std::thread automation ([this] { processor.set ("l.leg.low", 110); });
    automation.join();
    EXPECT_EQ (creator.getTables().legatoLow, 100);

    std::thread generation ([this] { creator.refreshTables(); });
    generation.join();
    EXPECT_EQ (creator.getTables().legatoLow, 100);
    EXPECT_EQ (creator.getTables().legatoHigh, 110);

    creator.handlePendingWork();
    EXPECT_EQ (processor.get ("l.leg.low"), 110.0f);
    EXPECT_EQ (processor.get ("l.leg.high"), 100.0f);
}

TEST_F (NoteCreatorTest, ARestoreKeepsTheLegatoPairAsSaved)
{
    // A saved pair below the default low limit must not come back dragged, on
    // either thread, however the two values arrive.
    for (const bool onMessageThread : { true, false })
    {
        processor.set ("l.leg.low", 100);
        processor.set ("l.leg.high", 127);

        const auto restore = [this]
        {
            const ThreadScopedFlag::ScopedRaise restoring (creator.restoring);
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

        creator.handlePendingWork();
        EXPECT_EQ (processor.get ("l.leg.low"), 21.0f) << onMessageThread;
        EXPECT_EQ (processor.get ("l.leg.high"), 94.0f) << onMessageThread;
        EXPECT_EQ (creator.getTables().legatoLow, 21) << onMessageThread;
        EXPECT_EQ (creator.getTables().legatoHigh, 94) << onMessageThread;
    }
}

TEST_F (NoteCreatorTest, ChordsFollowTheStateKeys)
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

    processor.state().removeProperty ("chord.3", nullptr);
    EXPECT_EQ (ids(), (std::vector<int> { 0, 1, 2, 4 }));

    processor.state().setProperty ("chord.2", onlyPitchClass (9, 777), nullptr);   // replaced in place
    EXPECT_EQ (ids(), (std::vector<int> { 0, 1, 2, 4 }));
    EXPECT_EQ (creator.getTables().chords[2].startTick, 777);
    EXPECT_EQ (creator.getTables().chords[2].weights[9], 127);

    processor.state().setProperty ("crds", "0,4", nullptr);
    EXPECT_EQ (ids(), (std::vector<int> { 0, 4 }));

    processor.state().setProperty ("crds", " 0,4", nullptr);   // entries are not trimmed
    EXPECT_EQ (ids(), (std::vector<int> { 4 }));

    processor.state().setProperty ("chord.12", "1|2", nullptr);   // unknown id: appended
    EXPECT_EQ (ids(), (std::vector<int> { 4, 12 }));
    EXPECT_EQ (creator.getTables().chords[1].startTick, 0);
}

TEST_F (NoteCreatorTest, PitchClassParametersMirrorIntoChordZero)
{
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
        creator.parameterChanged (id, 77.0f);
    EXPECT_EQ (processor.state()["chord.0"].toString(), "1|1|1|1|1|1|1|1|1|1|1|1|12|0");
    EXPECT_EQ (creator.getTables().lengthTotal, 127);
    EXPECT_EQ (creator.getTables().polyphonyTotal, 127);
    EXPECT_EQ (creator.getTables().octaveTotal, 127);
}

TEST_F (NoteCreatorTest, PitchClassChangesOffTheMessageThreadReachTheStateThere)
{
    // Automation on another thread: the draws get the new chord 0 at the next
    // refresh, the state tree is written on the message thread.
    std::thread automation ([this] { processor.set ("n.d", 64); });
    automation.join();
    EXPECT_EQ (creator.getTables().chords[0].weights[2], 0);

    std::thread generation ([this] { creator.refreshTables(); });
    generation.join();
    EXPECT_EQ (creator.getTables().chords[0].weights[2], 64);
    EXPECT_EQ (processor.state()["chord.0"].toString(), "127|0|0|0|0|0|0|0|0|0|0|0|127|0");

    creator.handlePendingWork();
    EXPECT_EQ (processor.state()["chord.0"].toString(), "127|0|64|0|0|0|0|0|0|0|0|0|191|0");
    EXPECT_EQ (creator.getTables().chords[0].weights[2], 64);
}

//==============================================================================
struct VelocityCase
{
    const char* name;
    juce::var value;      // void: the property is removed
    int expectedSize;
    std::vector<int> allowedVelocities;
};

class NoteCreatorVelocity  : public NoteCreatorTest,
                             public ::testing::WithParamInterface<VelocityCase> {};

TEST_P (NoteCreatorVelocity, FollowsTheCurveOrFallsBackTo100)
{
    const auto& c = GetParam();

    if (c.value.isVoid())
        processor.state().removeProperty ("v.w", nullptr);
    else
        processor.state().setProperty ("v.w", c.value, nullptr);

    EXPECT_EQ (creator.getTables().velocityWeights.size(), c.expectedSize) << c.name;

    std::srand (9);
    for (int n = 0; n < 500; ++n)
    {
        const auto v = (int) creator.pickVelocity();
        ASSERT_NE (std::find (c.allowedVelocities.begin(), c.allowedVelocities.end(), v), c.allowedVelocities.end())
            << c.name << ": " << v;
    }
}

namespace
{
    juce::String weightAt (int index, int size)
    {
        std::vector<int> values ((size_t) size, 0);
        values[(size_t) index] = 50;
        return jsonList (values);
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, NoteCreatorVelocity, ::testing::Values (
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

//==============================================================================
TEST_F (NoteCreatorTest, DamagedChordTextStillGivesValidNotes)
{
    processor.set ("o.9", 127);
    processor.set ("p.16", 127);

    for (const juce::String text : { "", "abc", "1|2", "||||", "300|-1|999|0|0|0|0|0|0|0|0|0|0|0",
                                     "99999999999|1|1|1|1|1|1|1|1|1|1|1|x|-99999999999",
                                     "-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1" })
    {
        processor.state().setProperty ("chord.0", text, nullptr);
        const auto expected = ChordData::fromString (text);
        const auto chord = creator.getTables().chords[0];
        EXPECT_EQ (chord.weights, expected.weights) << text;
        EXPECT_EQ (chord.total, expected.total) << text;
        EXPECT_EQ (chord.startTick, expected.startTick) << text;

        std::srand (13);
        for (int n = 0; n < 200; ++n)
            for (const auto& e : creator.createNotes (n * 240))
            {
                ASSERT_GE (e.note, 0) << text;
                ASSERT_LE (e.note, 127) << text;
                ASSERT_GE ((int) e.velocity, 1) << text;
                ASSERT_LE ((int) e.velocity, 127) << text;
            }
    }
}

TEST_F (NoteCreatorTest, DrawingAllocatesNothing)
{
    // Live generation draws on the audio thread.
    processor.set ("p.16", 127);
    for (auto* id : { "n.d", "n.e", "n.g", "n.a", "o.5", "o.6" })
        processor.set (id, 100);
    processor.state().setProperty ("v.w", "[0,1,2,3,4,5,6,7,8,9,10]", nullptr);

    juce::Array<NoteEvent> events;
    events.ensureStorageAllocated (NoteCreator::maxNotesPerStep);
    const auto* storage = events.getRawDataPointer();

    std::srand (17);
    int largest = 0;
    const AllocationCounter::ScopedCount allocations;

    for (int n = 0; n < 500; ++n)
    {
        creator.createNotes (n * 240, events);
        creator.pickPitch (n * 100);
        creator.pickVelocity();
        creator.getLengthWeights();
        largest = juce::jmax (largest, events.size());
        ASSERT_EQ (events.getRawDataPointer(), storage);
    }

    EXPECT_EQ (allocations.allocations(), 0u);
    EXPECT_GT (largest, 1);
    EXPECT_LE (largest, NoteCreator::maxNotesPerStep);
}

TEST_F (NoteCreatorTest, DetachedCreatorNoLongerFollows)
{
    creator.detachFromParameters();
    processor.set ("l.c", 99);
    processor.state().setProperty ("v.w", "[1,2,3]", nullptr);
    EXPECT_EQ (creator.getTables().lengthWeights[9], 0);
    EXPECT_TRUE (creator.getTables().velocityWeights.isEmpty());
}
