/*
 * Keeps eight macro links to instrument parameters in atomic tables and learns them from
 * instrument moves after a pending Map or Unmap. Link changes also go to the state tree's
 * "macroID" keys, at once on the message thread or later from a 50 ms timer through stateWrites.
 * Macro moves are packed with a move number into waitingValues, and applyPendingMacros replays
 * them oldest first into the instrument. statePropertyChanged refills the link table from the
 * keys.
 */
#include "MacroLearn.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // An empty slot; a real entry is never 0, because move numbers skip 0.
    constexpr std::uint64_t noWaitingValue = 0;
    constexpr int stateTimerIntervalMs = 50;

    bool mayWriteState() noexcept
    {
        // True on the message thread, or on a thread holding the message manager's lock.
        return juce::MessageManager::existsAndIsLockedByCurrentThread();
    }
}

const MacroLearn::Keys& MacroLearn::sharedKeys()
{
    // A function-local static, built once on first use; C++ makes that first initialisation
    // thread-safe.
    static const Keys keys = []
    {
        Keys made;

        for (int i = 0; i < numMacros; ++i)
        {
            made.parameterIds[(size_t) i] = "macro" + juce::String (i + 1);
            made.stateKeys[(size_t) i] = juce::Identifier (keyFor (i));
        }

        return made;
    }();

    return keys;
}

MacroLearn::MacroLearn (juce::AudioProcessorValueTreeState& parameterTree)
    : valueTreeState (parameterTree)
{
    for (int i = 0; i < numMacros; ++i)
    {
        // -1 means unmapped, and noStateWrite means nothing waits for the state tree.
        macroMap[(size_t) i].store (-1);
        stateWrites[(size_t) i].store (noStateWrite);
        waitingValues[(size_t) i].store (noWaitingValue);
    }

    startTimer (stateTimerIntervalMs);
}

MacroLearn::~MacroLearn()
{
    stopTimer();
}

void MacroLearn::attachToParameters()
{
    // A macro whose id the tree lacks stays null and is skipped by instrumentParameterChanged and
    // resetMappings.
    for (int i = 0; i < numMacros; ++i)
        macroParameters[(size_t) i] = valueTreeState.getParameter (macroParameterIds[(size_t) i]);
}

//==============================================================================
void MacroLearn::requestMap (int macroIndex) noexcept
{
    if (isMacroIndex (macroIndex))
        pendingMacroMap.store (macroIndex);
}

void MacroLearn::requestUnmap (int macroIndex) noexcept
{
    if (isMacroIndex (macroIndex))
        pendingMacroUnmap.store (macroIndex);
}

int MacroLearn::getMapping (int macroIndex) const noexcept
{
    return isMacroIndex (macroIndex) ? macroMap[(size_t) macroIndex].load() : -1;
}

int MacroLearn::macroIndexOf (const juce::String& parameterID) const noexcept
{
    for (int i = 0; i < numMacros; ++i)
        if (parameterID == macroParameterIds[(size_t) i])
            return i;

    return -1;
}

//==============================================================================
void MacroLearn::instrumentParameterChanged (int parameterIndex, float newValue) noexcept
{
    // Returns before any pending Map or Unmap is taken, so such a report leaves both waiting.
    if (parameterIndex < 0)
        return;

    bool linksChanged = false;

    // Taken and cleared in one step, so a "Map" chosen while this runs on another
    // thread is kept for the next move instead of being lost.
    const auto toMap = pendingMacroMap.exchange (-1);
    if (isMacroIndex (toMap))
    {
        macroMap[(size_t) toMap].store (parameterIndex);
        stateWrites[(size_t) toMap].store (parameterIndex);
        linksChanged = true;
    }

    // When Map and Unmap name the same macro, Unmap runs second and the link ends removed.
    const auto toUnmap = pendingMacroUnmap.exchange (-1);
    if (isMacroIndex (toUnmap))
    {
        macroMap[(size_t) toUnmap].store (-1);
        stateWrites[(size_t) toUnmap].store (removeKey);
        linksChanged = true;
    }

    if (linksChanged && mayWriteState())
        writePendingToState();

    // A non-finite value still completes Map and Unmap above, but moves no macro.
    if (! std::isfinite (newValue))
        return;

    // Every macro mapped to this parameter moves, so two macros on one parameter both follow it.
    for (int i = 0; i < numMacros; ++i)
        if (macroMap[(size_t) i].load() == parameterIndex)
            if (auto* parameter = macroParameters[(size_t) i])
                parameter->setValueNotifyingHost (newValue);
}

void MacroLearn::writePendingToState()
{
    auto& state = valueTreeState.state;

    for (int i = 0; i < numMacros; ++i)
    {
        // Each slot is cleared as it is read, so a write arriving after the read stays for the
        // next pass.
        const auto write = stateWrites[(size_t) i].exchange (noStateWrite);

        if (write == noStateWrite)
            continue;

        // A non-negative value is a parameter index; removeKey removes the key.
        if (write >= 0)
            state.setProperty (stateKeys[(size_t) i], write, nullptr);
        else
            state.removeProperty (stateKeys[(size_t) i], nullptr);
    }
}

void MacroLearn::copyPendingWritesTo (juce::NamedValueSet& properties) const
{
    for (int i = 0; i < numMacros; ++i)
    {
        // Only read, so the writes still wait for writePendingToState.
        const auto write = stateWrites[(size_t) i].load();

        if (write == noStateWrite)
            continue;

        if (write >= 0)
            properties.set (stateKeys[(size_t) i], write);
        else
            properties.remove (stateKeys[(size_t) i]);
    }
}

void MacroLearn::timerCallback()
{
    writePendingToState();
}

//==============================================================================
int MacroLearn::macroNumberOf (const juce::String& propertyName) noexcept
{
    static constexpr const char* prefix = "macroID";
    constexpr int prefixLength = 7;

    if (! propertyName.startsWith (prefix))
        return 0;

    // "macroID3" gives 3, "macroID12a" gives 12, and "macroID" or "macroIDx" give 0.
    int number = 0;
    for (auto p = propertyName.getCharPointer() + prefixLength; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        number = number * 10 + (int) (*p - '0');

        // Already far beyond any macro: stop before the number can overflow.
        if (number > 1000)
            return number;
    }

    return number;
}

int MacroLearn::mappingFromValue (const juce::var& value) noexcept
{
    double number = 0.0;

    // A bool counts as 0 or 1; every kind is range-checked below.
    if (value.isInt() || value.isInt64() || value.isBool())
    {
        number = (double) (juce::int64) value;
    }
    else if (value.isDouble())
    {
        number = (double) value;
    }
    else if (value.isString())
    {
        // Accepts an optional sign, then digits with at most one point: " 7 " and "+3.5" pass,
        // while "1e3", "." and "-" give -1.
        const auto text = value.toString().trim();
        auto p = text.getCharPointer();

        if (*p == '-' || *p == '+')
            ++p;

        int digits = 0, points = 0;
        for (; ! p.isEmpty(); ++p)
        {
            if (juce::CharacterFunctions::isDigit (*p))
                ++digits;
            else if (*p == '.' && points == 0)
                ++points;
            else
                return -1;
        }

        if (digits == 0)
            return -1;

        number = text.getDoubleValue();
    }
    else
    {
        return -1;
    }

    // Any fraction is truncated, so 4.9 gives 4, and -0.5 gives -1.
    if (! std::isfinite (number) || number < 0.0 || number > (double) std::numeric_limits<int>::max())
        return -1;

    return (int) number;
}

void MacroLearn::statePropertyChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the state's own keys hold links; a removed key leaves the link as it is.
    if (tree != valueTreeState.state || ! tree.hasProperty (property))
        return;

    const auto number = macroNumberOf (property.toString());
    // Keys such as macroID0 or macroID9 fall outside 1 to 8.
    if (number < 1 || number > numMacros)
        return;

    // A value that is no index stores -1, which unmaps the macro; stateWrites is left alone, so
    // this writes nothing back.
    macroMap[(size_t) (number - 1)].store (mappingFromValue (tree[property]));
}

//==============================================================================
void MacroLearn::macroParameterChanged (const juce::String& parameterID, float newValue) noexcept
{
    macroMoved (macroIndexOf (parameterID), newValue);
}

void MacroLearn::macroMoved (int index, float newValue) noexcept
{
    // An unmapped macro goes nowhere.
    if (! isMacroIndex (index) || macroMap[(size_t) index].load() < 0 || std::isnan (newValue))
        return;

    // Whatever thread this is, the block callback hands the value on: setting it
    // here, under the instrument lock, would make a block starting meanwhile
    // leave the instrument out, its notes included.
    // Numbered, so the block hands the values on in the order they moved: two
    // macros on one parameter leave it where the later move put it.
    auto number = nextMoveNumber.fetch_add (1);
    // The counter reaches 0 after 2^32 moves, and a number of 0 with the bits of 0.0f would pack
    // to noWaitingValue, so 0 is skipped.
    if (number == 0)
        number = nextMoveNumber.fetch_add (1);

    std::uint32_t bits = 0;
    static_assert (sizeof (bits) == sizeof (newValue), "a float is 32 bits");
    std::memcpy (&bits, &newValue, sizeof (bits));
    // Move 5 of value 1.0f packs to 0x000000053f800000. A later move of the same macro replaces a
    // value still waiting.
    waitingValues[(size_t) index].store (((std::uint64_t) number << 32) | bits);
}

void MacroLearn::applyPendingMacros (juce::AudioProcessor& target) noexcept
{
    // Taken and cleared before the loop: moves arriving meanwhile wait for the next call.
    std::array<std::uint64_t, numMacros> waiting;
    for (size_t i = 0; i < waiting.size(); ++i)
        waiting[i] = waitingValues[i].exchange (noWaitingValue);

    const auto& parameters = target.getParameters();

    // Oldest move first; the numbers are compared as a difference, so their
    // wrapping around after four billion moves keeps the order.
    for (;;)
    {
        int oldest = -1;
        for (int i = 0; i < numMacros; ++i)
        {
            if (waiting[(size_t) i] == noWaitingValue)
                continue;

            // The difference is read as signed: for numbers 0xFFFFFFFF and 1, 1 - 0xFFFFFFFF is 2,
            // so the 0xFFFFFFFF move counts as older.
            if (oldest < 0 || (std::int32_t) ((std::uint32_t) (waiting[(size_t) i] >> 32)
                                              - (std::uint32_t) (waiting[(size_t) oldest] >> 32)) < 0)
                oldest = i;
        }

        if (oldest < 0)
            return;

        const auto bits = (std::uint32_t) (waiting[(size_t) oldest] & 0xffffffffu);
        waiting[(size_t) oldest] = noWaitingValue;

        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));

        // An index the instrument does not have is ignored, as the instrument would.
        const auto parameterIndex = macroMap[(size_t) oldest].load();
        // The link is read now, not when the value was stored, so a link changed in between takes
        // the value.
        if (juce::isPositiveAndBelow (parameterIndex, parameters.size()))
            parameters.getUnchecked (parameterIndex)->setValue (value);
    }
}

void MacroLearn::discardPendingMacros() noexcept
{
    for (auto& value : waitingValues)
        value.store (noWaitingValue);
}

void MacroLearn::resetMappings()
{
    // Nothing learnt a moment ago may bring a link back after the reset.
    for (auto& write : stateWrites)
        write.store (noStateWrite);

    discardPendingMacros();
    pendingMacroMap.store (-1);

    for (auto& link : macroMap)
        link.store (-1);

    for (auto& key : stateKeys)
        valueTreeState.state.removeProperty (key, nullptr);

    // The host is told of each macro going to 0.
    for (auto* parameter : macroParameters)
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (0.0f);
}
