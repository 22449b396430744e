/*
 * Caps a loop's event count by its length. When the loop holds more, cut() keeps a leading run of
 * events and closes every note that run leaves sounding, so the result never exceeds maxEventsFor.
 */
#include "LoopDensityLimit.h"

#include <array>
#include <cmath>

int LoopDensityLimit::maxEventsFor (double quarterNotes) noexcept
{
    // Non-finite lengths count as 4 and the rest are held to 4..4096 quarter notes: 128 gives
    // 262,144 events, and 0.5 is raised to 4, giving 8,192.
    const auto length = std::isfinite (quarterNotes) ? juce::jlimit (4.0, 4096.0, quarterNotes) : 4.0;
    return (int) std::ceil (length * eventsPerQuarterNote);
}

FlatLoop::Shared LoopDensityLimit::cut (const FlatLoop::Shared& loop, double quarterNotes)
{
    const auto limit = maxEventsFor (quarterNotes);
    if (loop == nullptr || loop->getNumEvents() <= limit)
        return loop;

    // Notes on, per channel and key, so each kept note-on keeps room for its end.
    std::array<int, 16 * 128> on {};
    auto sounding = 0;
    auto kept = 0;

    for (const auto& e : *loop)
    {
        const auto key = (size_t) ((e.bytes[0] & 0x0f) * 128 + (e.bytes[1] & 0x7f));
        const auto opens = FlatLoop::isSoundingNoteOn (e);
        const auto closes = FlatLoop::isNoteOff (e) && on[key] > 0;

        // Counts this event plus one pending note-off for each sounding note, so the note-offs
        // appended below always fit within the limit.
        if (kept + 1 + sounding + (opens ? 1 : 0) - (closes ? 1 : 0) > limit)
            break;

        if (opens)
        {
            ++on[key];
            ++sounding;
        }
        else if (closes)
        {
            --on[key];
            --sounding;
        }
        ++kept;
    }

    FlatLoop::Events events (loop->begin(), loop->begin() + kept);
    const auto lastTick = kept > 0 ? events.back().tick : 0;

    // Each open note gets a note-off at the last kept tick, with channel key / 128, pitch key %
    // 128 and velocity 0.
    for (size_t key = 0; key < on.size(); ++key)
        for (int n = 0; n < on[key]; ++n)
            events.push_back ({ lastTick, { (juce::uint8) (0x80 | (key / 128)), (juce::uint8) (key % 128), 0 } });

    return FlatLoop::share (FlatLoop (std::move (events)));
}
