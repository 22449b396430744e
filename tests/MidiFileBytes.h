#pragma once

#include <juce_core/juce_core.h>
#include <initializer_list>
#include <vector>

/** Standard MIDI Files put together byte by byte, for tests that drop or read
    files the way another program writes them. */
namespace MidiFileBytes
{
    using Bytes = std::vector<juce::uint8>;

    inline void put32 (Bytes& out, juce::uint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((juce::uint8) (v >> shift));
    }

    /** A file of the given format and division (the raw 16-bit field) with one
        track chunk per entry of `tracks`, each holding the event bytes given. */
    inline Bytes file (int format, juce::uint16 division, std::initializer_list<Bytes> tracks)
    {
        Bytes out { 'M', 'T', 'h', 'd' };
        put32 (out, 6);
        out.push_back (0); out.push_back ((juce::uint8) format);
        out.push_back (0); out.push_back ((juce::uint8) tracks.size());
        out.push_back ((juce::uint8) (division >> 8)); out.push_back ((juce::uint8) division);

        for (const auto& events : tracks)
        {
            out.insert (out.end(), { 'M', 'T', 'r', 'k' });
            put32 (out, (juce::uint32) events.size());
            out.insert (out.end(), events.begin(), events.end());
        }
        return out;
    }

    inline Bytes endOfTrack()   { return { 0x00, 0xff, 0x2f, 0x00 }; }

    inline Bytes operator+ (Bytes a, const Bytes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** The clip file of "NOn:60:100:0|CC:1:64:480|NOff:60:960", worked out by hand. */
    inline Bytes threeEventClipFile()
    {
        return {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xc0,   // format 1, one track, 960 per quarter
            'M', 'T', 'r', 'k', 0, 0, 0, 18,
            0x00, 0x90, 0x3c, 0x64,          // note-on at 0
            0x83, 0x60, 0xb0, 0x01, 0x40,    // 480 ticks later: controller 1 = 64
            0x83, 0x60, 0x80, 0x3c, 0x00,    // 480 ticks later: note-off
            0x00, 0xff, 0x2f, 0x00           // end of track
        };
    }

    inline constexpr const char* threeEventClipText = "NOn:60:100:0|CC:1:64:480|NOff:60:960";

    inline bool writeTo (const juce::File& target, const Bytes& bytes)
    {
        target.deleteFile();
        return target.replaceWithData (bytes.data(), bytes.size());
    }
}
