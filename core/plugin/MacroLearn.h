#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>

/** The eight macros' links to parameters of the hosted instrument.

    A macro is mapped by choosing "Map" on its knob and then moving a parameter of
    the instrument; "Unmap" removes the link at the next move of any instrument
    parameter. A mapped macro follows its instrument parameter (the host sees the
    macro move) and drives it when the macro itself moves.

    The lasting copy of a link is the state key "macroID" followed by the macro
    number (1 to 8), holding the instrument parameter index, so links travel with
    presets and the host's project; the table here is refilled from those keys
    whenever one is written or announced.

    Threads: the instrument reports its parameter moves on any thread, the audio
    thread included, and the host moves macros from its own threads. Those paths
    only touch atomics and never allocate, lock or write the state tree: a learnt
    link reaches the state tree on the message thread (at once when the report
    comes on the message thread, otherwise from a short timer). A macro value,
    from whatever thread it moved, waits until the block callback hands it to the
    instrument while it holds the instrument lock: only the block reaches the
    instrument, so no other thread ever holds that lock to set a value and makes
    a block leave the instrument out.
*/
class MacroLearn  : private juce::Timer
{
public:
    static constexpr int numMacros = 8;

    explicit MacroLearn (juce::AudioProcessorValueTreeState& parameterTree);
    ~MacroLearn() override;

    /** Finds the parameters "macro1" to "macro8"; call once they exist. Until then
        instrument moves do not move macros.
    */
    void attachToParameters();

    //==============================================================================
    /** The knob's "Map": the next instrument parameter that moves becomes the
        target of this macro (0 to 7). Replaces an earlier pending "Map". Indexes
        outside 0 to 7 are ignored.
    */
    void requestMap (int macroIndex) noexcept;

    /** The knob's "Unmap": the next move of any instrument parameter removes this
        macro's link. Replaces an earlier pending "Unmap".
    */
    void requestUnmap (int macroIndex) noexcept;

    int getPendingMap() const noexcept     { return pendingMacroMap.load(); }
    int getPendingUnmap() const noexcept   { return pendingMacroUnmap.load(); }

    /** The instrument parameter index macro `macroIndex` follows, -1 when unmapped. */
    int getMapping (int macroIndex) const noexcept;

    //==============================================================================
    /** The instrument reported a parameter move (its AudioProcessorListener
        callback). Any thread; no allocation, no lock of ours, no state write off
        the message thread. Completes a pending "Map", then a pending "Unmap", then
        moves every macro mapped to this parameter, telling the host.
    */
    void instrumentParameterChanged (int parameterIndex, float newValue) noexcept;

    /** A state property was written or announced: a "macroID" key that is present
        in the state sets the link of its macro. Everything else is ignored.
    */
    void statePropertyChanged (const juce::ValueTree& tree, const juce::Identifier& property);

    /** A macro parameter moved (the processor's parameter listener). Any thread.
        A mapped macro's value goes to its instrument parameter with the next
        `applyPendingMacros`. No allocation, no lock.
    */
    void macroParameterChanged (const juce::String& parameterID, float newValue) noexcept;

    /** The same for the macro at `macroIndex` (0 to 7), for a caller that knows
        which one moved; other indexes are ignored. */
    void macroMoved (int macroIndex, float newValue) noexcept;

    /** Hands the waiting macro values to the instrument. The caller guarantees the
        instrument stays alive meanwhile (the block callback holds the instrument
        lock). No allocation.
    */
    void applyPendingMacros (juce::AudioProcessor& instrument) noexcept;

    /** Drops macro values that still wait for an instrument: with every change
        of the hosted instrument, so a value moved for one never reaches the next. */
    void discardPendingMacros() noexcept;

    /** Removing the instrument with its macros reset: every link removed (table and
        state keys), every macro parameter set to 0, a pending "Map" dropped. A
        pending "Unmap" stays. Message thread.
    */
    void resetMappings();

    /** Writes links learnt off the message thread into the state tree. Runs from
        the timer; call it before the state is saved, so a link learnt a moment
        ago is not missing. Message thread (or with the message manager locked).
    */
    void writePendingToState();

    /** Applies the state writes still waiting for the message thread to a copy
        of the state's properties, leaving them waiting. Any thread. */
    void copyPendingWritesTo (juce::NamedValueSet& properties) const;

    //==============================================================================
    /** The macro number of a state key: the digits that follow "macroID" at its
        start (1 to 8 are used), 0 when there are none or it is no such key.
    */
    static int macroNumberOf (const juce::String& propertyName) noexcept;

    /** A stored link's value as a parameter index: -1 when it is not a number or
        is negative.
    */
    static int mappingFromValue (const juce::var& value) noexcept;

    static juce::String keyFor (int macroIndex)   { return "macroID" + juce::String (macroIndex + 1); }

private:
    void timerCallback() override;
    int macroIndexOf (const juce::String& parameterID) const noexcept;
    static bool isMacroIndex (int index) noexcept  { return index >= 0 && index < numMacros; }

    static constexpr int noStateWrite = INT_MIN;
    static constexpr int removeKey = -1;

    juce::AudioProcessorValueTreeState& valueTreeState;

    std::array<std::atomic<int>, numMacros> macroMap;
    std::atomic<int> pendingMacroMap { -1 };
    std::atomic<int> pendingMacroUnmap { -1 };

    // Per macro, what its state key must become on the message thread: a parameter
    // index, removeKey, or noStateWrite. The latest learn wins.
    std::array<std::atomic<int>, numMacros> stateWrites;

    // Per macro, a value waiting for the instrument: the order it moved in (the
    // high 32 bits, never 0) and the float's bits; 0 when none waits.
    std::array<std::atomic<std::uint64_t>, numMacros> waitingValues;
    std::atomic<std::uint32_t> nextMoveNumber { 1 };

    std::array<juce::RangedAudioParameter*, numMacros> macroParameters {};

    /** The macros' parameter ids and state keys, the same for every instance:
        made once per process. */
    struct Keys
    {
        std::array<juce::String, numMacros> parameterIds;
        std::array<juce::Identifier, numMacros> stateKeys;
    };

    static const Keys& sharedKeys();

    const std::array<juce::String, numMacros>& macroParameterIds = sharedKeys().parameterIds;
    const std::array<juce::Identifier, numMacros>& stateKeys = sharedKeys().stateKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroLearn)
};
