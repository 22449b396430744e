#include "CCGenerator.h"
#include "LoopEventList.h"
#include "GlideWalk.h"
#include "WeightedPick.h"

#include <type_traits>
#include <utility>

CCGenerator::CCGenerator()
    : distribution (std::make_unique<TableExchange<ValueDistribution>>())
{
}

CCGenerator::CCGenerator (const CCGenerator& other)
    : distribution (std::make_unique<TableExchange<ValueDistribution>> (other.distribution->copy()))
{
    copySettingsFrom (other);
}

CCGenerator& CCGenerator::operator= (const CCGenerator& other)
{
    if (this != &other)
    {
        distribution->replace (other.distribution->copy());
        copySettingsFrom (other);
    }

    return *this;
}

void CCGenerator::copySettingsFrom (const CCGenerator& other)
{
    currentValue = other.currentValue.load();
    lastValue = other.lastValue.load();
    ccNumber = other.ccNumber.load();
    kind = other.kind.load();
    chance = other.chance.load();
    glideChance = other.glideChance.load();
    glideFromDefault = other.glideFromDefault.load();
    defaultValue = other.defaultValue.load();
}

//==============================================================================
namespace
{
    /** The message bytes of a lane's value: status, then the two data bytes from the
        lowest byte up. Raw bytes rather than a juce::MidiMessage: a dense loop has
        a hundred thousand of these, and each form of generateStep stores them its
        own way. */
    forcedinline juce::uint32 messageBytes (int value, bool pitchBend, juce::uint8 controller) noexcept
    {
        if (pitchBend)
            return 0xe0u | ((juce::uint32) (value & 0x7f) << 8) | ((juce::uint32) ((value >> 7) & 0x7f) << 16);

        return 0xb0u | ((juce::uint32) (controller & 0x7f) << 8) | ((juce::uint32) (value & 0x7f) << 16);
    }

    /** Hands `emit` the message that sets `value`: status, then the two data bytes. */
    template <typename Emit>
    forcedinline void emitMessage (Emit& emit, int offset, int value, bool pitchBend, juce::uint8 controller)
    {
        const auto bytes = messageBytes (value, pitchBend, controller);
        emit (offset, (juce::uint8) bytes, (juce::uint8) (bytes >> 8), (juce::uint8) (bytes >> 16));
    }

    struct BytesOfIndex  { juce::uint32 operator() (int) const noexcept { return 0; } };

    /** Whether `emit.emitEachOffset (first, count, bytesOf)` takes a message at
        each of the offsets from `first` on, the i-th with the bytes bytesOf (i). */
    template <typename Emit>
    constexpr auto takesMessageRuns (int) -> decltype (std::declval<Emit&>().emitEachOffset (0, 0, BytesOfIndex {}), bool())
    {
        return true;
    }

    template <typename Emit>
    constexpr bool takesMessageRuns (...)      { return false; }

    /** Hands a glide's values to `emit` as the lane's messages, a run of them at
        once where `emit` takes runs. */
    template <typename Emit>
    struct GlideMessages
    {
        void operator() (int offset, int value) const
        {
            emitMessage (emit, offset, value, pitchBend, controller);
        }

        template <typename ValueOf>
        void emitEachOffset (int first, int count, ValueOf valueOf) const
        {
            if constexpr (takesMessageRuns<Emit> (0))
            {
                const auto bend = pitchBend;
                const auto number = controller;
                emit.emitEachOffset (first, count, [valueOf, bend, number] (int i) noexcept { return messageBytes (valueOf (i), bend, number); });
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    (*this) (first + i, valueOf (i));
            }
        }

        Emit& emit;
        bool pitchBend;
        juce::uint8 controller;
    };
}

template <typename Emit>
void CCGenerator::generate (bool isFirstStep, int lastOffset, int span, RandomSource& random, Emit&& emit)
{
    const int laneChance = chance.load();

    if (laneChance == 0)
        return;

    const bool pitchBend = (kind.load() == pitchBendKind);
    const auto controller = (juce::uint8) (ccNumber.load() & 0x7f);   // one number for all of a step's messages
    const TableExchange<ValueDistribution>::Reader values (*distribution);

    // The position is read once and written back once; concurrent callers on other
    // threads each see a whole value (the last one to finish wins). That is all the
    // stores must give: a sequentially consistent store would be a full barrier
    // on every step of every lane.
    int current = currentValue.load();
    int last = lastValue.load();

    if (last == -1 || current == -1)
        last = current = values->pick (WeightTable::defaultFallback, random);

    int target = values->pick (WeightTable::defaultFallback, random);

    if (pitchBend)
        target *= 128;

    // The change test's number is drawn even when a first step forces the change.
    const auto changeDraw = (juce::uint8) (random.next() % 127);
    const bool changes = (isFirstStep && laneChance != 0) || changeDraw <= laneChance;

    if (! changes)
    {
        currentValue.store (current, std::memory_order_release);
        lastValue.store (last, std::memory_order_release);
        return;
    }

    const bool glides = (juce::uint8) (random.next() % 127) < glideChance.load();

    if (! glides)
    {
        emitMessage (emit, 0, target, pitchBend, controller);
        last = current = target;
    }
    else
    {
        float start = pitchBend ? (float) centreBend : (float) current;

        if (glideFromDefault.load())
            start = (float) (pitchBend ? defaultValue.load() * 128 : defaultValue.load());

        if (span <= 0)
        {
            current = (int) start;
        }
        else
        {
            // The lane stands where its last handled offset left it: the target after a
            // whole span, the value reached when the loop end cut the glide short.
            const float delta = ((float) target - start) / (float) span;
            const GlideMessages<std::remove_reference_t<Emit>> messages { emit, pitchBend, controller };
            current = GlideWalk::walk (start, delta, target, span, lastOffset, last, messages);
        }
    }

    if (pitchBend)
        emitMessage (emit, span, centreBend, true, controller);

    currentValue.store (current, std::memory_order_release);
    lastValue.store (last, std::memory_order_release);
}

juce::MidiMessageSequence CCGenerator::generateStep (bool isFirstStep, int lastOffset, NoteEvent note, RandomSource& random)
{
    juce::MidiMessageSequence sequence;

    generate (isFirstStep, lastOffset, note.length, random, [&sequence] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        sequence.addEvent (juce::MidiMessage (status, data1, data2), (double) offset);
    });

    return sequence;
}

void CCGenerator::generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, juce::MidiBuffer& out,
                                RandomSource& random)
{
    generate (isFirstStep, lastOffset, note.length, random, [&out] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        const juce::uint8 bytes[] { status, data1, data2 };
        out.addEvent (bytes, 3, offset);
    });
}

namespace
{
    /** A lane's messages for one step as a row of the loop's list, each at the
        step's tick plus its offset. */
    struct RowMessages
    {
        forcedinline void operator() (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2) noexcept
        {
            writer.add (tick + offset, status, data1, data2);
        }

        template <typename BytesOf>
        void emitEachOffset (int first, int count, BytesOf bytesOf) noexcept
        {
            writer.addEachTick (tick + first, count, bytesOf);
        }

        LoopEventList::StepWriter& writer;
        int tick;
    };
}

void CCGenerator::generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, int tick, LoopEventList& out,
                                RandomSource& random)
{
    const auto lastTick = tick + juce::jmax (0, note.length);

    // The messages fall on the step's ticks from `tick` to `lastTick`: when the
    // step holds them all, as it does in a loop, they are written as one row, at
    // most one per tick of the span and one more at its end (a jump or the
    // return to centre).
    if (out.isInOpenStep (tick) && out.isInOpenStep (lastTick))
    {
        LoopEventList::StepWriter writer (out, (size_t) (lastTick - tick) + 2);
        generate (isFirstStep, lastOffset, note.length, random, RowMessages { writer, tick });
    }
    else
    {
        generate (isFirstStep, lastOffset, note.length, random, [&out, tick] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
        {
            out.add (tick + offset, status, data1, data2);
        });
    }
}
