#include "StateLoader.h"
#include "PresetState.h"
#include "ZVPresetManager2.h"

const char* const StateLoader::timingRepairedMessage = "ERROR: The saved time signature was not usable and was set to 4/4";

StateLoader::Result StateLoader::load (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
{
    Result result;

    // The time signature is mended before the check, which would refuse it. The
    // three attributes are tried on their own first, so the whole element is
    // copied only when one of them needs mending.
    const juce::XmlElement* source = &root;
    std::unique_ptr<juce::XmlElement> repaired;
    {
        juce::XmlElement timing ("timing");
        for (auto* key : { "nume", "deno", "ppq" })
            if (root.hasAttribute (key))
                timing.setAttribute (key, root.getStringAttribute (key));

        if (PresetState::repairTiming (timing))
        {
            repaired = std::make_unique<juce::XmlElement> (root);
            PresetState::repairTiming (*repaired);
            source = repaired.get();
            result.timingRepaired = true;
        }
    }

    result.problem = PresetState::findStateProblem (*source, &parameters);
    if (result.problem.isNotEmpty())
        return result;

    // The root's name is accepted in any letter case; the tree's type is always "PluginTree".
    auto state = juce::ValueTree::fromXml (*source);
    if (! state.hasType ("PluginTree"))
    {
        juce::ValueTree typed ("PluginTree");
        typed.copyPropertiesAndChildrenFrom (state, nullptr);
        state = typed;
    }

    result.upgradeNote = ZVPresetManager2::describeUpgrade (state);
    state = ZVPresetManager2::upgradePresetState (state);

    // A parameter the XML lacks takes its default: keeping the old value would
    // be saved without an entry, which the next load refuses.
    PresetState::addMissingParameters (state, parameters);
    result.tree = state;
    return result;
}
