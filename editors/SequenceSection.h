#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>

#include "editor/ButtonBinding.h"
#include "editor/ComboBoxBinding.h"
#include "editor/KeyCombo.h"
#include "editor/SliderBinding.h"
#include "editor/MidiClip.h"
#include "editor/MomentaryButton.h"
#include "editor/SequenceDrawer.h"
#include "core/state/StateOwner.h"
#include "editors/ChordPositioner.h"

class Zelvanto3AudioProcessor;

/** The sequence section of the window: "Generate", the "Regenerate" menu,
    "Prev" and "Next" through the loop history, the loop length with its
    bars-and-beats label and the "Length In Bars" snap, the song key, the eight
    clip slots, the chord track and the sequence view.

    Its 33 ms timer keeps the label, the enabled states (by loop mode and
    history) and the slots' look in step. Everything runs on the message thread
    but parameterChanged ("snaplooplength"), which a host may call on any
    thread, the audio thread included: there it only raises flags that the
    timer takes.

    The snap's setting always gives the slider its steps. Turning the snap on
    cuts the loop length to whole bars (one bar at least), whoever turns it on,
    the user's click or the host's automation: at once on the message thread,
    from the next timer tick when the host changed it on another thread (which
    may be the audio thread, where changing a parameter would take the
    framework's locks). Opening the window and a state put in place (a restore,
    a preset, a program change) leave the length as the state holds it.

    A regeneration waits for no generation: while one runs, Regenerate is
    disabled and a menu answer that arrives then is dropped, as both would
    draw from the same note creator and lanes.
*/
class SequenceSection  : public juce::Component,
                         public juce::Button::Listener,
                         public juce::Timer,
                         public juce::AudioProcessorValueTreeState::Listener,
                         private StateOwner::Listener
{
public:
    SequenceSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~SequenceSection() override;

    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    /** "Loop Length: " with bars and beats of the numerator ("nume", below 1
        counted as 4). */
    void updateLoopLengthLabel();

    /** Keeps the label's text clear of the snap toggle, which reaches into the
        label's column: the text begins after the toggle, and takes a smaller
        font when the longest lengths would not fit beside it whole. */
    void fitLoopLengthLabel();

    /** Where the regenerate menu's answer lands; `section` is null when the
        section went meanwhile. */
    static void regenerateMenuFinished (int result, SequenceSection* section);

    /** The regenerate menu's items: "CC 1" to "CC 8", "Modulation", "Pitch Bend",
        "All CC", "Notes", "Velocity". */
    static constexpr int allControllersItemId = 11;
    static constexpr int numClipSlots = 8;
    static constexpr int timerIntervalMs = 33;
    static constexpr float labelFontHeight = 13.0f;

    //==============================================================================
    juce::AudioProcessorValueTreeState& valueTreeState;
    Zelvanto3AudioProcessor& processor;
    std::array<std::unique_ptr<MidiClip>, numClipSlots> clipSlots;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    SequenceDrawer sequenceDrawer;
    // Between the key row and the sequence view, as wide as the view, so its
    // beats stand over the view's.
    ChordPositioner chordTrack;
    juce::Slider loopLengthSlider;
    std::unique_ptr<SliderBinding> loopLengthAttachment;
    juce::Label loopLengthLabel;
    juce::ToggleButton snapToggle;
    // Not a button attachment: that one "clicks" the toggle whenever the
    // parameter changes, and a state put in place must not snap the length.
    std::unique_ptr<ParameterBinding> snapAttachment;
    MomentaryButton generateButton;
    std::unique_ptr<ButtonBinding> generateAttachment;
    juce::TextButton regenerateButton;
    juce::PopupMenu regenerateMenu;
    KeyCombo keyCombo;
    std::unique_ptr<ComboBoxBinding> keyAttachment;

private:
    void stateReplaced() override;

    /** The slider's range and steps from the snap's setting and the numerator. */
    void showSnapSteps();

    /** The user's click on the snap toggle. */
    void snapToggleClicked();

    /** With the snap on, the loop length goes down to whole bars of the
        numerator (one bar at least). Message thread. */
    void snapLengthToBars();

    /** What may be used now: the clip slots and Generate, Regenerate, Prev and
        Next by the loop mode, the history and a running generation. */
    void showLoopControls();

    void regenerate (int result);
    int numerator() const;

    std::atomic<bool> snapPending { false };

    // The host turned the snap on or off on another thread, outside a state
    // being put in place: the timer snaps the length.
    std::atomic<bool> lengthSnapPending { false };

    // The message thread, which makes the section.
    const juce::Thread::ThreadID messageThreadId = juce::Thread::getCurrentThreadId();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceSection)
};
