// Loop mode's playback of the current loop against a play position.

#include <gtest/gtest.h>

#include "core/audio/LoopPlayback.h"
#include "engine/SequenceText.h"
#include "AllocationCounter.h"
#include "NoteLedger.h"

#include <array>
#include <thread>

namespace
{
    FlatLoop::Shared loopOf (const juce::String& text)
    {
        return FlatLoop::share (loopFromString (text));
    }

    struct Emitted
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    /** Plays blocks from a start position at a steady tempo and collects what comes out. */
    struct Player
    {
        explicit Player (const juce::String& loopText, double quarterNotes = 4.0)
            : loopQuarterNotes (quarterNotes)
        {
            playback.sampleRate = sampleRate;
            playback.install (loopOf (loopText));
        }

        std::vector<Emitted> play (int numBlocks, int blockSize)
        {
            std::vector<Emitted> out;
            for (int b = 0; b < numBlocks; ++b)
                playBlock (blockSize, out);
            return out;
        }

        void playBlock (int blockSize, std::vector<Emitted>& out)
        {
            juce::MidiBuffer midi;
            const auto blockStart = position;
            render (midi, blockSize);
            for (const auto m : midi)
                out.push_back ({ blockStart + m.samplePosition, m.getMessage() });
        }

        /** One block into `midi`, as the audio thread plays it. */
        void render (juce::MidiBuffer& midi, int blockSize)
        {
            const auto ppq = (double) position / sampleRate * bpm / 60.0;
            playback.renderBlock (midi, blockSize, bpm, ppq, true, loopQuarterNotes);
            position += blockSize;
        }

        double sampleRate = 48000.0, bpm = 120.0, loopQuarterNotes;
        juce::int64 position = 0;
        LoopPlayback playback;
    };

    juce::int64 sampleOfTick (double tick, double sampleRate = 48000.0, double bpm = 120.0)
    {
        return (juce::int64) std::floor (tick / 960.0 * 60.0 / bpm * sampleRate);
    }
}

TEST (LoopPlayback, PlaysEveryEventOnTimeOverSeveralPassesAtAnyBlockSize)
{
    // One bar of 4/4 at 120 BPM is 96000 samples at 48 kHz.
    const juce::String loop ("NOn:60:100:0|NOff:60:479|NOn:64:90:960|CC:16:40:1000|NOff:64:1919|NOn:67:80:3600|NOff:67:3839");
    const auto reference = sequenceFromString (loop);

    for (int blockSize : { 32, 64, 512, 1024, 999 })
    {
        Player player (loop);
        const auto passes = 3;
        const auto out = player.play ((int) (96000 * passes / blockSize), blockSize);

        const auto fullPasses = (int) ((96000 * passes / blockSize) * blockSize / 96000);
        ASSERT_GE ((int) out.size(), reference.getNumEvents() * fullPasses) << blockSize;

        for (size_t k = 0; k < out.size(); ++k)
        {
            const auto& expected = reference.getEventPointer ((int) (k % (size_t) reference.getNumEvents()))->message;
            const auto pass = (juce::int64) (k / (size_t) reference.getNumEvents());
            const auto expectedSample = pass * 96000 + sampleOfTick (expected.getTimeStamp());

            EXPECT_EQ (out[k].message.getRawData()[0], expected.getRawData()[0]) << "block " << blockSize << " event " << k;
            EXPECT_EQ (out[k].message.getRawData()[1], expected.getRawData()[1]) << "block " << blockSize << " event " << k;
            EXPECT_NEAR ((double) out[k].sample, (double) expectedSample, 1.0) << "block " << blockSize << " event " << k;
        }
    }
}

TEST (LoopPlayback, BlockSpanningTheLoopEndPlaysTheEndThenTheStart)
{
    Player player ("NOn:60:100:0|NOff:60:100|NOn:62:100:3830|NOff:62:3839");
    std::vector<Emitted> out;

    player.position = 96000 - 1000;     // 40 ticks before the loop end
    player.playBlock (2000, out);

    ASSERT_EQ (out.size(), 3u);
    EXPECT_TRUE (out[0].message.isNoteOn() && out[0].message.getNoteNumber() == 62);
    EXPECT_TRUE (out[1].message.isNoteOff() && out[1].message.getNoteNumber() == 62);
    EXPECT_TRUE (out[2].message.isNoteOn() && out[2].message.getNoteNumber() == 60);
    EXPECT_EQ (out[2].sample, 96000);
    EXPECT_LT (out[1].sample, out[2].sample);
}

TEST (LoopPlayback, EventAtTheWindowEndIsPlayedOnceInsideTheBlock)
{
    // 480 samples at 48 kHz and 120 BPM are exactly 9.6 ticks; put an event on a window end.
    Player player ("NOn:60:100:0|NOff:60:96|NOn:61:100:960|NOff:61:1000");
    std::vector<Emitted> out;
    for (int b = 0; b < 20; ++b)
        player.playBlock (480, out);

    int offsAt96 = 0;
    for (auto& e : out)
    {
        EXPECT_LT (e.sample % 480, 480);
        if (e.message.isNoteOff() && e.message.getNoteNumber() == 60)
            ++offsAt96;
    }
    EXPECT_EQ (offsAt96, 1);
}

TEST (LoopPlayback, NewLoopEndsTheOldLoopsNotesFirst)
{
    Player player ("NOn:60:100:0|NOff:60:3000");
    std::vector<Emitted> out;
    player.playBlock (512, out);
    ASSERT_EQ (out.size(), 1u);

    player.playback.install (loopOf ("NOn:72:100:0|NOff:72:100|NOn:74:100:2000|NOff:74:2100"));
    out.clear();
    player.playBlock (512, out);

    ASSERT_GE (out.size(), 1u);
    EXPECT_TRUE (out[0].message.isNoteOff());
    EXPECT_EQ (out[0].message.getNoteNumber(), 60);
    EXPECT_EQ (out[0].sample, 512);
}

TEST (LoopPlayback, JumpsOfThePlayHeadKeepTheLoopInPlaceAndReleaseNotes)
{
    Player player ("NOn:60:100:0|NOff:60:1900|NOn:62:100:1920|NOff:62:3839");
    std::vector<Emitted> out;
    player.playBlock (512, out);          // note 60 starts
    out.clear();

    // Jump to the middle of the loop, as a click on the ruler does.
    const juce::int64 jumpTo = 48000 - 512;     // one block before tick 1920
    player.position = jumpTo;
    player.playBlock (512, out);
    player.playBlock (512, out);

    // The note sounding before the jump ends at once; the loop goes on from the
    // new position, with note 62 at its place.
    ASSERT_GE (out.size(), 2u);
    EXPECT_TRUE (out[0].message.isNoteOff());
    EXPECT_EQ (out[0].message.getNoteNumber(), 60);
    EXPECT_EQ (out[0].sample, jumpTo);

    const auto on62 = std::find_if (out.begin(), out.end(), [] (const Emitted& e)
                                    { return e.message.isNoteOn() && e.message.getNoteNumber() == 62; });
    ASSERT_NE (on62, out.end());
    EXPECT_NEAR ((double) on62->sample, 48000.0, 1.0);

    // Cycle mode: play to the end of beat 2, jump back to 0; the loop starts again at once.
    Player cycle ("NOn:60:100:0|NOff:60:100|NOn:62:100:960|NOff:62:1060");
    std::vector<Emitted> cycled;
    for (int b = 0; b < 2; ++b)
    {
        cycle.position = 0;
        for (int i = 0; i < 47; ++i)     // 47 x 512 samples = a little under 1 bar / 2
            cycle.playBlock (512, cycled);
    }

    int noteOnsOf60 = 0;
    for (auto& e : cycled)
        if (e.message.isNoteOn() && e.message.getNoteNumber() == 60)
            ++noteOnsOf60;
    EXPECT_EQ (noteOnsOf60, 2);
}

TEST (LoopPlayback, BlockLongerThanTheLoopPlaysOnePass)
{
    // A one-beat loop without a note-on at its start, in a block of two beats.
    Player player ("CC:1:10:0|NOn:60:100:10|NOff:60:20", 1.0);
    std::vector<Emitted> out;
    player.playBlock (48000, out);

    EXPECT_LE (out.size(), 6u);
    EXPECT_GE (out.size(), 3u);
}

TEST (LoopPlayback, LoopsOfOddEighthsRepeatAtTheirOwnLength)
{
    // 7/8 with one bar: 3.5 quarter notes, 3360 ticks, 84000 samples.
    Player player ("NOn:60:100:0|NOff:60:100|NOn:62:100:3000|NOff:62:3100", 3.5);
    const auto out = player.play (84000 * 3 / 500, 500);

    std::vector<juce::int64> starts;
    for (auto& e : out)
        if (e.message.isNoteOn() && e.message.getNoteNumber() == 60)
            starts.push_back (e.sample);

    ASSERT_EQ (starts.size(), 3u);
    EXPECT_EQ (starts[1] - starts[0], 84000);
    EXPECT_EQ (starts[2] - starts[1], 84000);
}

TEST (LoopPlayback, StoppedOrEmptyPlaysNothing)
{
    LoopPlayback playback;
    playback.sampleRate = 44100.0;
    juce::MidiBuffer midi;
    playback.renderBlock (midi, 512, 120.0, 0.0, true, 4.0);
    EXPECT_TRUE (midi.isEmpty());

    playback.install (loopOf ("NOn:60:100:0|NOff:60:10"));
    playback.renderBlock (midi, 512, 120.0, 0.0, false, 4.0);
    EXPECT_TRUE (midi.isEmpty());

    // Nonsense tempo, block length or loop length: nothing, and no crash.
    playback.renderBlock (midi, 0, 120.0, 0.0, true, 4.0);
    playback.renderBlock (midi, 512, 0.0, 0.0, true, 4.0);
    playback.renderBlock (midi, 512, 120.0, std::nan (""), true, 4.0);
    playback.renderBlock (midi, 512, 120.0, 0.0, true, 0.0);
    EXPECT_TRUE (midi.isEmpty());
}

namespace
{
    void record (NoteLedger& ledger, const std::vector<Emitted>& events)
    {
        for (auto& e : events)
            ledger.apply (e.message, e.sample);
    }

    juce::MidiBuffer toBuffer (const juce::Array<int>& keys)
    {
        juce::MidiBuffer midi;
        for (auto key : keys)
            midi.addEvent (juce::MidiMessage (0x80 | (key >> 7), key & 0x7f, 0), 0);
        return midi;
    }
}

TEST (LoopPlayback, SendsNoteOffsOnlyForNotesItSounds)
{
    // A note that spans the start (or the place jumped to) has its note-off ahead
    // of the play position but its note-on behind it.
    const juce::String spanning ("NOn:60:100:0|NOff:60:1900|NOn:62:100:1920|NOff:62:3839");

    struct Case
    {
        const char* name;
        juce::String loop;
        double startTick;
        int changeAtBlock;      // -1: nothing changes
        double jumpToTick;      // negative: no jump at the change
        juce::String newLoop;   // empty: no new loop at the change
        double quarterNotes;
    };

    const Case cases[] = {
        { "start inside a note", spanning, 1000.0, -1, -1.0, {}, 4.0 },
        { "start inside a note on another channel", "NOn:60:100:0|NOff:60:1900", 1000.0, -1, -1.0, {}, 4.0 },
        { "jump into a note", spanning, 0.0, 10, 2500.0, {}, 4.0 },
        { "new loop while its first note would be half over", spanning, 0.0, 20,
          -1.0, "NOn:64:100:0|NOff:64:1500|NOn:65:100:2000|NOff:65:2500", 4.0 },
        { "a note that wraps over the loop end", "NOff:67:100|NOn:64:100:500|NOff:64:900|NOn:67:100:3000", 0.0, -1, -1.0, {}, 4.0 },
        { "a loop cut short ends its notes at the wrap", "NOn:60:100:0|NOff:60:2500|NOn:61:100:3000|NOff:61:3500", 0.0, -1, -1.0, {}, 2.0 },
        // A damaged or hand-written text may hold ticks before the loop's start.
        { "events before the loop's start", "NOff:103:-356236236|NOff:5:-356236236|NOff:57:6|NOn:5:57:6", 0.0, -1, -1.0, {}, 4.0 },
        { "a note-off on the end of a loop cut short", "NOn:0:60:4|NOff:0:960|NOff:28:1900", 0.0, -1, -1.0, {}, 1.0 },
        { "a loop cut short with a note it never ends", "CC:74:0:5|CC:74:111:8|NOn:0:74:12|CC:74:109:5792", 0.0, -1, -1.0, {}, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto loop = sequenceFromString (c.loop);

        // The same loop on channel 3, for the case that asks for another channel.
        if (juce::String (c.name).contains ("channel"))
            for (auto* e : loop)
                e->message.setChannel (3);

        Player player ({}, c.quarterNotes);
        player.playback.install (FlatLoop::share (FlatLoop::fromSequence (loop)));
        player.position = sampleOfTick (c.startTick);

        std::vector<Emitted> out;
        for (int b = 0; b < 400; ++b)
        {
            if (b == c.changeAtBlock)
            {
                if (c.jumpToTick >= 0.0)
                    player.position = sampleOfTick (c.jumpToTick);
                if (c.newLoop.isNotEmpty())
                    player.playback.install (loopOf (c.newLoop));
            }
            player.playBlock (512, out);
        }

        NoteLedger ledger;
        record (ledger, out);
        EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");

        // Stopping ends exactly what still sounds, each on its own channel.
        juce::Array<int> toEnd;
        player.playback.takeSoundingNotes (toEnd);
        ledger.apply (toBuffer (toEnd), player.position);
        EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
        EXPECT_EQ (ledger.sounding(), 0);

        // The loop did play, over more than one pass.
        EXPECT_GE (std::count_if (out.begin(), out.end(), [] (const Emitted& e) { return e.message.isNoteOn(); }), 2);
    }
}

TEST (LoopPlayback, AnEmptyLoopMadeCurrentEndsTheOldLoopsNotes)
{
    for (const bool stoppedBetween : { false, true })
    {
        SCOPED_TRACE (stoppedBetween ? "installed while stopped" : "installed while playing");
        Player player ("NOn:60:100:0|NOff:60:3000|NOn:64:100:10|NOff:64:3000");
        std::vector<Emitted> out;
        player.playBlock (512, out);
        ASSERT_EQ (out.size(), 2u);

        // A generation of rests.
        player.playback.install (std::make_shared<const FlatLoop>());

        if (stoppedBetween)
        {
            juce::MidiBuffer stopped;
            player.playback.renderBlock (stopped, 512, 120.0, 0.0, false, 4.0);
            EXPECT_TRUE (stopped.isEmpty());
        }

        out.clear();
        player.playBlock (512, out);
        ASSERT_EQ (out.size(), 2u);
        for (auto& e : out)
        {
            EXPECT_TRUE (e.message.isNoteOff());
            EXPECT_EQ (e.sample, player.position - 512);
        }
        EXPECT_TRUE (player.playback.soundingNotes.isEmpty());

        // Once: the empty loop plays nothing after that.
        out.clear();
        player.play (400, 512);
        EXPECT_TRUE (out.empty());
    }
}

TEST (LoopPlayback, HandOverNeitherAllocatesNorFreesOnTheAudioThread)
{
    const juce::String loops[] = { "NOn:60:100:0|NOff:60:3000|CC:16:40:1000",
                                   "NOn:62:100:0|NOff:62:900|NOn:63:100:1000|NOff:63:1900",
                                   "NOn:64:100:0|NOff:64:3839" };

    Player player (loops[0]);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 12);
    std::vector<int> notesOn;

    std::size_t allocations = 0, deallocations = 0;
    auto playCounted = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            {
                AllocationCounter::ScopedCount count;
                player.render (midi, 512);
                allocations += count.allocations();
                deallocations += count.deallocations();
            }
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    notesOn.push_back (m.getMessage().getNoteNumber());
        }
    };

    playCounted (10);
    for (int round = 0; round < 6; ++round)
    {
        // Each new loop from its start, as after a jump back.
        player.playback.install (loopOf (loops[(round + 1) % 3]));
        player.position = 0;
        playCounted (100);

        juce::Array<int> collected;
        collected.ensureStorageAllocated (64);
        AllocationCounter::ScopedCount count;
        player.playback.takeSoundingNotes (collected);
        allocations += count.allocations();
        deallocations += count.deallocations();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);

    // Every loop handed over did play, in turn.
    const std::vector<int> expected { 60, 62, 63, 64, 60, 62, 63, 64, 60 };
    EXPECT_EQ (notesOn, expected);

    // The loops played before are freed on this side.
    AllocationCounter::ScopedCount count;
    player.playback.releaseRetiredLoops();
    if (AllocationCounter::isAvailable())
    {
        EXPECT_GT (count.deallocations(), 0u);
    }
}

TEST (LoopPlayback, TheInstalledLoopIsTheOneInstalledLastWhetherPlayedOrNot)
{
    const auto a = loopOf ("NOn:60:100:0|NOff:60:100");
    const auto b = loopOf ("NOn:62:100:0|NOff:62:100");
    const auto c = loopOf ("NOn:64:100:0|NOff:64:100");

    LoopPlayback playback;
    playback.sampleRate = 48000.0;
    ASSERT_NE (playback.getInstalledLoop(), nullptr);
    EXPECT_EQ (playback.getInstalledLoop()->getNumEvents(), 0);

    playback.install (a);
    EXPECT_EQ (playback.getInstalledLoop(), a);

    juce::MidiBuffer midi;
    playback.renderBlock (midi, 512, 120.0, 0.0, true, 4.0);
    EXPECT_EQ (playback.getInstalledLoop(), a);

    // Two installs before the next block: the installed and the playing loop are the last.
    playback.install (b);
    playback.install (c);
    EXPECT_EQ (playback.getInstalledLoop(), c);

    midi.clear();
    playback.renderBlock (midi, 512, 120.0, 0.0, true, 4.0);
    std::vector<juce::String> played;
    for (const auto m : midi)
        played.push_back (m.getMessage().getDescription());
    const std::vector<juce::String> expected { "Note off C3 Velocity 0 Channel 1", "Note on E3 Velocity 100 Channel 1" };
    EXPECT_EQ (played, expected);
}

TEST (LoopPlayback, InstallsAndReadsOnOtherThreadsNeverDisturbPlayback)
{
    const juce::String texts[] = { "NOn:60:100:0|NOff:60:900|NOn:61:100:1000|NOff:61:3000",
                                   "NOn:62:100:500|NOff:62:3500|CC:16:1:700",
                                   "",
                                   "NOn:63:100:0|NOff:63:100|NOn:64:100:200|NOff:64:300|NOn:65:100:3800|NOff:65:3839" };
    juce::StringArray known;
    for (auto& t : texts)
        known.add (loopToString (loopFromString (t)));

    Player player (texts[0]);
    constexpr int installs = 400;
    std::atomic<int> installed { 0 };
    std::atomic<bool> readsMatched { true };

    std::thread installer ([&]
    {
        for (int i = 0; i < installs; ++i)
        {
            player.playback.install (loopOf (texts[i % 4]));
            if (i % 7 == 0)
                player.playback.releaseRetiredLoops();
            ++installed;
        }
    });

    std::thread reader ([&]
    {
        while (installed.load() < installs)
            if (! known.contains (loopToString (*player.playback.getInstalledLoop())))
                readsMatched = false;
    });

    NoteLedger ledger;
    std::vector<Emitted> out;
    auto playOne = [&]
    {
        out.clear();
        player.playBlock (128, out);
        record (ledger, out);
    };

    // Plays while the loops come in, then long enough for the last to go round.
    while (installed.load() < installs)
        playOne();
    for (int b = 0; b < 1600; ++b)
        playOne();

    installer.join();
    reader.join();

    EXPECT_TRUE (readsMatched.load());
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (loopToString (*player.playback.getInstalledLoop()), known[(installs - 1) % 4]);

    juce::Array<int> toEnd;
    player.playback.takeSoundingNotes (toEnd);
    ledger.apply (toBuffer (toEnd), player.position);
    EXPECT_EQ (ledger.sounding(), 0);
}

namespace
{
    FlatLoop::Event eventOf (int tick, int status, int data1, int data2)
    {
        return { tick, { (juce::uint8) status, (juce::uint8) data1, (juce::uint8) data2 } };
    }

    /** A loop crowded at its start: `notes` notes on (each its own channel and
        key), `controllers` controller messages, then the notes off, all at tick 0;
        one more note at tick 960 so later passes can be told apart. */
    FlatLoop::Events crowdedLoop (int notes, int controllers)
    {
        FlatLoop::Events events;
        events.reserve ((size_t) (2 * notes + controllers + 2));
        for (int n = 0; n < notes; ++n)
            events.push_back (eventOf (0, 0x90 | (n / 128), n % 128, 100));
        for (int c = 0; c < controllers; ++c)
            events.push_back (eventOf (0, 0xb0 | (c % 16), (c / 16) % 120, c % 128));
        for (int n = 0; n < notes; ++n)
            events.push_back (eventOf (0, 0x80 | (n / 128), n % 128, 0));
        events.push_back (eventOf (960, 0x90, 60, 90));
        events.push_back (eventOf (1000, 0x80, 60, 0));
        return events;
    }

    bool sameEvent (const juce::MidiMessage& m, const FlatLoop::Event& e)
    {
        return m.getRawDataSize() == 3 && m.getRawData()[0] == e.bytes[0] && m.getRawData()[1] == e.bytes[1]
                && m.getRawData()[2] == e.bytes[2];
    }
}

TEST (LoopPlayback, ThousandsOfEventsAtOneTickGoOutABoundedNumberPerBlockInOrder)
{
    // The most a block may send: everywhere, and through the LV2 port.
    const std::pair<int, int> cases[] { { 10000, 2048 }, { 100000, 2048 }, { 10000, 320 } };

    for (const auto& [controllers, limit] : cases)
    {
        const auto events = crowdedLoop (300, controllers);
        Player player ("", 4.0);
        player.playback.setMaxEventsPerBlock (limit);
        player.playback.install (FlatLoop::share (FlatLoop (events)));

        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) MidiBlockOutput::capacity * 9);
        NoteLedger ledger;
        size_t next = 0;
        std::size_t allocations = 0;
        int blocks = 0;

        // Half a loop, past the note at tick 960 (block 47 of 512 samples at 48 kHz, 120 BPM).
        while (player.position < 48000)
        {
            midi.clear();
            const auto blockStart = player.position;
            {
                AllocationCounter::ScopedCount count;
                player.render (midi, 512);
                allocations += count.total();
            }
            ++blocks;

            ASSERT_LE (midi.getNumEvents(), limit) << controllers << " block " << blocks;
            ledger.apply (midi, blockStart);

            for (const auto m : midi)
            {
                ASSERT_LT (next, events.size());
                ASSERT_TRUE (sameEvent (m.getMessage(), events[next]))
                    << controllers << ": event " << next << " came out as " << m.getMessage().getDescription();
                ++next;
            }
        }

        // Everything due at tick 0 came out, in the loop's order, then the note at 960.
        EXPECT_EQ (next, events.size()) << controllers;
        EXPECT_EQ (ledger.sounding(), 0) << controllers;
        EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
        EXPECT_EQ (allocations, 0u) << controllers;

        // The bound is what makes it take several blocks.
        EXPECT_GE (blocks * limit, (int) events.size() - 2);
    }
}

TEST (LoopPlayback, ABlockLooksAtABoundedNumberOfEventsWhateverTheLoopHolds)
{
    // Note-offs of notes that never sounded are passed over without output: what
    // bounds a block here is the count of events it looks at, which nextIndex shows.
    FlatLoop::Events events;
    for (int k = 0; k < 1000000; ++k)
        events.push_back (eventOf (0, 0x80, k % 128, 0));
    events.push_back (eventOf (0, 0x90, 60, 100));
    events.push_back (eventOf (100, 0x80, 60, 0));

    Player player ("", 4.0);
    player.playback.install (FlatLoop::share (FlatLoop (std::move (events))));

    NoteLedger ledger;
    auto previous = 0, furthest = 0, noteOns = 0;
    for (int b = 0; b < 150; ++b)
    {
        juce::MidiBuffer midi;
        const auto blockStart = player.position;
        player.render (midi, 512);
        ledger.apply (midi, blockStart);
        for (const auto m : midi)
            noteOns += m.getMessage().isNoteOn() ? 1 : 0;

        const auto index = player.playback.nextIndex;
        if (index >= previous)
        {
            EXPECT_LE (index - previous, LoopPlayback::maxEventsExaminedPerBlock) << "block " << b;
        }
        previous = index;
        furthest = juce::jmax (furthest, index);
    }

    // The note after them was reached, played and ended.
    EXPECT_GT (furthest, 1000000 - LoopPlayback::maxEventsExaminedPerBlock);
    EXPECT_EQ (noteOns, 1);
    EXPECT_EQ (ledger.sounding(), 0);
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty());
}

TEST (LoopPlayback, WhatIsStillDueWhenTheNextPassBeginsIsLetGoWithItsNotesEnded)
{
    // One quarter note (960 ticks, 94 blocks of 512 samples) cannot carry
    // 300,000 events at its start: the next pass begins before they are out.
    const auto events = crowdedLoop (200, 300000);
    Player player ("", 1.0);
    player.playback.install (FlatLoop::share (FlatLoop (events)));

    NoteLedger ledger;
    std::vector<juce::MidiMessage> passStarts;
    for (int b = 0; b < 94 * 3; ++b)
    {
        juce::MidiBuffer midi;
        const auto blockStart = player.position;
        player.render (midi, 512);
        ASSERT_LE (midi.getNumEvents(), MidiBlockOutput::capacity);
        ledger.apply (midi, blockStart);

        for (const auto m : midi)
            if (sameEvent (m.getMessage(), events[0]))
                passStarts.push_back (m.getMessage());

        // No more notes sound than the loop has.
        ASSERT_LE (ledger.sounding(), 200);
    }

    // Each pass began from its first event, and the notes of the pass before ended.
    EXPECT_GE (passStarts.size(), 3u);
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");

    juce::Array<int> sounding;
    player.playback.takeSoundingNotes (sounding);
    EXPECT_EQ (ledger.sounding(), sounding.size());
}

// A block's outgoing MIDI collected in order and merged into the host's buffer at once.

namespace MidiBlockOutputTest
{
    struct Timed
    {
        int sample;
        juce::uint8 controller;
    };

    juce::MidiBuffer bufferOf (const std::vector<Timed>& events)
    {
        juce::MidiBuffer midi;
        for (auto& e : events)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, e.controller, 0), e.sample);
        return midi;
    }

    std::vector<std::pair<int, int>> contentsOf (const juce::MidiBuffer& midi)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto m : midi)
            out.emplace_back (m.samplePosition, m.getMessage().getControllerNumber());
        return out;
    }
}

TEST (MidiBlockOutput, MergesAsAddingEachEventToTheBufferWould)
{
    using namespace MidiBlockOutputTest;
    // What MidiBuffer::addEvent makes of the same events, one at a time, is the
    // reference: ours go after the buffer's own events of the same time.
    struct Case { const char* name; std::vector<Timed> existing, ours; };
    const Case cases[] {
        { "empty buffer",            {},                                  { { 0, 1 }, { 0, 2 }, { 5, 3 } } },
        { "all before ours",         { { 0, 10 }, { 2, 11 } },            { { 3, 1 }, { 9, 2 } } },
        { "all after ours",          { { 50, 10 }, { 60, 11 } },          { { 0, 1 }, { 7, 2 } } },
        { "same times, interleaved", { { 0, 10 }, { 4, 11 }, { 4, 12 }, { 9, 13 } },
                                     { { 0, 1 }, { 4, 2 }, { 4, 3 }, { 6, 4 }, { 9, 5 }, { 20, 6 } } },
        { "nothing of ours",         { { 1, 10 } },                       {} },
    };

    for (auto& c : cases)
    {
        auto expected = bufferOf (c.existing);
        for (auto& e : c.ours)
            expected.addEvent (juce::MidiMessage::controllerEvent (1, e.controller, 0), e.sample);

        auto merged = bufferOf (c.existing);
        MidiBlockOutput output;
        for (auto& e : c.ours)
        {
            const juce::uint8 bytes[] { 0xb0, e.controller, 0 };
            ASSERT_TRUE (output.add (bytes, 3, e.sample));
        }
        output.merge (merged);

        EXPECT_EQ (contentsOf (merged), contentsOf (expected)) << c.name;
        EXPECT_TRUE (output.isEmpty()) << c.name;
    }
}

TEST (MidiBlockOutput, HoldsAFixedNumberInOrderAndMergesWithoutAllocating)
{
    MidiBlockOutput output;
    const juce::uint8 bytes[] { 0xb0, 7, 1 };

    for (int k = 0; k < MidiBlockOutput::capacity; ++k)
        ASSERT_TRUE (output.add (bytes, 3, 100 - k)) << k;   // later offsets going back stay in order

    EXPECT_FALSE (output.add (bytes, 3, 0));
    EXPECT_EQ (output.size(), MidiBlockOutput::capacity);

    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) (MidiBlockOutput::capacity + 1) * 9);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 0);

    AllocationCounter::ScopedCount count;
    output.merge (midi);
    EXPECT_EQ (count.total(), 0u);

    EXPECT_EQ (midi.getNumEvents(), MidiBlockOutput::capacity + 1);
    auto previous = -1;
    for (const auto m : midi)
    {
        EXPECT_GE (m.samplePosition, previous);
        previous = m.samplePosition;
    }
    EXPECT_EQ (midi.getFirstEventTime(), 0);
    EXPECT_EQ (midi.getLastEventTime(), 100);
}
