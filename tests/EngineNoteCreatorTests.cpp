#include <gtest/gtest.h>

#include "engine/NoteCreator.h"
#include "engine/WeightedPick.h"
#include "AllocationCounter.h"
#include "ChordTexts.h"
#include "RandomNumbersUsed.h"

#include <vector>

namespace
{
    // Positions in the length table (960 / divisor ticks a step).
    constexpr int demisemiquaver = 0, quaverTriplet = 5, quaver = 6, crotchet = 9, semibreve = 15;
}

/** Draws from tables handed to the note creator as values. Each test starts
    from the tables a new instance's parameters give: quavers only, legato 100,
    no rests, one note, octave 4, no velocity curve (every velocity 100) and
    chord 0 holding only C.
*/
class NoteCreatorTest  : public ::testing::Test
{
protected:
    using Tables = NoteCreator::Tables;

    void SetUp() override
    {
        Tables t;
        t.lengthWeights.fill (0);
        t.lengthWeights.set (quaver, 127);
        t.lengthTotal = WeightTable::totalOf (t.lengthWeights);
        t.legatoLow = t.legatoHigh = 100;
        t.octaveWeights.fill (0);
        t.octaveWeights.set (4, 127);
        t.octaveTotal = WeightTable::totalOf (t.octaveWeights);
        t.velocityWeights.clear();
        t.velocityTotal = WeightTable::totalOf (t.velocityWeights);
        t.chords.getReference (0) = ChordData::fromString (onlyPitchClass (0, 0));
        t.chords.getReference (0).id = 0;
        creator.setTables (t);
    }

    void setWeight (juce::Array<juce::uint8> Tables::* weights, int Tables::* total, int index, int weight)
    {
        creator.changeTables ([&] (Tables& t)
        {
            WeightTable::setEntry (t.*weights, index, (juce::uint8) weight);
            t.*total = WeightTable::totalOf (t.*weights);
        });
    }

    void setOctave (int octave, int weight)     { setWeight (&Tables::octaveWeights, &Tables::octaveTotal, octave, weight); }
    void setLength (int index, int weight)      { setWeight (&Tables::lengthWeights, &Tables::lengthTotal, index, weight); }
    void setPolyphony (int notes, int weight)   { setWeight (&Tables::polyphonyWeights, &Tables::polyphonyTotal, notes - 1, weight); }

    void clearOctaves()     { for (int i = 0; i < NoteCreator::numOctaves; ++i) setOctave (i, 0); }
    void clearLengths()     { for (int i = 0; i < NoteCreator::numLengths; ++i) setLength (i, 0); }
    void clearPolyphony()   { for (int n = 1; n <= NoteCreator::maxPolyphony; ++n) setPolyphony (n, 0); }

    void setLegato (int low, int high)  { creator.changeTables ([=] (Tables& t) { t.legatoLow = (juce::uint8) low; t.legatoHigh = (juce::uint8) high; }); }
    void setRest (int chance)           { creator.changeTables ([=] (Tables& t) { t.restChance = (juce::uint8) chance; }); }

    void setVelocities (const std::vector<int>& weights)
    {
        creator.changeTables ([&] (Tables& t)
        {
            t.velocityWeights.clear();
            for (auto w : weights)
                t.velocityWeights.add ((juce::uint8) w);
            t.velocityTotal = WeightTable::totalOf (t.velocityWeights);
        });
    }

    /** Replaces the chord list by chords read from the given texts (id = position). */
    void setChords (const std::vector<juce::String>& texts)
    {
        creator.changeTables ([&] (Tables& t)
        {
            t.chords.clear();
            for (size_t i = 0; i < texts.size(); ++i)
            {
                auto chord = ChordData::fromString (texts[i]);
                chord.id = (int) i;
                t.chords.add (chord);
            }
        });
    }

    NoteCreator creator;
    RandomSource random;   // the numbers the draws take
};

//==============================================================================
TEST_F (NoteCreatorTest, DrawsComeInAFixedOrderFromTheSeed)
{
    // Every table holds two equal choices, so each draw is r % 254 (r % 127 for
    // the velocity curve and the rest, r % 40 for legato between 60 and 100).
    clearPolyphony();
    setPolyphony (1, 127);
    setPolyphony (2, 127);
    clearOctaves();
    setOctave (4, 127);
    setOctave (5, 127);
    clearLengths();
    setLength (quaver, 127);
    setLength (crotchet, 127);
    setLegato (60, 100);
    setRest (20);
    setChords ({ chordText ({ 127, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0, 0, 254, 0 }) });   // C and G

    std::vector<int> curve (127, 0);
    curve[100] = 127;   // always velocity 100, still one draw
    setVelocities (curve);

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

    random.seed (1);
    juce::Array<NoteEvent> events;
    events.ensureStorageAllocated (NoteCreator::maxNotesPerStep);

    for (int step = 0, tick = 0; step < (int) expected.size(); ++step)
    {
        creator.createNotes (tick, events, random);
        const std::vector<NoteEvent> got (events.begin(), events.end());
        EXPECT_EQ (got, expected[(size_t) step]) << "step " << step << " at tick " << tick;
        tick += got.empty() ? 0 : got.front().step;
    }

    // The same seed gives the same notes again.
    random.seed (1);
    creator.createNotes (0, events, random);
    EXPECT_EQ (std::vector<NoteEvent> (events.begin(), events.end()), expected.front());
}

//==============================================================================
// Draws skipped because a table's total is below 2, and what a draw then gives.
struct PitchDrawCase
{
    const char* name;
    std::vector<std::pair<int, int>> octaves;              // octave and weight, after all octaves are set to 0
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
    for (auto& [octave, weight] : c.octaves)
        setOctave (octave, weight);

    setChords (c.chords);

    for (unsigned int seed = 1; seed <= 20; ++seed)
    {
        int pitch = -1;
        EXPECT_EQ (randomNumbersUsedBy (seed, [&] (RandomSource& r) { pitch = creator.pickPitch (0, r); }), c.expectedRandomNumbers) << c.name;
        EXPECT_EQ (pitch, c.expectedPitch) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, NoteCreatorPitchDraws, ::testing::Values (
    PitchDrawCase { "no octave, chord total 1",      {},                 { onlyPitchClass (4, 0, 1) },  48, 0 },
    PitchDrawCase { "a single octave weight of 1",   { { 2, 1 } },   { onlyPitchClass (0, 0, 1) },  48, 0 },
    PitchDrawCase { "silent chord",                  {},                 { chordText ({ 0,0,0,0,0,0,0,0,0,0,0,0, 1, 0 }) }, 48, 0 },
    PitchDrawCase { "octave 9 and B only",           { { 9, 127 } }, { onlyPitchClass (11, 0) },    119, 2 },
    PitchDrawCase { "octave 9 weight 5, B weight 2", { { 9, 5 } },   { onlyPitchClass (11, 0, 2) }, 119, 2 },
    PitchDrawCase { "empty list uses the default",   {},                 {},                            48, 1 },
    PitchDrawCase { "octave 2 and E",                { { 2, 2 } },   { onlyPitchClass (4, 0, 3) },  28, 2 }
));

TEST_F (NoteCreatorTest, PolyphonyBelowTwoGivesOneNoteWithoutADraw)
{
    clearOctaves();
    setChords ({ onlyPitchClass (0, 0, 1) });   // pitch needs no draw
    setLegato (100, 100);

    // Velocity, length and rest: three numbers; the count takes one more when drawn.
    for (auto [weightOfOne, weightOfTwo, expectedNumbers] : { std::tuple { 0, 0, 3 }, std::tuple { 0, 1, 3 },
                                                               std::tuple { 127, 0, 4 } })
    {
        clearPolyphony();
        setPolyphony (1, weightOfOne);
        setPolyphony (2, weightOfTwo);

        juce::Array<NoteEvent> events;
        EXPECT_EQ (randomNumbersUsedBy (3, [&] (RandomSource& r) { events = creator.createNotes (0, r); }), expectedNumbers);
        EXPECT_EQ (events.size(), 1);
    }
}

//==============================================================================
TEST_F (NoteCreatorTest, StepsFollowTheLengthLegatoAndRestTables)
{
    struct Case { const char* name; std::vector<std::pair<int, int>> lengths; int low, high, rest;
                  std::vector<int> allowedSteps; bool lengthEqualsStep, lengthIsOne, allRests; };

    const Case cases[] {
        { "all lengths 0 give 180 ticks", {},                                   100, 100, 0,   { 180 },       false, false, false },
        { "legato 127 fills the step",    { { semibreve, 127 }, { demisemiquaver, 127 } }, 127, 127, 0,   { 3840, 120 }, true,  false, false },
        { "legato 0 gives length 1",      { { quaverTriplet, 50 } },            0,   0,   0,   { 320 },       false, true,  false },
        { "rest 127 rests every step",    { { crotchet, 1 } },                  100, 100, 127, { 960 },       false, false, true },
    };

    setPolyphony (4, 127);   // chords wanted, so rests must suppress them

    for (const auto& c : cases)
    {
        clearLengths();
        for (auto& [index, weight] : c.lengths)
            setLength (index, weight);
        setLegato (c.low, c.high);
        setRest (c.rest);

        random.seed (11);

        for (int n = 0; n < 300; ++n)
        {
            const auto events = creator.createNotes (n * 120, random);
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
    setOctave (5, 127);
    clearPolyphony();
    setPolyphony (3, 127);
    setChords ({ chordText ({ 100, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 150, 0 }) });

    random.seed (5);
    int twoNoteSteps = 0;

    for (int n = 0; n < 200; ++n)
    {
        const auto events = creator.createNotes (0, random);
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
        EXPECT_EQ (creator.pickPitch (tick, random), pitch) << "tick " << tick;

    // The first entry governs before its own start when nothing else qualifies.
    setChords ({ onlyPitchClass (5, 3000), onlyPitchClass (2, 1920) });
    EXPECT_EQ (creator.pickPitch (100, random), 53);
    EXPECT_EQ (creator.pickPitch (2000, random), 50);
    EXPECT_EQ (creator.pickPitch (3000, random), 53);
}

TEST_F (NoteCreatorTest, DamagedChordsStillGiveValidNotes)
{
    setOctave (9, 127);
    setPolyphony (16, 127);

    for (const juce::String text : { "", "abc", "1|2", "||||", "300|-1|999|0|0|0|0|0|0|0|0|0|0|0",
                                     "99999999999|1|1|1|1|1|1|1|1|1|1|1|x|-99999999999",
                                     "-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1" })
    {
        // Chord 0 as the text reads (NoteCreatorParametersTests: that it reaches the tables so).
        setChords ({ text });

        random.seed (13);
        for (int n = 0; n < 200; ++n)
            for (const auto& e : creator.createNotes (n * 240, random))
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
    setPolyphony (16, 127);
    setChords ({ chordText ({ 127, 0, 100, 0, 100, 0, 0, 100, 0, 100, 0, 0, 527, 0 }) });   // C, D, E, G, A
    setOctave (5, 100);
    setOctave (6, 100);
    setVelocities ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });

    juce::Array<NoteEvent> events;
    events.ensureStorageAllocated (NoteCreator::maxNotesPerStep);
    const auto* storage = events.getRawDataPointer();

    random.seed (17);
    int largest = 0;
    const AllocationCounter::ScopedCount allocations;

    for (int n = 0; n < 500; ++n)
    {
        creator.createNotes (n * 240, events, random);
        creator.pickPitch (n * 100, random);
        creator.pickVelocity (random);
        creator.getLengthWeights();
        largest = juce::jmax (largest, events.size());
        ASSERT_EQ (events.getRawDataPointer(), storage);
    }

    EXPECT_EQ (allocations.allocations(), 0u);
    EXPECT_GT (largest, 1);
    EXPECT_LE (largest, NoteCreator::maxNotesPerStep);
}

