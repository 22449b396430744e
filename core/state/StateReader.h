#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "ParameterLookup.h"
#include "UntrustedInput.h"
#include <vector>

/** Checks a state document element by element as it is read, and builds the
    state tree from it on the way: the same tree the framework would make from
    the document (a root typed "PluginTree" in any case), without an XmlElement
    in between for text read straight from outside.

    Only a root that is not "PluginTree" (in any letter case) refuses the whole
    document. Anything else that is damaged costs what it damages, never the
    rest: it is left out of the tree, and a line saying what was left out and
    why is kept for the user (see getLeftOut), in document order:
      - in any element, an attribute repeated (a "base64:" attribute counts
        under the name after its prefix, which is the property it becomes: both
        go), a "base64:" attribute declaring a size no text of ours could carry;
      - on the root: a "pluginblob" that is not a sane encoded block, "nume" or
        "deno" outside 1..1000, "ppq" not in (0, 1000000], a lane controller
        number ("cc.<1..8>.cc") outside 0..127;
      - each "PARAM" child (in any letter case) of the root without "id" or
        "value", or with a value that is not a number (NaN included; an
        infinity only where the parameters know no range for its id): the
        whole element;
      - text content, for which the tree has no place.

    A parameter's value outside the range the parameters know for its id is
    no damage: the framework's own restore holds such a value to its range,
    and so does the reader, the way the framework would (see
    ParameterLookup::Entry::holdToRange). The tree gets the value held, and a
    line saying what it was and what it became is kept for the user (see
    getHeldToRange); a value so little outside that only rounding put it
    there is held without a word.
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

    /** Why the state is refused whole, or empty when it may be used. */
    juce::String getProblem() const;

    /** What was left out of the tree as damaged, one line each ("<what>: <why>"),
        at most maximumLeftOutLines of them; a last line counts the rest. */
    juce::StringArray getLeftOut() const;

    static constexpr int maximumLeftOutLines = 6;

    /** The parameter values held to their ranges, one line each
        ("\"<id>\" <value> became <held value>"), counted as getLeftOut counts. */
    juce::StringArray getHeldToRange() const;

    /** The state, typed "PluginTree"; invalid when it is refused. */
    juce::ValueTree getTree() const;

    /** True when "nume" or "deno" was mended (see Options::repairTiming). */
    bool wasSignatureRepaired() const noexcept         { return signatureRepaired; }
    /** True when "ppq" was mended. */
    bool wasResolutionRepaired() const noexcept        { return resolutionRepaired; }
    bool wasTimingRepaired() const noexcept            { return signatureRepaired || resolutionRepaired; }
    const juce::String& getSetAsideValue() const noexcept  { return setAsideValue; }

private:
    using Attribute = UntrustedInput::XmlAttribute;

    void startRoot (const char* name, const Attribute* attributes, int numAttributes);
    /** Fills `kept` with the attributes that are not damaged and returns true when
        any are; false, with `kept` unused, when all may be used. */
    bool findDamagedAttributes (const Attribute* attributes, int numAttributes);
    void dropRootValues();
    /** True when the element may stand for a parameter: `value` is its value,
        `parameter` the entry whose range it is held to, or null. */
    bool isParameterUsable (const Attribute* attributes, int numAttributes, double& value,
                            const ParameterLookup::Entry*& parameter);
    /** Points `attributes` at a copy with the value held to the parameter's
        range when it lies outside it. */
    void holdToRange (const Attribute*& attributes, int& numAttributes,
                      const ParameterLookup::Entry& parameter, double value);
    void leaveOut (const juce::String& what);
    bool isBuilding() const;
    juce::ValueTree makeTree (const juce::Identifier& type, const Attribute* attributes, int numAttributes) const;

    Options options;
    juce::String rootName, setAsideValue;
    std::vector<Attribute> rootAttributes;
    std::vector<juce::ValueTree> open;   // invalid for an element left out, and once nothing is built
    std::vector<Attribute> kept;         // an element's attributes once damaged ones are left out
    std::vector<Attribute> held;         // a parameter's attributes with its value held to its range
    juce::ValueTree tree;
    bool signatureRepaired = false, resolutionRepaired = false, textLeftOut = false;

    /** Lines for the user, the first few of them, and how many there were. */
    struct Lines
    {
        void add (const juce::String& line);
        juce::StringArray get() const;

        juce::StringArray first;
        int count = 0;
    };

    juce::String rootProblem;
    Lines leftOut, heldToRange;

    JUCE_DECLARE_NON_COPYABLE (StateReader)
};
