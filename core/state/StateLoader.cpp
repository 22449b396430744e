#include "StateLoader.h"
#include "PresetState.h"
#include "ZVPresetManager2.h"

const char* const StateLoader::timingRepairedMessage = "ERROR: The saved time signature was not usable and was set to 4/4";

juce::String StateLoader::describeLeftOut (const juce::String& what, const juce::StringArray& leftOut)
{
    return what + " was damaged; these parts were left out and the rest was restored: " + leftOut.joinIntoString ("; ");
}

StateReader::Options StateLoader::readerOptions (const ParameterLookup& parameters, const char* setAside)
{
    StateReader::Options options;
    options.parameters = &parameters;
    options.repairTiming = true;
    options.setAside = setAside;
    return options;
}

StateLoader::Result StateLoader::load (const juce::XmlElement& root, const ParameterLookup& parameters)
{
    StateReader reader (readerOptions (parameters));
    reader.read (root);
    return load (reader, parameters);
}

StateLoader::Result StateLoader::load (const StateReader& reader, const ParameterLookup& parameters)
{
    Result result;
    result.timingRepaired = reader.wasTimingRepaired();
    result.problem = reader.getProblem();
    if (result.problem.isNotEmpty())
        return result;

    result.leftOut = reader.getLeftOut();

    auto state = reader.getTree();
    result.upgradeNote = ZVPresetManager2::describeUpgrade (state);
    state = ZVPresetManager2::upgradePresetState (state);

    // A parameter the XML lacks takes its default: keeping the old value would
    // be saved without an entry, which the next load refuses.
    PresetState::addMissingParameters (state, parameters);
    result.tree = state;
    return result;
}
