#include "CCSelector.h"

CCSelector::CCSelector (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    : valueTreeState (tree), laneId (id)
{
    addAndMakeVisible (ccButton);
    addAndMakeVisible (glideDefaultToggle);
    addAndMakeVisible (defaultValueSlider);
}

CCSelector::~CCSelector() = default;

void CCSelector::setControllerNumber (int n)
{
    controllerNumber = n;
    ccButton.setButtonText ("Current CC: " + juce::String (n));

    if (laneId != "mod" && laneId != "pitch")
        valueTreeState.state.setProperty (laneId + ".cc", n, nullptr);

    sendChangeMessage();
}

void CCSelector::buttonClicked (juce::Button*)
{
}
