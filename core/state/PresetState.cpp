/*
 * Static helpers that read and patch parameter values in a state tree, compare dotted versions,
 * and check single untrusted values before they reach a state. parseFiniteNumber builds on
 * parseNumber, repairTiming on parseFiniteNumber, and isOlderVersion on readLikeAtoi. State files
 * are read through StateFileCache, keyed by path and stat info. readStateFile copies the shared
 * result, the first readStateFileShared stats the file, and the stat overload stores whatever
 * UntrustedInput::readXmlFile gives, failures included. describeLayout folds each ranged
 * parameter's id, range and default into one 64-bit value by xor-then-multiply steps.
 */
#include "PresetState.h"
#include "StateFileCache.h"
#include "UntrustedInput.h"
#include "engine/MusicalTime.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <typeinfo>
#include <vector>

namespace
{
    bool isDecimalDigits (const juce::String& text)
    {
        // The empty check matters because an empty size text would otherwise pass, as containsOnly
        // accepts an empty string.
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }
}

//==============================================================================
juce::String PresetState::getStateParameterValue (juce::ValueTree state, const juce::String& id)
{
    // Children of any type match, and the first match wins. A matching child without "value" gives
    // an empty string, so "-1" means only that no child matched.
    for (const auto& child : state)
        if (child.getProperty ("id").toString() == id)
            return child.getProperty ("value").toString();

    return "-1";
}

juce::ValueTree PresetState::setStateParameterValue (juce::ValueTree state, const juce::String& id,
                                                     const juce::String& value)
{
    // The loop copy is a ValueTree handle to shared data, so setProperty changes the child inside
    // `state`.
    for (auto child : state)
    {
        if (child.getProperty ("id").toString() == id)
        {
            child.setProperty ("value", value, nullptr);
            break;
        }
    }

    return state;
}

bool PresetState::repairTiming (const char* key, juce::String& value)
{
    // Both strcmp calls need `key` to be a non-null, NUL-terminated string.
    const auto isSignature = std::strcmp (key, "nume") == 0 || std::strcmp (key, "deno") == 0;
    if (! isSignature && std::strcmp (key, "ppq") != 0)
        return false;

    double number = 0.0;
    // For example, "0" for "nume" fails the 1 to 1000 range and becomes 4, and "inf" for "ppq"
    // parses but is not finite, so it is replaced. "480" for "ppq" is kept.
    const auto usable = parseFiniteNumber (value, number)
                         && (isSignature ? number >= 1.0 && number <= 1000.0 : number > 0.0 && number <= 1000000.0);
    if (usable)
        return false;

    // As the framework writes the numbers these stand for.
    value = isSignature ? juce::String (4) : juce::var ((double) MusicalTime::ticksPerQuarterNote).toString();
    return true;
}

int PresetState::readLikeAtoi (const juce::String& text)
{
    auto p = text.getCharPointer();

    // This is the C locale's isspace set, as atoi uses.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    // The cap is INT_MAX + 1, so the int64 never overflows. Negated, it is exactly INT_MIN.
    // "-99999999999" gives INT_MIN, and "99999999999" is clamped to INT_MAX.
    const juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

bool PresetState::isOlderVersion (const juce::String& version, const juce::String& reference)
{
    // Split at every "." keeping empty parts, so "3..5" has three parts.
    auto split = [] (const juce::String& text)
    {
        juce::StringArray parts;
        int start = 0;

        for (;;)
        {
            const auto dot = text.indexOfChar (start, '.');
            if (dot < 0)
            {
                parts.add (text.substring (start));
                return parts;
            }

            parts.add (text.substring (start, dot));
            start = dot + 1;
        }
    };

    const auto a = split (version);
    const auto b = split (reference);

    if (a.size() != 3 || b.size() != 3)
        return false;

    // For example, "1.10.0" against "1.9.5" gives 10 against 9 in the second part, so the result
    // is false. A part like "x" reads as 0.
    for (int i = 0; i < 3; ++i)
    {
        const auto x = readLikeAtoi (a[i]);
        const auto y = readLikeAtoi (b[i]);

        if (x != y)
            return x < y;
    }

    return false;
}

bool PresetState::parseFiniteNumber (const juce::String& text, double& result)
{
    double value = 0.0;
    if (! parseNumber (text, value) || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

bool PresetState::parseNumber (const juce::String& text, double& result)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    auto p = text.getCharPointer();
    auto negative = false;

    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    // Only a whole "inf" or "infinity" after the optional sign is accepted, so "infinite" fails.
    // "nan" never gets here and fails below with no digits.
    if (*p == 'i' || *p == 'I')
    {
        for (const auto* word : { "inf", "infinity" })
        {
            if (juce::CharacterFunctions::compareIgnoreCase (p, juce::CharPointer_ASCII (word)) == 0)
            {
                result = negative ? -infinity : infinity;
                return true;
            }
        }

        return false;
    }

    int digits = 0;
    auto anyNonZero = false;
    const auto readDigits = [&p, &digits, &anyNonZero]
    {
        // `digits` counts integer and fraction digits together, so ".5" and "5." pass but "."
        // alone does not.
        for (; *p >= '0' && *p <= '9'; ++p, ++digits)
            anyNonZero = anyNonZero || *p != '0';
    };

    readDigits();
    if (*p == '.')
    {
        ++p;
        readDigits();
    }

    if (digits == 0)
        return false;

    // Exponent digits past the first few only say "beyond any double"; the
    // framework's reader would count them into an int, past its end.
    int exponentDigits = 0, significantExponentDigits = 0;
    auto exponentNegative = false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            exponentNegative = (p.getAndAdvance() == '-');

        // Leading zeros of the exponent are not significant, so "1e0000005" has one significant
        // exponent digit.
        for (; *p >= '0' && *p <= '9'; ++p, ++exponentDigits)
            if (significantExponentDigits > 0 || *p != '0')
                ++significantExponentDigits;

        if (exponentDigits == 0)
            return false;
    }

    // Any trailing character, a space included, makes the text no number.
    if (! p.isEmpty())
        return false;

    // For example, "1e9999999" has seven significant exponent digits and gives infinity.
    // "1e-9999999" gives 0, and so does "0e9999999", because its mantissa has no non-zero digit.
    if (significantExponentDigits > 6)
    {
        const auto magnitude = exponentNegative || ! anyNonZero ? 0.0 : infinity;
        result = negative ? -magnitude : magnitude;
        return true;
    }

    // Digits are never NaN; too many of them make an infinity.
    result = text.getDoubleValue();
    return true;
}

void PresetState::addMissingParameters (juce::ValueTree& state, const ParameterLookup& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    // The parameters present, marked by a hash lookup per child: a search
    // through the children per parameter would compare 116 x 116 strings on
    // every restore.
    const auto& entries = parameters.getEntries();
    // `present` is indexed like `entries`, so indexOf must return a position in `entries` or a
    // negative value.
    std::vector<bool> present (entries.size());

    // Only a PARAM element stands for a parameter (the parameter tree reads no
    // other): one of another name carrying a parameter's id would leave that
    // parameter at whatever it was before and out of the next save.
    for (const auto& child : state)
        if (child.hasType (paramType))
            if (const auto* id = child.getPropertyPointer (idKey))
                if (const auto index = parameters.indexOf (id->toString()); index >= 0)
                    present[(size_t) index] = true;

    // Missing parameters are appended after the existing children, in the order of `entries`.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (present[i])
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idKey, entries[i].id, nullptr);
        child.setProperty (valueKey, entries[i].defaultValue, nullptr);
        state.appendChild (child, nullptr);
    }
}

bool PresetState::isPluginBlobSane (const juce::String& text)
{
    // Only the first dot counts. Allowing at most ten size digits keeps getLargeIntValue within
    // int64, so the shift below cannot overflow.
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 10)
        return false;

    const auto sizeText = text.substring (0, dot);
    if (! isDecimalDigits (sizeText))
        return false;

    const auto declared = sizeText.getLargeIntValue();
    if (declared > UntrustedInput::maximumTextBytes)
        return false;

    const auto payload = text.substring (dot + 1);
    // Each encoded character carries six bits, rounded up. A declared size of 10 gives 80 bits,
    // and (80 + 5) / 6 = 14 characters.
    const auto expectedChars = ((declared << 3) + 5) / 6;

    return payload.length() == expectedChars
        && payload.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetState::readStateFile (const juce::File& file, juce::String& problem)
{
    // An unchanged file gives what it gave before, as a copy of its own.
    const auto shared = readStateFileShared (file, problem);
    // The copy lets the caller change its tree without touching the cached one.
    return shared != nullptr ? std::make_unique<juce::XmlElement> (*shared) : nullptr;
}

std::shared_ptr<const juce::XmlElement> PresetState::readStateFileShared (const juce::File& file, juce::String& problem)
{
    struct stat info;
    // The stat info filled here becomes the cache key below.
    if (! UntrustedInput::findRegularFile (file, info, problem))
        return {};

    return readStateFileShared (file, info, problem);
}

juce::uint64 PresetState::describeLayout (const juce::AudioProcessorValueTreeState& parameters)
{
    // Each step xors and then multiplies, so the result depends on the order of the parameters as
    // well as on their values.
    juce::uint64 fingerprint = 14695981039346656037ull;
    const auto mix = [&fingerprint] (juce::uint64 value) { fingerprint = (fingerprint ^ value) * 1099511628211ull; };
    const auto mixFloat = [&mix] (float value)
    {
        juce::uint32 bits = 0;
        // Copying the bits reads the float without breaking aliasing rules. Because of this, 0.0
        // and -0.0 give different fingerprints.
        std::memcpy (&bits, &value, sizeof (bits));
        mix (bits);
    };

    using TreeParameter = juce::AudioProcessorValueTreeState::Parameter;

    for (auto* parameter : parameters.processor.getParameters())
    {
        // Every new instance works this out once. Nearly every parameter is of the
        // tree's own kind, which its type tells for far less than the general cast.
        auto* ranged = typeid (*parameter) == typeid (TreeParameter) ? static_cast<TreeParameter*> (parameter)
                                                                      : dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Parameters that are not ranged leave the fingerprint unchanged.
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        mix ((juce::uint64) ranged->getParameterID().hashCode64());
        mixFloat (range.start);
        mixFloat (range.end);
        mixFloat (range.interval);   // a value outside the range is held to it, snapped to its steps
        // The default is mixed in plain units, not normalised, so a changed range with the same
        // normalised default still changes the fingerprint.
        mixFloat (ranged->convertFrom0to1 (ranged->getDefaultValue()));
    }

    return fingerprint;
}

std::shared_ptr<const juce::XmlElement> PresetState::readStateFileShared (const juce::File& file, const struct stat& info,
                                                                         juce::String& problem)
{
    const auto path = file.getFullPathName();
    StateFileCache::Entry cached;
    // A hit returns the cached problem as well, so a file that failed before fails again without
    // being read.
    if (StateFileCache::getInstance().lookUp (path, info, cached))
    {
        problem = cached.problem;
        return cached.root;
    }

    std::shared_ptr<const juce::XmlElement> root = UntrustedInput::readXmlFile (file, problem);
    // A null root is stored together with its problem, so a failed read is cached like a
    // successful one.
    StateFileCache::getInstance().store (path, info, { root, problem });
    return root;
}
