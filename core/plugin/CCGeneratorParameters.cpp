/*
 * Keeps one lane's generator in step with its four parameters and two state keys. The key names
 * are built once per lane id and cached for the process. Attaching registers the four parameter
 * ids by position, pushes their current values into the lane, and only then listens to the state
 * tree. After that, a parameter change is mapped by its position to one lane setter, and a change
 * of the weights or controller-number property replaces that lane setting.
 */
#include "CCGeneratorParameters.h"
#include "core/state/UntrustedInput.h"
#include "engine/WeightedPick.h"

#include <map>

namespace
{
    const char* const parameterSuffixes[] { ".c", ".g", ".d", ".de" };
}

const CCGeneratorParameters::Keys& CCGeneratorParameters::keysOf (const juce::String& laneId)
{
    static juce::CriticalSection lock;
    static std::map<juce::String, Keys> made;   // a handful of lane ids; entries never move

    const juce::ScopedLock sl (lock);
    auto found = made.find (laneId);

    if (found == made.end())
    {
        Keys keys { laneId + ".w", laneId + ".cc", {} };

        for (auto* suffix : parameterSuffixes)
            keys.parameterIds.add (laneId + suffix);

        // The reference returned below is kept in every instance's keys member, so a map entry
        // must never be erased.
        found = made.emplace (laneId, std::move (keys)).first;
    }

    return found->second;
}

CCGeneratorParameters::CCGeneratorParameters (juce::AudioProcessorValueTreeState& treeToUse, CCGenerator& laneToFollow,
                                              const juce::String& laneIdToUse)
    : valueTreeState (treeToUse),
      lane (laneToFollow),
      laneId (laneIdToUse),
      keys (keysOf (laneIdToUse))
{
}

CCGeneratorParameters::~CCGeneratorParameters()
{
    detachFromParameters();
}

void CCGeneratorParameters::attachToParameters()
{
    // Attaching twice would add the state-tree listener a second time, so a repeat call does
    // nothing.
    if (parameterListener.isAttached())
        return;

    parameterListener.attach (keys.parameterIds);
    parameterListener.sendCurrentValues();

    valueTreeState.state.addListener (this);
}

void CCGeneratorParameters::detachFromParameters()
{
    // Because this returns early, the destructor can follow an explicit detach without removing
    // anything twice.
    if (! parameterListener.isAttached())
        return;

    parameterListener.detach();
    valueTreeState.state.removeListener (this);
}

//==============================================================================
void CCGeneratorParameters::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = keys.parameterIds.indexOf (parameterID);

    if (index >= 0)
        parameterMoved (index, newValue);
}

void CCGeneratorParameters::parameterMoved (int index, float newValue)
{
    // The cases follow the order of parameterSuffixes: 0 is ".c", 1 is ".g", 2 is ".d", 3 is
    // ".de". For ".de", any non-zero value counts as on.
    switch (index)
    {
        case 0:  lane.setChance (WeightTable::toWeight (newValue)); break;
        case 1:  lane.setGlideChance (WeightTable::toWeight (newValue)); break;
        case 2:  lane.setDefaultValue (WeightTable::toWeight (newValue)); break;
        case 3:  lane.setGlideFromDefault (newValue != 0.0f); break;
        default: break;
    }
}

void CCGeneratorParameters::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tree that changed: the state tree, or a restored tree on its way in.
    const auto& state = tree;

    if (property == keys.weightsKey)
    {
        // A fresh distribution is filled and then handed over in one call, so the lane never sees
        // a half-set list of weights.
        ValueDistribution newDistribution;
        newDistribution.setWeights (UntrustedInput::readWeightList (state.getProperty (keys.weightsKey).toString()));
        lane.setDistribution (newDistribution);
    }
    else if (property == keys.ccNumberKey)
    {
        // A state without the number (one taken out by a restore) leaves the
        // lane on its own number, the one the window shows for it.
        lane.ccNumber = state.hasProperty (keys.ccNumberKey) ? WeightTable::integerOf (state.getProperty (keys.ccNumberKey))
                                                             : builtInControllerNumber (laneId);
    }
}

int CCGeneratorParameters::builtInControllerNumber (const juce::String& laneId) noexcept
{
    static constexpr int laneControllers[] = { 16, 17, 18, 19, 80, 81, 82, 83 };

    if (laneId == "mod")
        return 1;

    if (laneId.startsWith ("cc."))
    {
        const auto lane = laneId.substring (3).getIntValue();
        // Comparing the digits back as text turns away padded ids. For example, "cc.3" gives 3,
        // which maps to 18, while "cc.03" also reads as 3 but fails the comparison and gives 0, as
        // "cc.9" does.
        if (lane >= 1 && lane <= 8 && laneId.substring (3) == juce::String (lane))
            return laneControllers[lane - 1];
    }

    return 0;
}
