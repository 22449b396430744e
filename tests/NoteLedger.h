#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

/** What a receiving instrument has sounding, per channel and note, and every
    note-off it got for a note it did not have sounding (counted apart when the
    note had sounded before: a note ended twice). A note-off ends one note-on of
    its channel and note.
*/
struct NoteLedger
{
    void apply (const juce::MidiMessage& m, juce::int64 sample)
    {
        if (! m.isNoteOnOrOff())
            return;

        const auto key = (size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber());
        auto& count = counts[key];
        if (m.isNoteOn())
        {
            ++count;
            started[key] = true;
        }
        else if (count > 0)
        {
            --count;
        }
        else
        {
            strayNoteOffs.add (m.getDescription() + " at sample " + juce::String (sample));
            if (started[key])
                endedTwice.add (m.getDescription() + " at sample " + juce::String (sample));
        }
    }

    /** A block that starts at `blockStart`. */
    void apply (const juce::MidiBuffer& midi, juce::int64 blockStart)
    {
        for (const auto m : midi)
            apply (m.getMessage(), blockStart + m.samplePosition);
    }

    int sounding() const
    {
        int n = 0;
        for (auto c : counts)
            n += c;
        return n;
    }

    juce::StringArray stillSounding() const
    {
        juce::StringArray notes;
        for (size_t key = 0; key < counts.size(); ++key)
            if (counts[key] != 0)
                notes.add ("channel " + juce::String ((int) key / 128 + 1) + " note " + juce::String ((int) key % 128));
        return notes;
    }

    std::array<int, 16 * 128> counts {};
    std::array<bool, 16 * 128> started {};
    juce::StringArray strayNoteOffs, endedTwice;
};
