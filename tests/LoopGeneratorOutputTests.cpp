// The exact loops a seed gives. Users keep loops they liked as seeds and
// settings, and a host session restored later must draw the same loop again, so
// any rework of how a loop is built has to reproduce every event, its place
// among events of equal time and the note-off each note-on is paired with.
// The table holds fingerprints of loops made before such a rework.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ParameterSet.h"
#include "engine/SequenceText.h"
#include "TestEnvironment.h"

namespace
{
    juce::uint64 fnv1a (const juce::String& text)
    {
        juce::uint64 hash = 14695981039346656037ull;
        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        {
            hash ^= (juce::uint8) *p;
            hash *= 1099511628211ull;
        }
        return hash;
    }

    /** Every event as raw bytes, exact time and the index of its paired note-off
        (-1 for none): what the stored text leaves out (channel, velocity-0 note-ons,
        pairing) is still seen. */
    juce::String detailOf (const juce::MidiMessageSequence& loop)
    {
        std::unordered_map<const void*, int> indexOf;
        for (int i = 0; i < loop.getNumEvents(); ++i)
            indexOf[loop.getEventPointer (i)] = i;

        juce::MemoryOutputStream out;
        for (int i = 0; i < loop.getNumEvents(); ++i)
        {
            const auto* e = loop.getEventPointer (i);
            const auto off = e->noteOffObject != nullptr ? indexOf.at (e->noteOffObject) : -1;
            out << juce::String::toHexString (e->message.getRawData(), e->message.getRawDataSize())
                << "@" << juce::String (e->message.getTimeStamp(), 6) << ">" << off << ";";
        }
        return out.toString();
    }

    struct Expected
    {
        const char* name;
        int events;
        juce::uint64 textHash, detailHash;
    };

    class LoopGeneratorOutputTest  : public ::testing::Test
    {
    protected:
        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        void setAllLanes (float chance, float glide)
        {
            for (auto& lane : ParameterSet::getLaneIds())
            {
                set (lane + ".c", chance);
                set (lane + ".g", glide);
            }
        }

        /** Generates from `seed` and compares with the row of the table. */
        void expectLoop (const Expected& row, unsigned int seed)
        {
            RandomSource random (seed);
            const auto loop = processor.getLoopGenerator().generateLoop (random).toSequence();
            const auto textHash = fnv1a (sequenceToString (loop));
            const auto detailHash = fnv1a (detailOf (loop));

            EXPECT_EQ (loop.getNumEvents(), row.events) << row.name;
            EXPECT_EQ (textHash, row.textHash) << row.name;
            EXPECT_EQ (detailHash, row.detailHash) << row.name;

            if (loop.getNumEvents() != row.events || textHash != row.textHash || detailHash != row.detailHash)
                ADD_FAILURE() << "{ \"" << row.name << "\", " << loop.getNumEvents() << ", 0x"
                              << juce::String::toHexString ((juce::int64) textHash) << "ull, 0x"
                              << juce::String::toHexString ((juce::int64) detailHash) << "ull },";
        }

        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
    };

    const Expected expected[] = {
        { "dense", 126187, 0xe61c71290cc6b970ull, 0xa76403ff07864685ull },
        { "dense again", 35108, 0x9b9c0e297b6e1623ull, 0xb5106a7b17c52e5aull },
        { "sparse", 2798, 0x72fc89a2101ebf93ull, 0x71c82df57822f3bull },
        { "controllers only", 2667, 0xed68cd4c8bd15aaeull, 0x97f1f93920748aaeull },
        { "pitch bend only", 5245, 0x3fd184026bac3508ull, 0x981dd5c614441d8eull },
        { "bends from default", 2522, 0x49575490456af8a3ull, 0x776d0294e63d7full },
        { "one beat of eighths", 602, 0x21f9ed3272981f93ull, 0x9b15464d6f5eb8adull },
        { "short loop, long notes", 639, 0x93e0bb4094a7c9e4ull, 0xfb78756cdc141ad6ull },
        { "chords, no lanes", 440, 0x7ec128c5b40d9565ull, 0xe90fd2e17a227dcull },
    };

    const Expected& row (const char* name)
    {
        for (auto& r : expected)
            if (juce::String (r.name) == name)
                return r;
        throw std::logic_error (name);
    }
}

TEST_F (LoopGeneratorOutputTest, DenseLoopsAreDrawnExactlyAsBefore)
{
    // Everything at full weight: every step has up to sixteen notes and every
    // lane glides, the most events a loop can hold.
    juce::StringArray everything;
    everything.addArray (NoteCreatorParameters::lengthIds.begin(), NoteCreatorParameters::lengthIds.end());
    everything.addArray (NoteCreatorParameters::pitchClassIds.begin(), NoteCreatorParameters::pitchClassIds.end());
    for (int v = 1; v <= NoteCreator::maxPolyphony; ++v)
        everything.add ("p." + juce::String (v));
    for (auto& id : everything)
        set (id, 127.0f);
    setAllLanes (127.0f, 127.0f);
    set ("looplength", 128.0f);

    expectLoop (row ("dense"), 42);
    // The lanes go on from where the first loop left them.
    set ("looplength", 37.0f);
    expectLoop (row ("dense again"), 43);
}

TEST_F (LoopGeneratorOutputTest, SparseAndControllerLoopsAreDrawnExactlyAsBefore)
{
    for (auto* id : { "l.sq", "l.q", "l.c", "l.m", "n.d", "n.e", "n.g", "o.3", "o.5", "p.2", "p.3" })
        set (id, 90.0f);
    set ("l.rest", 100.0f);
    set ("cc.1.c", 60.0f);
    set ("cc.1.g", 40.0f);
    set ("cc.3.c", 30.0f);
    set ("mod.c", 90.0f);
    set ("mod.g", 90.0f);
    set ("pitch.c", 50.0f);
    set ("pitch.g", 80.0f);
    set ("looplength", 16.0f);
    expectLoop (row ("sparse"), 7);

    set ("ccOnly", 1.0f);
    set ("l.rest", 10.0f);
    expectLoop (row ("controllers only"), 11);

    setAllLanes (0.0f, 0.0f);
    set ("pitch.c", 127.0f);
    set ("pitch.g", 100.0f);
    expectLoop (row ("pitch bend only"), 12);
}

TEST_F (LoopGeneratorOutputTest, ShortLoopsAndGlidesFromDefaultAreDrawnExactlyAsBefore)
{
    for (auto* id : NoteCreatorParameters::lengthIds)
        set (id, 0.0f);
    for (auto* id : { "l.c", "l.md", "l.b" })
        set (id, 100.0f);
    setAllLanes (127.0f, 127.0f);
    set ("pitch.de", 1.0f);
    set ("pitch.d", 20.0f);
    set ("cc.2.de", 1.0f);
    set ("cc.2.d", 100.0f);
    set ("looplength", 3.0f);
    expectLoop (row ("bends from default"), 5);

    for (auto* id : NoteCreatorParameters::lengthIds)
        set (id, 0.0f);
    set ("l.q", 127.0f);
    set ("looplength", 1.0f);
    processor.getValueTreeState().state.setProperty ("deno", 8, nullptr);
    expectLoop (row ("one beat of eighths"), 6);

    set ("l.q", 0.0f);
    set ("l.b", 127.0f);
    processor.getValueTreeState().state.setProperty ("deno", 16, nullptr);
    set ("looplength", 5.0f);
    expectLoop (row ("short loop, long notes"), 8);
}

TEST_F (LoopGeneratorOutputTest, ChordsWithoutLanesAreDrawnExactlyAsBefore)
{
    for (auto* id : { "l.dsq", "l.sq3", "l.q", "l.cd", "l.leg.low" })
        set (id, 80.0f);
    for (int v = 2; v <= 16; v += 3)
        set ("p." + juce::String (v), 70.0f);
    for (auto* id : NoteCreatorParameters::pitchClassIds)
        set (id, 50.0f);
    set ("o.2", 60.0f);
    set ("o.6", 60.0f);
    set ("looplength", 24.0f);
    expectLoop (row ("chords, no lanes"), 2024);
}
