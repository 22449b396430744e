#include "ClipFile.h"

#include <map>
#include <optional>

namespace
{
    /** A variable-length quantity at `pos`, which moves past it; nothing when the
        bytes end first or it is longer than four bytes. */
    std::optional<juce::uint32> readVariableLength (const juce::uint8* data, size_t size, size_t& pos)
    {
        juce::uint32 value = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (pos >= size)
                return std::nullopt;

            const auto byte = data[pos++];
            value = (value << 7) | (byte & 0x7fu);
            if ((byte & 0x80) == 0)
                return value;
        }
        return std::nullopt;
    }

    juce::uint32 bigEndian32 (const juce::uint8* d)
    {
        return ((juce::uint32) d[0] << 24) | ((juce::uint32) d[1] << 16) | ((juce::uint32) d[2] << 8) | d[3];
    }

    /** The number of events in the track chunks of a file, counted without
        building them, up to just past `limit`; nothing when the chunks cannot be
        walked (the framework's reader then refuses the file as well). */
    std::optional<int> countEvents (const juce::uint8* data, size_t size, int limit)
    {
        if (size < 14)
            return std::nullopt;

        const auto headerLength = bigEndian32 (data + 4);
        size_t pos = 8 + (size_t) headerLength;
        int count = 0;

        while (pos + 8 <= size && count <= limit)
        {
            const auto isTrack = std::memcmp (data + pos, "MTrk", 4) == 0;
            const auto length = (size_t) bigEndian32 (data + pos + 4);
            pos += 8;
            if (length > size - pos)
                return std::nullopt;

            if (isTrack)
            {
                const auto end = pos + length;
                size_t p = pos;
                juce::uint8 runningStatus = 0;

                while (p < end && count <= limit)
                {
                    if (! readVariableLength (data, end, p).has_value() || p >= end)
                        break;

                    auto status = data[p];
                    if (status < 0x80)
                        status = runningStatus;   // running status: the byte is data
                    else
                        ++p;

                    if (status == 0xff || status == 0xf0 || status == 0xf7)
                    {
                        if (status == 0xff)
                            ++p;   // the meta event's type
                        const auto skip = readVariableLength (data, end, p);
                        if (! skip.has_value() || *skip > end - juce::jmin (end, p))
                            break;
                        p += *skip;
                    }
                    else if (status >= 0x80)
                    {
                        runningStatus = status;
                        const auto kind = status & 0xf0;
                        p += (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
                    }
                    else
                    {
                        break;   // data without any status before it
                    }

                    ++count;
                }
            }

            pos += length;
        }

        return count;
    }

    enum class KeptEvent { yes, damaged, system };

    /** Whether a message is kept: meta events (tempo, metre, names, the end of
        the track) and whole channel messages, of their status's length with all
        data bytes below 128 (the framework's reader takes the bytes after a
        status as they come). System messages (system exclusive above all, which
        the framework cannot always write back as it read them) are no part of a
        loop or a clip's text, and are left out. */
    KeptEvent classify (const juce::MidiMessage& m)
    {
        const auto* raw = m.getRawData();
        const auto size = m.getRawDataSize();
        if (size < 1 || raw[0] < 0x80)
            return KeptEvent::damaged;
        if (raw[0] == 0xff)
        {
            // Type, length and exactly that many bytes: written back as it was read.
            size_t pos = 2;
            const auto length = readVariableLength (raw, (size_t) size, pos);
            return length.has_value() && pos + *length == (size_t) size ? KeptEvent::yes : KeptEvent::damaged;
        }
        if (raw[0] >= 0xf0)
            return KeptEvent::system;
        if (size != juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]))
            return KeptEvent::damaged;
        for (int i = 1; i < size; ++i)
            if (raw[i] > 127)
                return KeptEvent::damaged;
        return KeptEvent::yes;
    }

    /** Leaves out the messages that are not kept; how many were damaged. */
    int removeUnkept (juce::MidiMessageSequence& track)
    {
        int damaged = 0;
        for (int i = track.getNumEvents(); --i >= 0;)
        {
            const auto kept = classify (track.getEventPointer (i)->message);
            if (kept != KeptEvent::yes)
            {
                track.deleteEvent (i, false);
                damaged += kept == KeptEvent::damaged ? 1 : 0;
            }
        }
        return damaged;
    }

    /** Leaves out a note-on of a key that another note-on of that key and
        channel starts at the same whole tick (where the file will put both).
        Pairing note-offs puts one between them, and the framework's reader,
        which puts note-offs first within a tick, would move it and add another
        at every round through a file. */
    void removeRepeatedNoteStarts (juce::MidiMessageSequence& track)
    {
        std::map<int, int> lastStart;   // channel x 128 + note -> tick
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (! m.isNoteOn())
                continue;

            const auto key = m.getChannel() * 128 + m.getNoteNumber();
            const auto tick = juce::roundToInt (m.getTimeStamp());
            const auto found = lastStart.find (key);
            if (found != lastStart.end() && found->second == tick)
                track.deleteEvent (i--, false);
            else
                lastStart[key] = tick;
        }
    }

    bool holdsNotes (const juce::MidiMessageSequence& track)
    {
        for (const auto* holder : track)
            if (holder->message.isNoteOn())
                return true;
        return false;
    }

    /** `track` without what starts beyond the longest loop; notes that would
        sound past it end there. True when anything was cut. */
    bool cutAtLongestLoop (juce::MidiMessageSequence& track)
    {
        const auto limit = ClipFile::maxLoopTicks;
        if (track.getNumEvents() == 0 || track.getEndTime() <= limit)
            return false;

        juce::MidiMessageSequence kept;
        for (const auto* holder : track)
        {
            const auto& m = holder->message;
            const auto t = m.getTimeStamp();
            if (m.isNoteOn())
            {
                if (t >= limit)
                    continue;
                kept.addEvent (m);
                const auto offTime = holder->noteOffObject != nullptr ? holder->noteOffObject->message.getTimeStamp() : limit;
                kept.addEvent (juce::MidiMessage::noteOff (m.getChannel(), m.getNoteNumber()), juce::jmin (offTime, limit));
            }
            else if (! m.isNoteOff() && t <= limit)
            {
                kept.addEvent (m);
            }
        }

        kept.updateMatchedPairs();
        track.swapWith (kept);
        return true;
    }
}

ClipFile::ReadResult ClipFile::read (const juce::File& file)
{
    ReadResult result;
    const auto name = file.getFileName();

    if (! file.existsAsFile())
    {
        result.error = "The MIDI file \"" + name + "\" could not be found";
        return result;
    }

    // The size is asked before anything is read, so a huge file costs nothing.
    if (file.getSize() > maxFileBytes)
    {
        result.error = "The MIDI file \"" + name + "\" is too large (more than "
                     + juce::String (maxFileBytes / (1024 * 1024)) + " MB)";
        return result;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        result.error = "The MIDI file \"" + name + "\" could not be read";
        return result;
    }

    return read (bytes.getData(), bytes.getSize(), name);
}

ClipFile::ReadResult ClipFile::read (const void* data, size_t numBytes, const juce::String& name)
{
    ReadResult result;
    const auto quoted = "\"" + name + "\"";

    if ((juce::int64) numBytes > maxFileBytes)
    {
        result.error = "The MIDI file " + quoted + " is too large (more than "
                     + juce::String (maxFileBytes / (1024 * 1024)) + " MB)";
        return result;
    }

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto notMidi = "The file " + quoted + " is not a MIDI file that can be read";

    if (numBytes < 14 || std::memcmp (bytes, "MThd", 4) != 0)
    {
        result.error = notMidi;
        return result;
    }

    // Counted before the framework's reader builds every event of every track.
    const auto count = countEvents (bytes, numBytes, maxEvents);
    if (count.has_value() && *count > maxEvents)
    {
        result.error = "The MIDI file " + quoted + " holds too many events (more than "
                     + juce::String (maxEvents) + ")";
        return result;
    }

    juce::MemoryInputStream in (data, numBytes, false);
    juce::MidiFile midiFile;
    // Note-offs are paired here, once repeated note starts are gone.
    if (! midiFile.readFrom (in, false) || midiFile.getNumTracks() == 0)
    {
        result.error = notMidi;
        return result;
    }

    const auto division = (int) midiFile.getTimeFormat();
    if (division <= 0)
    {
        result.error = "The MIDI file " + quoted + " counts time in SMPTE frames, which loops cannot use";
        return result;
    }
    if (division < minDivision)
    {
        result.error = "The MIDI file " + quoted + " has a division of " + juce::String (division)
                     + " ticks per quarter note; at least " + juce::String (minDivision) + " are needed";
        return result;
    }

    // A format 1 file often keeps only its tempo and metre in the first track.
    const auto* track = midiFile.getTrack (0);
    if (! holdsNotes (*track))
        for (int i = 1; i < midiFile.getNumTracks(); ++i)
            if (holdsNotes (*midiFile.getTrack (i)))
            {
                track = midiFile.getTrack (i);
                break;
            }

    result.sequence = *track;
    const auto malformed = removeUnkept (result.sequence);
    const auto scale = (double) ticksPerQuarterNote / division;
    for (auto* holder : result.sequence)
        holder->message.setTimeStamp (holder->message.getTimeStamp() * scale);
    removeRepeatedNoteStarts (result.sequence);
    result.sequence.updateMatchedPairs();

    juce::StringArray notices;
    if (malformed > 0)
        notices.add ("The MIDI file " + quoted + " holds " + juce::String (malformed)
                     + (malformed == 1 ? " damaged event, which was left out" : " damaged events, which were left out"));
    if (cutAtLongestLoop (result.sequence))
        notices.add ("The MIDI file " + quoted + " is longer than " + juce::String (maxLoopQuarterNotes)
                     + " quarter notes: what lies beyond was cut");
    result.notice = notices.joinIntoString ("; ");

    result.ok = true;
    return result;
}

bool ClipFile::write (const juce::MidiMessageSequence& sequence, juce::OutputStream& out)
{
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (sequence);
    return midiFile.writeTo (out, 1);
}

juce::MemoryBlock ClipFile::toBytes (const juce::MidiMessageSequence& sequence)
{
    juce::MemoryOutputStream out;
    write (sequence, out);
    return out.getMemoryBlock();
}
