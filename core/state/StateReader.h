#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "ParameterLookup.h"
#include "UntrustedInput.h"
#include <vector>

/** Checks a state document element by element as it is read, and builds the
    state tree from it on the way: the same tree the framework would make from
    the document (a root typed "PluginTree" in any case), without an XmlElement
    in between for text read straight from outside.

    The checks, all made before the tree is put to any use, and reported in
    this order whatever order they are met in:
      - the root is not "PluginTree" (in any letter case);
      - in document order: text content, an attribute repeated in one element
        (a "base64:" attribute counts under the name after its prefix, which is
        the property it becomes), a "base64:" attribute declaring a size no
        text of ours could carry;
      - on the root: a "pluginblob" that is not a sane encoded block, "nume" or
        "deno" outside 1..1000, "ppq" not in (0, 1000000], a lane controller
        number ("cc.<1..8>.cc") outside 0..127;
      - in order, each "PARAM" child (in any letter case) of the root: without
        "id" or "value", a value that is not a finite number or, when the
        parameters know its id, lies outside its range.
*/
class StateReader  : public UntrustedInput::XmlHandler
{
public:
    struct Options
    {
        /** Values of the ids these know are held to their ranges; none when null. */
        const ParameterLookup* parameters = nullptr;

        /** Mends an unusable time signature or resolution on the root before the
            checks, which would refuse it (see PresetState::repairTiming). */
        bool repairTiming = false;

        /** A root attribute that is not part of the state: it is neither checked
            nor put in the tree, and its value is kept apart. */
        const char* setAside = nullptr;
    };

    explicit StateReader (Options options);

    /** Hands an element already read over as the XML reader would. */
    void read (const juce::XmlElement& root);

    // UntrustedInput::XmlHandler
    void startElement (const char* name, const UntrustedInput::XmlAttribute* attributes, int numAttributes) override;
    void text (const juce::String& text) override;
    void endElement() override;

    /** The root element's name as written. */
    const juce::String& getRootName() const noexcept   { return rootName; }

    /** What is wrong with the state, or empty when it may be used. */
    juce::String getProblem() const;

    /** The state, typed "PluginTree"; invalid when there is a problem. */
    juce::ValueTree getTree() const;

    bool wasTimingRepaired() const noexcept            { return timingRepaired; }
    const juce::String& getSetAsideValue() const noexcept  { return setAsideValue; }

private:
    using Attribute = UntrustedInput::XmlAttribute;

    void startRoot (const char* name, const Attribute* attributes, int numAttributes);
    void checkAttributes (const Attribute* attributes, int numAttributes);
    void checkRootValues();
    void checkParameter (const Attribute* attributes, int numAttributes);
    bool isBuilding() const;
    juce::ValueTree makeTree (const juce::Identifier& type, const Attribute* attributes, int numAttributes) const;

    Options options;
    juce::String rootName, setAsideValue;
    std::vector<Attribute> rootAttributes;
    std::vector<juce::ValueTree> open;   // invalid ones once nothing is built any more
    juce::ValueTree tree;
    bool timingRepaired = false;

    // The first problem of each kind, in the order they are reported.
    juce::String rootProblem, elementProblem, rootValueProblem, parameterProblem;

    JUCE_DECLARE_NON_COPYABLE (StateReader)
};
