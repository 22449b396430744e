// Freestyle and Trigger in the block callback, and switching at any moment.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "AllocationCounter.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"

namespace
{
    using PluginTestHost::NoteState;

    struct Played
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    class LiveGeneration  : public ::testing::Test
    {
    protected:
        void prepare (double rate, int block)
        {
            sampleRate = rate;
            blockSize = block;
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            audio.setSize (2, blockSize);
            midi.ensureSize (1 << 16);
        }

        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        std::vector<Played> process (bool playing, std::initializer_list<juce::MidiMessage> input = {}, int at = 0)
        {
            playHead.setPlaying (bpm, sampleRate, position, playing);
            midi.clear();
            for (auto& m : input)
                midi.addEvent (m, at);
            processor.processBlock (audio, midi);

            std::vector<Played> out;
            for (const auto m : midi)
            {
                out.push_back ({ position + m.samplePosition, m.getMessage() });
                notes.apply (m.getMessage());
            }
            if (playing)
                position += blockSize;
            return out;
        }

        std::vector<Played> roll (juce::int64 samples)
        {
            std::vector<Played> all;
            const auto end = position + samples;
            while (position < end)
                for (auto& p : process (true))
                    all.push_back (p);
            return all;
        }

        double samplesPerTick() const  { return sampleRate * 60.0 / bpm / 960.0; }

        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
        PluginTestHost::TestPlayHead playHead;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        double sampleRate = 48000.0, bpm = 120.0;
        int blockSize = 512;
        juce::int64 position = 0;
        NoteState notes;
    };
}

TEST_F (LiveGeneration, FreestylePlaysOnTheGridAtAnyTempoAndBlockSize)
{
    struct Case { double bpm, rate; int block; };
    const Case cases[] = { { 120.0, 48000.0, 512 }, { 97.0, 44100.0, 64 }, { 174.0, 96000.0, 1024 }, { 60.0, 44100.0, 32 } };

    for (auto& c : cases)
    {
        ScopedTestFolders caseFolders;
        Zelvanto3AudioProcessor p (Zelvanto3AudioProcessor::Flavour::midiEffect);
        PluginTestHost::TestPlayHead head;
        p.setPlayHead (&head);
        p.prepareToPlay (c.rate, c.block);
        auto* mode = p.getValueTreeState().getParameter ("loopMode");
        mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));

        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer out;
        out.ensureSize (1 << 16);
        NoteState state;
        std::vector<juce::int64> starts;

        // Start a little after 0, so the steps align to the quaver grid.
        const juce::int64 first = 1000;
        const auto quaver = c.rate * 60.0 / c.bpm / 2.0;

        for (juce::int64 pos = first; pos < first + (juce::int64) (quaver * 16); pos += c.block)
        {
            head.setPlaying (c.bpm, c.rate, pos, true);
            out.clear();
            p.processBlock (buffer, out);
            for (const auto m : out)
            {
                const auto msg = m.getMessage();
                EXPECT_EQ (msg.getChannel(), 1);
                if (msg.isNoteOn())
                {
                    EXPECT_EQ (state.sounding(), 0) << "a step starts only after the last one ended";
                    starts.push_back (pos + m.samplePosition);
                }
                state.apply (msg);
            }
        }

        ASSERT_GE (starts.size(), 14u) << c.bpm;
        for (auto s : starts)
        {
            const auto quavers = (double) s / quaver;
            EXPECT_NEAR (quavers, std::round (quavers), 1.5 / quaver) << c.bpm << " BPM, block " << c.block << ": " << s;
        }

        // Stopping ends the sounding note.
        head.setPlaying (c.bpm, c.rate, 0, false);
        out.clear();
        p.processBlock (buffer, out);
        for (const auto m : out)
            state.apply (m.getMessage());
        EXPECT_EQ (state.sounding(), 0);
    }
}

TEST_F (LiveGeneration, FreestyleFromPositionZeroStartsAtOnce)
{
    prepare (48000.0, 512);
    set ("loopMode", 1.0f);
    const auto out = process (true);
    ASSERT_FALSE (out.empty());
    EXPECT_TRUE (out[0].message.isNoteOn());
    EXPECT_EQ (out[0].sample, 0);
}

TEST_F (LiveGeneration, ControllerOnlyKeepsTheLanesAndNeverFreezesNotes)
{
    prepare (48000.0, 512);
    set ("loopMode", 1.0f);
    set ("cc.1.c", 127.0f);
    set ("l.leg.low", 127.0f);
    set ("l.leg.high", 127.0f);

    position = 100;
    roll (12000 + 2000);     // into the first step: a note sounds
    ASSERT_EQ (notes.sounding(), 1);

    // Controller-only while the note sounds: it still ends, and nothing new starts.
    set ("ccOnly", 1.0f);
    const auto out = roll (48000);
    EXPECT_EQ (notes.sounding(), 0);

    int controllers = 0;
    for (auto& p : out)
    {
        EXPECT_FALSE (p.message.isNoteOn());
        if (p.message.isController())
            ++controllers;
    }
    EXPECT_GT (controllers, 0);
}

TEST_F (LiveGeneration, TriggerRepitchesAChordAndReleasesEveryNote)
{
    prepare (48000.0, 512);
    set ("loopMode", 2.0f);
    set ("thru", 0.0f);
    for (auto* id : { "n.d", "n.e", "n.f", "n.g", "n.a" })
        set (id, 127.0f);
    process (true);

    // A chord in, played on channel 3: three re-pitched notes out, all different.
    const auto on = process (true, { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90),
                                     juce::MidiMessage::noteOn (3, 64, (juce::uint8) 91),
                                     juce::MidiMessage::noteOn (3, 67, (juce::uint8) 92),
                                     juce::MidiMessage::controllerEvent (3, 1, 64) }, 10);
    ASSERT_EQ (on.size(), 3u);
    juce::Array<int> pitches;
    for (auto& p : on)
    {
        EXPECT_TRUE (p.message.isNoteOn());
        EXPECT_EQ (p.message.getChannel(), 1);
        pitches.addIfNotAlreadyThere (p.message.getNoteNumber());
    }
    EXPECT_EQ (pitches.size(), 3);

    // The keys let go: every note we started ends.
    process (true, { juce::MidiMessage::noteOff (3, 64), juce::MidiMessage::noteOff (3, 60),
                     juce::MidiMessage::noteOff (3, 67) }, 5);
    EXPECT_EQ (notes.sounding(), 0);
    EXPECT_TRUE (processor.getLiveGenerator().triggeredNotes.isEmpty());
}

TEST_F (LiveGeneration, TriggerEdgeCases)
{
    prepare (48000.0, 512);
    set ("loopMode", 2.0f);
    set ("thru", 0.0f);
    process (true);

    // One pitch in the table: the same key twice gives one note; the second is
    // dropped and its note-off ends the first.
    auto out = process (true, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) });
    ASSERT_EQ (out.size(), 1u);
    out = process (true, { juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90) });
    EXPECT_TRUE (out.empty());
    process (true, { juce::MidiMessage::noteOff (1, 60) });
    EXPECT_EQ (notes.sounding(), 0);

    // A note-off for a note that never went out sends nothing with thru off.
    out = process (true, { juce::MidiMessage::noteOff (5, 70) });
    EXPECT_TRUE (out.empty());

    // Thru on: the re-pitched note and the incoming event both arrive.
    set ("thru", 1.0f);
    out = process (true, { juce::MidiMessage::noteOn (2, 72, (juce::uint8) 90) });
    EXPECT_EQ (out.size(), 2u);

    // Transport stopped: incoming MIDI passes unchanged.
    set ("thru", 0.0f);
    out = process (false, { juce::MidiMessage::noteOn (2, 50, (juce::uint8) 90) });
    bool sawIncoming = false;
    for (auto& p : out)
        sawIncoming |= p.message.isNoteOn() && p.message.getNoteNumber() == 50 && p.message.getChannel() == 2;
    EXPECT_TRUE (sawIncoming);
}

TEST_F (LiveGeneration, TriggerReleaseEndsOnlyTheNoteOfItsOwnKey)
{
    prepare (48000.0, 512);
    set ("loopMode", 2.0f);
    set ("thru", 0.0f);
    set ("n.d", 127.0f);     // C and D in one octave: every key sounds 48 or 50
    processor.getLiveGenerator().random.seed (3);
    process (true);

    auto describe = [] (const std::vector<Played>& played)
    {
        std::vector<juce::String> items;
        for (auto& p : played)
            items.push_back (p.message.getDescription());
        return items;
    };

    // Key 48 until it sounds 50; the tries that sounded 48 are let go again.
    bool crossed = false;
    for (int tries = 0; tries < 64 && ! crossed; ++tries)
    {
        const auto on = process (true, { juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90) });
        ASSERT_EQ (on.size(), 1u);
        crossed = on[0].message.getNoteNumber() == 50;
        if (! crossed)
        {
            EXPECT_EQ (describe (process (true, { juce::MidiMessage::noteOff (1, 48) })),
                       std::vector<juce::String> { "Note off C2 Velocity 0 Channel 1" });
        }
    }
    ASSERT_TRUE (crossed);

    // Key 50 can only get the other pitch: key 48 sounds 50 and key 50 sounds 48.
    const auto on = process (true, { juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90) });
    EXPECT_EQ (describe (on), std::vector<juce::String> { "Note on C2 Velocity 90 Channel 1" });

    // Letting go of key 48 ends 50 and nothing else: key 50's note sounds on.
    EXPECT_EQ (describe (process (true, { juce::MidiMessage::noteOff (1, 48) })),
               std::vector<juce::String> { "Note off D2 Velocity 0 Channel 1" });
    EXPECT_EQ (notes.count[48], 1);

    EXPECT_EQ (describe (process (true, { juce::MidiMessage::noteOff (1, 50) })),
               std::vector<juce::String> { "Note off C2 Velocity 0 Channel 1" });
    EXPECT_EQ (notes.sounding(), 0);

    // A note-off that matches no key of ours sends nothing.
    EXPECT_TRUE (process (true, { juce::MidiMessage::noteOff (5, 70, (juce::uint8) 33) }).empty());
}

TEST_F (LiveGeneration, TriggerThruGoingOffEndsTheHeldKeyButNotItsRepitchedNote)
{
    prepare (48000.0, 512);
    set ("loopMode", 2.0f);
    set ("thru", 1.0f);
    process (true);

    // Thru on: the host gets the key itself on channel 2 and its re-pitched note.
    const auto on = process (true, { juce::MidiMessage::noteOn (2, 40, (juce::uint8) 90) });
    ASSERT_EQ (on.size(), 2u);
    int repitched = -1;
    for (auto& p : on)
        if (p.message.getChannel() == 1)
            repitched = p.message.getNoteNumber();
    ASSERT_NE (repitched, -1);
    ASSERT_NE (repitched, 40);

    // Thru off while the key is held: the key's own note ends, the re-pitched one sounds on.
    set ("thru", 0.0f);
    auto out = process (true);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_TRUE (out[0].message.isNoteOff());
    EXPECT_EQ (out[0].message.getNoteNumber(), 40);
    EXPECT_EQ (out[0].message.getChannel(), 2);
    EXPECT_EQ (notes.count[(size_t) repitched], 1);

    // Letting go ends the re-pitched note, and the key's note is not ended twice.
    out = process (true, { juce::MidiMessage::noteOff (2, 40) });
    ASSERT_EQ (out.size(), 1u);
    EXPECT_TRUE (out[0].message.isNoteOff());
    EXPECT_EQ (out[0].message.getNoteNumber(), repitched);
    EXPECT_EQ (out[0].message.getChannel(), 1);
    EXPECT_EQ (notes.sounding(), 0);
}

TEST_F (LiveGeneration, SwitchingAtAnyMomentLeavesNothingSounding)
{
    prepare (48000.0, 256);
    set ("l.leg.low", 127.0f);
    set ("l.leg.high", 127.0f);
    processor.setMidiClip (sequenceFromString ("NOn:60:100:0|NOff:60:900|NOn:62:100:960|NOff:62:1900"), true);

    // Every kind of switch, at a moment when something is sounding; incoming
    // notes held on channel 4 as well.
    const std::pair<const char*, float> switches[] = {
        { "loopMode", 1.0f }, { "ccOnly", 1.0f }, { "ccOnly", 0.0f }, { "loopMode", 2.0f }, { "thru", 0.0f },
        { "thru", 1.0f }, { "loopMode", 0.0f }, { "loopMode", 3.0f }, { "loopMode", 1.0f }, { "thru", 0.0f } };

    process (true, { juce::MidiMessage::noteOn (4, 50, (juce::uint8) 80) });
    int key = 30;
    for (auto& [id, value] : switches)
    {
        roll (3000);
        set (id, value);
        process (true, { juce::MidiMessage::noteOn (4, key++, (juce::uint8) 80) });
        roll (3000);
    }

    // Stop: nothing at all may still sound, whatever thru held.
    set ("thru", 0.0f);
    process (false);
    process (false);
    EXPECT_EQ (notes.sounding(), 0);
    for (int n = 0; n < 128; ++n)
        if (notes.count[(size_t) n] != 0)
            ADD_FAILURE() << "note " << n << " still sounding";
}

TEST_F (LiveGeneration, LiveModesAllocateNothing)
{
    prepare (48000.0, 512);
    for (auto& lane : { "cc.1", "cc.2", "mod", "pitch" })
    {
        set (juce::String (lane) + ".c", 127.0f);
        set (juce::String (lane) + ".g", 127.0f);
    }
    for (auto* id : { "l.sq", "l.q", "p.2", "p.3", "n.e", "n.g" })
        set (id, 100.0f);
    set ("swingamount", 0.7f);

    process (true);
    std::size_t allocations = 0;

    for (int b = 0; b < 3000; ++b)
    {
        if (b == 1000) set ("loopMode", 1.0f);
        if (b == 2000) set ("loopMode", 2.0f);

        playHead.setPlaying (bpm, sampleRate, position, b % 700 != 699);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 30, (juce::uint8) 90), 3);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (b + 15) % 30), 300);
        {
            AllocationCounter::ScopedCount count;
            processor.processBlock (audio, midi);
            allocations += count.allocations();
        }
        position += blockSize;
    }

    EXPECT_EQ (allocations, 0u);
}

TEST_F (LiveGeneration, ControllerEventsWaitForRoomMadeWhenPrepared)
{
    for (auto& lane : { "cc.1", "mod" })
        set (juce::String (lane) + ".c", 127.0f);

    auto controllersIn = [] (const juce::MidiBuffer& buffer)
    {
        int count = 0;
        for (const auto m : buffer)
            count += m.getMessage().isController() ? 1 : 0;
        return count;
    };

    // Never prepared (a host that only scans): the lanes' events are dropped,
    // nothing is allocated for them, and the notes still come.
    auto& live = processor.getLiveGenerator();
    const LiveGenerator::Position rolling { 120.0, 0.0, true };
    midi.ensureSize (1 << 16);
    {
        AllocationCounter::ScopedCount count;
        live.renderFreestyle (midi, 512, rolling);
        EXPECT_EQ (count.allocations(), 0u);
    }
    EXPECT_EQ (controllersIn (midi), 0);
    EXPECT_FALSE (midi.isEmpty());
    EXPECT_EQ (live.getNumPendingLaneEvents(), 0);

    juce::Array<int> sounding;
    live.takeSoundingNotes (sounding, false);
    live.prepare (48000.0);
    midi.clear();
    live.renderFreestyle (midi, 512, rolling);
    EXPECT_GT (controllersIn (midi) + live.getNumPendingLaneEvents(), 0);
}
