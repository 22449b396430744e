#include "StateReader.h"
#include "PresetState.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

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

    juce::String checkInteger (const UntrustedInput::XmlAttribute* attributes, int numAttributes,
                               const char* name, int lowest, int highest)
    {
        const auto* text = findValue (attributes, numAttributes, name);
        if (text == nullptr)
            return {};

        double value = 0.0;
        if (! PresetState::parseFiniteNumber (*text, value) || value != std::floor (value) || value < lowest || value > highest)
            return juce::String ("\"") + name + "\" is not a whole number from " + juce::String (lowest)
                     + " to " + juce::String (highest);

        return {};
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

    checkAttributes (attributes, numAttributes);

    // A state's own children are nearly all parameters, named exactly so.
    const auto isParameter = std::strcmp (name, "PARAM") == 0;
    const auto type = isParameter ? parameterType() : juce::Identifier (juce::String::fromUTF8 (name));

    if (open.size() == 1 && (isParameter || type.toString().equalsIgnoreCase ("PARAM")))
        checkParameter (attributes, numAttributes);

    open.push_back (isBuilding() ? makeTree (type, attributes, numAttributes) : juce::ValueTree());
}

void StateReader::startRoot (const char* name, const Attribute* attributes, int numAttributes)
{
    rootName = juce::String::fromUTF8 (name);
    if (! rootName.equalsIgnoreCase ("PluginTree"))
        rootProblem = "its root element is not PluginTree";

    rootAttributes.clear();
    for (int a = 0; a < numAttributes; ++a)
    {
        if (options.setAside != nullptr && std::strcmp (attributes[a].name, options.setAside) == 0)
            setAsideValue = attributes[a].value;
        else
            rootAttributes.push_back (attributes[a]);
    }

    if (options.repairTiming)
        for (auto& attribute : rootAttributes)
            timingRepaired = PresetState::repairTiming (attribute.name, attribute.value) || timingRepaired;

    checkAttributes (rootAttributes.data(), (int) rootAttributes.size());
    checkRootValues();

    // The root's name is accepted in any letter case; the tree's type is always "PluginTree".
    open.push_back (isBuilding() ? makeTree (pluginTreeType(), rootAttributes.data(), (int) rootAttributes.size())
                                 : juce::ValueTree());
}

void StateReader::checkAttributes (const Attribute* attributes, int numAttributes)
{
    if (elementProblem.isNotEmpty())
        return;

    // The reader refuses plain repeats, which are not XML, so only a "base64:"
    // attribute can repeat a name: as "chunk" and "base64:chunk" the state tree
    // would get two properties of one name, the program reading the first and
    // a save writing the last. Such a file is damaged.
    int prefixed = 0;
    for (int a = 0; a < numAttributes; ++a)
        prefixed += isPrefixed (attributes[a].name) ? 1 : 0;

    if (prefixed == 0)
        return;

    // Few attributes are compared with each other directly; many go through a set.
    constexpr int fewAttributes = 16;
    std::unordered_set<std::string_view> names;

    for (int a = 0; a < numAttributes; ++a)
    {
        const auto* name = attributes[a].name;
        const auto property = propertyName (name);
        auto repeated = false;

        if (numAttributes <= fewAttributes)
        {
            for (int earlier = 0; earlier < a && ! repeated; ++earlier)
                repeated = propertyName (attributes[earlier].name) == property;
        }
        else
        {
            repeated = ! names.insert (property).second;
        }

        if (repeated)
        {
            elementProblem = "attribute \"" + juce::String::fromUTF8 (name) + "\" is repeated";
            return;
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
                    elementProblem = "attribute \"" + juce::String::fromUTF8 (name) + "\" declares an impossible size";
                    return;
                }
            }
        }
    }
}

void StateReader::checkRootValues()
{
    const auto* attributes = rootAttributes.data();
    const auto numAttributes = (int) rootAttributes.size();

    if (const auto* blob = findValue (attributes, numAttributes, "pluginblob"))
    {
        if (! PresetState::isPluginBlobSane (*blob))
        {
            rootValueProblem = "\"pluginblob\" is not a sane encoded block";
            return;
        }
    }

    for (auto check : { checkInteger (attributes, numAttributes, "nume", 1, 1000),
                        checkInteger (attributes, numAttributes, "deno", 1, 1000) })
    {
        if (check.isNotEmpty())
        {
            rootValueProblem = check;
            return;
        }
    }

    if (const auto* text = findValue (attributes, numAttributes, "ppq"))
    {
        double ppq = 0.0;
        if (! PresetState::parseFiniteNumber (*text, ppq) || ppq <= 0.0 || ppq > 1000000.0)
        {
            rootValueProblem = "\"ppq\" is not a plausible resolution";
            return;
        }
    }

    for (int lane = 1; lane <= 8; ++lane)
    {
        const auto key = "cc." + juce::String (lane) + ".cc";
        rootValueProblem = checkInteger (attributes, numAttributes, key.toRawUTF8(), 0, 127);
        if (rootValueProblem.isNotEmpty())
            return;
    }
}

void StateReader::checkParameter (const Attribute* attributes, int numAttributes)
{
    if (parameterProblem.isNotEmpty())
        return;

    const auto* id = findValue (attributes, numAttributes, "id");
    const auto* text = findValue (attributes, numAttributes, "value");

    if (id == nullptr || text == nullptr)
    {
        parameterProblem = "a PARAM element lacks \"id\" or \"value\"";
        return;
    }

    double value = 0.0;
    if (! PresetState::parseFiniteNumber (*text, value))
    {
        parameterProblem = "the value of \"" + *id + "\" is not a number";
        return;
    }

    if (options.parameters == nullptr)
        return;

    if (const auto* parameter = options.parameters->find (*id); parameter != nullptr && parameter->hasRange)
    {
        const auto tolerance = 1.0e-4 * (double) (parameter->end - parameter->start);

        if (value < (double) parameter->start - tolerance || value > (double) parameter->end + tolerance)
            parameterProblem = "the value of \"" + *id + "\" is outside its range";
    }
}

void StateReader::text (const juce::String& content)
{
    // The framework's tree has no place for text: a state holds none.
    if (elementProblem.isEmpty() && content.trim().isNotEmpty())
        elementProblem = "it holds text where only elements belong";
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
    return rootProblem.isEmpty() && elementProblem.isEmpty() && rootValueProblem.isEmpty() && parameterProblem.isEmpty();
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
    for (auto* problem : { &rootProblem, &elementProblem, &rootValueProblem, &parameterProblem })
        if (problem->isNotEmpty())
            return *problem;

    return {};
}

juce::ValueTree StateReader::getTree() const
{
    return isBuilding() ? tree : juce::ValueTree();
}
