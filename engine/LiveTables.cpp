#include "LiveTables.h"
#include "WeightedPick.h"

namespace
{
    /** `destination` takes the entries of `source` in the storage it has for
        `room` entries; false, with nothing taken, when there are more. */
    template <typename Element>
    bool copyIntoRoom (juce::Array<Element>& destination, const juce::Array<Element>& source, int room) noexcept
    {
        if (source.size() > room)
            return false;

        destination.clearQuick();
        for (const auto& element : source)
            destination.add (element);
        return true;
    }
}

LiveTables::LiveTables (const NoteCreator& creatorToFollow)
    : creator (creatorToFollow)
{
    // Room for any table the parameters and curves make, one chord per beat of
    // the longest loop and then some, and the chord an applied pitch class adds.
    tables.velocityWeights.ensureStorageAllocated (WeightTable::maxSize);
    tables.octaveWeights.ensureStorageAllocated (NoteCreator::numOctaves);
    tables.lengthWeights.ensureStorageAllocated (NoteCreator::numLengths);
    tables.polyphonyWeights.ensureStorageAllocated (NoteCreator::maxPolyphony);
    tables.chords.ensureStorageAllocated (maxChords + 1);
    tables.chordSums.reserve ((size_t) maxChords + 1);
}

bool LiveTables::copyShared() noexcept
{
    const TableExchange<NoteCreator::Tables>::Reader shared (creator.tables);

    // The room reserved at construction; the chord an applied pitch class
    // may add has its own place besides.
    if (shared->chords.size() > maxChords || shared->velocityWeights.size() > WeightTable::maxSize
         || shared->octaveWeights.size() > NoteCreator::numOctaves
         || shared->lengthWeights.size() > NoteCreator::numLengths
         || shared->polyphonyWeights.size() > NoteCreator::maxPolyphony)
        return false;

    copyIntoRoom (tables.velocityWeights, shared->velocityWeights, WeightTable::maxSize);
    copyIntoRoom (tables.octaveWeights, shared->octaveWeights, NoteCreator::numOctaves);
    copyIntoRoom (tables.lengthWeights, shared->lengthWeights, NoteCreator::numLengths);
    copyIntoRoom (tables.polyphonyWeights, shared->polyphonyWeights, NoteCreator::maxPolyphony);
    copyIntoRoom (tables.chords, shared->chords, maxChords);

    tables.legatoLow = shared->legatoLow;
    tables.legatoHigh = shared->legatoHigh;
    tables.velocityTotal = shared->velocityTotal;
    tables.octaveTotal = shared->octaveTotal;
    tables.lengthTotal = shared->lengthTotal;
    tables.polyphonyTotal = shared->polyphonyTotal;
    tables.restChance = shared->restChance;
    tables.movesTaken = shared->movesTaken;
    return true;
}

void LiveTables::update() noexcept
{
    // Taken before the copy: a table made current meanwhile is copied again
    // next time, and a move made meanwhile is applied next time.
    auto changed = creator.liveChanged.exchange (0);
    const auto version = creator.tablesVersion.load();
    bool fresh = false;

    if (! copied || version != copiedVersion)
    {
        fresh = true;
        copied = copyShared();
        copiedVersion = version;

        if (! copied)
            return;

        // The copy is the shared tables plus the moves they have not taken
        // yet, nothing else: applying a parameter that did not move would
        // undo what the tables hold in its place (chord 0 as a state gave it,
        // rather than as the pitch-class parameters would make it).
        changed = 0;
        for (int place = 0; place < NoteCreator::numParameters; ++place)
        {
            const auto bit = (juce::uint64) 1 << place;
            if ((creator.followedParameters & bit) != 0
                 && creator.moveCounts[(size_t) place].load() != tables.movesTaken[(size_t) place])
                changed |= bit;
        }
    }

    if (changed == 0 && ! fresh)
        return;

    NoteCreator::applyParameters (tables, creator.parameterValues, changed);
    tables.prepareDraws();
}

void LiveTables::createNotes (int tick, juce::Array<NoteEvent>& result, RandomSource& random)
{
    if (copied)
        NoteCreator::createNotesFrom (tables, tick, result, random);
    else
        creator.createNotes (tick, result, random);
}

juce::uint8 LiveTables::pickPitch (int tick, RandomSource& random) const noexcept
{
    return copied ? NoteCreator::pickPitchFrom (tables, tick, random) : creator.pickPitch (tick, random);
}

std::array<juce::uint8, NoteCreator::numLengths> LiveTables::getLengthWeights() const noexcept
{
    if (! copied)
        return creator.getLengthWeights();

    std::array<juce::uint8, NoteCreator::numLengths> weights {};
    for (int i = 0; i < juce::jmin (NoteCreator::numLengths, tables.lengthWeights.size()); ++i)
        weights[(size_t) i] = tables.lengthWeights.getUnchecked (i);
    return weights;
}
