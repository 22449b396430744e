// The audio thread's copy of the note tables (LiveTables): the shared tables
// as handed over, plus the parameter moves made since, nothing else.

#include <gtest/gtest.h>

#include "engine/LiveTables.h"

#include <array>
#include <atomic>
#include <set>
#include <utility>
#include <vector>

namespace
{
    /** The note creator and its parameters as the processor wires them: the
        owner takes every parameter into the shared tables once, and a move made
        off the message thread only marks itself until the owner's next refresh. */
    class LiveTablesTest  : public ::testing::Test
    {
    protected:
        using Tables = NoteCreator::Tables;

        // Places of the note parameters (the order their owner follows them in).
        static constexpr int quaverPlace = NoteCreator::firstLengthParameter + 6;
        static constexpr int cPlace = NoteCreator::firstPitchClassParameter + 0,
                             dPlace = NoteCreator::firstPitchClassParameter + 2,
                             ePlace = NoteCreator::firstPitchClassParameter + 4;
        static constexpr int onePlace = NoteCreator::firstPolyphonyParameter;
        static constexpr int octave4Place = NoteCreator::firstOctaveParameter + 4,
                             octave5Place = NoteCreator::firstOctaveParameter + 5;

        void SetUp() override
        {
            // Quavers, one note, octave 4 (MIDI 48 to 59), the pitch-class
            // parameters on C alone.
            for (auto& v : values)
                v = 0.0f;
            for (const auto place : { quaverPlace, cPlace, onePlace, octave4Place })
                values[(size_t) place] = 127.0f;

            NoteCreator::ParameterValues where {};
            for (size_t i = 0; i < values.size(); ++i)
                where[i] = &values[i];
            creator.setParameterValues (where);

            refresh ((juce::uint64) -1 >> (64 - NoteCreator::numParameters));
        }

        /** The owner's refresh: the shared tables take the parameters `changed` marks. */
        void refresh (juce::uint64 changed)
        {
            creator.changeTables ([this, changed] (Tables& t) { creator.takeParameters (t, changed); });
        }

        static juce::uint64 bitOf (int place)   { return (juce::uint64) 1 << place; }

        /** A state's chord list taking effect in the shared tables: ids with chord text. */
        void setChords (const std::vector<std::pair<int, const char*>>& chords)
        {
            creator.changeTables ([&chords] (Tables& t)
            {
                t.chords.clear();
                for (const auto& [id, text] : chords)
                {
                    auto chord = ChordData::fromString (text);
                    chord.id = id;
                    t.chords.add (chord);
                }
            });
        }

        /** A host's automation off the message thread: the value, then the mark. */
        void move (int place, float value)
        {
            values[(size_t) place] = value;
            creator.markParameterChanged (place);
        }

        /** The pitches 40 live draws at `tick` give, each after update() as a step does. */
        std::set<int> livePitchesAt (int tick)
        {
            std::set<int> pitches;
            for (int i = 0; i < 40; ++i)
            {
                live.update();
                pitches.insert (live.pickPitch (tick, random));
            }
            return pitches;
        }

        /** The same from the shared tables, which the loop is made from. */
        std::set<int> sharedPitchesAt (int tick)
        {
            std::set<int> pitches;
            for (int i = 0; i < 40; ++i)
                pitches.insert (creator.pickPitch (tick, random));
            return pitches;
        }

        std::array<std::atomic<float>, NoteCreator::numParameters> values;
        NoteCreator creator;
        LiveTables live { creator };
        RandomSource random { 7 };
    };
}

TEST_F (LiveTablesTest, DrawsFromTheChordsTheTablesHoldWhateverThePitchParametersSay)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, const char*>> chords;   // in list order
        std::vector<std::pair<int, std::set<int>>> pitchesAtTick;
    };

    const Case cases[] = {
        { "chord 0 holds E alone, the pitch-class parameters C alone",
          { { 0, "0|0|0|0|127|0|0|0|0|0|0|0|127|0" } },
          { { 0, { 52 } }, { 1000, { 52 } }, { 3839, { 52 } } } },
        { "chord 1 (D) first from tick 0, chord 0 (C) from tick 2880",
          { { 1, "0|0|127|0|0|0|0|0|0|0|0|0|127|0" }, { 0, "127|0|0|0|0|0|0|0|0|0|0|0|127|2880" } },
          { { 0, { 50 } }, { 2879, { 50 } }, { 2880, { 48 } }, { 3839, { 48 } } } },
        { "chord 0 (G and B) from tick 960 alone",
          { { 0, "0|0|0|0|0|0|0|127|0|0|0|127|254|960" } },
          { { 0, { 55, 59 } }, { 960, { 55, 59 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setChords (c.chords);

        for (const auto& [tick, expected] : c.pitchesAtTick)
        {
            EXPECT_EQ (sharedPitchesAt (tick), expected) << "loop's tables, tick " << tick;
            EXPECT_EQ (livePitchesAt (tick), expected) << "live copy, tick " << tick;
        }
    }
}

TEST_F (LiveTablesTest, APitchClassMovedOffTheMessageThreadReachesTheNextDrawAsTheLoopTakesItLater)
{
    setChords ({ { 0, "0|0|0|0|127|0|0|0|0|0|0|0|127|0" } });
    ASSERT_EQ (livePitchesAt (0), (std::set<int> { 52 }));

    // E off and D on, as automation inside a block: chord 0 becomes D alone.
    move (ePlace, 0.0f);
    move (dPlace, 127.0f);

    EXPECT_EQ (livePitchesAt (0), (std::set<int> { 50 }));
    EXPECT_EQ (sharedPitchesAt (0), (std::set<int> { 52 })) << "the loop's tables wait for the refresh";

    refresh (bitOf (ePlace) | bitOf (dPlace));
    EXPECT_EQ (sharedPitchesAt (0), (std::set<int> { 50 }));
    EXPECT_EQ (livePitchesAt (0), (std::set<int> { 50 }));
}

TEST_F (LiveTablesTest, AMoveTheSharedTablesHaveNotTakenOutlastsTheirReplacement)
{
    setChords ({ { 0, "0|0|0|0|127|0|0|0|0|0|0|0|127|0" } });
    ASSERT_EQ (livePitchesAt (0), (std::set<int> { 52 }));

    // Octave 5 instead of 4, taken by the live copy at once.
    move (octave4Place, 0.0f);
    move (octave5Place, 127.0f);
    ASSERT_EQ (livePitchesAt (0), (std::set<int> { 64 }));

    // Before the owner's refresh, other tables come (a chord edited, a curve):
    // the copy made from them still holds the octave move.
    setChords ({ { 0, "0|0|0|0|0|0|0|0|0|127|0|0|127|0" } });
    EXPECT_EQ (livePitchesAt (0), (std::set<int> { 69 }));
    EXPECT_EQ (sharedPitchesAt (0), (std::set<int> { 57 }));

    refresh (bitOf (octave4Place) | bitOf (octave5Place));
    EXPECT_EQ (sharedPitchesAt (0), (std::set<int> { 69 }));
    EXPECT_EQ (livePitchesAt (0), (std::set<int> { 69 }));
}

TEST_F (LiveTablesTest, APitchClassMoveTakenByTheSharedTablesIsNotAppliedAgainOverALaterChord)
{
    // D moved and taken; then a state's chord 0 (E) replaces what that made.
    move (dPlace, 127.0f);
    refresh (bitOf (dPlace));
    ASSERT_EQ (livePitchesAt (0), (std::set<int> { 48, 50 }));

    setChords ({ { 0, "0|0|0|0|127|0|0|0|0|0|0|0|127|0" } });
    EXPECT_EQ (sharedPitchesAt (0), (std::set<int> { 52 }));
    EXPECT_EQ (livePitchesAt (0), (std::set<int> { 52 }));
}
