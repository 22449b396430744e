#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

#include "engine/NoteCreator.h"
#include "IndexedParameterListener.h"
#include "ThreadScopedFlag.h"

/** Keeps a NoteCreator's tables in step with the 57 note parameters and the
    state tree: the processor's wiring of the note creator, which itself only
    takes tables as values.

    The owner constructs it on the processor's parameter tree and the note
    creator, then calls attachToParameters(). Listener callbacks may run on any
    thread while the note creator draws: parameters only mark themselves changed
    here, for the audio thread's copy of the tables (LiveTables), which takes
    them before its next draw, and for the shared tables, which are rebuilt and
    handed over off the audio thread.
*/
class NoteCreatorParameters  : public juce::AudioProcessorValueTreeState::Listener,
                               public juce::ValueTree::Listener,
                               private IndexedParameterListener::Receiver,
                               private juce::AsyncUpdater
{
public:
    /** Parameter ids of the sixteen note lengths, in table order. */
    static const std::array<const char*, NoteCreator::numLengths> lengthIds;

    /** Parameter ids of the twelve pitch classes, C first. */
    static const std::array<const char*, ChordData::numPitchClasses> pitchClassIds;

    /** The state key of the base chord's text, which follows the pitch parameters. */
    static inline const juce::Identifier chordZeroKey { "chord.0" };

    /** The 57 parameter ids the note creator follows, in subscription order. */
    static juce::StringArray getParameterIds();

    NoteCreatorParameters (juce::AudioProcessorValueTreeState& valueTreeState, NoteCreator& noteCreator);
    ~NoteCreatorParameters() override;

    /** Subscribes: for each of the 57 ids, registers as parameter listener and takes
        the parameter's current value at once, as it is (a legato pair out of
        order is drawn from in order, not dragged); on the message thread the
        tables and the "chord.0" mirror follow at once. Then listens to the
        state tree and reads "v.w". Call once, on the message thread, right
        after construction.
    */
    void attachToParameters();

    /** Removes every registration (also done by the destructor). Work still waiting
        for the message thread (the "chord.0" mirror write, a legato parameter to
        drag along) is dropped.
    */
    void detachFromParameters();

    //==============================================================================
    /** A parameter moved; `newValue` is unnormalised (0 to 127). Any thread.

        Hosts deliver automation on the audio thread, so off the message thread
        this only marks the parameter as changed (three atomic operations): the
        live modes' draws take it from their next step, the shared tables at
        the next refreshTables, the state write at the next handlePendingWork. On the message thread both happen at once, and a
        legato limit moved past the other drags it along as soon as this call
        has returned (automation is taken as the host sends it; the draws use
        the pair in order).

        The registrations tell the moved parameter by its place, without this
        call's search for the id; ids that are not the note parameters' are
        ignored.
    */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Rebuilds the tables from the parameters marked changed since the last
        call and hands them to the note creator. Any thread but the audio
        thread; the generation thread calls it before each loop, the owner's
        timer regularly.
    */
    void refreshTables();

    /** Message thread: brings the tables up to date and writes "chord.0" when
        the pitch classes moved elsewhere. */
    void handlePendingWork();

    /** Raised by a restore or preset load on the thread that applies saved
        values: there the legato limits are taken as saved, and neither drags
        the other. */
    ThreadScopedFlag restoring;

    /** Makes the chord list the one `state` holds, nothing of the list before
        kept, whatever order its keys come in: with "crds", the chords it lists
        that the state has (each once, in its order); without it, every
        "chord." key, by id. A state without chord 0's text has chord 0 made
        from the twelve pitch-class parameters, starting at tick 0. For a whole
        state put in place (a restore, a preset load, a program change), after
        its parameters. Any thread but the audio thread. */
    void rebuildChords (const juce::ValueTree& state);

    /** State listener for "v.w", "crds" and the "chord." keys. Any thread. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    /** getParameterIds(), made once per process. */
    static const juce::StringArray& sharedParameterIds();

    /** The parameter at `index` of getParameterIds() moved. */
    void parameterMoved (int index, float newValue) override;

    /** Message thread, after the change that asked for it: drags the other
        legato limit to the one that moved, if they are still out of order. */
    void handleAsyncUpdate() override;

    void setParameterNotifyingHost (const juce::String& parameterID, float unnormalisedValue);
    float rawValue (int parameterIndex) const noexcept;
    void writeChordZero();

    // Positions in getParameterIds().
    static constexpr int legatoLowIndex = NoteCreator::legatoLowParameter,
                         legatoHighIndex = NoteCreator::legatoHighParameter,
                         numParameters = NoteCreator::numParameters;

    juce::AudioProcessorValueTreeState* valueTreeState;
    NoteCreator& noteCreator;
    std::atomic<bool> stateAttached { false };

    // The 57 ids, made once per process.
    const juce::StringArray parameterIds;
    IndexedParameterListener parameterListener { *valueTreeState, *this };
    NoteCreator::ParameterValues rawValues {};

    // One bit per parameter of parameterIds that changed since the last refresh.
    std::atomic<juce::uint64> changedParameters { 0 };
    juce::CriticalSection refreshLock;   // never taken by the audio thread

    // Work left for the message thread: the state write of chord 0, and the
    // legato limit that moved past the other (its index; -1 for none).
    std::atomic<bool> chordZeroWritePending { false };
    std::atomic<int> legatoDragFrom { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteCreatorParameters)
};
