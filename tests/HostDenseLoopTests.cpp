// Loops far denser than any generation, restored into the built binaries as a
// host restores a project: they play in order with every note ended, and the
// work of a block does not grow with the loop. The work is counted as the
// instructions the host's thread executes inside processBlock, on the simulated
// processor of valgrind's callgrind tool: a count taken from outside the
// plug-in, the same on every run and on every machine, where a clock is not.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define ZV3_HAS_CALLGRIND 1
#else
 #define ZV3_HAS_CALLGRIND 0
#endif

#include "HostBlockFixture.h"

using namespace PluginTestHost;

namespace
{
    constexpr double loopSampleRate = 48000.0;
    constexpr int loopQuarterNotes = 128;          // the longest loop length, in 4/4
    constexpr int ticksPerQuarterNote = 960;
    // What one block may send: what the VST3 wrapper passes on, and what the
    // LV2 output port of the size the plug-in asks for (65,536 bytes) holds
    // when every parameter changes in the same block (72 bytes each, 24 bytes
    // an event; anything beyond is lost).
    int mostEventsInABlock (Format f)   { return f == Format::lv2 ? juce::jmin (2048, (65536 - 16 - 32 - 116 * 72) / 24) : 2048; }
    // A loop holds at most 2048 events per quarter note of its length.
    constexpr int mostEventsInTheLoop = 2048 * loopQuarterNotes;

    /** Set in the run of this program that callgrind counts. */
    constexpr const char* countedRunVariable = "ZV3_COUNTED_BLOCK_WORK";

    /** The blocks of each loop that are counted: the first ones, where all the
        loops of one shape are alike and the densest. */
    constexpr int countedBlocks = 6;
    // Under ctest's own limit for the whole suite, so that a stuck counted run
    // is ended here and not left running after the suite.
    constexpr int countedRunMilliseconds = 400000;

    /** valgrind's program, or an empty path when it is not installed. */
    [[maybe_unused]] juce::File findValgrind()
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        {
            const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("valgrind") : juce::File();
            if (candidate.existsAsFile())
                return candidate;
        }
        return {};
    }

    /** The instructions counted in each block of a callgrind run whose output
        files start with `prefix` in `folder`: for each label the run gave its
        blocks ("<loop> <block>"), the count. */
    [[maybe_unused]] std::map<juce::String, juce::int64> readCountedBlocks (const juce::File& folder, const juce::String& prefix)
    {
        std::map<juce::String, juce::int64> counts;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, prefix + "*"))
        {
            juce::String label;
            juce::int64 total = -1;

            for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            {
                if (line.startsWith ("desc: Trigger: Client Request: "))
                    label = line.fromFirstOccurrenceOf ("Client Request: ", false, false).trim();
                else if (line.startsWith ("totals: "))
                    total = line.fromFirstOccurrenceOf ("totals: ", false, false).trim().getLargeIntValue();
            }

            if (label.isNotEmpty() && total >= 0)
                counts[label] = total;
        }

        return counts;
    }

    /** One event of a hand-made loop, as its text form writes it. */
    struct LoopEvent
    {
        int tick;
        juce::uint8 bytes[3];
        int numBytes;
    };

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

    /** A hand-made loop: `count` events, from the `first` on, of a pattern
        of groups of a note-on, a controller, the note-off of the previous
        group's note (so one note always sounds across a group boundary, and
        wherever the loop is cut one is still on) and a pitch bend. Spread
        evenly over the loop as `spreadOver` events would be, or all at tick 0;
        the last group's note ends just before the loop's end. A loop with
        fewer events is a stretch of one with more, as dense. */
    struct DenseLoop
    {
        const char* name;
        int count;
        bool atOneTick;
        int spreadOver;
        int first;

        std::vector<LoopEvent> events() const
        {
            std::vector<LoopEvent> made;
            made.reserve ((size_t) count + 1);
            const auto loopTicks = (juce::int64) loopQuarterNotes * ticksPerQuarterNote;
            const auto note = [] (int group) { return (juce::uint8) (32 + group % 64); };

            for (int i = first; i < first + count; ++i)
            {
                const auto tick = atOneTick ? 0 : (int) ((juce::int64) i * loopTicks / spreadOver);
                const auto group = i / 4;

                switch (i % 4)
                {
                    case 0:  made.push_back ({ tick, { 0x90, note (group), 100 }, 3 }); break;
                    case 1:  made.push_back ({ tick, { 0xb0, 1, (juce::uint8) (group % 128) }, 3 }); break;
                    case 2:  if (group > first / 4) made.push_back ({ tick, { 0x80, note (group - 1), 0 }, 3 });
                             else made.push_back ({ tick, { 0xb0, 7, 100 }, 3 });
                             break;
                    default: made.push_back ({ tick, { 0xe0, (juce::uint8) (group % 128), 64 }, 3 }); break;
                }
            }

            made.push_back ({ (int) loopTicks - 1, { 0x80, note ((first + count - 1) / 4), 0 }, 3 });
            return made;
        }

        /** Where the first event lies, in samples at 120 BPM. */
        juce::int64 firstSample() const
        {
            return atOneTick ? 0 : (juce::int64) ((double) first * loopQuarterNotes / spreadOver * 0.5 * loopSampleRate);
        }
    };

    // The spread loops are as dense as a million events over the loop's
    // length; the shorter one is the stretch of the longer one from its 20th
    // quarter note on, which its counted blocks play.
    constexpr DenseLoop spreadMillion     { "a million events spread over the loop", 1000000, false, 1000000, 0 };
    constexpr DenseLoop spreadTenThousand { "ten thousand events as dense", 10000, false, 1000000, 156248 };
    constexpr DenseLoop oneTickHundredThousand { "a hundred thousand events at one tick", 100000, true, 1, 0 };
    constexpr DenseLoop oneTickTenThousand { "ten thousand events at one tick", 10000, true, 1, 0 };

    class HostDenseLoop  : public HostBlockFixture<Format>
    {
    protected:
        HostDenseLoop()  : HostBlockFixture (loopSampleRate, 1024, StoppedTransport::holdsPosition) {}

        /** Restores a save of the plug-in whose loop is `events`, 128 beats long,
            as the host restores a project, and stops the transport at its start. */
        void restore (const std::vector<LoopEvent>& events)
        {
            ASSERT_NO_FATAL_FAILURE (restoreWith ({ { "looplength", (double) loopQuarterNotes } }, juce::String (loopText (events))));
            position = 0;
            playBlock ({}, false);
        }

        /** Plays `blocks` blocks and returns what came out, checking that no block
            sends more than one block may. */
        std::vector<juce::MidiMessage> play (int blocks)
        {
            std::vector<juce::MidiMessage> out;

            for (int b = 0; b < blocks; ++b)
            {
                const auto& midi = playBlock();
                EXPECT_LE (midi.getNumEvents(), mostEventsInABlock (GetParam())) << "block " << b;

                for (const auto m : midi)
                    out.push_back (m.getMessage());
            }

            return out;
        }

        /** How many blocks a stretch of `quarterNotes` at 120 BPM takes. */
        int blocksFor (double quarterNotes)
        {
            return (int) std::ceil (quarterNotes * 0.5 * sampleRate / blockSize);
        }

        /** Whether `message` is the loop event `e`. */
        static bool same (const juce::MidiMessage& message, const LoopEvent& e)
        {
            return message.getRawDataSize() == e.numBytes
                   && std::equal (e.bytes, e.bytes + e.numBytes, message.getRawData());
        }

        /** In the run that callgrind counts: restores each loop and counts the
            instructions of the host's thread inside each of its first blocks
            from where the shorter loop of its shape begins. */
        void countBlocks (std::initializer_list<DenseLoop> loops)
        {
           #if ZV3_HAS_CALLGRIND
            juce::AudioBuffer<float> audio (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                            blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1 << 17);

            for (const auto& loop : loops)
            {
                restore (loop.events());
                // The host jumps to where the shorter of the two loops of a
                // shape begins, and the transport rolls from there.
                position = loop.atOneTick ? 0 : spreadTenThousand.firstSample();
                CALLGRIND_START_INSTRUMENTATION;

                for (int b = 0; b < countedBlocks; ++b)
                {
                    playHead.setPlaying (bpm, sampleRate, position, true);
                    audio.clear();
                    midi.clear();

                    CALLGRIND_TOGGLE_COLLECT;
                    instance->processBlock (audio, midi);
                    CALLGRIND_TOGGLE_COLLECT;

                    const auto label = juce::String (loop.name) + " " + juce::String (b);
                    CALLGRIND_DUMP_STATS_AT (label.toRawUTF8());
                    position += blockSize;
                }

                CALLGRIND_STOP_INSTRUMENTATION;
            }
           #else
            juce::ignoreUnused (loops);
           #endif
        }
    };
}

TEST_P (HostDenseLoop, AHundredThousandEventsAtOneTickPlayInOrderOverTheNextBlocksWithEveryNoteEnded)
{
    const auto loop = oneTickHundredThousand.events();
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
    EXPECT_EQ (ledger.sounding(), 1);
    playBlock ({}, false);
    EXPECT_EQ (ledger.sounding(), 0);
}

TEST_P (HostDenseLoop, AMillionEventsAreCutToTheLengthsLimitAndPlayWithEveryNoteEnded)
{
    const auto loop = spreadMillion.events();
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
    EXPECT_EQ (ledger.sounding(), 0);

    // Nothing more until the pass ends; the next pass starts as the first.
    const auto rest = play (blocksFor (loopQuarterNotes - 36.0) + 1);
    ASSERT_FALSE (rest.empty());
    EXPECT_TRUE (same (rest.front(), loop.front())) << rest.front().getDescription();

    playBlock ({}, false);
    EXPECT_EQ (ledger.sounding(), 0);
}

TEST_P (HostDenseLoop, ABlocksWorkDoesNotGrowWithTheLoop)
{
    const auto loops = { spreadTenThousand, spreadMillion, oneTickTenThousand, oneTickHundredThousand };

    if (std::getenv (countedRunVariable) != nullptr)
    {
        countBlocks (loops);
        return;
    }

   #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! ZV3_HAS_CALLGRIND
    GTEST_SKIP() << "counted under valgrind, which runs no sanitizer build";
   #else
    const auto valgrind = findValgrind();
    if (valgrind == juce::File())
        GTEST_SKIP() << "valgrind is not installed: no instructions to count";

    // This test again, in a run of this program on callgrind's simulated processor.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = juce::File (juce::String::fromUTF8 (std::getenv ("ZV3_TEST_PARENT_ROOT")))
                            .getChildFile ("block-work-" + juce::String (formatName (GetParam())));
    ASSERT_TRUE (folder.createDirectory());
    const auto prefix = juce::String ("counted.");

    ::setenv (countedRunVariable, "1", 1);
    SpawnedProcess run;
    const auto started = run.start (juce::StringArray { valgrind.getFullPathName(), "-q", "--tool=callgrind",
                                                        "--instr-atstart=no", "--collect-atstart=no",
                                                        "--callgrind-out-file=" + folder.getChildFile (prefix + "%p").getFullPathName(),
                                                        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                        juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name() },
                                    SpawnedProcess::Capture::standardOutputAndError);
    ::unsetenv (countedRunVariable);
    ASSERT_TRUE (started);

    ASSERT_TRUE (run.finish (countedRunMilliseconds)) << "the counted run did not end in time:\n" << run.output();
    ASSERT_EQ (run.exitCode(), 0) << run.output();

    const auto counts = readCountedBlocks (folder, prefix);
    folder.deleteRecursively();

    const auto worst = [&counts] (const DenseLoop& loop)
    {
        juce::int64 most = 0;
        for (int b = 0; b < countedBlocks; ++b)
        {
            const auto found = counts.find (juce::String (loop.name) + " " + juce::String (b));
            EXPECT_NE (found, counts.end()) << loop.name << ", block " << b;
            if (found != counts.end())
                most = juce::jmax (most, found->second);
        }
        return most;
    };

    // Ten or a hundred times the events, the same events in the counted
    // blocks: the same work, give or take what the host does now and then in a
    // block (the framework's LV2 host adds some 270,000 instructions to the odd
    // block, with any loop). A block that looked through the loop up to where
    // it plays, or at all of it, would cost several times more.
    const auto compare = [&worst] (const DenseLoop& small, const DenseLoop& large)
    {
        const auto few = worst (small), many = worst (large);
        ASSERT_GT (few, 0);
        const auto ratio = (double) many / (double) few;
        std::cout << "worst block, instructions: " << small.name << " " << few << ", " << large.name << " " << many
                  << " (x" << ratio << ")" << std::endl;
        EXPECT_LT (ratio, 1.5) << large.name << " against " << small.name;
    };

    compare (spreadTenThousand, spreadMillion);
    compare (oneTickTenThousand, oneTickHundredThousand);
   #endif
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostDenseLoop,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
