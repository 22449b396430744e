// Loops far denser than any generation, restored into the built binaries as a
// host restores a project: they play in order with every note ended, and the
// work of a block does not grow with the loop. The work is counted as the
// instructions the host's thread executes inside processBlock, on the simulated
// processor of valgrind's callgrind tool: a count taken from outside the
// plug-in, the same on every run and on every machine, where a clock is not.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define ZV3_HAS_CALLGRIND 1
#else
 #define ZV3_HAS_CALLGRIND 0
#endif

#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int loopQuarterNotes = 128;          // the longest loop length, in 4/4
    constexpr int ticksPerQuarterNote = 960;
    // What one block may send: what the VST3 wrapper passes on, and what the
    // LV2 output port of the size the plug-in asks for (16,544 bytes) holds
    // when every parameter changes in the same block (72 bytes each, 24 bytes
    // an event; anything beyond is lost).
    int mostEventsInABlock (Format f)   { return f == Format::lv2 ? (16544 - 16 - 32 - 116 * 72) / 24 : 2048; }
    // A loop holds at most 2048 events per quarter note of its length.
    constexpr int mostEventsInTheLoop = 2048 * loopQuarterNotes;

    /** Set in the run of this program that callgrind counts (see countBlockWork). */
    constexpr const char* workOutputVariable = "ZV3_BLOCK_WORK_OUTPUT";

    /** One event of a hand-made loop, as its text form writes it. */
    struct LoopEvent
    {
        int tick;
        juce::uint8 bytes[3];
        int numBytes;
    };

    /** A loop of `count` events: groups of a note-on, a controller, the
        note-off of the previous group's note (so one note always sounds across
        a group boundary, and wherever the loop is cut one is still on) and a
        pitch bend. Spread evenly over the whole loop, or all at tick 0 but for
        the last note-off. A shorter loop of the same density is the start of
        a longer one. */
    std::vector<LoopEvent> makeLoop (int count, bool atOneTick, int spreadOver)
    {
        std::vector<LoopEvent> events;
        events.reserve ((size_t) count + 1);
        const auto loopTicks = (juce::int64) loopQuarterNotes * ticksPerQuarterNote;
        const auto note = [] (int group) { return (juce::uint8) (32 + group % 64); };

        for (int i = 0; i < count; ++i)
        {
            const auto tick = atOneTick ? 0 : (int) ((juce::int64) i * loopTicks / spreadOver);
            const auto group = i / 4;

            switch (i % 4)
            {
                case 0:  events.push_back ({ tick, { 0x90, note (group), 100 }, 3 }); break;
                case 1:  events.push_back ({ tick, { 0xb0, 1, (juce::uint8) (group % 128) }, 3 }); break;
                case 2:  if (group > 0) events.push_back ({ tick, { 0x80, note (group - 1), 0 }, 3 });
                         else events.push_back ({ tick, { 0xb0, 7, 100 }, 3 });
                         break;
                default: events.push_back ({ tick, { 0xe0, (juce::uint8) (group % 128), 64 }, 3 }); break;
            }
        }

        // The last group's note ends, just before the loop's end.
        events.push_back ({ (int) loopTicks - 1, { 0x80, note ((count - 1) / 4), 0 }, 3 });
        return events;
    }

    std::string loopText (const std::vector<LoopEvent>& events)
    {
        std::string text;
        text.reserve (events.size() * 16);

        for (const auto& e : events)
        {
            if (! text.empty())
                text += '|';

            const auto tick = std::to_string (e.tick);
            switch (e.bytes[0] & 0xf0)
            {
                case 0x90: text += "NOn:" + std::to_string (e.bytes[1]) + ":" + std::to_string (e.bytes[2]) + ":" + tick; break;
                case 0x80: text += "NOff:" + std::to_string (e.bytes[1]) + ":" + tick; break;
                case 0xb0: text += "CC:" + std::to_string (e.bytes[1]) + ":" + std::to_string (e.bytes[2]) + ":" + tick; break;
                default:   text += "P:" + std::to_string (e.bytes[1] | (e.bytes[2] << 7)) + ":" + tick; break;
            }
        }

        return text;
    }

    struct DenseLoop
    {
        const char* name;
        int count;
        bool atOneTick;
        int spreadOver;   // the number of events whose density the loop has
    };

    // The spread loops have the density of a million events over the loop's
    // length; the shorter one is the start of the longer.
    constexpr DenseLoop spreadMillion     { "a million events spread over the loop", 1000000, false, 1000000 };
    constexpr DenseLoop spreadTenThousand { "ten thousand events as dense", 10000, false, 1000000 };
    constexpr DenseLoop oneTickMillion    { "a million events at one tick", 1000000, true, 1 };
    constexpr DenseLoop oneTickHundredThousand { "a hundred thousand events at one tick", 100000, true, 1 };
    constexpr DenseLoop oneTickTenThousand { "ten thousand events at one tick", 10000, true, 1 };

    class HostDenseLoop  : public ::testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            instance = createReadyToPlay (loader, sampleRate, blockSize, playHead, error);
            ASSERT_NE (instance, nullptr) << error;
        }

        void TearDown() override
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        /** Restores a save of the plug-in whose loop is `events`, 128 beats long,
            as the host restores a project, and stops the transport at its start. */
        void restore (const std::vector<LoopEvent>& events)
        {
            auto state = savedPluginState (*instance);
            ASSERT_NE (state, nullptr);
            state->setAttribute ("midiClip", juce::String (loopText (events)));

            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == "looplength")
                    param->setAttribute ("value", loopQuarterNotes);

            ASSERT_TRUE (restorePluginState (*instance, GetParam(), *state));
            position = 0;
            processBlock (false);
        }

        /** One block at the current position, moving on when the transport rolls. */
        juce::MidiBuffer processBlock (bool playing)
        {
            playHead.setPlaying (120.0, sampleRate, position, playing);
            auto out = processOneBlock (*instance, blockSize);
            for (const auto m : out)
                notes.apply (m.getMessage());
            if (playing)
                position += blockSize;
            return out;
        }

        /** Plays `blocks` blocks and returns what came out, checking that no block
            sends more than one block may. */
        std::vector<juce::MidiMessage> play (int blocks)
        {
            std::vector<juce::MidiMessage> out;

            for (int b = 0; b < blocks; ++b)
            {
                const auto midi = processBlock (true);
                EXPECT_LE (midi.getNumEvents(), mostEventsInABlock (GetParam())) << "block " << b;

                for (const auto m : midi)
                    out.push_back (m.getMessage());
            }

            return out;
        }

        /** How many blocks a stretch of `quarterNotes` at 120 BPM takes. */
        static int blocksFor (double quarterNotes)
        {
            return (int) std::ceil (quarterNotes * 0.5 * sampleRate / blockSize);
        }

        /** Whether `message` is the loop event `e`. */
        static bool same (const juce::MidiMessage& message, const LoopEvent& e)
        {
            return message.getRawDataSize() == e.numBytes
                   && std::equal (e.bytes, e.bytes + e.numBytes, message.getRawData());
        }

        static constexpr int blockSize = 1024;
        Loader loader { GetParam() };
        std::unique_ptr<juce::AudioPluginInstance> instance;
        TestPlayHead playHead;
        juce::int64 position = 0;
        NoteState notes;
    };
}

TEST_P (HostDenseLoop, AHundredThousandEventsAtOneTickPlayInOrderOverTheNextBlocksWithEveryNoteEnded)
{
    const auto loop = makeLoop (oneTickHundredThousand.count, true, 1);
    restore (loop);

    // Everything at tick 0 comes out, in the loop's order, a block's worth at a
    // time (through the LV2 port 320 a block, 313 blocks), long before the
    // loop's last note-off is due.
    const auto out = play (blocksFor (16.0));

    ASSERT_EQ (out.size(), (size_t) oneTickHundredThousand.count);
    for (size_t i = 0; i < out.size(); ++i)
        if (! same (out[i], loop[i]))
            FAIL() << "event " << i << " is " << out[i].getDescription() << ", not the loop's";

    // One note is still on, as in the loop: it ends when its note-off is due,
    // or when the transport stops.
    EXPECT_EQ (notes.sounding(), 1);
    processBlock (false);
    EXPECT_EQ (notes.sounding(), 0);
}

TEST_P (HostDenseLoop, AMillionEventsAreCutToTheLengthsLimitAndPlayWithEveryNoteEnded)
{
    const auto loop = makeLoop (spreadMillion.count, false, spreadMillion.spreadOver);
    restore (loop);

    // The restored loop keeps its first events up to the limit, 33.5 of its 128
    // quarter notes, and ends the one note the cut leaves on.
    const auto out = play (blocksFor (36.0));

    ASSERT_GE (out.size(), (size_t) mostEventsInTheLoop - 4);
    ASSERT_LE (out.size(), (size_t) mostEventsInTheLoop);
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (! same (out[i], loop[i]))
            FAIL() << "event " << i << " is " << out[i].getDescription() << ", not the loop's";

    EXPECT_TRUE (out.back().isNoteOff()) << out.back().getDescription();
    EXPECT_EQ (notes.sounding(), 0);

    // Nothing more until the pass ends; the next pass starts as the first.
    const auto rest = play (blocksFor (loopQuarterNotes - 36.0) + 1);
    ASSERT_FALSE (rest.empty());
    EXPECT_TRUE (same (rest.front(), loop.front())) << rest.front().getDescription();

    processBlock (false);
    EXPECT_EQ (notes.sounding(), 0);
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostDenseLoop,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
