#pragma once

#include "ZVSelector.h"
#include "editor/ButtonBinding.h"
#include "editor/SliderBinding.h"
#include "EnvelopeWrapper.h"
#include "core/state/StateOwner.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

/** The page of one controller lane: "cc.1" to "cc.8", "mod" or "pitch".

    The lane's value curve fills most of the page; its weights ("lane id.w")
    say how likely each controller value is. Under it the page binds the lane's chance, glide chance, glide-default switch and default
    value to their parameters (lane id + ".c", ".g", ".de", ".d"), and for the
    eight cc lanes keeps the controller number in the state (lane id + ".cc"),
    which the lane's generator follows. The controller button opens a menu of
    the 128 controllers and "Send MIDI Learn"; the learn request leaves as the
    action message "SendCC " + lane id, which the panel turns into a queued
    controller message.

    The button follows ".cc" however it changes: a change on its own at once,
    a restored state or preset once the whole state is in place. Opening the
    page and following the state never write ".cc": only the user's choice in
    the menu does, so a state without the key keeps it missing (the lane reads
    it as controller 0). Message thread only, as the state's writes are.
*/
class CCSelector  : public ZVSelector,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener,
                    public juce::ActionBroadcaster,
                    private juce::ValueTree::Listener,
                    private StateOwner::Listener
{
public:
    CCSelector (StateOwner& owner, const juce::String& laneId);
    ~CCSelector() override;

    void resized() override;

    /** Sets the controller the lane sends (the user's choice, or the panel's
        fixed 1 for "mod"); a cc lane also stores it in the state. */
    void setControllerNumber (int n);
    int getControllerNumber() const noexcept  { return controllerNumber; }
    const juce::String& getLaneId() const noexcept  { return laneId; }

    juce::TextButton& getControllerButton() noexcept       { return ccButton; }
    juce::Slider& getDefaultValueSlider() noexcept         { return defaultValueSlider; }
    juce::ToggleButton& getGlideDefaultToggle() noexcept   { return glideDefaultToggle; }

    void buttonClicked (juce::Button*) override;

    /** What the controller menu's answer does: "Send MIDI Learn" (1000) sends the
        learn request, a controller's item (its number + 10) sets that number, and
        a dismissed menu (0) or anything below 10 changes nothing. */
    void ccMenuCallback (int result);

    /** The controller menu as the button shows it: four submenus of 32
        controllers, then "Send MIDI Learn". */
    juce::PopupMenu createControllerMenu() const;

    /** The menu texts of the 128 controllers, index = controller number. */
    static juce::StringArray controllerMenuTexts();

    /** Whether the lane has a controller number of its own ("mod" and "pitch" do not). */
    bool hasOwnControllerNumber() const;

    static constexpr int learnMenuId = 1000;
    static constexpr int firstControllerMenuId = 10;

    //==============================================================================
    using SliderAttachment = SliderBinding;
    using ButtonAttachment = ButtonBinding;

    juce::TextButton ccButton;
    juce::Slider chanceSlider;
    std::unique_ptr<SliderAttachment> chanceAttachment;
    juce::Label chanceLabel;
    juce::Slider glideSlider;
    std::unique_ptr<SliderAttachment> glideAttachment;
    juce::Label glideLabel;
    juce::ToggleButton glideDefaultToggle;
    std::unique_ptr<ButtonAttachment> glideDefaultAttachment;
    juce::Slider defaultValueSlider;
    std::unique_ptr<SliderAttachment> defaultValueAttachment;
    StateOwner& stateOwner;
    juce::AudioProcessorValueTreeState& valueTreeState;
    EnvelopeWrapper envelope;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
    void stateReplaced() override;

    /** The button shows the number the state holds; nothing is written. */
    void showStoredControllerNumber();

    /** The number the state holds for this lane, or the lane's built-in one when it holds none. */
    int storedControllerNumber() const;

    /** The button and the change listeners show `n`; the state is left alone. */
    void showControllerNumber (int n);

    int controllerNumber = 0;
    juce::String laneId;
    juce::Identifier ccKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCSelector)
};
