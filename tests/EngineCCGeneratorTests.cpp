/*
 * Tests drive a controller lane and a pitch-bend lane of CCGenerator step by step with seeded
 * random sources, flatten what they send into (offset, status, data 1, data 2) tuples, and compare
 * those against expected messages. The fixture sets each lane through the same conversions that
 * parameters and JSON weights would use. The cases pin down how many numbers a step draws and in
 * what order, how glides are spaced and cut, how pitch bend returns to centre, the fallback for
 * bad weight lists, the range of every byte, identical output across the sequence, buffer and
 * loop-list forms, no allocation into a prepared buffer, and copy and move behaviour.
 */
#include <gtest/gtest.h>

#include "engine/CCGenerator.h"
#include "engine/LoopEventList.h"
#include "engine/WeightedPick.h"
#include "AllocationCounter.h"
#include "RandomNumbersUsed.h"
#include "WeightLists.h"
#include "engine/ValueDistribution.h"
#include "core/state/UntrustedInput.h"

#include <tuple>
#include <vector>

namespace
{
    using Message = std::tuple<int, int, int, int>;   // offset, status, data 1, data 2

    // Truncates each timestamp to int and reads three raw bytes per message. Every message
    // compared here is a three-byte controller or pitch-bend message.
    std::vector<Message> messagesOf (const juce::MidiMessageSequence& sequence)
    {
        std::vector<Message> result;
        for (auto* holder : sequence)
        {
            const auto* data = holder->message.getRawData();
            result.emplace_back ((int) holder->message.getTimeStamp(), data[0], data[1], data[2]);
        }
        return result;
    }

    // Uses samplePosition as the offset, so buffer output compares equal to sequence output for
    // the same events.
    std::vector<Message> messagesOf (const juce::MidiBuffer& buffer)
    {
        std::vector<Message> result;
        for (const auto metadata : buffer)
            result.emplace_back (metadata.samplePosition, metadata.data[0], metadata.data[1], metadata.data[2]);
        return result;
    }

    // The step is clamped to at least 1, so the zero and negative lengths used below still give a
    // positive step; length -30 gives step 1.
    NoteEvent noteOfLength (int length)
    {
        NoteEvent note;
        note.length = length;
        note.step = juce::jmax (length, 1);
        return note;
    }

    using WeightLists::only;
}

// The `random` member is shared across calls within a test, so each step continues the draws of
// the one before.
class CCGeneratorTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the pitch lane is switched to the pitch-bend kind; `lane` keeps the kind a default
        // CCGenerator has.
        pitch.kind = CCGenerator::pitchBendKind;
    }

    // Any id other than "pitch" selects the controller lane, so "cc.1" acts only as a label here.
    CCGenerator& laneFor (const juce::String& id)   { return id == "pitch" ? pitch : lane; }

    /** The settings as the lane's parameters would give them (0 to 127). */
    void setLane (const juce::String& id, float chance, float glide, float defaultValue = 0, bool fromDefault = false)
    {
        // Each 0 to 127 setting goes through WeightTable::toWeight before it reaches a setter, as
        // the parameters would send it.
        auto& target = laneFor (id);
        target.setChance (WeightTable::toWeight (chance));
        target.setGlideChance (WeightTable::toWeight (glide));
        target.setDefaultValue (WeightTable::toWeight (defaultValue));
        target.setGlideFromDefault (fromDefault);
    }

    /** The distribution as the lane's JSON weights would give it. */
    void setValues (const juce::String& id, const juce::String& json)
    {
        // The JSON goes through UntrustedInput::readWeightList, so malformed text reaches the
        // distribution as whatever that parser returns.
        ValueDistribution values;
        values.setWeights (UntrustedInput::readWeightList (json));
        laneFor (id).setDistribution (values);
    }

    CCGenerator lane;
    CCGenerator pitch;
    RandomSource random;   // the numbers the steps draw
};

//==============================================================================
TEST_F (CCGeneratorTest, ChanceZeroSendsNothingAndDrawsNothing)
{
    setLane ("cc.1", 0, 127);
    setLane ("pitch", 0, 127);

    // Even a first step sends nothing and draws nothing at chance 0, while a later test shows a
    // first step always changes at chance 1 and above.
    for (bool first : { true, false })
    {
        juce::MidiMessageSequence sequence;
        EXPECT_EQ (randomNumbersUsedBy (5, [&] (RandomSource& r) { sequence = lane.generateStep (first, -1, noteOfLength (480), r); }), 0);
        EXPECT_EQ (sequence.getNumEvents(), 0);
        EXPECT_EQ (randomNumbersUsedBy (5, [&] (RandomSource& r) { sequence = pitch.generateStep (first, -1, noteOfLength (480), r); }), 0);
        EXPECT_EQ (sequence.getNumEvents(), 0);
    }

    // -1 is the value of a lane that has never sent anything.
    EXPECT_EQ (lane.getCurrentValue(), -1);
}

TEST_F (CCGeneratorTest, ChangeTestDrawsInAFixedOrder)
{
    // With a one-value table every draw's result is known, so only the change test's
    // number decides: a change happens when rand() % 127 <= chance, or on a first step.
    setValues ("cc.1", only (42));

    // With chance 127 the remainder 0 to 126 always passes, so all 300 seeds change; with chance 1
    // only remainders 0 and 1 pass, about 4.7 changes expected in 300 seeds.
    for (int chance : { 1, 10, 64, 127 })
    {
        for (bool first : { false, true })
        {
            int changes = 0;

            for (unsigned int seed = 1; seed <= 300; ++seed)
            {
                CCGenerator fresh;
                fresh.setChance ((juce::uint8) chance);
                fresh.setDistribution (lane.getDistribution());

                // Starting value, target, change test: then the glide test only on a change.
                std::srand (seed);
                std::rand();
                std::rand();
                // On a first step the change number is still drawn, which is why a change costs 4
                // numbers whether or not the step is first.
                const bool expectChange = first || std::rand() % 127 <= chance;

                std::vector<Message> messages;
                const auto used = randomNumbersUsedBy (seed, [&] (RandomSource& r) { messages = messagesOf (fresh.generateStep (first, -1, noteOfLength (240), r)); });

                if (expectChange)
                {
                    ASSERT_EQ (messages, (std::vector<Message> { { 0, 0xb0, 16, 42 } })) << "chance " << chance << ", seed " << seed;
                    // 4 numbers are the starting value, the target, the change test and the glide
                    // test; a step without a change stops at 3.
                    EXPECT_EQ (used, 4);
                    ++changes;
                }
                else
                {
                    ASSERT_TRUE (messages.empty()) << "chance " << chance << ", seed " << seed;
                    EXPECT_EQ (used, 3);
                }
            }

            if (first)
            {
                EXPECT_EQ (changes, 300) << "a first step always changes";
            }
            else if (chance == 127)
            {
                EXPECT_EQ (changes, 300);
            }
            else if (chance == 1)
            {
                EXPECT_LT (changes, 30) << "chance 1 changes with probability 2 in 127";
            }
        }
    }
}

TEST_F (CCGeneratorTest, GlideReachesItsTargetAtTheEndOfTheSpan)
{
    setLane ("cc.1", 127, 0);
    setValues ("cc.1", only (10));
    // Glide chance 0 makes this first change a jump, sent at offset 0.
    EXPECT_EQ (messagesOf (lane.generateStep (true, -1, noteOfLength (480), random)), (std::vector<Message> { { 0, 0xb0, 16, 10 } }));

    setLane ("cc.1", 127, 127);   // every change glides
    setValues ("cc.1", only (14));
    const auto glide = messagesOf (lane.generateStep (false, -1, noteOfLength (480), random));

    // 10 was the last value sent, so the glide starts with 11; 14 lands on the last
    // offset of the span.
    ASSERT_EQ (glide.size(), 4u);
    const int values[] { 11, 12, 13, 14 };
    // Four values over 480 ticks give a spacing of 480 / 4 = 120. The last value is pinned to 479,
    // one tick before the span ends, so only the inner offsets get a tolerance of one tick.
    const int offsets[] { 120, 240, 360, 479 };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (std::get<1> (glide[i]), 0xb0);
        EXPECT_EQ (std::get<2> (glide[i]), 16);
        EXPECT_EQ (std::get<3> (glide[i]), values[i]);
        EXPECT_NEAR (std::get<0> (glide[i]), offsets[i], i == 3 ? 0 : 1);
    }

    EXPECT_EQ (lane.getCurrentValue(), 14);
    EXPECT_EQ (lane.getLastValue(), 14);

    // Standing at the target, a glide to the same value sends nothing.
    EXPECT_TRUE (lane.generateStep (false, -1, noteOfLength (480), random).getNumEvents() == 0);
}

TEST_F (CCGeneratorTest, GlideStopsAfterTheLastOffsetOfTheLoop)
{
    setLane ("cc.1", 127, 0);
    setValues ("cc.1", only (10));
    // This first step puts the lane at 10, so the next step has a known starting point.
    lane.generateStep (true, -1, noteOfLength (480), random);

    setLane ("cc.1", 127, 127);
    setValues ("cc.1", only (14));
    // The loop's last offset, 199, falls before the second glide point near 240, so only the first
    // point survives.
    const auto glide = messagesOf (lane.generateStep (false, 199, noteOfLength (480), random));

    ASSERT_EQ (glide.size(), 1u);
    EXPECT_EQ (std::get<3> (glide[0]), 11);
    EXPECT_LE (std::get<0> (glide[0]), 200);
    EXPECT_EQ (lane.getLastValue(), 11);
    // The next step therefore glides on from 11, not from 14.
    EXPECT_EQ (lane.getCurrentValue(), 11) << "the lane stands where the cut glide left it";
}

TEST_F (CCGeneratorTest, PitchBendJumpsAndReturnsToCentre)
{
    setLane ("pitch", 127, 0);
    setValues ("pitch", only (100));
    EXPECT_EQ (messagesOf (pitch.generateStep (false, -1, noteOfLength (480), random)),
               (std::vector<Message> { { 0, 0xe0, 0, 100 }, { 480, 0xe0, 0, 64 } }));
    // The pitch lane stores its value on a 14-bit scale: 100 * 128 = 12800, sent as data 2 = 100
    // with data 1 = 0. Centre (data 2 = 64) follows at the note's length.
    EXPECT_EQ (pitch.getCurrentValue(), 12800);

    // A glide from the default value: start 10 * 128, ending on 12800, then centre.
    setLane ("pitch", 127, 127, 10, true);
    const auto glide = messagesOf (pitch.generateStep (false, -1, noteOfLength (240), random));
    ASSERT_GE (glide.size(), 3u);
    EXPECT_EQ (glide.front(), (Message { 0, 0xe0, 0, 10 }));
    // With a 240-tick span the target lands on 239 and the centre on 240.
    EXPECT_EQ (glide[glide.size() - 2], (Message { 239, 0xe0, 0, 100 }));
    EXPECT_EQ (glide.back(), (Message { 240, 0xe0, 0, 64 }));
}

TEST_F (CCGeneratorTest, EmptyAndSilentTablesFallBackTo100)
{
    setLane ("cc.1", 127, 0);
    setLane ("pitch", 127, 0);

    // Covers an all-zero list, empty text, non-JSON, an object, and a list whose values are above
    // 127. Every case sends 100 on both lanes.
    for (const auto& json : juce::StringArray { "[0,0,0]", "", "abc", "{}", only (200, 300) })
    {
        setValues ("cc.1", json);
        setValues ("pitch", json);
        EXPECT_EQ (messagesOf (lane.generateStep (true, -1, noteOfLength (100), random)), (std::vector<Message> { { 0, 0xb0, 16, 100 } })) << json;
        EXPECT_EQ (messagesOf (pitch.generateStep (true, -1, noteOfLength (100), random)),
                   (std::vector<Message> { { 0, 0xe0, 0, 100 }, { 100, 0xe0, 0, 64 } })) << json;
    }
}

TEST_F (CCGeneratorTest, GlideOverNoSpanSendsOnlyTheCentre)
{
    setLane ("cc.1", 127, 127);
    setLane ("pitch", 127, 127);
    setValues ("cc.1", only (90));
    setValues ("pitch", only (90));

    // With no positive span the controller lane sends nothing at all, while the pitch lane still
    // sends its centre, at an offset equal to the span, even when that span is negative.
    for (int span : { 0, -30 })
    {
        EXPECT_TRUE (messagesOf (lane.generateStep (false, -1, noteOfLength (span), random)).empty());
        EXPECT_EQ (messagesOf (pitch.generateStep (false, -1, noteOfLength (span), random)), (std::vector<Message> { { span, 0xe0, 0, 64 } }));
    }
}

TEST_F (CCGeneratorTest, DamagedCurvesNeverGiveADataByteAbove127)
{
    setLane ("cc.1", 127, 64, 120, false);
    setLane ("pitch", 127, 64, 127, true);
    // The lane stores 300 as given; the assertions below check that the controller number actually
    // sent stays at or below 127.
    lane.ccNumber = 300;   // a damaged ".cc" value still sends a controller number below 128

    // Mixes truncated, non-numeric, huge, negative and quoted entries with an over-long list of
    // large weights.
    for (const auto& json : juce::StringArray { "", "abc", "[1,2", "{\"a\":1}", "[300,-1,1e40,\"999999\"]", only (127, 400),
                                     "[255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255]" })
    {
        setValues ("cc.1", json);
        setValues ("pitch", json);
        // Reseeded for each list so every list sees the same numbers.
        random.seed (3);

        for (int step = 0; step < 300; ++step)
        {
            for (auto* generator : { &lane, &pitch })
            {
                // Lengths step * 13 % 961 cover 0 to 960 ticks, and a loop end of 1000 cuts some
                // of the later glides.
                for (const auto& [offset, status, data1, data2] : messagesOf (generator->generateStep (step == 0, 1000, noteOfLength (step * 13 % 961), random)))
                {
                    ASSERT_TRUE (status == 0xb0 || status == 0xe0) << json;
                    ASSERT_LE (data1, 127) << json;
                    ASSERT_LE (data2, 127) << json;
                    ASSERT_GE (offset, 0) << json;
                }
            }
        }
    }
}

TEST_F (CCGeneratorTest, SameSeedGivesTheSameEventsInEveryForm)
{
    // The loop's list takes a step's messages unchecked when the open step
    // holds all their ticks, and checks each one otherwise.
    enum class Form { sequence, buffer, list, listInStep, listPartlyInStep };

    setLane ("cc.1", 90, 50, 30, false);
    setLane ("pitch", 70, 60, 20, true);
    setValues ("cc.1", "[0,1,2,3,4,5,6,7,8,9,10,0,0,50,50,50]");

    const auto run = [this] (unsigned int seed, Form form)
    {
        // Fresh copies: the same settings and values, no position yet.
        CCGenerator a (lane);
        CCGenerator b (pitch);

        std::vector<Message> all;
        juce::MidiBuffer buffer;
        buffer.ensureSize (4096 * 3);
        LoopEventList list;
        // Every run draws from its own source, so equal seeds must give equal output in every
        // form.
        RandomSource numbers (seed);

        for (int step = 0; step < 200; ++step)
        {
            for (auto* generator : { &a, &b })
            {
                const auto note = noteOfLength (60 + (step * 37) % 700);
                std::vector<Message> messages;

                if (form == Form::buffer)
                {
                    buffer.clear();
                    generator->generateStep (step == 0, -1, note, buffer, numbers);
                    messages = messagesOf (buffer);
                }
                else if (form == Form::sequence)
                {
                    messages = messagesOf (generator->generateStep (step == 0, -1, note, numbers));
                }
                else
                {
                    // The list works in absolute ticks; a base of 1000 is added on the way in and
                    // subtracted when the events are read back.
                    constexpr int tick = 1000;
                    list.clear();
                    if (form == Form::listInStep)
                        list.beginStep (tick, tick + note.length);
                    else if (form == Form::listPartlyInStep)
                        list.beginStep (tick + note.length / 2, tick + note.length);

                    generator->generateStep (step == 0, -1, note, tick, list, numbers);
                    list.endStep();
                    // Sorting puts the events in time order before they are compared with the
                    // sequence form.
                    list.sortByTime();

                    for (size_t i = 0; i < list.size(); ++i)
                        messages.emplace_back (list[i].tick - tick, list[i].bytes[0], list[i].bytes[1], list[i].bytes[2]);
                }

                all.insert (all.end(), messages.begin(), messages.end());
                // A marker with offset -1 records both positions after each step, so a difference
                // in state is caught even when no message differs.
                all.emplace_back (-1, step, generator->getCurrentValue(), generator->getLastValue());
            }
        }
        return all;
    };

    const auto first = run (77, Form::sequence);
    EXPECT_EQ (run (77, Form::sequence), first);
    for (auto form : { Form::buffer, Form::list, Form::listInStep, Form::listPartlyInStep })
        EXPECT_EQ (run (77, form), first) << (int) form;
    // A different seed must change the output, so the equality checks above cannot pass on
    // constant output.
    EXPECT_NE (run (78, Form::sequence), first);
    // 400 markers come from 200 steps of two lanes, so more than 1000 entries means at least 600
    // messages.
    EXPECT_GT (first.size(), 1000u);
}

TEST_F (CCGeneratorTest, StepsIntoAPreparedBufferAllocateNothing)
{
    setLane ("cc.1", 127, 64);
    setLane ("pitch", 127, 64, 5, true);

    juce::MidiBuffer out;
    // Reserved up front so the long 3840-tick pitch glides fit without the buffer growing.
    out.ensureSize (4000 * 16);
    const auto* storage = out.data.getRawDataPointer();
    random.seed (21);
    // Counts allocations for the rest of the scope, across all 300 steps.
    const AllocationCounter::ScopedCount allocations;

    for (int step = 0; step < 300; ++step)
    {
        out.clear();
        lane.generateStep (step == 0, -1, noteOfLength (480), out, random);
        pitch.generateStep (step == 0, -1, noteOfLength (3840), out, random);
        // An unchanged storage pointer shows the buffer's memory was never reallocated.
        ASSERT_EQ (out.data.getRawDataPointer(), storage);
    }

    EXPECT_EQ (allocations.allocations(), 0u);
}

//==============================================================================
TEST_F (CCGeneratorTest, LanesAreValuesThatSurviveTheirArrayGrowingAndCopiesAreIndependent)
{
    juce::Array<CCGenerator> lanes;

    for (int n = 1; n <= 8; ++n)
    {
        CCGenerator fresh;
        fresh.setChance ((juce::uint8) (n * 10));
        fresh.ccNumber = 60 + n;
        lanes.add (fresh);
    }

    // Adding 40 more defaults grows the array past its first capacity, so the first eight lanes
    // must survive being moved.
    for (int n = 0; n < 40; ++n)   // forces the array to move its elements
        lanes.add (CCGenerator());

    // Index 8 is the first default-constructed lane, so lanes 0 to 7 keep their places: index 2
    // has chance 30, index 7 has chance 80, and index 3 has ccNumber 60 + 4 = 64.
    lanes.remove (8);   // move-assigns the rest down

    EXPECT_EQ (lanes.getReference (2).getChance(), 30);
    EXPECT_EQ (lanes.getReference (7).getChance(), 80);
    EXPECT_EQ (lanes.getReference (3).ccNumber.load(), 64);

    // A copy takes the settings, the values and the position, then goes its own way.
    setLane ("cc.1", 127, 0, 0, false);
    setValues ("cc.1", only (42));
    lane.generateStep (true, -1, noteOfLength (10), random);
    CCGenerator copy (lane);
    EXPECT_EQ (copy.getChance(), 127);
    EXPECT_EQ (copy.getCurrentValue(), lane.getCurrentValue());
    EXPECT_EQ (copy.getDistribution().getTotal(), lane.getDistribution().getTotal());

    copy.setChance (44);
    // This changes only the fixture's lane; the copy keeps its earlier distribution, whose total
    // is still 10 and which still picks 42.
    setValues ("cc.1", only (7));
    EXPECT_EQ (copy.getChance(), 44);
    EXPECT_EQ (lane.getChance(), 127);
    EXPECT_EQ (copy.getDistribution().getTotal(), 10);
    EXPECT_EQ (copy.getDistribution().pick (0, random), 42);

    CCGenerator moved (std::move (copy));
    EXPECT_EQ (moved.getChance(), 44);

    // Assigning a fresh generator resets the position to -1 along with the settings.
    moved = CCGenerator();
    EXPECT_EQ (moved.getChance(), 0);
    EXPECT_EQ (moved.getCurrentValue(), -1);
}
