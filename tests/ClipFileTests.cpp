// The MIDI files clips travel in: the bytes written for a drag, and what
// reading a dropped file takes, cuts and refuses.

#include <gtest/gtest.h>

#include "core/state/ClipFile.h"
#include "engine/SequenceText.h"
#include "MidiFileBytes.h"

using namespace MidiFileBytes;

namespace
{
    ClipFile::ReadResult readBytes (const Bytes& bytes, const juce::String& name = "clip.mid")
    {
        return ClipFile::read (bytes.data(), bytes.size(), name);
    }

    // Note 60 from 0 to 480 ticks at velocity 100 (the track's events only).
    Bytes oneNote()   { return Bytes { 0x00, 0x90, 0x3c, 0x64, 0x83, 0x60, 0x80, 0x3c, 0x00 } + endOfTrack(); }
}

TEST (ClipFile, writesTheClipFileOfAThreeEventLoopByteForByte)
{
    const auto bytes = ClipFile::toBytes (sequenceFromString (threeEventClipText));
    const auto expected = threeEventClipFile();

    ASSERT_EQ (bytes.getSize(), expected.size());
    EXPECT_EQ (0, std::memcmp (bytes.getData(), expected.data(), expected.size()));
}

TEST (ClipFile, scalesTimesToNineHundredSixtyTicksPerQuarterNote)
{
    struct Case { juce::uint16 division; double offTick; };
    for (const auto& c : { Case { 480, 960.0 }, Case { 960, 480.0 }, Case { 96, 4800.0 }, Case { 24, 19200.0 } })
    {
        const auto read = readBytes (file (0, c.division, { oneNote() }));
        ASSERT_TRUE (read.ok) << c.division << ": " << read.error;
        EXPECT_EQ (sequenceToString (read.sequence), "NOn:60:100:0|NOff:60:" + juce::String ((int) c.offTick) + "|")
            << c.division;
        EXPECT_TRUE (read.notice.isEmpty());
    }
}

TEST (ClipFile, takesTheFirstTrackWithNotesWhenTheFirstHoldsOnlyTempoAndMetre)
{
    const Bytes tempoTrack = Bytes { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,    // 120 bpm
                                     0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 } + endOfTrack();
    const Bytes otherNote = Bytes { 0x00, 0x90, 0x40, 0x50, 0x60, 0x80, 0x40, 0x00 } + endOfTrack();

    const auto read = readBytes (file (1, 480, { tempoTrack, oneNote(), otherNote }));
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (sequenceToString (read.sequence), "NOn:60:100:0|NOff:60:960|");

    // Without notes anywhere the first track is taken as it is.
    const auto metaOnly = readBytes (file (1, 480, { tempoTrack }));
    ASSERT_TRUE (metaOnly.ok);
    EXPECT_EQ (metaOnly.sequence.getNumEvents(), 3);
}

TEST (ClipFile, cutsWhatLiesBeyondTheLongestLoopAndSaysSo)
{
    // The longest loop: 128 beats of a whole note, 512 quarter notes, 491,520 ticks.
    // A note from quarter 511 to 513 and a note at 514.
    const Bytes events = Bytes { 0x9d, 0xf8, 0x40, 0x90, 0x3c, 0x64,     // 490560: note-on 60
                                 0x8f, 0x00, 0x80, 0x3c, 0x00,           // 492480: note-off 60
                                 0x87, 0x40, 0x90, 0x3e, 0x64,           // 493440: note-on 62
                                 0x83, 0x60, 0x80, 0x3e, 0x00 } + endOfTrack();

    const auto read = readBytes (file (0, 960, { events }), "long.mid");
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (sequenceToString (read.sequence), "NOn:60:100:490560|NOff:60:491520");
    EXPECT_TRUE (read.notice.contains ("\"long.mid\"")) << read.notice;
    EXPECT_TRUE (read.notice.contains ("cut")) << read.notice;

    // A note that ends where the longest loop ends is whole, and nothing is said.
    const Bytes toTheEnd = Bytes { 0x9d, 0xf8, 0x40, 0x90, 0x3c, 0x64,   // 490560: note-on 60
                                   0x87, 0x40, 0x80, 0x3c, 0x00 } + endOfTrack();   // 491520: note-off 60
    const auto whole = readBytes (file (0, 960, { toTheEnd }), "whole.mid");
    ASSERT_TRUE (whole.ok) << whole.error;
    EXPECT_EQ (sequenceToString (whole.sequence), "NOn:60:100:490560|NOff:60:491520|");
    EXPECT_TRUE (whole.notice.isEmpty()) << whole.notice;
}

TEST (ClipFile, refusesFilesItCannotTakeWithTheReasonAndTheName)
{
    Bytes manyEvents;
    for (int i = 0; i <= ClipFile::maxEvents; ++i)
        manyEvents.insert (manyEvents.end(), { 0x00, 0xb0, 0x01, 0x40 });

    struct Case { const char* what; Bytes bytes; const char* reason; };
    const Case cases[] = {
        { "text",            Bytes { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!' }, "not a MIDI file" },
        { "cut-off track",   [] { auto b = file (0, 960, { oneNote() }); b.resize (b.size() - 3); return b; }(), "not a MIDI file" },
        { "division 12",     file (0, 12, { oneNote() }), "division of 12" },
        { "SMPTE timing",    file (0, 0xe728, { oneNote() }), "SMPTE" },
        { "too many events", file (0, 960, { manyEvents + endOfTrack() }), "too many events" },
        { "too large",       Bytes ((size_t) ClipFile::maxFileBytes + 1, 0), "too large" },
    };

    for (const auto& c : cases)
    {
        const auto read = readBytes (c.bytes, "dropped.mid");
        EXPECT_FALSE (read.ok) << c.what;
        EXPECT_TRUE (read.error.contains (c.reason)) << c.what << ": " << read.error;
        EXPECT_TRUE (read.error.contains ("\"dropped.mid\"")) << c.what << ": " << read.error;
        EXPECT_EQ (read.sequence.getNumEvents(), 0) << c.what;
    }
}

TEST (ClipFile, leavesOutEventsWhoseDataBytesAreDamagedAndSaysSo)
{
    // The second note-on's velocity byte has its top bit set: the framework's
    // reader takes it as data all the same. At 96 per quarter: 0, 960, 960, 1920.
    // A system-exclusive event is left out without a word: clips have no use for it.
    const Bytes events = Bytes { 0x00, 0x90, 0x3c, 0x64, 0x60, 0x80, 0x3c, 0x00,
                                 0x00, 0x90, 0x3e, 0xe4, 0x60, 0x80, 0x3e, 0x00,
                                 0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7 } + endOfTrack();

    const auto read = readBytes (file (0, 96, { events }), "bent.mid");
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (sequenceToString (read.sequence), "NOn:60:100:0|NOff:60:960|NOff:62:1920|");
    EXPECT_TRUE (read.notice.contains ("\"bent.mid\" holds 1 damaged event")) << read.notice;
}

TEST (ClipFile, aNoteStartedTwiceInOneTickSoundsOnceAndReadsBackTheSame)
{
    // Note 60 twice at tick 0 (velocities 100 and 20), ended at 480 (960 per quarter).
    const Bytes events = Bytes { 0x00, 0x90, 0x3c, 0x64, 0x00, 0x90, 0x3c, 0x14,
                                 0x83, 0x60, 0x80, 0x3c, 0x00 } + endOfTrack();

    const auto read = readBytes (file (0, 960, { events }));
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (sequenceToString (read.sequence), "NOn:60:100:0|NOff:60:480|");

    // Through our own file and back: the same notes, no note-off gained.
    const auto bytes = ClipFile::toBytes (read.sequence);
    const auto again = ClipFile::read (bytes.getData(), bytes.getSize(), "again.mid");
    EXPECT_EQ (sequenceToString (again.sequence), "NOn:60:100:0|NOff:60:480|");
}
