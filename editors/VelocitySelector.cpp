/*
 * Lays out the Velocity page: the lane "v" envelope fills the base class's upper area, and the
 * bottom strip is split between a left-aligned "0" and a right-aligned "127", both in white.
 */
#include "VelocitySelector.h"

VelocitySelector::VelocitySelector (StateOwner& owner)
    : valueTreeState (owner.getValueTreeState()), envelope (owner, "v")
{
    addAndMakeVisible (envelope);
    for (auto* label : { &minLabel, &maxLabel })
    {
        addAndMakeVisible (*label);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }

    minLabel.setText ("0", juce::dontSendNotification);
    minLabel.setJustificationType (juce::Justification::left);
    maxLabel.setText ("127", juce::dontSendNotification);
    maxLabel.setJustificationType (juce::Justification::right);
}

VelocitySelector::~VelocitySelector() = default;

void VelocitySelector::resized()
{
    // Must run first, since the envelope and both labels are placed against the upperArea and
    // bottomStrip it leaves.
    computeAreas();
    envelope.setBounds (upperArea);

    // Two halves of the strip; with an odd width both are rounded up and overlap by a pixel.
    const int b = bottomStrip.getWidth();
    // Example: a strip 101 wide gives b / 2 = 50 and b - b / 2 = 51, so "0" covers x to x + 51 and
    // "127" starts at x + 50.
    minLabel.setBounds (bottomStrip.getX(), bottomStrip.getY(), b - b / 2, bottomStrip.getHeight());
    maxLabel.setBounds (bottomStrip.getX() + b / 2, bottomStrip.getY(), juce::jmax (b - b / 2, 0), bottomStrip.getHeight());
}
