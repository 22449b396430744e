/*
 * Table-driven tests pin down the engine's weighted choice, its value distribution and the chord
 * text format. WeightTable::indexFor is checked for every r a draw can produce. weightedPick is
 * checked against the same table, and seeding std::rand and RandomSource alike shows that each
 * draw consumes exactly one random number. ValueDistribution's default ramp and the limits of
 * setWeights follow. Then come ChordData's defaults, how fromString reads odd fields, and a
 * randomized round trip through toString and fromString.
 */
#include <gtest/gtest.h>

#include "engine/ChordData.h"
#include "engine/ValueDistribution.h"
#include "engine/WeightedPick.h"

#include <climits>
#include <vector>

namespace
{
    // Each int is cast to juce::uint8, so only its low byte survives; for example 300 becomes 44.
    juce::Array<juce::uint8> bytes (std::initializer_list<int> values)
    {
        juce::Array<juce::uint8> result;
        for (auto v : values)
            result.add ((juce::uint8) v);
        return result;
    }

    // Copies the fixed weights into a std::vector<int> so EXPECT_EQ can compare them with literal
    // lists and print both sides on failure.
    std::vector<int> weightsOf (const ChordData& chord)
    {
        return { chord.weights.begin(), chord.weights.end() };
    }
}

//==============================================================================
// The walk of the weighted choice, for every r a draw can produce.
struct PickCase
{
    const char* name;
    std::vector<int> weights;
    // Passed as given and not recomputed from the weights, so a case can set it above the sum, to
    // zero or below zero.
    int total;
    // The index expected whenever r runs past the sum of the weights.
    int fallback;
    std::vector<int> expectedForEachR;   // index r = rand() % max (1, total)
};

class WeightedPickTable  : public ::testing::TestWithParam<PickCase> {};

TEST_P (WeightedPickTable, EveryRandomNumberMapsToItsIndex)
{
    const auto& c = GetParam();
    juce::Array<juce::uint8> weights;
    for (auto w : c.weights)
        weights.add ((juce::uint8) w);

    // rand() % max(1, total) has exactly max(1, total) possible results, so a total of 0 or -3
    // still yields one case, r = 0.
    ASSERT_EQ ((int) c.expectedForEachR.size(), juce::jmax (1, c.total));

    for (int r = 0; r < (int) c.expectedForEachR.size(); ++r)
        EXPECT_EQ (WeightTable::indexFor (weights.begin(), weights.size(), r, c.fallback), c.expectedForEachR[(size_t) r])
            << c.name << ", r = " << r;

    // The draw itself: one random number, r = rand() % total, whatever the table holds.
    for (unsigned int seed = 1; seed <= 50; ++seed)
    {
        // Seeding std::rand with the same seed gives the r the draw should use and the number that
        // should follow it, so the second check shows the draw took exactly one.
        std::srand (seed);
        const auto r = std::rand() % juce::jmax (1, c.total);
        const auto afterOne = std::rand();

        RandomSource random (seed);
        EXPECT_EQ (weightedPick (weights, c.total, c.fallback, random), c.expectedForEachR[(size_t) r]) << c.name;
        EXPECT_EQ (random.next(), afterOne) << c.name << ": a draw uses exactly one random number";
    }
}

// In "weights 3, 0, 1", r = 0..2 land in entry 0, the zero weight owns no r, and r = 3 lands in
// entry 2. In "total above the sum", r = 2 and 3 pass both weights and get the fallback 100. In
// the long table, r / 255 is the index, so r = 510 gives 2.
INSTANTIATE_TEST_SUITE_P (Engine, WeightedPickTable, ::testing::Values (
    PickCase { "weights 3, 0, 1",              { 3, 0, 1 },    4,  100, { 0, 0, 0, 2 } },
    PickCase { "weights 0, 0, 5",              { 0, 0, 5 },    5,  100, { 2, 2, 2, 2, 2 } },
    PickCase { "all zero falls back to 100",   { 0, 0, 0 },    1,  100, { 100 } },
    PickCase { "all zero note lengths give 1", std::vector<int> (16, 0), 1, 1, { 1 } },
    PickCase { "empty table falls back",       {},             1,  100, { 100 } },
    PickCase { "total above the sum",          { 1, 1 },       4,  100, { 0, 1, 100, 100 } },
    PickCase { "weights as unsigned bytes",    { 255, 1 },     256, 100, [] { std::vector<int> v (256, 0); v[255] = 1; return v; }() },
    PickCase { "long table of full bytes",     std::vector<int> (19, 255), 19 * 255, 100,
               [] { std::vector<int> v (19 * 255); for (size_t r = 0; r < v.size(); ++r) v[r] = (int) r / 255; return v; }() },
    PickCase { "total 0 counts as 1",          { 5 },          0,  100, { 0 } },
    PickCase { "negative total counts as 1",   { 0, 7 },       -3, 100, { 1 } }
));

TEST (EngineWeightedPick, LongTablesCountTheirIndexWithoutWrapping)
{
    // Only a damaged state property can make a table this long; index 299 must not
    // come back as 299 - 256.
    std::vector<juce::uint8> weights (300, 0);
    weights[299] = 1;
    // With r = 0, the 299 zero weights are each passed over, so the index must count all the way
    // to 299.
    EXPECT_EQ (WeightTable::indexFor (weights.data(), 300, 0, 100), 299);
}

TEST (EngineWeightedPick, TableEntriesFollowTheSetRule)
{
    auto table = bytes ({ 1, 2, 3 });
    WeightTable::setEntry (table, 1, 9);    // inside: replaced
    WeightTable::setEntry (table, 7, 4);    // beyond the end: appended
    WeightTable::setEntry (table, -1, 5);   // negative: ignored
    EXPECT_EQ (table, bytes ({ 1, 9, 3, 4 }));
    // The sum is 1 + 9 + 3 + 4 = 17. An all-zero table counts as 1, the same clamp the draw
    // applies to its total.
    EXPECT_EQ (WeightTable::totalOf (table), 17);
    EXPECT_EQ (WeightTable::totalOf (bytes ({ 0, 0 })), 1);

    // Truncates, then keeps the low 8 bits: 127.9 gives 127, 300 gives 300 - 256 = 44, and -1
    // gives 255.
    EXPECT_EQ (WeightTable::toWeight (127.9f), 127);
    EXPECT_EQ (WeightTable::toWeight (300.0f), 44);
    EXPECT_EQ (WeightTable::toWeight (-1.0f), 255);
}

//==============================================================================
TEST (EngineValueDistribution, StartsAsARisingRampThatNeverDrawsZero)
{
    const ValueDistribution ramp;
    ASSERT_EQ (ramp.getWeights().size(), 128);
    // Weight v for value v gives a total of 0 + 1 + ... + 127 = 127 * 128 / 2 = 8128.
    EXPECT_EQ (ramp.getTotal(), 8128);

    // Value v takes v of the 8128 numbers: r in [v(v-1)/2, v(v+1)/2).
    for (int v = 1; v < 128; ++v)
    {
        // For v = 3 the first r is 3 and the last is 5, since value 1 holds r = 0 and value 2
        // holds r = 1..2.
        EXPECT_EQ (WeightTable::indexFor (ramp.getWeights().begin(), 128, v * (v - 1) / 2, 100), v);
        EXPECT_EQ (WeightTable::indexFor (ramp.getWeights().begin(), 128, v * (v + 1) / 2 - 1, 100), v);
    }

    // A copy carries the total along with the weights.
    const auto copy = ramp;
    EXPECT_EQ (copy.getWeights(), ramp.getWeights());
    EXPECT_EQ (copy.getTotal(), ramp.getTotal());
}

TEST (EngineValueDistribution, SetWeightsRecomputesTheTotalAndKeepsAtMost128)
{
    ValueDistribution d;
    d.setWeights ({});
    EXPECT_TRUE (d.getWeights().isEmpty());
    // An empty table still reports a total of 1, so taking a draw modulo the total never divides
    // by zero.
    EXPECT_EQ (d.getTotal(), 1);

    d.setWeights (bytes ({ 0, 0, 0 }));
    EXPECT_EQ (d.getTotal(), 1);

    juce::Array<juce::uint8> long200;
    for (int i = 0; i < 200; ++i)
        long200.add (i < 128 ? 0 : 9);

    d.setWeights (long200);
    EXPECT_EQ (d.getWeights().size(), 128);
    // Only entries 0..127 are kept, and they are all zero, so the 9s at 128..199 leave nothing and
    // the total clamps to 1.
    EXPECT_EQ (d.getTotal(), 1) << "weights past value 127 are not controller values and are dropped";
}

//==============================================================================
TEST (EngineChordData, DefaultChordAndItsText)
{
    const ChordData chord;
    EXPECT_EQ (weightsOf (chord), (std::vector<int> { 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (chord.total, 127);
    EXPECT_EQ (chord.startTick, 960);
    EXPECT_EQ (chord.id, -1);
    EXPECT_EQ (chord.reserved, -1);
    // Fourteen fields separated by '|': the twelve weights, the stored total, then startTick.
    EXPECT_EQ (chord.toString(), "127|0|0|0|0|0|0|0|0|0|0|0|127|960");

    ChordData silent;
    silent.weights.fill (0);
    silent.updateTotal();
    silent.startTick = -480;
    // updateTotal gives an all-zero chord a total of 1, and a negative startTick is written with
    // its sign.
    EXPECT_EQ (silent.toString(), "0|0|0|0|0|0|0|0|0|0|0|0|1|-480");

    ChordData storedTotal;
    storedTotal.total = 999;   // written as stored, not recomputed
    EXPECT_EQ (storedTotal.toString(), "127|0|0|0|0|0|0|0|0|0|0|0|999|960");
}

struct ChordTextCase
{
    const char* name;
    juce::String text;
    std::vector<int> weights;
    int total;
    int startTick;
};

class ChordTextTable  : public ::testing::TestWithParam<ChordTextCase> {};

TEST_P (ChordTextTable, EveryTextReadsAsAChord)
{
    const auto& c = GetParam();
    // fromString reads at most fourteen fields, recomputes the total from the weights and leaves
    // id at -1.
    const auto chord = ChordData::fromString (c.text);
    EXPECT_EQ (weightsOf (chord), c.weights) << c.name;
    EXPECT_EQ (chord.total, c.total) << c.name;
    EXPECT_EQ (chord.startTick, c.startTick) << c.name;
    EXPECT_EQ (chord.id, -1) << c.name;
}

// "low 8 bits": 300 and -1 become 44 and 255, and the total 299 replaces the stored 0. "atoi
// prefixes": " 7x" reads 7, "--3" reads 0 and "4.9" reads 4, for a total of 16. Out-of-range
// numbers clamp to INT_MAX or INT_MIN before the low byte is kept, which gives 255 or 0. Fields
// past the fourteenth are ignored.
INSTANTIATE_TEST_SUITE_P (Engine, ChordTextTable, ::testing::Values (
    ChordTextCase { "two fields",          "10|20",                              { 10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 30, 0 },
    ChordTextCase { "stored total ignored","0|0|0|0|0|0|0|0|0|0|0|0|999|480",    std::vector<int> (12, 0), 1, 480 },
    ChordTextCase { "empty",               "",                                   std::vector<int> (12, 0), 1, 0 },
    ChordTextCase { "not a number",        "abc",                                std::vector<int> (12, 0), 1, 0 },
    ChordTextCase { "low 8 bits",          "300|-1|256|0|0|0|0|0|0|0|0|0|0|5",   { 44, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 299, 5 },
    ChordTextCase { "atoi prefixes",       " 7x|+5|--3|4.9",                     { 7, 5, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0 }, 16, 0 },
    ChordTextCase { "empty fields",        "||5",                                { 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 5, 0 },
    ChordTextCase { "beyond int range",    "99999999999|-99999999999|0|0|0|0|0|0|0|0|0|0|0|99999999999",
                                           { 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 255, INT_MAX },
    ChordTextCase { "negative start",      "1|0|0|0|0|0|0|0|0|0|0|0|1|-99999999999",
                                           { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 1, INT_MIN },
    ChordTextCase { "extra fields",        "1|1|1|1|1|1|1|1|1|1|1|1|12|3|4|5",   std::vector<int> (12, 1), 12, 3 }
));

TEST (EngineChordData, TextRoundTrips)
{
    // A fixed seed makes the 200 chords the same on every run.
    std::srand (7);

    for (int n = 0; n < 200; ++n)
    {
        ChordData chord;
        for (auto& w : chord.weights)
            w = (juce::uint8) (std::rand() % 256);
        chord.updateTotal();
        // startTick spans -5000..14999, so negative ticks round-trip too.
        chord.startTick = std::rand() % 20000 - 5000;

        const auto text = chord.toString();
        const auto back = ChordData::fromString (text);
        EXPECT_EQ (weightsOf (back), weightsOf (chord));
        EXPECT_EQ (back.total, chord.total);
        EXPECT_EQ (back.startTick, chord.startTick);
        // Writing the chord that was read back must reproduce the same text whenever its total
        // came from updateTotal.
        EXPECT_EQ (back.toString(), text);
    }
}
