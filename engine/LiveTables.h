#pragma once

#include <juce_core/juce_core.h>
#include <array>

#include "NoteCreator.h"

/** The audio thread's own copy of a NoteCreator's tables, for the live modes.

    Why: hosts deliver automation of the note parameters on the audio thread,
    inside the blocks, and render faster than real time when they export. The
    shared tables are rebuilt by allocating, which the audio thread must not do,
    so a change made there would reach the live modes only once another thread
    had rebuilt them: a block late in real time, never during an export.

    How: before each draw, update() brings this copy up to date without a lock
    or an allocation. When the shared tables changed (a restore, a preset, a
    curve, a chord) it copies them into storage reserved at construction; then
    it sets the entries of the parameters moved since its last update (after a
    copy: those moved more often than the shared tables have taken), reading
    their present values. A parameter moved on any thread so counts from the
    next draw on the audio thread, and one that did not move leaves the tables
    as they were handed over: chord 0 stays the one the state holds, also when
    it differs from the pitch-class parameters.

    One thread only (the audio thread). Shared tables larger than the reserved
    storage (more chords than a loop has beats) are drawn from as they are;
    parameter moves then reach them through the other threads' refresh.
*/
class LiveTables
{
public:
    static constexpr int maxChords = 256;

    explicit LiveTables (const NoteCreator& creator);

    /** Takes what changed since the last call. Never locks or allocates. */
    void update() noexcept;

    /** NoteCreator::createNotes from this copy; update() first. */
    void createNotes (int tick, juce::Array<NoteEvent>& result, RandomSource& random);

    /** NoteCreator::pickPitch from this copy; update() first. */
    juce::uint8 pickPitch (int tick, RandomSource& random) const noexcept;

    /** NoteCreator::getLengthWeights from this copy; update() first. */
    std::array<juce::uint8, NoteCreator::numLengths> getLengthWeights() const noexcept;

private:
    bool copyShared() noexcept;

    const NoteCreator& creator;
    NoteCreator::Tables tables;
    juce::uint32 copiedVersion = 0;
    bool copied = false;   // false: the shared tables are drawn from as they are

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveTables)
};
