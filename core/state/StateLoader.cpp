/*
 * Takes outside XML the rest of the way to an installable tree. The element overload runs a
 * StateReader with the load options over the whole document. The reader overload stops at a
 * refusal. Otherwise it copies the reader's findings, upgrades the tree, gives missing parameters
 * their defaults and writes the timing message. The describe functions build the messages shown to
 * the user from those findings.
 */
#include "StateLoader.h"
#include "PresetState.h"
#include "TimeSignature.h"
#include "engine/MusicalTime.h"
#include "ZVPresetManager2.h"

juce::String StateLoader::describeLeftOut (const juce::String& what, const juce::StringArray& leftOut)
{
    return what + " was damaged; these parts were left out and the rest was restored: " + leftOut.joinIntoString ("; ");
}

juce::String StateLoader::describeHeldToRange (const juce::String& what, const juce::StringArray& heldToRange)
{
    return what + " held values outside their ranges; each was set to the nearest value allowed: "
             + heldToRange.joinIntoString ("; ");
}

juce::String StateLoader::describeTimingRepair (bool signature, bool resolution, const juce::ValueTree& state)
{
    // What the plug-in counts with from now on: a mended part is 4, the other
    // stays as saved.
    const auto timeSignature = juce::String (TimeSignature::numeratorOf (state)) + "/"
                                 + juce::String (TimeSignature::denominatorOf (state));
    const auto resolutionMended = "resolution (\"ppq\") was not usable and was set to "
                                    + juce::String (MusicalTime::ticksPerQuarterNote) + " ticks per quarter note";

    if (signature && resolution)
        return "The saved time signature was not usable and was set to " + timeSignature + "; the saved " + resolutionMended;

    if (signature)
        return "The saved time signature was not usable and was set to " + timeSignature;

    if (resolution)
        return "The saved " + resolutionMended + "; the time signature stays " + timeSignature;

    // Nothing was mended, so the message is empty and callers can test it with isNotEmpty.
    return {};
}

StateReader::Options StateLoader::readerOptions (const ParameterLookup& parameters, const char* setAside)
{
    StateReader::Options options;
    options.parameters = &parameters;
    // Timing is always repaired on load, so an unusable "nume", "deno" or "ppq" is mended before
    // the values are checked rather than dropped.
    options.repairTiming = true;
    options.setAside = setAside;
    return options;
}

StateLoader::Result StateLoader::load (const juce::XmlElement& root, const ParameterLookup& parameters)
{
    // No setAside is passed here, so every root attribute stays in the tree.
    StateReader reader (readerOptions (parameters));
    reader.read (root);
    return load (reader, parameters);
}

StateLoader::Result StateLoader::load (const StateReader& reader, const ParameterLookup& parameters)
{
    Result result;
    // The repair flag is kept even for a refused document. On refusal the tree stays invalid and
    // the lists stay empty.
    result.timingRepaired = reader.wasTimingRepaired();
    result.problem = reader.getProblem();
    if (result.problem.isNotEmpty())
        return result;

    result.leftOut = reader.getLeftOut();
    result.heldToRange = reader.getHeldToRange();

    auto state = reader.getTree();
    // The note is taken from the tree as read, before upgradePresetState replaces it.
    result.upgradeNote = ZVPresetManager2::describeUpgrade (state);
    state = ZVPresetManager2::upgradePresetState (state);

    // A parameter the XML lacks takes its default: keeping the old value would
    // be saved without an entry, which the next load refuses.
    PresetState::addMissingParameters (state, parameters);
    result.tree = state;
    // The note reads the finished state, so the signature it names is the one the plug-in now
    // holds.
    result.timingNote = describeTimingRepair (reader.wasSignatureRepaired(), reader.wasResolutionRepaired(), state);
    return result;
}
