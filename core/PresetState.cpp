/*
 * Checks and repairs preset state XML that comes from files and host chunks, and offers helpers
 * for the parameter tree. Files are read through a cache keyed by path and stat data, so an
 * unchanged file gives the same parsed root and the same problem text. findStateProblem walks the
 * tree for structural faults such as the root tag, repeated or oversized attributes and stray
 * text. It then checks the timing and lane attributes, and each PARAM value against its
 * parameter's range. repairTiming resets bad timing attributes instead of refusing the file.
 */
#include "PresetState.h"
#include "StateFileCache.h"
#include "UntrustedInput.h"
#include "engine/MusicalTime.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <unordered_set>

namespace
{
    // True only for a non-empty run of ASCII digits, with no sign, space or point.
    bool isDecimalDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    // Empty when the attribute is absent or a whole number within [lowest, highest]. "4.0" passes
    // as 4, while "4.5", "abc" or, for 1 to 1000, "1e9" give the message.
    juce::String checkIntegerAttribute (const juce::XmlElement& e, const char* name, int lowest, int highest)
    {
        if (! e.hasAttribute (name))
            return {};

        double value = 0.0;
        if (! PresetState::parseFiniteNumber (e.getStringAttribute (name), value)
             || value != std::floor (value) || value < lowest || value > highest)
            return juce::String ("\"") + name + "\" is not a whole number from " + juce::String (lowest)
                     + " to " + juce::String (highest);

        return {};
    }

    /** The reader has held the tree to its limits (depth, counts) already. */
    juce::String checkElement (const juce::XmlElement& e)
    {
        // Depth first: the first problem found, in this element or any descendant, is returned.
        const auto numAttributes = e.getNumAttributes();

        // A "base64:" attribute becomes the property named after the prefix, so
        // "chunk" and "base64:chunk" would give the state tree two properties of
        // one name: the program reads the first, a save writes the last. Such a
        // file is damaged. (The reader refuses plain repeats, which are not XML.)
        // Most elements are parameters with two attributes, compared with each
        // other directly; a set is only built for an element with many.
        const auto propertyName = [] (const juce::String& name)
        {
            // 7 is the length of "base64:", so "base64:chunk" maps to "chunk".
            return name.startsWith ("base64:") ? name.substring (7) : name;
        };

        constexpr int fewAttributes = 16;
        std::set<juce::String> names;

        for (int a = 0; a < numAttributes; ++a)
        {
            const auto& name = e.getAttributeName (a);
            const auto property = propertyName (name);
            auto repeated = false;

            if (numAttributes <= fewAttributes)
            {
                // Up to 16 attributes, each is compared with all earlier ones, which is at most
                // 120 comparisons and avoids building the set.
                for (int earlier = 0; earlier < a && ! repeated; ++earlier)
                    repeated = propertyName (e.getAttributeName (earlier)) == property;
            }
            else
            {
                // insert reports false in second when the name was already in the set.
                repeated = ! names.insert (property).second;
            }

            if (repeated)
                return "attribute \"" + name + "\" is repeated";

            if (name.startsWith ("base64:"))
            {
                // The framework turns these into binary blocks of whatever size they
                // declare; only plausible sizes may pass.
                const auto value = e.getAttributeValue (a);
                const auto dot = value.indexOfChar ('.');

                if (dot >= 0)
                {
                    // The digits before the first dot are the declared byte count, so "12.xyz"
                    // declares 12. A value without a dot is not checked here.
                    const auto declared = value.substring (0, dot).getLargeIntValue();
                    if (declared < 0 || declared > UntrustedInput::maximumTextBytes)
                        return "attribute \"" + name + "\" declares an impossible size";
                }
            }
        }

        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            if (child->isTextElement())
            {
                // Whitespace between elements is allowed; any other text makes the file damaged.
                if (child->getText().trim().isNotEmpty())
                    return "it holds text where only elements belong";
                continue;
            }

            auto problem = checkElement (*child);
            if (problem.isNotEmpty())
                return problem;
        }

        return {};
    }
}

//==============================================================================
juce::String PresetState::getStateParameterValue (juce::ValueTree state, const juce::String& id)
{
    // Returns the value of the first child whose "id" matches, or "-1" when no child has that id.
    for (const auto& child : state)
        if (child.getProperty ("id").toString() == id)
            return child.getProperty ("value").toString();

    return "-1";
}

juce::ValueTree PresetState::setStateParameterValue (juce::ValueTree state, const juce::String& id,
                                                     const juce::String& value)
{
    // Only the first matching child is changed. The returned tree shares its data with the one
    // passed in, so the caller's tree changes as well.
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

// An attribute that is absent stays absent. nume or deno that cannot be parsed or lies outside 1
// to 1000 becomes 4, and a bad ppq becomes the engine's tick resolution. Returns whether anything
// was changed.
bool PresetState::repairTiming (juce::XmlElement& root)
{
    bool repaired = false;

    for (auto* key : { "nume", "deno" })
    {
        if (! root.hasAttribute (key))
            continue;

        double value = 0.0;
        if (! parseFiniteNumber (root.getStringAttribute (key), value) || value < 1.0 || value > 1000.0)
        {
            root.setAttribute (key, 4);
            repaired = true;
        }
    }

    if (root.hasAttribute ("ppq"))
    {
        double ppq = 0.0;
        if (! parseFiniteNumber (root.getStringAttribute ("ppq"), ppq) || ppq <= 0.0 || ppq > 1000000.0)
        {
            root.setAttribute ("ppq", (double) MusicalTime::ticksPerQuarterNote);
            repaired = true;
        }
    }

    return repaired;
}

// Reads like the C atoi (leading whitespace, one sign, digits, and the rest ignored) but saturates
// instead of overflowing. "12abc" gives 12, "abc" gives 0, and "99999999999" gives the int
// maximum.
int PresetState::readLikeAtoi (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    // Capping at the maximum plus one lets "-2147483648" negate to exactly the int minimum, while
    // the final clamp brings the positive case back to the maximum.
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

// Both strings must have exactly three dot-separated parts, or the answer is false. The parts
// compare as numbers, so "3.9.0" is older than "3.10.0", while "3.1" against anything is never
// older.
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

    for (int i = 0; i < 3; ++i)
    {
        const auto x = readLikeAtoi (a[i]);
        const auto y = readLikeAtoi (b[i]);

        if (x != y)
            return x < y;
    }

    return false;
}

// Accepts an optional sign, then digits with an optional fraction and at least one digit in all,
// then an optional exponent with at least one digit, and nothing after. ".5" and "5." pass, while
// "", " 1", "1e", "0x10" and "inf" fail. `result` is untouched on failure.
bool PresetState::parseFiniteNumber (const juce::String& text, double& result)
{
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (*p >= '0' && *p <= '9') { ++p; ++digits; }

    if (*p == '.')
    {
        ++p;
        while (*p >= '0' && *p <= '9') { ++p; ++digits; }
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (*p >= '0' && *p <= '9') { ++p; ++exponentDigits; }

        if (exponentDigits == 0)
            return false;
    }

    if (! p.isEmpty())
        return false;

    const auto value = text.getDoubleValue();

    // The syntax check lets "1e999" through; it parses to infinity and is refused here.
    if (! std::isfinite (value))
        return false;

    result = value;
    return true;
}

// Appends one PARAM child, holding the default in plain units, for each ranged parameter whose id
// no child carries yet. Existing children are left as they are.
void PresetState::addMissingParameters (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    // The ids present, gathered once: a lookup per parameter through the
    // children would compare 116 x 116 strings on every restore.
    std::unordered_set<std::string> present;
    for (const auto& child : state)
        if (child.hasProperty (idKey))
            present.insert (child.getProperty (idKey).toString().toStdString());

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || present.count (ranged->getParameterID().toStdString()) > 0)
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idKey, ranged->getParameterID(), nullptr);
        child.setProperty (valueKey, ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        state.appendChild (child, nullptr);
    }
}

// The text must be a decimal size prefix of 1 to 10 digits, then a dot, then exactly enough
// characters of the encoding's alphabet for that many bytes at 6 bits per character. For example,
// 10 bytes need (80 + 5) / 6 = 14 characters.
bool PresetState::isPluginBlobSane (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    // The 10-digit cap keeps the prefix within what getLargeIntValue reads before it is compared
    // with the limit.
    if (dot <= 0 || dot > 10)
        return false;

    const auto sizeText = text.substring (0, dot);
    if (! isDecimalDigits (sizeText))
        return false;

    const auto declared = sizeText.getLargeIntValue();
    if (declared > UntrustedInput::maximumTextBytes)
        return false;

    const auto payload = text.substring (dot + 1);
    const auto expectedChars = ((declared << 3) + 5) / 6;

    return payload.length() == expectedChars
        && payload.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetState::readStateFile (const juce::File& file, juce::String& problem)
{
    // An unchanged file gives what it gave before, as a copy of its own.
    const auto shared = readStateFileShared (file, problem);
    // The cached root is shared, so the caller gets its own copy, which it may change freely.
    return shared != nullptr ? std::make_unique<juce::XmlElement> (*shared) : nullptr;
}

std::shared_ptr<const juce::XmlElement> PresetState::readStateFileShared (const juce::File& file, juce::String& problem)
{
    struct stat info;
    // On failure `problem` has been set and a null pointer is returned.
    if (! UntrustedInput::findRegularFile (file, info, problem))
        return {};

    return readStateFileShared (file, info, problem);
}

juce::uint64 PresetState::describeLayout (const juce::AudioProcessorValueTreeState& parameters)
{
    // A 64-bit xor-then-multiply hash over each ranged parameter's id, range ends and default,
    // taken in the processor's order. Equal layouts therefore give equal numbers.
    juce::uint64 fingerprint = 14695981039346656037ull;
    const auto mix = [&fingerprint] (juce::uint64 value) { fingerprint = (fingerprint ^ value) * 1099511628211ull; };
    const auto mixFloat = [&mix] (float value)
    {
        juce::uint32 bits = 0;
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
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        mix ((juce::uint64) ranged->getParameterID().hashCode64());
        mixFloat (range.start);
        mixFloat (range.end);
        mixFloat (ranged->convertFrom0to1 (ranged->getDefaultValue()));
    }

    return fingerprint;
}

std::shared_ptr<const juce::XmlElement> PresetState::readStateFileShared (const juce::File& file, const struct stat& info,
                                                                         juce::String& problem)
{
    const auto path = file.getFullPathName();
    StateFileCache::Entry cached;
    // A hit returns the stored root and problem, failures included.
    if (StateFileCache::getInstance().lookUp (path, info, cached))
    {
        problem = cached.problem;
        return cached.root;
    }

    std::shared_ptr<const juce::XmlElement> root = UntrustedInput::readXmlFile (file, problem);
    // Failed reads are stored too, with a null root, so an unchanged bad file is not parsed again.
    StateFileCache::getInstance().store (path, info, { root, problem });
    return root;
}

// Returns the first problem as text, or empty when there is none. Without `parameters`, range
// checks are skipped, and ids that no parameter has pass unchecked.
juce::String PresetState::findStateProblem (const juce::XmlElement& root,
                                            const juce::AudioProcessorValueTreeState* parameters)
{
    if (! root.getTagName().equalsIgnoreCase ("PluginTree"))
        return "its root element is not PluginTree";

    auto problem = checkElement (root);
    if (problem.isNotEmpty())
        return problem;

    if (root.hasAttribute ("pluginblob") && ! isPluginBlobSane (root.getStringAttribute ("pluginblob")))
        return "\"pluginblob\" is not a sane encoded block";

    for (auto check : { checkIntegerAttribute (root, "nume", 1, 1000),
                        checkIntegerAttribute (root, "deno", 1, 1000) })
        if (check.isNotEmpty())
            return check;

    if (root.hasAttribute ("ppq"))
    {
        double ppq = 0.0;
        if (! parseFiniteNumber (root.getStringAttribute ("ppq"), ppq) || ppq <= 0.0 || ppq > 1000000.0)
            return "\"ppq\" is not a plausible resolution";
    }

    for (int lane = 1; lane <= 8; ++lane)
    {
        // The keys are "cc.1.cc" to "cc.8.cc", each a whole number from 0 to 127 when present.
        const auto key = "cc." + juce::String (lane) + ".cc";
        auto check = checkIntegerAttribute (root, key.toRawUTF8(), 0, 127);
        if (check.isNotEmpty())
            return check;
    }

    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            return "a PARAM element lacks \"id\" or \"value\"";

        const auto id = child->getStringAttribute ("id");
        double value = 0.0;

        if (! parseFiniteNumber (child->getStringAttribute ("value"), value))
            return "the value of \"" + id + "\" is not a number";

        if (parameters != nullptr)
        {
            if (auto* parameter = parameters->getParameter (id))
            {
                const auto& range = parameter->getNormalisableRange();
                // The slack is a ten-thousandth of the span. For a 0 to 1 range, 1.00005 passes
                // and 1.0002 is refused.
                const auto tolerance = 1.0e-4 * (double) (range.end - range.start);

                if (value < (double) range.start - tolerance || value > (double) range.end + tolerance)
                    return "the value of \"" + id + "\" is outside its range";
            }
        }
    }

    return {};
}
