#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cmath>

/** What a host gives a block and what it keeps of the block's output, for the
    tests that drive the processor in this process as well as for the host-level
    tests that drive the built binaries (PluginTestHost.h): a play head the test
    moves, and the notes the host has been told are sounding. */
namespace PluginTestHost
{
    /** A play head whose position the test sets before each block. */
    class TestPlayHead  : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override  { return info; }

        /** Rolling transport at the given tempo and 4/4, positioned at a sample. */
        void setPlaying (double bpm, double sampleRate, juce::int64 samplePosition, bool playing = true)
        {
            info = {};
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samplePosition);
            info.setTimeInSeconds ((double) samplePosition / sampleRate);
            const auto ppq = (double) samplePosition / sampleRate * bpm / 60.0;
            info.setPpqPosition (ppq);
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
            info.setIsPlaying (playing);
        }

        PositionInfo info;
    };

    /** A play head that says something only when the test gives it a report, as
        hosts do that send the position only when it changes (jalv). */
    class ReportingPlayHead  : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override  { return report; }

        /** Reports a rolling transport at `ppq` quarter notes, the tempo given
            and 4/4, until fallSilent(). */
        void reportPlaying (double bpm, double sampleRate, double ppq)
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (ppq);
            info.setTimeInSamples ((juce::int64) (ppq * 60.0 / bpm * sampleRate));
            info.setIsPlaying (true);
            report = info;
        }

        /** Reports nothing from now on. */
        void fallSilent()   { report = {}; }

    private:
        juce::Optional<PositionInfo> report;
    };

    /** Tracks which notes the host has been told are sounding. */
    struct NoteState
    {
        void apply (const juce::MidiMessage& m)
        {
            if (m.isNoteOn())
                ++count[(size_t) m.getNoteNumber()];
            else if (m.isNoteOff() && count[(size_t) m.getNoteNumber()] > 0)
                --count[(size_t) m.getNoteNumber()];
        }

        int sounding() const
        {
            int n = 0;
            for (auto c : count)
                n += c;
            return n;
        }

        std::array<int, 128> count {};
    };
}
