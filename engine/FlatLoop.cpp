/*
 * Converts between flat loops and sequences, and wraps finished loops for sharing. fromSequence
 * keeps only channel messages, cutting time stamps to whole ticks. toSequence rebuilds messages
 * through toMessage and restores note-off links by tracking, for each channel and key, the latest
 * note-on not yet followed by a note message.
 */
#include "FlatLoop.h"

FlatLoop::FlatLoop (Events eventsToUse) noexcept
    : events (std::move (eventsToUse))
{
}

FlatLoop::Shared FlatLoop::share (FlatLoop&& loop)
{
    return std::make_shared<const FlatLoop> (std::move (loop));
}

FlatLoop FlatLoop::fromSequence (const juce::MidiMessageSequence& sequence)
{
    Events events;
    events.reserve ((size_t) sequence.getNumEvents());

    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        const auto* data = m.getRawData();
        const auto size = m.getRawDataSize();

        // Status bytes 0x80 to 0xef are channel messages. Anything outside that range or longer
        // than three bytes is skipped, so every kept message fits in Event.bytes.
        if (size < 1 || size > 3 || data[0] < 0x80 || data[0] >= 0xf0)
            continue;

        auto& e = events.emplace_back();
        e.tick = (int) m.getTimeStamp();
        e.bytes[0] = data[0];
        e.bytes[1] = size > 1 ? data[1] : (juce::uint8) 0;
        e.bytes[2] = size > 2 ? data[2] : (juce::uint8) 0;
    }

    return FlatLoop (std::move (events));
}

juce::MidiMessage FlatLoop::toMessage (const Event& e)
{
    return juce::MidiMessage (e.bytes, juce::MidiMessage::getMessageLengthFromFirstByte (e.bytes[0]), (double) e.tick);
}

juce::MidiMessageSequence FlatLoop::toSequence() const
{
    // Walking forwards, the note-on of each key that no note message has
    // followed yet: the next note message of that key is its pair, as
    // updateMatchedPairs() finds it looking forwards from the note-on.
    std::vector<juce::MidiMessageSequence::MidiEventHolder*> sounding (16 * 256, nullptr);
    juce::MidiMessageSequence sequence;

    for (const auto& e : events)
    {
        auto* holder = sequence.addEvent (toMessage (e));

        const auto noteOn = isSoundingNoteOn (e);
        if (! noteOn && ! isNoteOff (e))
            continue;

        // Slot is channel * 256 + note byte: channel 2, note 60 uses slot 572.
        auto& earlier = sounding[(size_t) ((e.bytes[0] & 0x0f) * 256 + e.bytes[1])];

        if (earlier != nullptr && ! noteOn)
            earlier->noteOffObject = holder;

        // A note-on opens the key and any note-off closes it. A second note-on before a note-off
        // replaces the first, which stays unpaired.
        earlier = noteOn ? holder : nullptr;
    }

    return sequence;
}
