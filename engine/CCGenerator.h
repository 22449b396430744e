#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>

#include "NoteEvent.h"
#include "TableExchange.h"
#include "ValueDistribution.h"

class LoopEventList;

/** One controller lane: the eight assignable controller lanes ("cc.1" to "cc.8"),
    the modulation-wheel lane ("mod") and the pitch-bend lane ("pitch").

    Per step it decides whether the lane's value changes, draws the new value from
    its ValueDistribution and either jumps there or glides there over the note's
    length. It follows the parameters lane id + ".c" (chance), ".g" (glide chance),
    ".d" (default value), ".de" (glides start from the default) and the state keys
    lane id + ".w" (value weights, JSON) and ".cc" (controller number).

    Threads: the listener callbacks may run on any thread while generateStep runs on
    the generation, audio or message thread. The settings and the lane's position
    are atomics; the distribution is handed over through a TableExchange, so a step
    reads one whole table and neither locks nor allocates (the MidiBuffer form).

    Lanes are values: the processor keeps them in a juce::Array. A copy is an
    independent lane with the same settings, distribution and position, and it
    listens to the same parameters and state when the original was attached; a
    moved-to lane takes over the registrations of the lane it came from, so the
    Array may reallocate safely. Copying, moving and attaching belong on the
    message thread (state-tree listener lists are not thread-safe), normally while
    the processor is being built.
*/
class CCGenerator  : public juce::AudioProcessorValueTreeState::Listener,
                     public juce::ValueTree::Listener
{
public:
    static constexpr int controllerKind = 0;   // messages 0xB0, ccNumber, value
    static constexpr int pitchBendKind = 1;    // messages 0xE0; a value v bends to v * 128
    static constexpr int centreBend = 8192;

    CCGenerator (juce::AudioProcessorValueTreeState& valueTreeState, const juce::String& laneId);
    CCGenerator (const CCGenerator&);
    CCGenerator (CCGenerator&&);
    CCGenerator& operator= (const CCGenerator&);
    CCGenerator& operator= (CCGenerator&&);
    ~CCGenerator() override;

    /** For ".c", ".g", ".d", ".de" in this order: registers as listener of lane id +
        suffix and takes the parameter's current value at once; then listens to the
        state tree. ".w" and ".cc" are taken when they next change.
    */
    void attachToParameters();

    /** Removes every registration (also done by the destructor). */
    void detachFromParameters();

    bool isAttached() const noexcept        { return attached; }
    const juce::String& getLaneId() const noexcept { return laneId; }

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    //==============================================================================
    /** The lane's messages for one step, time stamps in ticks from the step start.
        Only `note.length` is used: the span of a glide and, on the pitch-bend lane,
        the offset at which the bend returns to centre. lastOffset -1 means no limit,
        otherwise a glide stops after the offset lastOffset + 1. isFirstStep forces a
        change unless the chance is 0. Allocates the sequence.
    */
    juce::MidiMessageSequence generateStep (bool isFirstStep, int lastOffset, NoteEvent note);

    /** The same draws, adding the messages to `out` with the tick offset as sample
        position. Does not allocate while `out` has room (ensureSize) for
        note.length + 2 messages of 3 bytes.
    */
    void generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, juce::MidiBuffer& out);

    /** The same draws, appending the messages to `out` at `tick` plus their offset,
        for building a whole loop. Allocates only when the list needs more room
        than it has kept from earlier loops.
    */
    void generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, int tick, LoopEventList& out);

    //==============================================================================
    ValueDistribution getDistribution() const   { return distribution->copy(); }
    int getCurrentValue() const noexcept        { return currentValue.load(); }
    int getLastValue() const noexcept           { return lastValue.load(); }
    int getChance() const noexcept              { return chance.load(); }
    int getGlideChance() const noexcept         { return glideChance.load(); }
    int getDefaultValue() const noexcept        { return defaultValue.load(); }
    bool getGlideFromDefault() const noexcept   { return glideFromDefault.load(); }

    /** Controller number written into controller messages (its low 7 bits). */
    std::atomic<int> ccNumber { 16 };

    /** controllerKind or pitchBendKind. */
    std::atomic<int> kind { controllerKind };

private:
    template <typename Emit>
    void generate (bool isFirstStep, int lastOffset, int span, Emit&& emit);

    /** Hands `emit` the message that sets `value`: status, then the two data bytes. */
    template <typename Emit>
    forcedinline void emitValue (Emit& emit, int offset, int value, bool pitchBend) const;

    void copySettingsFrom (const CCGenerator& other);
    void makeParameterIds();
    void registerListeners();

    std::unique_ptr<TableExchange<ValueDistribution>> distribution;
    std::atomic<int> currentValue { -1 };
    std::atomic<int> lastValue { -1 };
    std::atomic<juce::uint8> chance { 0 };
    std::atomic<juce::uint8> glideChance { 0 };
    std::atomic<bool> glideFromDefault { false };
    std::atomic<juce::uint8> defaultValue { 0 };
    juce::AudioProcessorValueTreeState* valueTreeState;
    juce::String laneId;
    juce::Identifier weightsKey, ccNumberKey;
    std::array<juce::String, 4> parameterIds;   // lane id + ".c", ".g", ".d", ".de"
    bool attached = false;

    JUCE_LEAK_DETECTOR (CCGenerator)
};
