#pragma once

#include "ZVSelector.h"
#include <juce_audio_processors/juce_audio_processors.h>

/** The page of one controller lane ("cc.1" to "cc.8", "mod" or "pitch").

    Still only the controls the panel reaches for: the controller number and the
    three controls the panel hides for "mod" and "pitch". The rest of the page
    comes with its own work.
*/
class CCSelector  : public ZVSelector,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener,
                    public juce::ActionBroadcaster
{
public:
    CCSelector (juce::AudioProcessorValueTreeState& valueTreeState, const juce::String& laneId);
    ~CCSelector() override;

    /** Sets the controller the lane sends; a cc lane also stores it in the state. */
    void setControllerNumber (int n);
    int getControllerNumber() const noexcept  { return controllerNumber; }
    const juce::String& getLaneId() const noexcept  { return laneId; }

    juce::TextButton& getControllerButton() noexcept       { return ccButton; }
    juce::Slider& getDefaultValueSlider() noexcept         { return defaultValueSlider; }
    juce::ToggleButton& getGlideDefaultToggle() noexcept   { return glideDefaultToggle; }

    void buttonClicked (juce::Button*) override;

private:
    juce::TextButton ccButton;
    juce::ToggleButton glideDefaultToggle;
    juce::Slider defaultValueSlider;
    juce::AudioProcessorValueTreeState& valueTreeState;
    int controllerNumber = 0;
    juce::String laneId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCSelector)
};
