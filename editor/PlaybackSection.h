#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "ImageButtonBorder.h"
#include "LevelMeter.h"
#include "MacroSlider.h"
#include "PluginWindow.h"
#include "TextButtonDifferent.h"
#include "ButtonBinding.h"
#include "ComboBoxBinding.h"
#include "SliderBinding.h"

/** The playback section of the window: the loop mode, swing amount and grid, the
    hosted instrument's controls (synth button, open-editor button, gain knob and
    level meter), "CC Only", "MIDI Thru" and the eight macro knobs. The window
    places it at 500 x 100 pixels under its title bar.

    Every control that stands for a parameter is bound to it by an attachment, so
    host automation and the controls move together. A 100 ms poll (timer 1) hides
    "CC Only" while the mode is Trigger, without touching its parameter.

    The instrument flavour lets the user choose the hosted instrument: the synth
    button opens a menu of the scanned instruments (and "Remove Synth"), the
    choice is carried out 200 ms later by timer 0, and the open-editor button
    shows the instrument's own editor in a PluginWindow. The buttons show the
    instrument that is loaded, whenever the window was opened: they follow the
    state key "plugin" (a load, an unload), an instrument that a scan found for
    a restored state, and a whole restored state or preset once it is in place. In the MIDI-effect
    flavour the instrument controls and the macros are shown but disabled.

    Message thread only; a change of "plugin" on another thread is carried
    over to the message thread. Following the state writes nothing.
*/
class PlaybackSection  : public juce::Component,
                         public juce::Button::Listener,
                         public juce::MultiTimer,
                         public juce::ValueTree::Listener,
                         private juce::AsyncUpdater,
                         private StateOwner::Listener,
                         private Zelvanto3AudioProcessor::InstrumentWatcher
{
public:
    PlaybackSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~PlaybackSection() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    /** Timer 1: the mode poll; timer 0: the instrument choice, once. */
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button* button) override;

    /** What the instrument menu's answer does: a plug-in's id or "Remove Synth"
        closes the instrument's window and starts timer 0; 0 (dismissed) does
        nothing. */
    void handlePluginMenuResult (int result);

    /** Deletes the instrument's window, if one is open. */
    void closePluginWindow();

    /** The picture on the open-editor button: a small window, white on transparent. */
    static juce::Image createEditorIcon();

    static constexpr int sectionWidth = 500;
    static constexpr int sectionHeight = 100;

    static constexpr int choiceTimerId = 0;
    static constexpr int modePollTimerId = 1;
    static constexpr int choiceDelayMs = 200;
    static constexpr int modePollIntervalMs = 100;

    static constexpr int removeSynthMenuId = -400;
    static constexpr int pluginMenuIdBase = 843383796;   // the framework's first plug-in menu id

    static constexpr int triggerMode = 2;

    //==============================================================================
    using SliderAttachment = SliderBinding;
    using ButtonAttachment = ButtonBinding;
    using ComboBoxAttachment = ComboBoxBinding;

    std::unique_ptr<PluginWindow> pluginWindow;
    juce::AudioProcessorValueTreeState& valueTreeState;
    Zelvanto3AudioProcessor& processor;
    juce::ComboBox loopModeBox;
    std::unique_ptr<ComboBoxAttachment> loopModeAttachment;
    juce::Slider gainKnob;
    std::unique_ptr<SliderAttachment> gainAttachment;
    juce::Slider swingAmountKnob;
    std::unique_ptr<SliderAttachment> swingAmountAttachment;
    TextButtonDifferent swingDivisionButton;
    std::unique_ptr<ButtonAttachment> swingDivisionAttachment;
    juce::OwnedArray<MacroSlider> macroKnobs;
    juce::OwnedArray<SliderAttachment> macroAttachments;
    juce::OwnedArray<juce::Label> macroLabels;
    juce::ToggleButton ccOnlyToggle;
    std::unique_ptr<ButtonAttachment> ccOnlyAttachment;
    juce::ToggleButton thruToggle;
    std::unique_ptr<ButtonAttachment> thruAttachment;
    juce::Label gainLabel, synthLabel, swingLabel, modeLabel, amountLabel, divisionLabel;
    juce::TextButton synthButton;
    ImageButtonBorder openEditorButton;
    LevelMeter levelMeter;
    bool pendingSynthLoad = false;
    int pendingMenuId = 0;
    juce::Image editorIcon;

    // The list as the instrument menu showed it, and the entry chosen from it: a
    // scan may reorder the list before the choice is carried out, so the choice
    // is kept by what it is, not by where it stood.
    juce::Array<juce::PluginDescription> menuTypes;
    juce::PluginDescription pendingDescription;

private:
    void hostedInstrumentGoing (juce::AudioPluginInstance& instrument) override;
    void hostedInstrumentArrived() override;
    void handleAsyncUpdate() override;
    void stateReplaced() override;

    /** Shows what a host changed on its own thread in the controls. */
    void showAutomatedValues();

    /** The synth button's text and the open-editor button from the instrument
        that is loaded: its name and the editor, or "Load" and no editor. A
        restored state may go on naming an instrument that is not loaded (one no
        scan has found yet); that shows "Load" too. */
    void refreshInstrumentButtons();
    void instrumentNameChanged();
    void showInstrumentMenu();
    void openInstrumentEditor();
    void carryOutInstrumentChoice();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackSection)
};
