#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <memory>

#include "NoteEvent.h"
#include "TableExchange.h"
#include "ValueDistribution.h"

class LoopEventList;

/** One controller lane: the eight assignable controller lanes, the
    modulation-wheel lane and the pitch-bend lane.

    Per step it decides whether the lane's value changes, draws the new value from
    its ValueDistribution and either jumps there or glides there over the note's
    length. Its settings (chance, glide chance, default value, glides start from
    the default, controller number) and its distribution come in as values;
    CCGeneratorParameters in the processor keeps them in step with the lane's
    parameters and state keys.

    Threads: the settings may change on any thread (automation arrives on the audio
    thread) while generateStep runs on the generation, audio or message thread.
    The settings and the lane's position are atomics; the distribution is handed
    over through a TableExchange, so a step reads one whole table and neither
    locks nor allocates (the MidiBuffer form).

    Lanes are values: the processor keeps them in a juce::Array. A copy is an
    independent lane with the same settings, distribution and position.
*/
class CCGenerator
{
public:
    static constexpr int controllerKind = 0;   // messages 0xB0, ccNumber, value
    static constexpr int pitchBendKind = 1;    // messages 0xE0; a value v bends to v * 128
    static constexpr int centreBend = 8192;

    CCGenerator();
    CCGenerator (const CCGenerator&);
    CCGenerator& operator= (const CCGenerator&);

    //==============================================================================
    /** The settings; any thread, the audio thread included (one atomic store each). */
    void setChance (juce::uint8 newChance) noexcept             { chance = newChance; }
    void setGlideChance (juce::uint8 newChance) noexcept        { glideChance = newChance; }
    void setDefaultValue (juce::uint8 newValue) noexcept        { defaultValue = newValue; }
    void setGlideFromDefault (bool shouldGlideFromDefault) noexcept { glideFromDefault = shouldGlideFromDefault; }

    /** Replaces the value distribution. Any thread but the audio thread (it allocates). */
    void setDistribution (const ValueDistribution& newDistribution)  { distribution->replace (newDistribution); }

    //==============================================================================
    /** The lane's messages for one step, time stamps in ticks from the step start,
        drawn from `random` (the calling thread's source). Only `note.length` is
        used: the span of a glide and, on the pitch-bend lane, the offset at which
        the bend returns to centre. lastOffset -1 means no limit, otherwise a glide
        stops after the offset lastOffset + 1. isFirstStep forces a change unless
        the chance is 0. Allocates the sequence.
    */
    juce::MidiMessageSequence generateStep (bool isFirstStep, int lastOffset, NoteEvent note, RandomSource& random);

    /** The same draws, adding the messages to `out` with the tick offset as sample
        position. Does not allocate while `out` has room (ensureSize) for
        note.length + 2 messages of 3 bytes.
    */
    void generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, juce::MidiBuffer& out,
                       RandomSource& random);

    /** The same draws, appending the messages to `out` at `tick` plus their
        offset, for building a whole loop. Allocates only when the list needs
        more room than it has kept from earlier loops.
    */
    void generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, int tick, LoopEventList& out,
                       RandomSource& random);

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
    void generate (bool isFirstStep, int lastOffset, int span, RandomSource& random, Emit&& emit);

    void copySettingsFrom (const CCGenerator& other);

    std::unique_ptr<TableExchange<ValueDistribution>> distribution;
    std::atomic<int> currentValue { -1 };
    std::atomic<int> lastValue { -1 };
    std::atomic<juce::uint8> chance { 0 };
    std::atomic<juce::uint8> glideChance { 0 };
    std::atomic<bool> glideFromDefault { false };
    std::atomic<juce::uint8> defaultValue { 0 };

    JUCE_LEAK_DETECTOR (CCGenerator)
};
