// Swing re-timing of everything the block sends.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "TestEnvironment.h"
#include "AllocationCounter.h"
#include "EventFlood.h"
#include "LogCapture.h"
#include "ProcessorProbe.h"
#include "TestPlayHead.h"

#include <tuple>

namespace
{
    class Swing  : public ::testing::Test
    {
    protected:
        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** One block at 120 BPM, 48 kHz (24000 samples a beat) starting at `ppq`. */
        std::vector<std::pair<int, int>> swing (std::initializer_list<int> offsets, int numSamples, double ppq = 0.0)
        {
            juce::MidiBuffer midi;
            for (auto o : offsets)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (int) (o % 12), (juce::uint8) 100), o);
            processor.getSwingGenerator().process (midi, numSamples, 120.0, ppq);
            return collect (midi);
        }

        static std::vector<std::pair<int, int>> collect (const juce::MidiBuffer& midi)
        {
            std::vector<std::pair<int, int>> out;
            for (const auto m : midi)
                out.push_back ({ m.samplePosition, m.getMessage().getNoteNumber() });
            return out;
        }

        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
    };
}

TEST_F (Swing, DelaysFollowTheAmountAndThePeriod)
{
    struct Case { double beats, amount; bool sixteenths; double delay; };
    const Case cases[] = {
        { 0.0,   0.5,  true,  0.0 },       // straight: nothing moves
        { 0.25,  0.5,  true,  0.0 },
        { 0.5,   0.75, false, 0.25 },      // eighth grid: the off-beat moves a quarter beat
        { 0.0,   0.75, false, 0.0 },       // the beat stays
        { 0.25,  0.75, true,  0.125 },     // sixteenth grid: a quarter of the half-beat period
        { 0.75,  0.75, true,  0.125 },     // the same in the second half of the beat
        { 0.5,   0.75, true,  0.0 },       // the second eighth starts a new period
        { 0.125, 0.75, true,  0.0625 },
        { 0.375, 0.6,  true,  0.025 },
    };

    for (auto& c : cases)
        EXPECT_NEAR (SwingGenerator::delayInBeats (c.beats, c.amount, c.sixteenths), c.delay, 1.0e-9)
            << c.beats << " beats at " << c.amount << (c.sixteenths ? " (16th)" : " (8th)");
}

TEST_F (Swing, OffBeatsMoveAcrossBlockBoundaries)
{
    processor.prepareToPlay (48000.0, 512);
    set ("swingdivision", 1.0f);
    set ("swingamount", 0.75f);

    // The beat stays; the off-beat (12000) moves a quarter beat (6000) later, past
    // the block end, and comes in a later block.
    auto out = swing ({ 0, 12000 }, 16384);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].first, 0);

    out = swing ({}, 512);
    EXPECT_TRUE (out.empty());

    out = swing ({}, 2048, 16896.0 / 24000.0);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].first, 18000 - 16384 - 512);
}

TEST_F (Swing, SystemExclusiveMessagesSwingWithTheNotesAndArriveWhole)
{
    processor.prepareToPlay (48000.0, 512);
    set ("swingdivision", 1.0f);
    set ("swingamount", 0.75f);

    const juce::uint8 onBeat[] = { 0xf0, 0x7d, 0x01, 0xf7 };
    const juce::uint8 offBeat[] = { 0xf0, 0x7d, 0x02, 0x03, 0x04, 0x05, 0xf7 };
    const auto bytesOf = [] (const juce::MidiMessageMetadata& m)
    {
        return std::vector<juce::uint8> (m.data, m.data + m.numBytes);
    };

    // Eighth grid at 0.75: the beat stays, the off-beat (12000) moves a quarter
    // beat (6000) later, past the block end. The note and the message beside it
    // wait together and keep their order.
    juce::MidiBuffer midi;
    midi.addEvent (onBeat, (int) sizeof (onBeat), 0);
    midi.addEvent (offBeat, (int) sizeof (offBeat), 12000);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 12000);

    std::size_t allocations = 0;
    {
        const AllocationCounter::ScopedCount count;
        processor.getSwingGenerator().process (midi, 16384, 120.0, 0.0);
        allocations = count.allocations();
    }
    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }

    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (bytesOf (*midi.begin()), std::vector<juce::uint8> (onBeat, onBeat + sizeof (onBeat)));
    EXPECT_EQ (processor.getSwingGenerator().getNumPendingEvents(), 2);

    // The next block (512 samples, from 16384) brings a message that waits too:
    // 0.683 beats in, it moves 0.159 beats (3808 samples) on, to 20192.
    midi.clear();
    midi.addEvent (onBeat, (int) sizeof (onBeat), 0);
    processor.getSwingGenerator().process (midi, 512, 120.0, 16384.0 / 24000.0);
    EXPECT_EQ (midi.getNumEvents(), 0);
    EXPECT_EQ (processor.getSwingGenerator().getNumPendingEvents(), 3);

    const auto play = [&] (int numSamples, double startSample)
    {
        midi.clear();
        processor.getSwingGenerator().process (midi, numSamples, 120.0, startSample / 24000.0);
        std::vector<std::pair<int, std::vector<juce::uint8>>> out;
        for (const auto m : midi)
            out.push_back ({ m.samplePosition, bytesOf (m) });
        return out;
    };

    // From 16896: the off-beat pair at 18000 goes out; the later message stays
    // and keeps its bytes when the room before it is freed.
    auto out = play (2048, 16896.0);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].first, 18000 - 16896);
    EXPECT_EQ (out[0].second, std::vector<juce::uint8> (offBeat, offBeat + sizeof (offBeat)));
    EXPECT_EQ (out[1].first, 18000 - 16896);
    EXPECT_EQ (out[1].second, (std::vector<juce::uint8> { 0x90, 64, 100 }));

    out = play (2048, 18944.0);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_NEAR (out[0].first, 20192 - 18944, 1);
    EXPECT_EQ (out[0].second, std::vector<juce::uint8> (onBeat, onBeat + sizeof (onBeat)));
    EXPECT_EQ (processor.getSwingGenerator().getNumPendingEvents(), 0);
}

TEST_F (Swing, LargeOfflineBlocksKeepEventOrder)
{
    processor.prepareToPlay (48000.0, 96000);
    set ("swingamount", 0.75f);     // sixteenth grid

    // Sixteenths over a whole bar in one block: every second one moves by an
    // eighth of a beat (3000 samples); the order stays.
    std::vector<int> offsets;
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + k, (juce::uint8) 100), k * 6000);
    processor.getSwingGenerator().process (midi, 96000, 120.0, 0.0);

    const auto out = collect (midi);
    ASSERT_EQ (out.size(), 16u);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (out[(size_t) k].second, 40 + k);
        EXPECT_EQ (out[(size_t) k].first, k * 6000 + (k % 2 == 1 ? 3000 : 0)) << k;
    }
}

TEST_F (Swing, ANoteOffNeverOvertakesItsHeldBackNoteOn)
{
    processor.prepareToPlay (48000.0, 6144);
    set ("swingamount", 0.75f);     // sixteenth grid: the middle of each moves 3000 samples

    // Held back past the block end: a note-on a quarter beat in, due at 9000.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 6000);
    midi.addEvent (juce::MidiMessage::noteOn (2, 65, (juce::uint8) 100), 0);
    processor.getSwingGenerator().process (midi, 6144, 120.0, 0.0);
    ASSERT_EQ (collect (midi), (std::vector<std::pair<int, int>> { { 0, 65 } }));

    // The host went back to the start: the note-offs of the clean-up come at
    // sample 0, on the beat, where swing moves nothing. Each table row: note,
    // channel, where its note-off must come out.
    struct Case { int note, channel, expectedOffset; };
    const Case cases[] = {
        { 64, 2, 9000 - 6144 },     // waits for its note-on
        { 65, 2, 0 },               // its note-on went out already
        { 64, 1, 0 },               // another channel's note is not held back
    };

    midi.clear();
    for (auto& c : cases)
        midi.addEvent (juce::MidiMessage::noteOff (c.channel, c.note), 0);
    processor.getSwingGenerator().process (midi, 6144, 120.0, 0.0);

    std::vector<std::tuple<int, int, int, bool>> out;
    for (const auto m : midi)
        out.emplace_back (m.samplePosition, m.getMessage().getNoteNumber(), m.getMessage().getChannel(), m.getMessage().isNoteOn());

    for (auto& c : cases)
    {
        const auto off = std::find (out.begin(), out.end(), std::make_tuple (c.expectedOffset, c.note, c.channel, false));
        EXPECT_NE (off, out.end()) << "note " << c.note << " channel " << c.channel;
    }

    // The held-back note-on comes first, then its note-off at the same sample.
    const auto on = std::find (out.begin(), out.end(), std::make_tuple (9000 - 6144, 64, 2, true));
    const auto off = std::find (out.begin(), out.end(), std::make_tuple (9000 - 6144, 64, 2, false));
    ASSERT_NE (on, out.end());
    EXPECT_LT (on, off);
}

TEST_F (Swing, PreparingKeepsTheSavedSwing)
{
    // A project saved with swing: the parameters hold it before the host prepares.
    set ("swingamount", 0.75f);
    set ("swingdivision", 1.0f);
    processor.prepareToPlay (48000.0, 65536);

    const auto out = swing ({ 0, 12000 }, 65536);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[1].first, 18000);
}

TEST_F (Swing, NonsenseTempoLeavesEventsInPlace)
{
    processor.prepareToPlay (48000.0, 512);
    set ("swingamount", 0.75f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
    processor.getSwingGenerator().process (midi, 512, 0.0, 0.3);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).samplePosition, 100);
}

// For one key on one channel, ons and offs leave in the order they were made
// while the amount changes between them: a note-on made after the amount fell
// waits for its key's note-off still held back under the old amount, and the
// key's next note-off waits for it. Other keys keep their own times.
TEST_F (Swing, AKeysNotesKeepTheirOrderWhenTheAmountChanges)
{
    processor.prepareToPlay (48000.0, 512);
    set ("swingamount", 0.75f);
    auto& swinger = processor.getSwingGenerator();

    std::vector<std::tuple<juce::int64, int, bool>> out;
    juce::int64 blockStart = 0;
    using Events = std::vector<std::pair<int, juce::MidiMessage>>;
    const auto play = [&] (const Events& events)
    {
        juce::MidiBuffer midi;
        for (auto& e : events)
            midi.addEvent (e.second, (int) (e.first - blockStart));
        swinger.process (midi, 512, 120.0, (double) blockStart / 24000.0);
        for (const auto m : midi)
            out.push_back ({ blockStart + m.samplePosition, m.getMessage().getNoteNumber(), m.getMessage().isNoteOn() });
        blockStart += 512;
    };

    // A release in the middle of a sixteenth goes out at 9000 (a quarter of the period later).
    while (blockStart < 6144)
        play (blockStart == 5632 ? Events { { 6000, juce::MidiMessage::noteOff (1, 48) } } : Events {});
    set ("swingamount", 0.5f);
    play ({ { 6144, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) }, { 6144, juce::MidiMessage::noteOn (2, 48, (juce::uint8) 100) } });
    while (blockStart < 12288)
        play ({});

    const std::vector<std::tuple<juce::int64, int, bool>> expected {
        { 6144, 48, true },     // channel 2: not held back by channel 1's key
        { 9000, 48, false },
        { 9000, 48, true } };
    EXPECT_EQ (out, expected);
}

// A block sends no more than the port it goes out through holds; the rest
// follows at the start of the next blocks, in order.
TEST_F (Swing, EventsBeyondTheBlocksLimitFollowInTheNextBlocksInOrder)
{
    processor.prepareToPlay (48000.0, 512);
    auto& swinger = processor.getSwingGenerator();
    swinger.setMaxEventsPerBlock (4);

    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), 10 * i);

    std::vector<std::vector<std::pair<int, int>>> blocks;
    for (int b = 0; b < 4; ++b)
    {
        swinger.process (midi, 512, 120.0, b * 512.0 / 24000.0);
        std::vector<std::pair<int, int>> sent;
        for (const auto m : midi)
            sent.push_back ({ m.samplePosition, m.getMessage().getControllerValue() });
        blocks.push_back (sent);
        midi.clear();
    }

    const std::vector<std::vector<std::pair<int, int>>> expected {
        { { 0, 0 }, { 10, 1 }, { 20, 2 }, { 30, 3 } },
        { { 0, 4 }, { 0, 5 }, { 0, 6 }, { 0, 7 } },
        { { 0, 8 }, { 0, 9 } },
        {} };
    EXPECT_EQ (blocks, expected);
}

// A flood of 2,600 events in each of 40 blocks, where a block sends at most
// 2048: the rest waits, in order, until 16,384 wait; then new notes are
// dropped whole, never one that has gone out half, and the order stays.
TEST_F (Swing, AFloodBeyondTheLimitKeepsItsOrderAndDropsWholeNotesOnlyWhenTheQueueIsFull)
{
    struct Case { float amount; int eventsPerBlock; bool drops; };
    const Case cases[] = {
        { 0.75f, 2600, true },      // swung: events wait besides those over the limit
        { 0.5f,  2600, true },      // straight: only those over the limit wait
        { 0.75f, 1300, false },     // under the limit: nothing piles up
    };

    constexpr int floodBlocks = 40, quietBlocks = 24;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.eventsPerBlock << " events a block, amount " << c.amount);
        processor.prepareToPlay (48000.0, 512);
        set ("swingamount", c.amount);
        auto& swinger = processor.getSwingGenerator();

        EventFlood flood;
        flood.eventsPerBlock = c.eventsPerBlock;
        FloodOutput output (flood);

        for (int b = 0; b < floodBlocks + quietBlocks; ++b)
        {
            auto midi = b < floodBlocks ? flood.block (b) : juce::MidiBuffer();
            swinger.process (midi, flood.blockSize, 120.0, b * flood.blockSize / 24000.0);
            output.add (midi, b);
        }

        EXPECT_EQ (swinger.getNumPendingEvents(), 0);
        output.check (floodBlocks, SwingGenerator::maxPendingEvents, c.drops);
    }
}

// The queue keeps room for the note-off of every note that went in. Once it is
// full, the rest is turned away: a controller, a note-on and, whenever it
// comes, that note's note-off.
TEST_F (Swing, AFullQueueTurnsAwayNotesWholeAndKeepsRoomForTheNoteOffsOwed)
{
    processor.prepareToPlay (48000.0, 512);
    auto& swinger = processor.getSwingGenerator();
    swinger.setMaxEventsPerBlock (1);

    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note); };
    constexpr int controllers = SwingGenerator::maxPendingEvents + 6;

    juce::MidiBuffer midi;
    midi.addEvent (on (60), 0);
    for (int c = 0; c < controllers; ++c)
        MidiBlockOutput::append (midi, juce::MidiMessage::controllerEvent (1, 7, c % 128).getRawData(), 3, 1);
    for (const auto& m : { on (61), off (61), on (62), off (60) })
        MidiBlockOutput::append (midi, m.getRawData(), 3, 2);

    std::vector<juce::MidiMessage> out;
    const auto play = [&] (juce::MidiBuffer& block, int b)
    {
        swinger.process (block, 512, 120.0, b * 512.0 / 24000.0);
        for (const auto m : block)
            out.push_back (m.getMessage());
        block.clear();
    };

    play (midi, 0);
    swinger.setMaxEventsPerBlock (MidiBlockOutput::capacity);
    for (int b = 1; b < 12; ++b)
        play (midi, b);

    // The queue is empty again; the note-off of the note-on turned away still goes.
    for (const auto& m : { off (62), on (63), off (63) })
        midi.addEvent (m, 0);
    play (midi, 12);

    // In: the note-on, then controllers up to what waits at most, less the one
    // place kept for its note-off, and that note-off. The rest is dropped.
    const auto admittedControllers = SwingGenerator::maxPendingEvents - 2;
    ASSERT_EQ (out.size(), (size_t) admittedControllers + 4);
    EXPECT_TRUE (out.front().isNoteOn() && out.front().getNoteNumber() == 60) << out.front().getDescription();
    for (int c = 0; c < admittedControllers; ++c)
        if (! out[(size_t) c + 1].isControllerOfType (7) || out[(size_t) c + 1].getControllerValue() != c % 128)
            FAIL() << "event " << c + 1 << " is " << out[(size_t) c + 1].getDescription();

    const auto describe = [] (const juce::MidiMessage& m) { return m.getDescription(); };
    EXPECT_EQ (describe (out[(size_t) admittedControllers + 1]), describe (off (60)));
    EXPECT_EQ (describe (out[(size_t) admittedControllers + 2]), describe (on (63)));
    EXPECT_EQ (describe (out[(size_t) admittedControllers + 3]), describe (off (63)));

    // 8 controllers, notes 61 and 62 whole.
    EXPECT_EQ (swinger.getNumDroppedEvents(), controllers - admittedControllers + 4);
}

// The whole block with thru passing the flood on: nothing allocated, and the
// drop is told to the log once, by the processor's timer, not by the block.
TEST_F (Swing, AFloodThroughTheBlockAllocatesNothingAndIsLoggedOnce)
{
    PluginTestHost::TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    set ("loopMode", 3.0f);
    set ("thru", 1.0f);
    set ("swingamount", 0.75f);

    EventFlood flood;
    LogCapture log;
    const auto dropLines = [&log]
    {
        int n = 0;
        for (const auto& line : log.copyOfLines())
            n += line.startsWith ("ERROR: MIDI events were dropped: 16384 were waiting to go out") ? 1 : 0;
        return n;
    };

    juce::AudioBuffer<float> audio (2, flood.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    std::size_t allocations = 0;
    int b = 0;

    const auto playFlood = [&] (int blocks)
    {
        for (const auto end = b + blocks; b < end; ++b)
        {
            const auto input = flood.block (b);
            playHead.setPlaying (120.0, 48000.0, (juce::int64) b * flood.blockSize);
            midi.clear();
            midi.data.addArray (input.data);

            const AllocationCounter::ScopedCount count;
            processor.processBlock (audio, midi);
            allocations += count.allocations() + count.deallocations();
            EXPECT_LE (midi.getNumEvents(), MidiBlockOutput::capacity);
        }
    };

    playFlood (40);
    EXPECT_GT (processor.getSwingGenerator().getNumDroppedEvents(), 0);
    EXPECT_EQ (dropLines(), 0) << "the block itself logs nothing";

    ProcessorProbe::runPendingWorkTimer (processor);
    EXPECT_EQ (dropLines(), 1);

    playFlood (40);
    ProcessorProbe::runPendingWorkTimer (processor);
    EXPECT_EQ (dropLines(), 1) << "once";

    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }
    processor.setPlayHead (nullptr);
}
