#pragma once

#include <array>
#include <cstddef>

/** A list with room for `capacity` elements, kept inside the object.

    Why: the audio thread keeps small lists (held notes, sounding notes,
    triggered notes) that grow and shrink with every block. A juce::Array
    reallocates when it shrinks after a removal, and a std::vector may when it
    grows; this list never touches the heap. add() refuses an element when the
    list is full, so callers decide what a full list means.
*/
template <typename ElementType, int capacity>
class FixedCapacityArray
{
public:
    static_assert (capacity > 0, "a list needs room");

    int size() const noexcept               { return count; }
    bool isEmpty() const noexcept           { return count == 0; }
    bool isFull() const noexcept            { return count == capacity; }
    static constexpr int getCapacity()      { return capacity; }

    ElementType& getReference (int index) noexcept              { return items[(size_t) index]; }
    const ElementType& getReference (int index) const noexcept  { return items[(size_t) index]; }

    ElementType* begin() noexcept               { return items.data(); }
    ElementType* end() noexcept                 { return items.data() + count; }
    const ElementType* begin() const noexcept   { return items.data(); }
    const ElementType* end() const noexcept     { return items.data() + count; }

    /** False, and nothing added, when the list is full. */
    bool add (const ElementType& element) noexcept
    {
        if (count == capacity)
            return false;

        items[(size_t) count++] = element;
        return true;
    }

    /** Removes the element at `index`, keeping the order of the rest. */
    void remove (int index) noexcept
    {
        if (index < 0 || index >= count)
            return;

        for (int i = index; i < count - 1; ++i)
            items[(size_t) i] = items[(size_t) i + 1];

        --count;
    }

    template <typename Value>
    int indexOf (const Value& value) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (items[(size_t) i] == value)
                return i;

        return -1;
    }

    template <typename Value>
    bool contains (const Value& value) const noexcept   { return indexOf (value) >= 0; }

    /** The index the value had, or -1 when it was not there. */
    template <typename Value>
    int removeFirstMatchingValue (const Value& value) noexcept
    {
        const auto index = indexOf (value);
        remove (index);
        return index;
    }

    void clearQuick() noexcept   { count = 0; }

private:
    std::array<ElementType, (size_t) capacity> items {};
    int count = 0;
};
