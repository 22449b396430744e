#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "ParameterLookup.h"
#include "StateReader.h"

/** The one way from outside XML, a preset file or a host's saved chunk, to a
    state tree ready to be put in place: the time signature repaired, the whole
    document checked against the parameters and built into a tree typed
    "PluginTree" (see StateReader), older versions upgraded and missing
    parameters given their defaults.

    Why one: preset loads and host restores read the same format, and two copies
    of these steps had already drifted apart.
*/
class StateLoader
{
public:
    struct Result
    {
        juce::ValueTree tree;           // invalid when the XML was refused
        juce::String problem;           // why it was refused
        juce::StringArray leftOut;      // what was left out as damaged, and why (see StateReader::getLeftOut)
        juce::StringArray heldToRange;  // parameter values held to their ranges (see StateReader::getHeldToRange)
        juce::String upgradeNote;       // the upgrade's log line, empty for a current state
        bool timingRepaired = false;    // an unusable time signature or resolution was mended
        juce::String timingNote;        // what it became, for the user (see describeTimingRepair)
    };

    /** The options a reader for load needs; `setAside` as in StateReader::Options. */
    static StateReader::Options readerOptions (const ParameterLookup& parameters, const char* setAside = nullptr);

    /** Any thread; reads `root` only. */
    static Result load (const juce::XmlElement& root, const ParameterLookup& parameters);

    /** The rest of the way for a document that a reader made with readerOptions
        has been handed whole, straight from the XML reader. Any thread. */
    static Result load (const StateReader& reader, const ParameterLookup& parameters);

    /** The message for the user that says what `leftOut` holds, after `what`
        ("The saved state", "The preset"). */
    static juce::String describeLeftOut (const juce::String& what, const juce::StringArray& leftOut);

    /** The message for the user that says what `heldToRange` holds, after `what`. */
    static juce::String describeHeldToRange (const juce::String& what, const juce::StringArray& heldToRange);

    /** The message for the user that says what a mended time signature
        (`signature`) or resolution (`resolution`) became in `state`. */
    static juce::String describeTimingRepair (bool signature, bool resolution, const juce::ValueTree& state);
};
