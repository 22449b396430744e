#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>
#include <vector>

/** Hands a table from the threads that change it to the threads that draw from it.

    Why: the tables are replaced by listener callbacks on whatever thread changes a
    parameter or a state property (automation, the audio thread, a host restore,
    the message thread), while the generation thread, the audio thread (live
    generation) and the message thread (regeneration) draw from them. A reader must
    never see a table half-written, and the audio thread must neither wait on a
    writer nor allocate.

    How: the current table is an immutable object behind an atomic pointer.
    - A reader announces itself in `activeReaders`, loads the pointer and uses that
      table for as long as it holds its `Reader`; it never locks, never allocates and
      never frees (wait-free apart from two atomic increments).
    - A writer copies the current table, changes the copy, publishes it with one
      atomic exchange and puts the old table on a retired list. Writers are
      serialised among themselves by `writeLock`; they may allocate and may wait for
      each other, never for a reader.
    - A retired table is freed by a later writer (or the destructor) at a moment
      when `activeReaders` is 0. Every operation on the pointer and the counter is
      sequentially consistent, so a reader that loaded an old pointer had already
      counted itself before the exchange and is still counted until it is done:
      a count of 0 seen after the exchange proves no reader still uses any retired
      table. Readers that start later load the new pointer, which is never retired
      at that moment.
    While readers are busy without pause the retired list grows; it is cleared at
    the next write that finds no reader, so its size is bounded by the writes made
    during one busy stretch.

    Nested readers on one thread are fine. The owner must not destroy the exchange
    while a reader is active (the processor stops its threads first).
*/
template <typename Table>
class TableExchange
{
public:
    explicit TableExchange (const Table& initial = {})
        : current (new Table (initial))
    {
    }

    ~TableExchange()
    {
        delete current.load();
    }

    /** Read access for the lifetime of this object; never blocks or allocates. */
    class Reader
    {
    public:
        explicit Reader (const TableExchange& source) noexcept
            : owner (source)
        {
            owner.activeReaders.fetch_add (1);
            table = owner.current.load();
        }

        ~Reader() noexcept                          { owner.activeReaders.fetch_sub (1); }

        const Table& operator*() const noexcept     { return *table; }
        const Table* operator->() const noexcept    { return table; }

    private:
        const TableExchange& owner;
        const Table* table = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Reader)
    };

    /** Copies the current table, lets `change` edit the copy and publishes it.
        Writer side only: allocates, and serialises with other writers.
    */
    template <typename Change>
    void modify (Change&& change)
    {
        const juce::ScopedLock lock (writeLock);
        auto fresh = std::make_unique<Table> (*current.load());
        change (*fresh);
        publishLocked (std::move (fresh));
    }

    /** Replaces the whole table. Writer side only. */
    void replace (const Table& newTable)
    {
        modify ([&newTable] (Table& table) { table = newTable; });
    }

    /** A copy of the current table (allocates when the table does). */
    Table copy() const
    {
        const Reader reader (*this);
        return *reader;
    }

private:
    void publishLocked (std::unique_ptr<Table> fresh)
    {
        retired.emplace_back (current.exchange (fresh.release()));

        if (activeReaders.load() == 0)
            retired.clear();
    }

    std::atomic<Table*> current;
    mutable std::atomic<int> activeReaders { 0 };
    juce::CriticalSection writeLock;
    std::vector<std::unique_ptr<Table>> retired;

    JUCE_DECLARE_NON_COPYABLE (TableExchange)
};
