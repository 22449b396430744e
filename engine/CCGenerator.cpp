#include "CCGenerator.h"
#include "LoopEventList.h"
#include "RepeatedAddition.h"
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
    // threads each see a whole value (the last one to finish wins).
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
        currentValue = current;
        lastValue = last;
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
            const float delta = ((float) target - start) / (float) span;
            RepeatedAddition additions (delta);
            int previous = last;
            int value = previous;

            // The offsets up to the one before the span's last and the loop end's
            // cut only take the whole value and add delta.
            const auto lastPlain = juce::jmin (span - 2, lastOffset != -1 ? lastOffset : span);

            // Steps this large change the whole value every few offsets or at each
            // (pitch bends): their values are taken run by run from exact products,
            // so no offset waits for the addition before it.
            const bool inProducts = std::abs (delta) >= RepeatedAddition::smallestAddedOneByOne;

            for (int offset = 0; offset < span; ++offset)
            {
                if (inProducts && offset <= lastPlain)
                {
                    const auto run = additions.exactAdditions (start, lastPlain - offset + 1);

                    if (run > 1)
                    {
                        const auto base = (double) start, step = additions.getStep();

                        for (int k = 0; k < run; ++k)
                        {
                            value = (int) (base + (double) k * step);

                            if (value != previous)
                            {
                                emitValue (emit, offset + k, value, pitchBend);
                                last = value;
                            }

                            previous = value;
                        }

                        offset += run;
                        start = (float) (base + (double) run * step);
                    }
                }

                // The last offset of the span carries the target itself, so a glide
                // that runs its whole span ends exactly where it was headed.
                value = (offset == span - 1) ? target : (int) start;

                if (value != previous)
                {
                    emitValue (emit, offset, value, pitchBend);
                    last = value;
                }

                previous = value;
                start += delta;

                if (lastOffset != -1 && offset >= lastOffset + 1)
                    break;

                // The plain offsets that follow send nothing while the value stays:
                // they only add delta, and are added in runs.
                if (! inProducts && (int) start == previous && lastPlain > offset)
                {
                    // Through a copy: `start` itself never has its address taken,
                    // so it stays in a register over the walk.
                    auto added = start;
                    offset += additions.addWhileTruncationStays (added, previous, lastPlain - offset);
                    start = added;
                }
            }

            // The lane stands where its last handled offset left it: the target after a
            // whole span, the value reached when the loop end cut the glide short.
            current = value;
        }
    }

    if (pitchBend)
        emitValue (emit, span, centreBend, true);

    currentValue = current;
    lastValue = last;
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
    // A step sends at most one message per tick of its span and one more at its
    // end (a jump or the return to centre): room for all of them is made once.
    const auto lastTick = tick + juce::jmax (0, note.length);
    out.reserveInStep ((size_t) (lastTick - tick) + 2);
    LoopEventList::StepWriter writer (out);

    // The messages fall on the step's ticks from `tick` to `lastTick`: when the
    // step holds them all, as it does in a loop, none needs to be checked.
    if (writer.isInStep (tick) && writer.isInStep (lastTick))
    {
        generate (isFirstStep, lastOffset, note.length, random, [&writer, tick] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
        {
            writer.addInStep (tick + offset, status, data1, data2);
        });
    }
    else
    {
        generate (isFirstStep, lastOffset, note.length, random, [&writer, tick] (int offset, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
        {
            writer.add (tick + offset, status, data1, data2);
        });
    }
}
