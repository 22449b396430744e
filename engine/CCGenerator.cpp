#include "CCGenerator.h"
#include "LoopEventList.h"
#include "GlideWalk.h"
#include "WeightedPick.h"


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
template <typename Emit>
forcedinline void CCGenerator::emitValue (Emit& emit, int offset, int value, bool pitchBend) const
{
    // Raw bytes rather than a juce::MidiMessage: a dense loop has a hundred
    // thousand of these, and each form of generateStep stores them its own way.
    if (pitchBend)
        emit (offset, (juce::uint8) 0xe0, (juce::uint8) (value & 0x7f), (juce::uint8) ((value >> 7) & 0x7f));
    else
        emit (offset, (juce::uint8) 0xb0, (juce::uint8) (ccNumber.load() & 0x7f), (juce::uint8) (value & 0x7f));
}

template <typename Emit>
void CCGenerator::generate (bool isFirstStep, int lastOffset, int span, RandomSource& random, Emit&& emit)
{
    const int laneChance = chance.load();

    if (laneChance == 0)
        return;

    const bool pitchBend = (kind.load() == pitchBendKind);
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
        emitValue (emit, 0, target, pitchBend);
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
            current = GlideWalk::walk (start, delta, target, span, lastOffset, last, [&] (int offset, int value)
            {
                emitValue (emit, offset, value, pitchBend);
            });
        }
    }

    if (pitchBend)
        emitValue (emit, span, centreBend, true);

    currentValue.store (current, std::memory_order_release);
    lastValue.store (last, std::memory_order_release);
}

juce::MidiMessageSequence CCGenerator::generateStep (bool isFirstStep, int lastOffset, NoteEvent note)
{
    juce::MidiMessageSequence sequence;

    generate (isFirstStep, lastOffset, note.length, RandomSource::cLibrary(), [&sequence] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        sequence.addEvent (juce::MidiMessage (status, data1, data2), (double) offset);
    });

    return sequence;
}

void CCGenerator::generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, juce::MidiBuffer& out)
{
    generate (isFirstStep, lastOffset, note.length, RandomSource::cLibrary(), [&out] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        const juce::uint8 bytes[] { status, data1, data2 };
        out.addEvent (bytes, 3, offset);
    });
}

void CCGenerator::generateStep (bool isFirstStep, int lastOffset, const NoteEvent& note, int tick, LoopEventList& out,
                                RandomSource& random)
{
    const auto lastTick = tick + juce::jmax (0, note.length);

    // The messages fall on the step's ticks from `tick` to `lastTick`: when the
    // step holds them all, as it does in a loop, they are gathered unchecked, at
    // most one per tick of the span and one more at its end (a jump or the
    // return to centre).
    if (out.isInOpenStep (tick) && out.isInOpenStep (lastTick))
    {
        LoopEventList::StepWriter writer (out, (size_t) (lastTick - tick) + 2);
        generate (isFirstStep, lastOffset, note.length, random, [&writer, tick] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
        {
            writer.add (tick + offset, status, data1, data2);
        });
    }
    else
    {
        generate (isFirstStep, lastOffset, note.length, random, [&out, tick] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
        {
            out.add (tick + offset, status, data1, data2);
        });
    }
}
