/*
 * Reads a text dump of timed MIDI events and checks a recording taken from a host against the MIDI
 * clock recorded with it. readClock must succeed first: it finds the Start, collects clock ticks
 * up to the Stop and gives each tick a beat. It also sets framesPerBeat, stopFrame and
 * toleranceBeats, which beatOf and every later check rely on. checkLoop matches the recorded notes
 * against a loop repeated pass after pass, and checkFreestyle checks that note-ons land on a grid;
 * both then run checkPairingAndStop. Findings pile up in problems and summary, and a check returns
 * true only while problems is empty.
 */
#include "HostRecordingCheck.h"

#include <cmath>

namespace
{
    // Loop timestamps are in these ticks, so a timestamp of 480 is half a beat.
    constexpr double ticksPerBeat = 960.0;
    // Each check adds at most this many problem lines of its own, so a badly broken recording does
    // not flood the report.
    constexpr int maxProblemLines = 25;

    bool isNoteOn (const juce::MidiMessage& m)   { return m.isNoteOn(); }
    // Passing true also counts a note-on with velocity 0 as a note-off, while isNoteOn rejects it,
    // so such a message is only ever treated as an end.
    bool isNoteOff (const juce::MidiMessage& m)  { return m.isNoteOff (true); }

    juce::String beatText (double beat)          { return juce::String (beat, 3); }
}

// Keeps lines of the form "frame: status data…" with hex bytes, for example "1024: 90 3c 64" gives
// a note-on at frame 1024; every other line is skipped.
juce::Array<HostRecordingCheck::Event> HostRecordingCheck::parseDump (const juce::String& text)
{
    juce::Array<Event> result;

    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();
        const auto colon = line.indexOfChar (':');
        // The text before the colon must be a non-empty decimal frame number.
        if (colon <= 0 || ! line.substring (0, colon).containsOnly ("0123456789"))
            continue;

        auto tokens = juce::StringArray::fromTokens (line.substring (colon + 1), " \t", {});
        tokens.removeEmptyStrings();
        if (tokens.isEmpty() || tokens[0].length() != 2 || ! tokens[0].containsOnly ("0123456789abcdefABCDEF"))
            continue;

        const auto status = (juce::uint8) tokens[0].getHexValue32();
        // A lone data byte or a SysEx start is dropped rather than guessed at.
        if (status < 0x80 || status == 0xf0)
            continue;

        // The status decides the byte count, for example 3 for 0x90 and 1 for 0xf8; a line with
        // too few tokens is skipped, and extra tokens are ignored.
        const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
        if (tokens.size() < length)
            continue;

        juce::uint8 bytes[3] = {};
        for (int i = 0; i < length; ++i)
            bytes[i] = (juce::uint8) tokens[i].getHexValue32();

        Event e;
        e.frame = (double) line.substring (0, colon).getLargeIntValue();
        e.message = juce::MidiMessage (bytes, length);
        result.add (e);
    }

    return result;
}

HostRecordingCheck::HostRecordingCheck (juce::Array<Event> recording, Settings settingsToUse)
    : events (std::move (recording)), settings (settingsToUse)
{
    // A stable sort keeps events that share a frame in dump order, so a note-off followed by a
    // note-on on one frame still pairs correctly.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.frame < b.frame; });
}

bool HostRecordingCheck::readClock()
{
    int start = -1;
    // Only the first Start counts.
    for (int i = 0; i < events.size() && start < 0; ++i)
        if (events[i].message.getRawData()[0] == 0xfa)
            start = i;

    if (start < 0)
    {
        problems.add ("the recording has no MIDI Start: the transport never rolled from 0");
        return false;
    }

    juce::Array<double> clocks;
    int stop = -1;
    // Only ticks between that Start and the first Stop after it are collected.
    for (int i = start + 1; i < events.size() && stop < 0; ++i)
    {
        const auto status = events[i].message.getRawData()[0];
        if (status == 0xf8)
            clocks.add (events[i].frame);
        else if (status == 0xfc)
            stop = i;
    }

    if (stop < 0)
    {
        problems.add ("the recording has no MIDI Stop: the transport did not stop while recording");
        return false;
    }

    // At 24 ticks per quarter note, 48 ticks make two beats.
    if (clocks.size() < 48)
    {
        problems.add ("only " + juce::String (clocks.size()) + " clock ticks: the transport rolled less than two beats");
        return false;
    }

    // Each tick's beat from the spacing to the one before; irregular spacings are
    // cycles the transport skipped or repeated.
    const auto expectedSpacing = settings.sampleRate * 60.0 / (settings.bpm * 24.0);
    int irregular = 0;
    clockBeats.clearQuick();
    clockBeats.add (0.0);
    for (int k = 1; k < clocks.size(); ++k)
    {
        // Gaps are rounded to whole ticks, so a skipped cycle still advances the beat. For
        // example, at 44100 Hz and 120 BPM the spacing is 918.75 frames, and a gap of 1837 rounds
        // to 2 ticks, adding 1/12 beat. Any gap more than one frame from the expected spacing
        // counts as irregular.
        const auto ticks = std::round ((clocks[k] - clocks[k - 1]) / expectedSpacing);
        clockBeats.add (clockBeats.getLast() + ticks / 24.0);
        if (std::abs (clocks[k] - clocks[k - 1] - expectedSpacing) > 1.0)
            ++irregular;
    }

    // Skipped cycles make the spacing a little short now and then; more than a few
    // are not a tempo.
    const auto spacing = (clocks.getLast() - clocks.getFirst()) / juce::jmax (1.0, clockBeats.getLast() * 24.0);
    // The average spacing over all counted ticks must be within 1% of the set tempo.
    if (std::abs (spacing - expectedSpacing) > expectedSpacing * 0.01)
        problems.add ("the clock runs at " + juce::String (settings.sampleRate * 60.0 / (spacing * 24.0), 2)
                      + " BPM, the run was set to " + juce::String (settings.bpm, 2));

    clockFrames = clocks;
    framesPerBeat = expectedSpacing * 24.0;
    stopFrame = events[stop].frame;
    // The tolerance is one block expressed in beats, so an event may land anywhere inside the
    // block that should hold it.
    toleranceBeats = settings.blockSize / framesPerBeat + 1.0e-6;

    // The Start should arrive within one block of the first tick.
    if (std::abs (events[start].frame - clocks.getFirst()) > settings.blockSize)
        problems.add ("the MIDI Start is " + juce::String (events[start].frame - clocks.getFirst(), 0)
                      + " frames away from the first clock tick");

    summary.add ("transport: beat 0 at frame " + juce::String (clocks.getFirst(), 0) + ", stopped at beat "
                 + beatText (beatOf (stopFrame)) + "; " + juce::String (irregular) + " of "
                 + juce::String (clocks.size() - 1) + " clock intervals irregular (skipped cycles)");
    return problems.isEmpty();
}

// Needs a successful readClock, since it reads the stored ticks; a frame before the first tick
// gives a negative beat.
double HostRecordingCheck::beatOf (double frame) const
{
    // The last tick at or before the frame, or the first tick for frames before it.
    const auto after = std::upper_bound (clockFrames.begin(), clockFrames.end(), frame);
    const auto k = juce::jmax (0, (int) std::distance (clockFrames.begin(), after) - 1);
    return clockBeats[k] + (frame - clockFrames[k]) / framesPerBeat;
}

juce::Array<HostRecordingCheck::Event> HostRecordingCheck::notesOnly() const
{
    juce::Array<Event> notes;
    for (const auto& e : events)
        if (isNoteOn (e.message) || isNoteOff (e.message))
            notes.add (e);
    return notes;
}

void HostRecordingCheck::checkPairingAndStop()
{
    // As a receiver hears it: a note-on starts a key, a note-off ends it.
    std::array<bool, 16 * 128> sounding {};
    // The key combines channel and note, giving 16 × 128 slots for channels 1 to 16.
    int endedByStop = 0, lines = 0;

    auto report = [this, &lines] (const juce::String& text)
    {
        if (lines++ < maxProblemLines)
            problems.add (text);
    };

    for (const auto& e : notesOnly())
    {
        const auto key = (size_t) ((e.message.getChannel() - 1) * 128 + e.message.getNoteNumber());
        const auto where = "note " + juce::String (e.message.getNoteNumber()) + " at beat " + beatText (beatOf (e.frame));

        if (isNoteOn (e.message))
        {
            if (e.frame >= stopFrame)
                report ("note-on after the transport stopped: " + where);
            if (sounding[key])
                report ("note-on while the same note still sounds: " + where);
            sounding[key] = true;
        }
        else
        {
            if (! sounding[key])
                report ("note-off without a note-on: " + where);
            sounding[key] = false;

            // A note-off within one block either side of the Stop counts as ended by the stop.
            if (e.frame >= stopFrame - settings.blockSize && e.frame <= stopFrame + settings.blockSize)
                ++endedByStop;
        }

        // This is reported for a note-on or a note-off, in addition to any pairing problem.
        if (e.frame > stopFrame + 2 * settings.blockSize)
            report ("note event more than two blocks after the stop: " + where);
    }

    for (size_t key = 0; key < sounding.size(); ++key)
        if (sounding[key])
            report ("note " + juce::String ((int) key % 128) + " (channel " + juce::String ((int) key / 128 + 1)
                    + ") still sounds after the transport stopped");

    summary.add (juce::String (endedByStop) + " note-offs at the stop");
}

// Builds the note events the loop should have produced up to the Stop, then matches each one to
// the nearest unused recorded note of the same number and kind within tolerance. Recorded notes
// left unmatched are reported, except note-offs at the stop.
bool HostRecordingCheck::checkLoop (const juce::MidiMessageSequence& loop)
{
    if (! readClock())
        return false;

    struct Expected
    {
        double beat;
        int note, velocity;
        bool on, optional;
        int pass;
    };

    const auto loopBeats = settings.loopBeats;
    const auto stopBeat = beatOf (stopFrame);
    // The small margin keeps a stop that lands exactly on a pass boundary from losing a whole pass
    // to rounding.
    const auto passes = (int) std::floor (stopBeat / loopBeats + 1.0e-9);

    juce::Array<Expected> expected;
    for (int pass = 0; pass * loopBeats < stopBeat; ++pass)
    {
        for (const auto* holder : loop)
        {
            const auto& m = holder->message;
            if (! isNoteOn (m) && ! isNoteOff (m))
                continue;

            // For example, with a 4-beat loop in pass 2, a timestamp of 480 gives beat 8.5.
            const auto beat = pass * loopBeats + m.getTimeStamp() / ticksPerBeat;
            if (beat >= stopBeat)
                continue;

            // Right at the stop either answer is fine: the host may or may not
            // have run that block.
            expected.add ({ beat, m.getNoteNumber(), (int) m.getVelocity(), isNoteOn (m),
                            beat >= stopBeat - toleranceBeats, pass });
        }
    }

    auto notes = notesOnly();
    juce::Array<bool> used;
    // Marks each recorded note so it can answer at most one expected event.
    used.insertMultiple (0, false, notes.size());

    int lines = 0, matchedOns = 0;
    double worstFrames = 0.0;
    auto report = [this, &lines] (const juce::String& text)
    {
        if (lines++ < maxProblemLines)
            problems.add (text);
    };

    for (const auto& x : expected)
    {
        int best = -1;
        // The search starts at the tolerance, so nothing farther away can match; with <=, a later
        // note at the same distance replaces an earlier one.
        double bestDistance = toleranceBeats;

        for (int i = 0; i < notes.size(); ++i)
        {
            const auto& m = notes[i].message;
            if (used[i] || m.getNoteNumber() != x.note || isNoteOn (m) != x.on)
                continue;

            const auto distance = std::abs (beatOf (notes[i].frame) - x.beat);
            if (distance <= bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }

        const auto what = juce::String (x.on ? "note-on " : "note-off ") + juce::String (x.note)
                          + " at beat " + beatText (x.beat) + " (pass " + juce::String (x.pass + 1) + ")";

        if (best < 0)
        {
            if (! x.optional)
                report ("missing " + what);
            continue;
        }

        used.set (best, true);
        // Tracks the largest timing error among matches, in frames, for the summary.
        worstFrames = juce::jmax (worstFrames, bestDistance * framesPerBeat);

        const auto& m = notes[best].message;
        if (m.getChannel() != 1)
            report (what + " came on channel " + juce::String (m.getChannel()));

        if (x.on)
        {
            ++matchedOns;
            if ((int) m.getVelocity() != x.velocity)
                report (what + " has velocity " + juce::String ((int) m.getVelocity()) + ", the loop says "
                        + juce::String (x.velocity));
        }
    }

    // Recorded notes that no expected event took: a note-on is always reported, and a note-off
    // only when it is away from the stop.
    for (int i = 0; i < notes.size(); ++i)
    {
        if (used[i])
            continue;

        const auto& m = notes[i].message;
        const auto where = juce::String (m.getNoteNumber()) + " at beat " + beatText (beatOf (notes[i].frame));

        // Notes still sounding are ended by the first stopped block.
        const auto atStop = notes[i].frame >= stopFrame - settings.blockSize
                            && notes[i].frame <= stopFrame + settings.blockSize;

        if (isNoteOn (m))
            report ("note-on " + where + " is not in the loop at that beat");
        else if (! atStop)
            report ("note-off " + where + " is not in the loop at that beat");
    }

    // Enough whole passes are needed to show that the loop repeats.
    if (passes < settings.minLoops)
        report ("the transport stopped after " + juce::String (passes) + " whole passes of the loop; "
                + juce::String (settings.minLoops) + " are needed to see it repeat");

    if (matchedOns == 0)
        report ("no loop note was played");

    summary.add (juce::String (matchedOns) + " loop note-ons in " + juce::String (passes) + " whole passes and "
                 + beatText (stopBeat - passes * loopBeats) + " beats, each within "
                 + juce::String (juce::roundToInt (worstFrames)) + " frames of its beat (tolerance "
                 + juce::String (settings.blockSize) + ")");

    checkPairingAndStop();
    return problems.isEmpty();
}

// Checks that every note-on falls within one block of a grid line and arrives on channel 1, and
// that at least minNotes were played.
bool HostRecordingCheck::checkFreestyle()
{
    if (! readClock())
        return false;

    int noteOns = 0, lines = 0;
    double worstTicks = 0.0;
    const auto toleranceTicks = toleranceBeats * ticksPerBeat;

    for (const auto& e : notesOnly())
    {
        if (! isNoteOn (e.message))
            continue;

        ++noteOns;
        const auto ticks = beatOf (e.frame) * ticksPerBeat;
        // The distance to the nearest multiple of the grid; for example, with a grid of 240, tick
        // 250 is 10 off.
        const auto offGrid = std::abs (ticks - settings.gridTicks * std::round (ticks / settings.gridTicks));
        worstTicks = juce::jmax (worstTicks, offGrid);

        if (offGrid > toleranceTicks && lines++ < maxProblemLines)
            problems.add ("note-on " + juce::String (e.message.getNoteNumber()) + " at beat " + beatText (beatOf (e.frame))
                          + " is " + juce::String (offGrid, 1) + " ticks off the grid of "
                          + juce::String (settings.gridTicks) + " ticks");

        if (e.message.getChannel() != 1 && lines++ < maxProblemLines)
            problems.add ("note-on " + juce::String (e.message.getNoteNumber()) + " came on channel "
                          + juce::String (e.message.getChannel()));
    }

    if (noteOns < settings.minNotes)
        problems.add ("only " + juce::String (noteOns) + " notes in Freestyle, expected at least "
                      + juce::String (settings.minNotes));

    summary.add (juce::String (noteOns) + " Freestyle note-ons, each within " + juce::String (worstTicks, 1)
                 + " ticks of the grid of " + juce::String (settings.gridTicks) + " (tolerance "
                 + juce::String (toleranceTicks, 1) + ")");

    checkPairingAndStop();
    return problems.isEmpty();
}
