#include "StateReader.h"
#include "PresetState.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace
{
    // Made once: a state names these in every element, and making an
    // identifier from text looks it up in the framework's pool under a lock.
    const juce::Identifier& pluginTreeType()   { static const juce::Identifier id ("PluginTree"); return id; }
    const juce::Identifier& parameterType()    { static const juce::Identifier id ("PARAM"); return id; }
    const juce::Identifier& idKey()            { static const juce::Identifier id ("id"); return id; }
    const juce::Identifier& valueKey()         { static const juce::Identifier id ("value"); return id; }

    constexpr std::string_view base64Prefix ("base64:");

    bool isPrefixed (const char* name)
    {
        return std::strncmp (name, base64Prefix.data(), base64Prefix.size()) == 0;
    }

    /** The property an attribute becomes: a "base64:" one is named after its prefix. */
    std::string_view propertyName (const char* name)
    {
        return isPrefixed (name) ? std::string_view (name + base64Prefix.size()) : std::string_view (name);
    }

    const juce::String* findValue (const UntrustedInput::XmlAttribute* attributes, int numAttributes, const char* name)
    {
        for (int a = 0; a < numAttributes; ++a)
            if (std::strcmp (attributes[a].name, name) == 0)
                return &attributes[a].value;

        return nullptr;
    }

    juce::Identifier identifierFor (const char* name)
    {
        for (auto* known : { &idKey(), &valueKey(), &parameterType() })
            if (std::strcmp (known->toString().toRawUTF8(), name) == 0)
                return *known;

        return juce::String::fromUTF8 (name);
    }

    /** A number as the user reads it in a message: whole numbers without a
        fraction, others with up to six significant digits ("130", "0.75",
        "1e+30", "inf"). */
    juce::String describeNumber (double value)
    {
        if (std::isfinite (value) && value == std::floor (value) && std::abs (value) < 1.0e15)
            return juce::String ((juce::int64) value);

        return juce::String (value);
    }

    bool isWholeNumberIn (const juce::String& text, int lowest, int highest)
    {
        double value = 0.0;
        return PresetState::parseFiniteNumber (text, value) && value == std::floor (value)
                && value >= lowest && value <= highest;
    }
}

StateReader::StateReader (Options optionsToUse)
    : options (optionsToUse)
{
}

void StateReader::read (const juce::XmlElement& element)
{
    std::vector<Attribute> attributes;
    attributes.reserve ((size_t) element.getNumAttributes());

    for (int a = 0; a < element.getNumAttributes(); ++a)
        attributes.push_back ({ element.getAttributeName (a).toRawUTF8(), element.getAttributeValue (a) });

    startElement (element.getTagName().toRawUTF8(), attributes.data(), (int) attributes.size());

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            text (child->getText());
        else
            read (*child);
    }

    endElement();
}

void StateReader::startElement (const char* name, const Attribute* attributes, int numAttributes)
{
    if (open.empty())
        return startRoot (name, attributes, numAttributes);

    // An element inside one that was left out goes with it, unchecked.
    if (! isBuilding() || ! open.back().isValid())
    {
        open.emplace_back();
        return;
    }

    if (findDamagedAttributes (attributes, numAttributes))
    {
        attributes = kept.data();
        numAttributes = (int) kept.size();
    }

    // A state's own children are nearly all parameters, named exactly so.
    const auto isParameter = std::strcmp (name, "PARAM") == 0;
    const auto type = isParameter ? parameterType() : juce::Identifier (juce::String::fromUTF8 (name));

    if (open.size() == 1 && (isParameter || type.toString().equalsIgnoreCase ("PARAM")))
    {
        double value = 0.0;
        const ParameterLookup::Entry* parameter = nullptr;

        if (! isParameterUsable (attributes, numAttributes, value, parameter))
        {
            open.emplace_back();
            return;
        }

        if (parameter != nullptr)
            holdToRange (attributes, numAttributes, *parameter, value);
    }

    open.push_back (makeTree (type, attributes, numAttributes));
}

void StateReader::startRoot (const char* name, const Attribute* attributes, int numAttributes)
{
    rootName = juce::String::fromUTF8 (name);
    if (! rootName.equalsIgnoreCase ("PluginTree"))
    {
        rootProblem = "its root element is not PluginTree";
        open.emplace_back();
        return;
    }

    if (findDamagedAttributes (attributes, numAttributes))
    {
        attributes = kept.data();
        numAttributes = (int) kept.size();
    }

    rootAttributes.clear();
    for (int a = 0; a < numAttributes; ++a)
    {
        if (options.setAside != nullptr && std::strcmp (attributes[a].name, options.setAside) == 0)
            setAsideValue = attributes[a].value;
        else
            rootAttributes.push_back (attributes[a]);
    }

    if (options.repairTiming)
    {
        for (auto& attribute : rootAttributes)
        {
            if (PresetState::repairTiming (attribute.name, attribute.value))
            {
                if (std::strcmp (attribute.name, "ppq") == 0)
                    resolutionRepaired = true;
                else
                    signatureRepaired = true;
            }
        }
    }

    dropRootValues();

    // The root's name is accepted in any letter case; the tree's type is always "PluginTree".
    open.push_back (makeTree (pluginTreeType(), rootAttributes.data(), (int) rootAttributes.size()));
}

bool StateReader::findDamagedAttributes (const Attribute* attributes, int numAttributes)
{
    // The reader refuses plain repeats, which are not XML, so only a "base64:"
    // attribute can repeat a name: as "chunk" and "base64:chunk" the state tree
    // would get two properties of one name, the program reading the first and
    // a save writing the last. Which one was meant cannot be told: both go.
    int prefixed = 0;
    for (int a = 0; a < numAttributes; ++a)
        prefixed += isPrefixed (attributes[a].name) ? 1 : 0;

    if (prefixed == 0)
        return false;

    // How often each property is named; -1 once a repeated one was reported.
    std::unordered_map<std::string_view, int> namings;
    for (int a = 0; a < numAttributes; ++a)
        ++namings[propertyName (attributes[a].name)];

    kept.clear();
    auto anyDamaged = false;

    for (int a = 0; a < numAttributes; ++a)
    {
        const auto* name = attributes[a].name;
        auto& naming = namings[propertyName (name)];

        if (naming != 1)
        {
            if (naming > 1)
                leaveOut ("\"" + juce::String::fromUTF8 (propertyName (name).data()) + "\" is repeated");

            naming = -1;
            anyDamaged = true;
            continue;
        }

        if (isPrefixed (name))
        {
            // The framework turns these into binary blocks of whatever size they
            // declare; only plausible sizes may pass.
            const auto& value = attributes[a].value;
            const auto dot = value.indexOfChar ('.');

            if (dot >= 0)
            {
                const auto declared = value.substring (0, dot).getLargeIntValue();
                if (declared < 0 || declared > UntrustedInput::maximumTextBytes)
                {
                    leaveOut ("attribute \"" + juce::String::fromUTF8 (name) + "\" declares an impossible size");
                    anyDamaged = true;
                    continue;
                }
            }
        }

        kept.push_back (attributes[a]);
    }

    return anyDamaged;
}

void StateReader::dropRootValues()
{
    const auto drop = [this] (const char* key, const juce::String& why, auto isUsable)
    {
        for (auto it = rootAttributes.begin(); it != rootAttributes.end(); ++it)
        {
            if (std::strcmp (it->name, key) == 0)
            {
                if (! isUsable (it->value))
                {
                    leaveOut (why);
                    rootAttributes.erase (it);
                }

                return;
            }
        }
    };

    drop ("pluginblob", "the instrument's own state (\"pluginblob\") is not a sane encoded block",
          [] (const juce::String& text) { return PresetState::isPluginBlobSane (text); });

    for (const auto* key : { "nume", "deno" })
        drop (key, juce::String ("\"") + key + "\" is not a whole number from 1 to 1000",
              [] (const juce::String& text) { return isWholeNumberIn (text, 1, 1000); });

    drop ("ppq", "\"ppq\" is not a plausible resolution", [] (const juce::String& text)
    {
        double ppq = 0.0;
        return PresetState::parseFiniteNumber (text, ppq) && ppq > 0.0 && ppq <= 1000000.0;
    });

    for (int lane = 1; lane <= 8; ++lane)
    {
        const auto key = "cc." + juce::String (lane) + ".cc";
        drop (key.toRawUTF8(), "\"" + key + "\" is not a whole number from 0 to 127",
              [] (const juce::String& text) { return isWholeNumberIn (text, 0, 127); });
    }
}

bool StateReader::isParameterUsable (const Attribute* attributes, int numAttributes, double& value,
                                     const ParameterLookup::Entry*& parameter)
{
    const auto* id = findValue (attributes, numAttributes, "id");
    const auto* text = findValue (attributes, numAttributes, "value");

    if (id == nullptr || text == nullptr)
    {
        leaveOut ("a PARAM element lacks \"id\" or \"value\"");
        return false;
    }

    // An infinity is a number the framework holds to a range like any other;
    // without a range there is nothing to hold it to.
    parameter = options.parameters != nullptr ? options.parameters->find (*id) : nullptr;
    if (parameter != nullptr && ! parameter->hasRange)
        parameter = nullptr;

    if (! PresetState::parseNumber (*text, value) || (parameter == nullptr && ! std::isfinite (value)))
    {
        leaveOut ("the value of \"" + *id + "\" is not a number");
        return false;
    }

    return true;
}

void StateReader::holdToRange (const Attribute*& attributes, int& numAttributes,
                               const ParameterLookup::Entry& parameter, double value)
{
    if (value >= parameter.start && value <= parameter.end)
        return;

    const auto heldValue = parameter.holdToRange (value);

    // A value only rounding put outside (a float written with too few digits)
    // is held without a word.
    const auto tolerance = 1.0e-4 * (double) (parameter.end - parameter.start);
    if (value < (double) parameter.start - tolerance || value > (double) parameter.end + tolerance)
        heldToRange.add ("\"" + parameter.id + "\" " + describeNumber (value) + " became " + describeNumber (heldValue));

    held.assign (attributes, attributes + numAttributes);
    for (auto& attribute : held)
        if (std::strcmp (attribute.name, "value") == 0)
            attribute.value = juce::var ((double) heldValue).toString();   // as a save writes it

    attributes = held.data();
    numAttributes = (int) held.size();
}

void StateReader::leaveOut (const juce::String& what)
{
    leftOut.add (what);
}

void StateReader::Lines::add (const juce::String& line)
{
    // A hostile file may damage thousands of things: the user is told of the first few.
    if (count++ < maximumLeftOutLines)
        first.add (line);
}

juce::StringArray StateReader::Lines::get() const
{
    auto lines = first;
    if (count > lines.size())
        lines.add ("and " + juce::String (count - lines.size()) + " more");

    return lines;
}

void StateReader::text (const juce::String& content)
{
    // The framework's tree has no place for text: a state holds none.
    if (! textLeftOut && isBuilding() && content.trim().isNotEmpty())
    {
        textLeftOut = true;
        leaveOut ("it holds text where only elements belong");
    }
}

void StateReader::endElement()
{
    auto finished = std::move (open.back());
    open.pop_back();

    if (open.empty())
        tree = finished;
    else if (open.back().isValid() && finished.isValid())
        open.back().appendChild (finished, nullptr);
}

bool StateReader::isBuilding() const
{
    return rootProblem.isEmpty();
}

juce::ValueTree StateReader::makeTree (const juce::Identifier& type, const Attribute* attributes, int numAttributes) const
{
    // As the framework makes a tree from an element: each attribute a property in
    // its order, a "base64:" one as the binary block it encodes when it decodes.
    juce::ValueTree made (type);

    for (int a = 0; a < numAttributes; ++a)
    {
        const auto& attribute = attributes[a];

        if (isPrefixed (attribute.name))
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (attribute.value))
            {
                made.setProperty (juce::String::fromUTF8 (attribute.name + base64Prefix.size()), juce::var (block), nullptr);
                continue;
            }
        }

        made.setProperty (identifierFor (attribute.name), attribute.value, nullptr);
    }

    return made;
}

juce::String StateReader::getProblem() const
{
    return rootProblem;
}

juce::StringArray StateReader::getLeftOut() const
{
    return leftOut.get();
}

juce::StringArray StateReader::getHeldToRange() const
{
    return heldToRange.get();
}

juce::ValueTree StateReader::getTree() const
{
    return isBuilding() ? tree : juce::ValueTree();
}
