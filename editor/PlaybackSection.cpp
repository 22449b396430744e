/*
 * Builds the playback section's controls, binds each parameter control to the value tree through
 * an attachment, and lays everything out in three columns by percentage. Two timers drive it: the
 * mode poll refreshes the bound controls and hides CC Only in Trigger mode, and a one-shot choice
 * timer carries out a load or removal picked from the instrument menu after a short delay.
 * Instrument changes reach the synth and editor buttons through four routes: the value-tree
 * listener, the state owner's replace notice, the instrument watcher, and an async update that
 * carries changes made off the message thread over to it.
 */
#include "PlaybackSection.h"
#include "LayoutHelpers.h"
#include "UserPrompts.h"
#include "ZV3DigitalLookAndFeel.h"
#include "core/state/ParameterIds.h"

namespace
{
    // The state property naming the hosted instrument; only changes to this key refresh the
    // instrument buttons.
    const juce::Identifier pluginKey ("plugin");

    const char* const loopModeTooltip =
        "Choose the way MIDI is generated. \n"
        "Loop: A loop is generated and played back.\n"
        "Freestyle: The MIDI is created and played in realtime. \n"
        "Trigger: Incoming MIDI notes are processed and altered.\n"
        "Off: There is no generation.";

    const char* const macroTooltip =
        "Assign a macro to a parameter of the embedded synth. Simply right click, select 'map', and move a "
        "parameter in the embedded synth. These macros are automatible in your host.";

    // Every rotary control here is dragged vertically and shows no value box.
    void makeKnob (juce::Slider& knob)
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }
}

//==============================================================================
juce::Image PlaybackSection::createEditorIcon()
{
    constexpr int size = 32;

    juce::Path icon;
    icon.setUsingNonZeroWinding (false);   // the window's inside stays empty
    // With even-odd filling the inner rectangle cuts a hole in the rounded one, leaving a frame
    // with a 7-pixel band on top (y 5 to 12) and 3-pixel sides and foot.
    icon.addRoundedRectangle (3.0f, 5.0f, 26.0f, 22.0f, 3.0f);
    icon.addRectangle (6.0f, 12.0f, 20.0f, 12.0f);

    // The knob is a separate path, so the frame's even-odd filling does not punch it out; it is
    // drawn whole inside the hole.
    juce::Path knob;
    knob.addEllipse (12.0f, 14.0f, 8.0f, 8.0f);

    // Cleared to transparent, so only the white shapes show.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillPath (icon);
    g.fillPath (knob);
    return image;
}

PlaybackSection::PlaybackSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree), processor (p)
{
    // Knob i and label i stand for macro i + 1 in the attachments and the layout below.
    for (int i = 0; i < MacroLearn::numMacros; ++i)
    {
        macroKnobs.add (new MacroSlider (processor, i));
        macroLabels.add (new juce::Label());
    }

    levelMeter.overColour = juce::Colour (0xffe22b43);
    levelMeter.firstBarColour = juce::Colour (0xff487d00);
    levelMeter.secondBarColour = juce::Colour (0xffa4f71d);
    levelMeter.backgroundColour = juce::Colours::black;

    addAndMakeVisible (gainKnob);
    makeKnob (gainKnob);
    gainAttachment = std::make_unique<SliderAttachment> (valueTreeState, ParameterIds::synthGain, gainKnob);
    gainKnob.setTooltip ("Set the gain of your synth.");

    // One loop gives all six fixed captions the same white, bottom-centred look; the pointers
    // address members, so nothing is owned here.
    const std::pair<juce::Label*, const char*> captions[] =
    {
        { &gainLabel, "Gain" }, { &swingLabel, "Swing" }, { &modeLabel, "Mode" },
        { &synthLabel, "Synth" }, { &amountLabel, "Amount" }, { &divisionLabel, "Division" },
    };
    for (auto& [label, text] : captions)
    {
        addAndMakeVisible (*label);
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centredBottom);
    }

    addAndMakeVisible (swingAmountKnob);
    makeKnob (swingAmountKnob);
    swingAmountAttachment = std::make_unique<SliderAttachment> (valueTreeState, ParameterIds::swingAmount, swingAmountKnob);
    swingAmountKnob.setTooltip ("Set the amount of swing, from straight to dotted.");

    // On is "8th" (parameter value 1), off is "16th" (0).
    addAndMakeVisible (swingDivisionButton);
    swingDivisionButton.onText = "8th";
    swingDivisionButton.offText = "16th";
    // Clicks toggle the button's state, which is what its attachment follows.
    swingDivisionButton.setClickingTogglesState (true);
    swingDivisionAttachment = std::make_unique<ButtonAttachment> (valueTreeState, ParameterIds::swingDivision, swingDivisionButton);

    for (int i = 0; i < MacroLearn::numMacros; ++i)
    {
        auto& label = *macroLabels[i];
        addAndMakeVisible (label);
        label.setText ("Macro " + juce::String (i + 1), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType (juce::Justification::centred);
        // In the 500-pixel section a cell is 43 wide: the caption is squeezed
        // rather than cut short.
        label.setFont (juce::Font (13.0f));
        label.setMinimumHorizontalScale (0.5f);
        // An empty border gives the text the whole label height, which resized uses when it sizes
        // the font.
        label.setBorderSize ({});

        auto& knob = *macroKnobs[i];
        addAndMakeVisible (knob);
        makeKnob (knob);
        // The 0-to-1 range is set before the knob is bound to the parameter whose id is "macro"
        // plus the macro's number, so index 0 binds "macro1".
        knob.setRange (0.0, 1.0);
        macroAttachments.add (new SliderAttachment (valueTreeState, "macro" + juce::String (i + 1), knob));
        knob.setTooltip (macroTooltip);
    }

    addAndMakeVisible (levelMeter);
    levelMeter.source = &processor.getMeterSource();
    // The meter reads the processor's meter source every 33 ms, about 30 times a second.
    levelMeter.startTimer (33);
    levelMeter.showSecondBar = false;
    levelMeter.showGridOverlay = false;
    // The final background comes from a temporary look-and-feel instance's colour.
    levelMeter.backgroundColour = ZV3DigitalLookAndFeel().backgroundColour;

    addAndMakeVisible (synthButton);
    synthButton.addListener (this);
    synthButton.setTooltip ("Load a synth plugin to embed in Zelvanto.");

    editorIcon = createEditorIcon();
    addAndMakeVisible (openEditorButton);
    openEditorButton.addListener (this);
    // The arguments do not resize the button to the image, rescale the images with the button and
    // keep their proportions; then come the normal, over and down images, the last two overlaid
    // with light grey; 0 is the hit-test alpha threshold.
    openEditorButton.setImages (false, true, true,
                                editorIcon, 1.0f, juce::Colours::transparentBlack,
                                editorIcon, 1.0f, juce::Colours::lightgrey,
                                editorIcon, 1.0f, juce::Colours::lightgrey,
                                0.0f);
    // The buttons match the instrument that is already loaded when the window opens.
    refreshInstrumentButtons();
    openEditorButton.setTooltip ("Open the GUI of the embedded synth.");

    addAndMakeVisible (loopModeBox);
    const auto& modeNames = processor.getLoopModeNames();
    for (int i = 0; i < modeNames.size(); ++i)
        loopModeBox.addItem (modeNames[i], i + 1);   // item id - 1 is the parameter's value
    // Attached after the items exist, so the box can show the parameter's current choice.
    loopModeAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, ParameterIds::loopMode, loopModeBox);
    loopModeBox.setTooltip (loopModeTooltip);

    addAndMakeVisible (ccOnlyToggle);
    ccOnlyToggle.setButtonText ("CC Only");
    ccOnlyAttachment = std::make_unique<ButtonAttachment> (valueTreeState, ParameterIds::ccOnly, ccOnlyToggle);
    ccOnlyToggle.setTooltip ("Only generates CC controller data, no notes.");

    addAndMakeVisible (thruToggle);
    thruToggle.setButtonText ("MIDI Thru");
    thruAttachment = std::make_unique<ButtonAttachment> (valueTreeState, ParameterIds::thru, thruToggle);
    thruToggle.setTooltip ("Allows incoming MIDI to pass through to the synth/output.");

    // Shown, but nothing to do in the flavour that hosts no instrument.
    if (! processor.hostsInstruments())
    {
        openEditorButton.setEnabled (false);
        synthButton.setEnabled (false);
        gainKnob.setEnabled (false);
        for (auto* knob : macroKnobs)
            knob->setEnabled (false);
    }

    // Listeners are registered last, once every control exists, so a notification arriving at once
    // finds the buttons and attachments built; the destructor removes each of them.
    valueTreeState.state.addListener (this);
    processor.getStateOwner().addListener (this);
    processor.addInstrumentWatcher (this);
    // The mode poll runs for the section's whole life; the choice timer starts only when a menu
    // answer arrives.
    startTimer (modePollTimerId, modePollIntervalMs);
}

PlaybackSection::~PlaybackSection()
{
    // Timers and a pending async update are stopped first, so no callback reaches a section half
    // torn down.
    stopTimer (choiceTimerId);
    stopTimer (modePollTimerId);
    cancelPendingUpdate();

    synthButton.removeListener (this);
    openEditorButton.removeListener (this);
    // The plugin window keeps a reference to this section, so it is deleted before the section
    // goes.
    closePluginWindow();
    processor.removeInstrumentWatcher (this);
    processor.getStateOwner().removeListener (this);
    valueTreeState.state.removeListener (this);
}

//==============================================================================
void PlaybackSection::paint (juce::Graphics&)
{
    // The window paints behind the section.
}

void PlaybackSection::resized()
{
    using LayoutHelpers::Direction;

    // Columns take 28, 32 and 40 percent, roughly 140, 160 and 200 pixels at the section's
    // 500-pixel width.
    auto columns = LayoutHelpers::splitByPercent (getLocalBounds(), { 28, 32, 40 }, Direction::columns);
    // Column a gives up 10 pixels on its right, b 5 on each side, c 10 on its left; b and c are
    // clamped at zero width in a tiny window.
    auto a = columns[0].withWidth (columns[0].getWidth() - 10);
    auto b = columns[1].withX (columns[1].getX() + 5).withWidth (juce::jmax (0, columns[1].getWidth() - 10));
    auto c = columns[2].withX (columns[2].getX() + 10).withWidth (juce::jmax (0, columns[2].getWidth() - 10));

    // The instrument column.
    const int bx = b.getX(), by = b.getY(), bw = b.getWidth(), bh = b.getHeight();
    synthLabel.setBounds (bx, by, bw, 20);
    synthButton.setBounds (bx, by + 20, bw - 25, 20);
    // A 20-pixel square at the column's right edge, 5 pixels past the end of the synth button.
    openEditorButton.setBounds (bx + bw - 20, by + 20, 20, 20);
    // Toggles are half the synth button: with b 150 wide the button is 125 and each toggle 62.
    const auto toggleWidth = (int) (synthButton.getWidth() * 0.5);
    ccOnlyToggle.setBounds (bx, synthButton.getY() + 40, toggleWidth, synthButton.getHeight());
    thruToggle.setBounds (bx, synthButton.getY() + 60, toggleWidth, synthButton.getHeight());
    // The knob starts at the column's middle; with b 150 by 100 it is 150 - 75 - 37 = 38 wide and
    // 100 - 50 - 20 = 30 tall, leaving room for its caption below.
    gainKnob.setBounds (bx + bw / 2, by + 50, juce::jmax (0, bw - bw / 2) - bw / 4, juce::jmax (0, bh - 50) - 20);
    gainLabel.setBounds (gainKnob.getX(), gainKnob.getBottom() + 3, gainKnob.getWidth(), 20);
    // The 8-pixel meter stands 12 pixels right of the knob, at the knob's height.
    levelMeter.setBounds (gainKnob.getRight() + 12, gainKnob.getY(), 8, gainKnob.getHeight());

    // Swing over the mode.
    const auto rows = LayoutHelpers::splitByPercent (a, { 60, 40 }, Direction::rows);
    const auto top = rows[0], bottom = rows[1];
    const int tx = top.getX(), ty = top.getY(), tw = top.getWidth(), th = top.getHeight();
    // halfWidth is the larger half when the width is odd; the knob row is the top area less its
    // 15-pixel caption strip.
    const int halfWidth = juce::jmax (0, tw - tw / 2);
    const int knobRowHeight = juce::jmax (0, th - 15);
    swingLabel.setBounds (tx, ty, tw, 15);
    // With a top area 60 tall the row is 45, so the knob is 30 tall between the swing caption and
    // the amount caption at ty + 45.
    swingAmountKnob.setBounds (tx, ty + 15, tw - tw / 2, knobRowHeight - 15);
    amountLabel.setBounds (swingAmountKnob.getX(), swingAmountKnob.getBottom(), swingAmountKnob.getWidth(), 15);
    // Inset 3 pixels on each side in the right half, 3 below the swing caption, ending 3 above the
    // division caption at ty + knobRowHeight.
    swingDivisionButton.setBounds (tx + tw / 2 + 3, ty + 18, juce::jmax (0, halfWidth - 6), juce::jmax (0, knobRowHeight - 21));
    divisionLabel.setBounds (tx + tw / 2, ty + knobRowHeight, halfWidth, 15);
    modeLabel.setBounds (bottom.getX(), bottom.getY(), bottom.getWidth(), 20);
    loopModeBox.setBounds (bottom.getX(), bottom.getY() + 20, bottom.getWidth(), juce::jmax (0, bottom.getHeight() - 20));

    // The macros: two rows of four, knob over caption.
    const auto cells = LayoutHelpers::reduceRects (LayoutHelpers::splitGrid (c, 2, 4), 2);
    // Both bounds are checked, so the loop stops at the shorter array.
    for (int i = 0; i < macroKnobs.size() && i < cells.size(); ++i)
    {
        const auto cell = cells[i];
        const auto ch = cell.getHeight();
        // For a 46-pixel cell the knob gets 46 - 9 = 37 pixels and the caption starts at y + 36
        // with 46 - 36 = 10.
        macroKnobs[i]->setBounds (cell.getX(), cell.getY(), cell.getWidth(), ch - (int) (0.2 * ch));
        auto& label = *macroLabels[i];
        label.setBounds (cell.getX(), cell.getY() + (int) (0.8 * ch), cell.getWidth(), ch - (int) (0.8 * ch));

        // A small window leaves the caption about 10 pixels: the text is made to
        // fit that height whole rather than drawn at 13 and cut at its foot.
        label.setFont (juce::Font (juce::jlimit (1.0f, 13.0f, (float) label.getHeight())));
    }
}

//==============================================================================
void PlaybackSection::timerCallback (int timerID)
{
    if (timerID == modePollTimerId)
    {
        // What a host changed on its own thread (automation, a restore) shows
        // here at the latest, as the controls' own timers would show it.
        showAutomatedValues();

        // A raw value of 2.0 rounds to triggerMode and hides CC Only; any other mode shows it.
        const auto mode = juce::roundToInt (valueTreeState.getRawParameterValue (ParameterIds::loopMode)->load());
        ccOnlyToggle.setVisible (mode != triggerMode);
        // Returning here keeps the poll from being taken as the choice timer.
        return;
    }

    // buttonClicked already refuses in the flavour without instruments, so this is a second guard.
    if (timerID == choiceTimerId && processor.hostsInstruments())
        carryOutInstrumentChoice();
}

void PlaybackSection::carryOutInstrumentChoice()
{
    // True after a plug-in was chosen, false after Remove Synth.
    if (pendingSynthLoad)
    {
        processor.loadHostedPlugin (pendingDescription);
    }
    else
    {
        processor.unloadHostedPlugin (true);
    }

    // The buttons are refreshed directly, since this runs on the message thread.
    refreshInstrumentButtons();

    // Clearing the flag and stopping the timer make each choice run once; a new menu answer starts
    // it again.
    pendingSynthLoad = false;
    stopTimer (choiceTimerId);
}

void PlaybackSection::buttonClicked (juce::Button* button)
{
    if (! processor.hostsInstruments())
        return;

    if (button == &synthButton)
        showInstrumentMenu();
    else if (button == &openEditorButton)
        openInstrumentEditor();
}

void PlaybackSection::showInstrumentMenu()
{
    menuTypes = processor.getKnownPluginList().getTypes();   // copied under the list's lock

    // An empty list gives a message instead of an empty menu; no callback is passed, so either
    // button just closes it.
    if (menuTypes.isEmpty())
    {
        UserPrompts::showMessageBox (juce::MessageBoxOptions()
                                         .withIconType (juce::MessageBoxIconType::NoIcon)
                                         .withTitle ("No Plugins Found")
                                         .withMessage ("There are no plugins loaded. Please open the options and scan for plugins.")
                                         .withButton ("OK")
                                         .withButton ("Cancel"),
                                     *this);
        return;
    }

    juce::PopupMenu menu;
    // Remove Synth is offered only while the hosted plug-in reports ready; its negative id cannot
    // meet the framework's plug-in ids, which start at a large positive base.
    if (processor.getHostedInstrument().hostedPluginReady.load())
        menu.addItem (removeSynthMenuId, "Remove Synth");

    // The menu is built from menuTypes, the same copy in which the answer is later looked up, so
    // ids and entries agree.
    juce::KnownPluginList::addToMenu (menu, menuTypes, juce::KnownPluginList::sortAlphabetically);

    UserPrompts::showMenu (menu, synthButton, [this] (int result) { handlePluginMenuResult (result); });
}

void PlaybackSection::handlePluginMenuResult (int result)
{
    // The window closes at once, and the unload waits for the choice timer, which reads the
    // cleared flag as an unload.
    if (result == removeSynthMenuId)
    {
        closePluginWindow();
        pendingSynthLoad = false;
        startTimer (choiceTimerId, choiceDelayMs);
        return;
    }

    // 0 means the menu was dismissed; any other id below 1 is dropped too.
    if (result < 1)
        return;

    // Closed before the load, since its editor belongs to the instrument about to be replaced.
    closePluginWindow();
    pendingSynthLoad = true;
    pendingMenuId = result;

    // An id the menu did not offer stands for no entry, which loads nothing.
    const auto index = juce::KnownPluginList::getIndexChosenByMenu (menuTypes, result);
    // The menu id is mapped back to an index into menuTypes; an index outside the list leaves an
    // empty description.
    pendingDescription = juce::isPositiveAndBelow (index, menuTypes.size()) ? menuTypes.getReference (index)
                                                                              : juce::PluginDescription();
    // A second answer within 200 ms restarts the timer, so only the last choice is carried out.
    startTimer (choiceTimerId, choiceDelayMs);
}

void PlaybackSection::openInstrumentEditor()
{
    // A restore on a host's thread can name an instrument a moment before it exists.
    auto& instrument = processor.getHostedInstrument().hostedPlugin;
    // While the window is open a second request does nothing.
    if (pluginWindow != nullptr || instrument == nullptr)
        return;

    // createEditorIfNeeded can return null, for a plug-in without an editor; then no window opens,
    // and otherwise the window owns the editor.
    if (auto* editor = instrument->createEditorIfNeeded())
        pluginWindow = std::make_unique<PluginWindow> (*this, editor);
}

void PlaybackSection::closePluginWindow()
{
    // Resetting the pointer deletes the window and the editor it owns; with no window it does
    // nothing.
    pluginWindow.reset();
}

//==============================================================================
void PlaybackSection::hostedInstrumentGoing (juce::AudioPluginInstance& instrument)
{
    // The editor in the window belongs to the instrument about to be deleted.
    if (pluginWindow == nullptr)
        return;

    // Unloads happen on the message thread, or on a host's thread holding its lock.
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());
    // There is one window, closed whichever instrument goes, so the argument is not needed.
    juce::ignoreUnused (instrument);
    closePluginWindow();
}

void PlaybackSection::hostedInstrumentArrived()
{
    // Also an instrument a restored state named all along: "plugin" does not change.
    instrumentNameChanged();
}

// Other properties are ignored; while the state owner is replacing, stateReplaced does the refresh
// instead.
void PlaybackSection::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A state being put in place is shown once it is whole.
    if (property == pluginKey && ! processor.getStateOwner().isReplacing())
        instrumentNameChanged();
}

void PlaybackSection::showAutomatedValues()
{
    // The six single attachments go in one call; the macro attachments follow one by one.
    ParameterBinding::showPendingValues ({ &loopModeAttachment->getBinding(), &gainAttachment->getBinding(),
                                           &swingAmountAttachment->getBinding(), &swingDivisionAttachment->getBinding(),
                                           &ccOnlyAttachment->getBinding(), &thruAttachment->getBinding() });
    for (auto* macro : macroAttachments)
        macro->getBinding().showPendingValue();
}

void PlaybackSection::stateReplaced()
{
    // The controls first take up the restored parameter values.
    showAutomatedValues();
    // The hosted instrument has been restored by now: loaded, or named in the
    // state until a scan finds it.
    cancelPendingUpdate();
    // The direct refresh here covers the async one that was queued during the restore and
    // cancelled just above.
    if (processor.hostsInstruments())
        refreshInstrumentButtons();
}

void PlaybackSection::instrumentNameChanged()
{
    // In the flavour without instruments the buttons stay as built.
    if (! processor.hostsInstruments())
        return;

    // A host restores its project on its own thread: the buttons change on ours.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshInstrumentButtons();
    else
        triggerAsyncUpdate();
}

void PlaybackSection::handleAsyncUpdate()
{
    // Runs on the message thread; several triggers before it runs give one refresh.
    refreshInstrumentButtons();
}

void PlaybackSection::refreshInstrumentButtons()
{
    // Loads and unloads happen on this thread (or with its lock held).
    auto* instrument = processor.hostsInstruments() ? processor.getHostedInstrument().hostedPlugin.get() : nullptr;

    // With no instrument, or in the flavour without instruments, the button reads Load and the
    // editor button is disabled.
    synthButton.setButtonText (instrument != nullptr ? instrument->getName() : juce::String ("Load"));
    openEditorButton.setEnabled (instrument != nullptr);
}
