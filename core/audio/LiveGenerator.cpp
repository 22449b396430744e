#include "LiveGenerator.h"
#include "engine/MusicalTime.h"

namespace
{
    constexpr double ticksPerQuarterNote = MusicalTime::ticksPerQuarterNote;

    // A glide writes at most one message per tick of its note: room for every lane.
    constexpr int laneScratchBytes = 3840 * 2 * 16;

    // More sequences than lanes still waiting means events of an older step are
    // stuck; the whole backlog goes rather than growing without end.
    constexpr int maxPendingSequences = 10;

    constexpr int triggerBufferBytes = 1 << 17;
}

LiveGenerator::LiveGenerator (NoteCreator& creator, juce::Array<CCGenerator>& lanes,
                              CCGenerator& modLane, CCGenerator& pitchLane)
    : noteCreator (&creator),
      liveTables (creator),
      ccLanes (&lanes),
      modWheelLane (&modLane),
      pitchBendLane (&pitchLane)
{
    liveNotes.ensureStorageAllocated (NoteCreator::maxNotesPerStep);
    stepNotes.ensureStorageAllocated (NoteCreator::maxNotesPerStep);
    static_assert (decltype (triggeredNotes)::getCapacity() == maxTriggeredNotes, "one limit");
    laneScratch.ensureSize (laneScratchBytes);
    // As much as a block's input can bring, with the block callback's own events.
    triggerOut.ensureSize (triggerBufferBytes);
    thruCopy.ensureSize (triggerBufferBytes);
}

void LiveGenerator::setParameters (const std::atomic<float>& loopLengthValue, const std::atomic<float>& ccOnlyValue)
{
    loopLengthParameter = &loopLengthValue;
    ccOnlyParameter = &ccOnlyValue;
}

void LiveGenerator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    laneEvents.reserve ((size_t) maxLaneEvents);
}

bool LiveGenerator::begin (const Position& position, double& samplesPerBeat, double& ticksPerSample, int& loopTicks)
{
    // A tempo of 0 or less has no beats to place steps on.
    if (! position.isPlaying || ! (position.bpm > 0.0) || ! std::isfinite (position.ppq) || sampleRate <= 0.0
         || loopLengthParameter == nullptr)
        return false;

    samplesPerBeat = sampleRate / (position.bpm / 60.0);
    ticksPerSample = ticksPerQuarterNote / samplesPerBeat;
    loopTicks = juce::jmax (1, (int) loopLengthParameter->load()) * (int) ticksPerQuarterNote;

    currentTick = position.ppq * ticksPerQuarterNote;

    if (restart && currentTick > 0.0)
    {
        // Align the first step to the next line of the note grid: the shortest
        // length that has a weight.
        liveTables.update();
        const auto weights = liveTables.getLengthWeights();
        int grid = (int) ticksPerQuarterNote;
        for (size_t k = 0; k < weights.size(); ++k)
        {
            if (weights[k] != 0)
            {
                grid = juce::jmax (1, (int) (ticksPerQuarterNote / NoteCreator::lengthDivisors[k]));
                break;
            }
        }

        const auto next = (juce::uint64) ((double) grid + currentTick - (double) (juce::int64) std::fmod (currentTick, (double) grid));
        nextStepTick = noteOffTick = next;
        restart = false;
    }

    return true;
}

void LiveGenerator::startStep (juce::MidiBuffer& midi, int sample, int loopTicks, double samplesPerBeat, bool makeNotes)
{
    liveTables.update();
    liveTables.createNotes ((int) std::fmod (currentTick, (double) loopTicks), stepNotes, random);
    const auto& first = stepNotes.getReference (0);

    // Live steps draw the pitch bend before the mod wheel, the loop the other way
    // round: each mode keeps its own draw order, because the order of the draws
    // decides which values a given random sequence gives.
    CCGenerator* lanes[10];
    for (int i = 0; i < 8; ++i)
        lanes[i] = &ccLanes->getReference (i);
    lanes[8] = pitchBendLane;
    lanes[9] = modWheelLane;

    for (auto* lane : lanes)
    {
        laneScratch.clear();
        lane->generateStep (false, -1, first, laneScratch, random);
        if (laneScratch.isEmpty())
            continue;

        const auto sequence = nextSequence++;
        for (const auto m : laneScratch)
        {
            if (laneEvents.size() >= juce::jmin (laneEvents.capacity(), (size_t) maxLaneEvents) || m.numBytes > 3)
                break;

            LaneEvent e {};
            e.time = (double) m.samplePosition / ticksPerQuarterNote * samplesPerBeat + sampleClock;
            std::copy (m.data, m.data + m.numBytes, e.bytes);
            e.sequence = sequence;
            laneEvents.push_back (e);
            nextLaneEventTime = juce::jmin (nextLaneEventTime, e.time);
        }
    }

    noteOffTick = nextStepTick + (juce::uint64) juce::jmax (0, first.length - 1);
    nextStepTick += (juce::uint64) juce::jmax (1, first.step);

    if (! makeNotes)
        return;

    for (auto& note : stepNotes)
    {
        liveNotes.add (note);
        if (! first.rest)
            midi.addEvent (juce::MidiMessage (0x90, note.note & 0x7f, juce::jlimit (1, 127, (int) note.velocity)), sample);
    }
}

void LiveGenerator::sendDueLaneEvents (juce::MidiBuffer& midi, int sample)
{
    if (sampleClock < nextLaneEventTime)
        return;

    // Due events go out in the order they were made; the rest keep their order.
    size_t kept = 0;
    nextLaneEventTime = std::numeric_limits<double>::max();

    for (size_t i = 0; i < laneEvents.size(); ++i)
    {
        const auto& e = laneEvents[i];
        if (e.time <= sampleClock)
        {
            midi.addEvent (e.bytes, 3, sample);
        }
        else
        {
            nextLaneEventTime = juce::jmin (nextLaneEventTime, e.time);
            laneEvents[kept++] = e;
        }
    }

    laneEvents.resize (kept);
}

void LiveGenerator::dropStaleLaneSequences()
{
    int sequences = 0;
    int lastSequence = std::numeric_limits<int>::min();

    for (auto& e : laneEvents)
    {
        if (e.sequence != lastSequence)
        {
            ++sequences;
            lastSequence = e.sequence;
        }
    }

    if (sequences > maxPendingSequences)
    {
        laneEvents.clear();
        nextLaneEventTime = std::numeric_limits<double>::max();
    }
}

void LiveGenerator::renderFreestyle (juce::MidiBuffer& midi, int numSamples, const Position& position)
{
    double samplesPerBeat = 0.0, ticksPerSample = 0.0;
    int loopTicks = 0;

    if (! begin (position, samplesPerBeat, ticksPerSample, loopTicks))
        return;

    const auto ccOnly = juce::roundToInt (ccOnlyParameter->load()) != 0;

    for (int s = 0; s < numSamples; ++s)
    {
        // The notes of a step end at their time even while controller-only is on:
        // switching it on must not leave them sounding.
        if (currentTick >= (double) noteOffTick && ! liveNotes.isEmpty())
        {
            for (auto& note : liveNotes)
                if (! note.rest)
                    midi.addEvent (juce::MidiMessage (0x80, note.note & 0x7f, 0), s);
            liveNotes.clearQuick();
        }

        if (currentTick >= (double) nextStepTick && liveNotes.isEmpty())
            startStep (midi, s, loopTicks, samplesPerBeat, ! ccOnly);

        sendDueLaneEvents (midi, s);

        currentTick += ticksPerSample;
        sampleClock += 1.0;
    }

    dropStaleLaneSequences();
}

void LiveGenerator::renderTrigger (juce::MidiBuffer& midi, const juce::MidiBuffer& own, int numSamples,
                                   const Position& position, bool thru)
{
    if (thru)
    {
        thruCopy.clear();
        thruCopy.addEvents (midi, 0, -1, 0);
        thruCopy.addEvents (own, 0, -1, 0);
    }

    double samplesPerBeat = 0.0, ticksPerSample = 0.0;
    int loopTicks = 0;

    const auto keyOf = [] (const juce::MidiMessage& m)
    {
        return (juce::uint16) ((m.getChannel() - 1) * 128 + m.getNoteNumber());
    };

    if (! begin (position, samplesPerBeat, ticksPerSample, loopTicks))
    {
        // The incoming MIDI passes on as it came. Without thru, the keys passed
        // are remembered so that their releases pass later too, and a release
        // of a key whose note never went out (a re-pitched one, already ended
        // when the transport stopped) passes on no more than when playing.
        // With thru, which passes every release, a remembered key is let go.
        triggerOut.clear();
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOff())
            {
                const auto index = passedKeys.indexOf (keyOf (message));
                if (index >= 0)
                    passedKeys.remove (index);
                else if (! thru)
                    continue;
            }
            else if (message.isNoteOn() && ! thru && ! passedKeys.add (keyOf (message)))
            {
                continue;
            }

            triggerOut.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
        }
        midi.clear();
        midi.addEvents (triggerOut, 0, -1, 0);

        midi.addEvents (own, 0, -1, 0);
        return;
    }

    triggerOut.clear();

    const auto trigger = [&] (const juce::MidiMessage& message, int p, bool ownEvent)
    {
        if (message.isNoteOn())
        {
            const auto where = (int) std::fmod (currentTick + p * ticksPerSample, (double) loopTicks);
            liveTables.update();
            auto pitch = (int) liveTables.pickPitch (where, random);

            auto sounding = [this] (int candidate)
            {
                for (auto& t : triggeredNotes)
                    if (t.outputNote == candidate)
                        return true;
                return false;
            };

            // Up to nineteen new draws are tried; the twentieth is drawn but not
            // tried, and the key gets no note: every pitch drawn was sounding.
            int redraws = 0;
            while (sounding (pitch) && redraws < 19)
            {
                pitch = (int) liveTables.pickPitch (where, random);
                ++redraws;
            }

            if (sounding (pitch))
            {
                liveTables.pickPitch (where, random);
                return;
            }

            if (triggeredNotes.size() >= maxTriggeredNotes)
                return;

            triggeredNotes.add ({ message.getNoteNumber(), pitch, thru });
            triggerOut.addEvent (juce::MidiMessage (0x90, pitch & 0x7f, message.getVelocity()), p);
        }
        else if (message.isNoteOff())
        {
            for (int i = 0; i < triggeredNotes.size(); ++i)
            {
                auto& triggered = triggeredNotes.getReference (i);

                if (triggered.inputNote != message.getNoteNumber())
                    continue;

                if (triggered.inputPassedThru && ! thru)
                {
                    // Thru passed this key and has gone off since: this is the
                    // release of the held key, which ends the key's own note at
                    // the host (once per key, however often it was pressed). The
                    // re-pitched notes sound on until the key's next note-offs.
                    for (auto& sameKey : triggeredNotes)
                        if (sameKey.inputNote == triggered.inputNote)
                            sameKey.inputPassedThru = false;
                    triggerOut.addEvent (message, p);
                    return;
                }

                triggerOut.addEvent (juce::MidiMessage (0x80, triggered.outputNote & 0x7f, message.getVelocity()), p);
                triggeredNotes.remove (i);
                return;
            }

            // A note-off that ends none of our notes: the block callback's own
            // end a note it sent before (a key thru passed, a note of the mode
            // before), so they go out, carried by the thru copy when there is
            // one. An incoming one goes out only for a key passed on unchanged
            // earlier; any other would end a note that never went out (a key
            // whose note-on was dropped, or came before this mode).
            const auto passed = ownEvent ? -1 : passedKeys.indexOf (keyOf (message));
            if (passed >= 0)
                passedKeys.remove (passed);

            if (! thru && (ownEvent || passed >= 0))
                triggerOut.addEvent (message, p);
        }
    };

    // The callback's own note-offs end what sounded before this block's keys.
    for (const auto metadata : own)
        trigger (metadata.getMessage(), metadata.samplePosition, true);
    for (const auto metadata : midi)
        trigger (metadata.getMessage(), metadata.samplePosition, false);

    midi.clear();
    midi.addEvents (triggerOut, 0, -1, 0);

    if (thru)
        for (const auto metadata : thruCopy)
            if (metadata.samplePosition >= 0 && metadata.samplePosition < numSamples)
                midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
}

void LiveGenerator::takeSoundingNotes (juce::Array<int>& collected, bool leavingTrigger)
{
    for (auto& note : liveNotes)
        if (! note.rest)
            collected.add (note.note);
    for (auto& t : triggeredNotes)
        collected.add (t.outputNote);

    if (leavingTrigger)
    {
        for (auto key : passedKeys)
            collected.add (key);
        passedKeys.clearQuick();
    }

    liveNotes.clearQuick();
    laneEvents.clear();
    nextLaneEventTime = std::numeric_limits<double>::max();
    triggeredNotes.clearQuick();

    sampleClock = 0.0;
    nextStepTick = 0;
    noteOffTick = 0;
    currentTick = 0.0;
    restart = true;
}
