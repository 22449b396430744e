/*
 * Builds the page for one controller lane: the value curve, three sliders and a switch bound to
 * the lane's parameters, and a button that picks the MIDI controller number. The number is kept in
 * the state under the lane's ".cc" key, but only for lanes other than "mod" and "pitch". A choice
 * from the button's menu writes it through setControllerNumber. Changes that come from the state
 * reach the button through valueTreePropertyChanged, or through stateReplaced after a whole state
 * is put in place, and both paths end in showStoredControllerNumber. showControllerNumber keeps
 * controllerNumber and the button text in step and tells change listeners.
 */
#include "CCSelector.h"
#include "core/plugin/CCGeneratorParameters.h"
#include "editor/UserPrompts.h"
#include <cmath>

namespace
{
    // Maps a controller number to its name using four tables and a few numbered ranges; n must lie
    // in 0 to 127, which the tables and ranges cover exactly once. For example, 70 falls in 64 to
    // 74 and gives switches[6], "Sound Controller #1 (Sound Variation)", and 40 gives "LSB
    // Controller #9".
    juce::String controllerName (int n)
    {
        static const char* const named[] = {
            "Bank Select", "Modulation Wheel", "Breath Contoller", "Undefined", "Foot Controller",
            "Portamento Time", "Data Entry MSB", "Main Volume", "Balance", "Undefined", "Pan", "Expression",
            "Effect Control 1", "Effect Control 2", "Undefined", "Undefined", "General Purpose #1",
            "General Purpose #2", "General Purpose #3", "General Purpose #4" };

        static const char* const switches[] = {
            "Damper Pedal", "Portamento", "Sostenuto", "Soft Pedal", "Legato Footswitch", "Hold 2",
            "Sound Controller #1 (Sound Variation)", "Sound Controller #2 (Timbre)",
            "Sound Controller #3 (Release Time)", "Sound Controller #4 (Attack Time)",
            "Sound Controller #5 (Brightness)" };

        static const char* const upper[] = {
            "General Purpose #5", "General Purpose #6", "General Purpose #7", "General Purpose #8",
            "Portamento Control", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
            "FX #1 (Reverb)", "FX #2 (Tremolo)", "FX #3 (Chorus)", "FX #4 (Detune)", "FX #5 (Phaser)",
            "Data Increment", "Data Decrement", "Non-Registered Parameter Number LSB",
            "Non-Registered Parameter Number MSB", "Registered Parameter Number LSB",
            "Registered Parameter Number MSB" };

        static const char* const modes[] = {
            "Reset All Controllers", "Local Control", "All Notes Off", "Omni Off", "Omni On",
            "Mono On (Poly Off)", "Poly On (Mono Off)" };

        // Ranges in order: 0-19 from named, 20-31 undefined, 32-63 LSB 1 to 32, 64-74 from
        // switches, 75-79 sound controllers 6 to 10, 80-101 from upper, 102-120 undefined, 121-127
        // from modes.
        if (n < 20)    return named[n];
        if (n < 32)    return "Undefined";
        if (n < 64)    return "LSB Controller #" + juce::String (n - 31);
        if (n < 75)    return switches[n - 64];
        if (n < 80)    return "Sound Controller #" + juce::String (n - 69) + " (No Default)";
        if (n < 102)   return upper[n - 80];
        if (n < 121)   return "Undefined";
        return modes[n - 121];
    }

    // 128 controllers in submenus of 32 make four submenus; the array size and loops in
    // createControllerMenu rely on this division being exact.
    constexpr int numControllers = 128;
    constexpr int controllersPerSubMenu = 32;
}

juce::StringArray CCSelector::controllerMenuTexts()
{
    // One text of 128 lines; every line after the first is indented by six tabs
    // and a blank, and the menu shows the lines as they are.
    juce::String text;
    for (int n = 0; n < numControllers; ++n)
        text << (n == 0 ? "" : "\n\t\t\t\t\t\t ") << n << " - " << controllerName (n);

    return juce::StringArray::fromLines (text);
}

CCSelector::CCSelector (StateOwner& owner, const juce::String& id)
    : stateOwner (owner), valueTreeState (owner.getValueTreeState()), envelope (owner, id),
      laneId (id), ccKey (id + ".cc")
{
    // "mod" and "pitch" start at 0 and read nothing from the state.
    controllerNumber = hasOwnControllerNumber() ? storedControllerNumber() : 0;
    ccButton.setButtonText ("Current CC: " + juce::String (controllerNumber));

    chanceLabel.setText ("Chance", juce::dontSendNotification);
    glideLabel.setText ("Glide Chance", juce::dontSendNotification);
    for (auto* label : { &chanceLabel, &glideLabel })
    {
        label->setJustificationType (juce::Justification::left);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*label);
    }
    addAndMakeVisible (envelope);

    // Each slider gets 0 to 127 in whole steps and no text box before its binding to parameter
    // laneId + suffix is made, e.g. "cc.3.c" for the chance of lane "cc.3".
    const auto setUpSlider = [this] (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                                     const char* suffix)
    {
        addAndMakeVisible (slider);
        slider.setRange (0.0, 127.0, 1.0);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        attachment = std::make_unique<SliderAttachment> (valueTreeState, laneId + suffix, slider);
    };

    setUpSlider (chanceSlider, chanceAttachment, ".c");
    setUpSlider (glideSlider, glideAttachment, ".g");
    setUpSlider (defaultValueSlider, defaultValueAttachment, ".d");

    addAndMakeVisible (glideDefaultToggle);
    glideDefaultToggle.setButtonText ("Glide Default Value: ");
    glideDefaultToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    glideDefaultAttachment = std::make_unique<ButtonAttachment> (valueTreeState, laneId + ".de", glideDefaultToggle);

    addAndMakeVisible (ccButton);
    ccButton.addListener (this);
    ccButton.setTriggeredOnMouseDown (true);

    ccButton.setTooltip ("Change the CC controller number that this CC will send. You can also use this to send "
                         "a value to a synth for MIDI learn.");
    chanceSlider.setTooltip ("Set the probabilty of a CC occuring.");
    glideSlider.setTooltip ("Set the probabilty of the CC change being a slide.");
    glideDefaultToggle.setTooltip ("Set whether a slide should start at a pre-determined value.");
    defaultValueSlider.setTooltip ("Set the value of the default value of a slide, if the default slide is activated.");

    // Every lane's controls show a restore; the number only where the lane has its own.
    stateOwner.addListener (this);
    if (hasOwnControllerNumber())
        valueTreeState.state.addListener (this);
}

CCSelector::~CCSelector()
{
    valueTreeState.state.removeListener (this);
    stateOwner.removeListener (this);
}

bool CCSelector::hasOwnControllerNumber() const
{
    // Any lane id other than these two counts as having its own number, the cc lanes included.
    return laneId != "mod" && laneId != "pitch";
}

int CCSelector::storedControllerNumber() const
{
    // Without a number of its own in the state the lane sends its built-in one:
    // the button shows what the lane sends.
    const auto& state = valueTreeState.state;
    // A stored value is read as an int; e.g. a state holding 74 under "cc.2.cc" gives 74.
    return state.hasProperty (ccKey) ? (int) state.getProperty (ccKey)
                                     : CCGeneratorParameters::builtInControllerNumber (laneId);
}

void CCSelector::setControllerNumber (int n)
{
    // The tree tells its listeners only when the value really changes.
    if (hasOwnControllerNumber())
        valueTreeState.state.setProperty (ccKey, n, nullptr);

    // The number is shown here as well, so that "mod" and "pitch", which store nothing, and a
    // value equal to the stored one, for which the tree stays quiet, still reach the button and
    // the change listeners.
    showControllerNumber (n);
}

void CCSelector::showControllerNumber (int n)
{
    controllerNumber = n;
    ccButton.setButtonText ("Current CC: " + juce::String (n));
    // Change listeners learn of every number shown, whether chosen, stored or restored.
    sendChangeMessage();
}

void CCSelector::resized()
{
    computeAreas();

    const int w = innerArea.getWidth();
    envelope.setBounds (10, 10, w, upperArea.getHeight() - 25);

    const auto textWidth = [] (juce::Label& label)
    {
        return (int) std::ceil (label.getLookAndFeel().getLabelFont (label).getStringWidthFloat (label.getText()));
    };

    // The value row: each slider starts 15 pixels after the end of its label's text.
    const int rowY = upperArea.getBottom() - 20;
    // A quarter of the width, rounded up: w = 401 gives 401 - 300 = 101, and the labels sit at 10
    // and 10 + 2q.
    const int q = w - (int) (w * 0.75);
    chanceLabel.setBounds (10, rowY, q, 20);
    chanceSlider.setBounds (10 + 15 + textWidth (chanceLabel), rowY, q, 20);
    glideLabel.setBounds (10 + 2 * q, rowY, q, 20);
    glideSlider.setBounds (10 + 2 * q + 15 + textWidth (glideLabel), rowY, q, 20);

    // The bottom row: three controls in thirds of the strip.
    const int b = bottomStrip.getWidth();
    // Roughly a third of the strip, rounded up: b = 600 gives 600 - 399 = 201, with the three
    // controls placed at 10, 210 and 410.
    const int t = b - (int) (b * 0.6666);
    const int y = bottomStrip.getY() + 5;
    // Clamped so that a strip under 5 pixels high gives zero-height controls, not negative ones.
    const int h = juce::jmax (bottomStrip.getHeight() - 5, 0);
    ccButton.setBounds (10, y, t, h);
    glideDefaultToggle.setBounds (10 + b / 3, y, t, h);
    defaultValueSlider.setBounds (10 + 2 * (b / 3), y, t, h);
}

juce::PopupMenu CCSelector::createControllerMenu() const
{
    const auto texts = controllerMenuTexts();
    juce::PopupMenu subMenus[numControllers / controllersPerSubMenu];

    for (int n = 0; n < numControllers; ++n)
        subMenus[n / controllersPerSubMenu].addItem (n + firstControllerMenuId, texts[n], true, false);

    juce::PopupMenu menu;
    for (int i = 0; i < numControllers / controllersPerSubMenu; ++i)
        menu.addSubMenu (juce::String (i * controllersPerSubMenu) + "-" + juce::String ((i + 1) * controllersPerSubMenu - 1),
                         subMenus[i]);

    menu.addItem (learnMenuId, "Send MIDI Learn");
    return menu;
}

void CCSelector::buttonClicked (juce::Button* button)
{
    if (button != &ccButton)
        return;

    // The menu answers through a callback; the SafePointer turns it into a no-op if the page has
    // been deleted by then.
    juce::Component::SafePointer<CCSelector> safeThis (this);
    UserPrompts::showMenu (createControllerMenu(), ccButton, [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->ccMenuCallback (result);
    });
}

void CCSelector::ccMenuCallback (int result)
{
    // Item id 47 sets controller 37; the 0 from a dismissed menu fails both tests and changes
    // nothing.
    if (result == learnMenuId)
        sendActionMessage ("SendCC " + laneId);
    else if (result >= firstControllerMenuId)
        setControllerNumber (result - firstControllerMenuId);
}

//==============================================================================
void CCSelector::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A state being put in place is shown once it is whole.
    if (property == ccKey && ! stateOwner.isReplacing())
        showStoredControllerNumber();
}

// Runs once a whole state is in place, so the ".cc" changes skipped while it was being put in
// place are caught up here, together with the four parameter bindings.
void CCSelector::stateReplaced()
{
    ParameterBinding::showPendingValues ({ &chanceAttachment->getBinding(), &glideAttachment->getBinding(),
                                           &defaultValueAttachment->getBinding(), &glideDefaultAttachment->getBinding() });
    if (hasOwnControllerNumber())
        showStoredControllerNumber();
}

void CCSelector::showStoredControllerNumber()
{
    const int stored = storedControllerNumber();
    // Only a different number is shown, so a state that keeps the same number sends no change
    // message.
    if (stored != controllerNumber)
        showControllerNumber (stored);
}
