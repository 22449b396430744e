#include "SequenceSection.h"
#include "editor/LayoutHelpers.h"
#include "editor/UserPrompts.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "core/state/KeyList.h"
#include "core/audio/LoopMode.h"
#include "core/state/ParameterIds.h"
#include "core/state/TimeSignature.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

#include <cmath>

namespace
{
    using Direction = LayoutHelpers::Direction;

    // Item n rebuilds the generator's part n - 1, but "All CC", which rebuilds
    // the parts 0 (lane 1) to 9 (pitch bend) one after the other.
    const char* const regenerateItems[] = { "CC 1", "CC 2", "CC 3", "CC 4", "CC 5", "CC 6", "CC 7", "CC 8",
                                            "Modulation", "Pitch Bend", "All CC", "Notes", "Velocity" };

    constexpr int lastControllerPart = 9;
}

SequenceSection::SequenceSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree),
      processor (p),
      sequenceDrawer (parameterTree, p),
      chordTrack (p.getStateOwner())
{
    for (int n = 1; n <= numClipSlots; ++n)
    {
        auto& slot = clipSlots[(size_t) n - 1];
        slot = std::make_unique<MidiClip> (p.getStateOwner(), "clip." + juce::String (n));
        addAndMakeVisible (*slot);
        slot->setButtonText ("Clip " + juce::String (n));
        slot->setTooltip ("Storage for clip " + juce::String (n)
                          + ". You can store MIDI sequences by dragging them into here, either from the sequence window "
                            "to the left, or as MIDI files from your computer. Drag the clip from here to the sequence "
                            "window to play it back.");
    }

    prevButton.setButtonText ("Prev");
    addAndMakeVisible (prevButton);
    prevButton.addListener (this);
    prevButton.setTooltip ("Go back a sequence in history.");

    nextButton.setButtonText ("Next");
    addAndMakeVisible (nextButton);
    nextButton.addListener (this);
    nextButton.setTooltip ("Go forward a sequence in history.");

    addAndMakeVisible (sequenceDrawer);
    addAndMakeVisible (chordTrack);
    addAndMakeVisible (loopLengthSlider);

    loopLengthSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    loopLengthSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    loopLengthAttachment = std::make_unique<SliderBinding> (
        valueTreeState, ParameterIds::loopLength, loopLengthSlider);
    loopLengthSlider.setTooltip ("Set the length of a loop in bars.");
    loopLengthSlider.setRange (1.0, 128.0, 1.0);

    addAndMakeVisible (loopLengthLabel);
    loopLengthLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    loopLengthLabel.setJustificationType (juce::Justification::right);
    loopLengthLabel.setFont (juce::Font (labelFontHeight));
    // Drawn whole, never squeezed or shortened: fitLoopLengthLabel sizes the font.
    loopLengthLabel.setMinimumHorizontalScale (1.0f);
    updateLoopLengthLabel();

    generateButton.setButtonText ("Generate");
    addAndMakeVisible (generateButton);
    generateAttachment = std::make_unique<ButtonBinding> (
        valueTreeState, ParameterIds::generate, generateButton);
    generateButton.setTooltip ("Create a new loop.");

    addAndMakeVisible (regenerateButton);
    regenerateButton.setButtonText ("Regenerate");
    regenerateButton.addListener (this);
    regenerateButton.setTooltip ("Regenerate a particular part of the sequence");
    int itemId = 1;
    for (const auto* text : regenerateItems)
        regenerateMenu.addItem (itemId++, text);

    addAndMakeVisible (snapToggle);
    snapToggle.setButtonText ("Length In Bars");
    snapAttachment = std::make_unique<ParameterBinding> (
        *valueTreeState.getParameter (ParameterIds::snapLoopLength),
        [this] (float value) { snapToggle.setToggleState (value >= 0.5f, juce::dontSendNotification); });
    snapAttachment->sendInitialUpdate();
    snapToggle.onClick = [this] { snapToggleClicked(); };
    snapToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    snapToggle.setTooltip ("Snaps the loop length to bars instead of beats");

    // Whole bars of four from the start; the snap setting and the numerator
    // take over from their next change.
    loopLengthSlider.setRange (4.0, 128.0, 4.0);

    valueTreeState.addParameterListener (ParameterIds::snapLoopLength, this);
    processor.getStateOwner().addListener (this);
    startTimer (timerIntervalMs);

    addAndMakeVisible (keyCombo);
    int id = 1;
    for (const auto& key : KeyList::createKeyList())
        keyCombo.addItem (key.name, id++);
    // The attachment shows the parameter's key. A change announced from here
    // would arrive later and set "key" from this first choice: a host that
    // restores a state before that message runs would lose the restored key.
    keyCombo.setSelectedId (1, juce::dontSendNotification);
    keyAttachment = std::make_unique<ComboBoxBinding> (
        valueTreeState, ParameterIds::key, keyCombo);
    keyCombo.setTooltip ("Set the song the key is in. This will show chords in the 'Select Chords' button of the "
                         "'Notes' tab which work in this key.");

    // Drawn right from the start as the timer keeps them.
    showLoopControls();
}

SequenceSection::~SequenceSection()
{
    stopTimer();
    nextButton.removeListener (this);
    prevButton.removeListener (this);
    regenerateButton.removeListener (this);
    valueTreeState.removeParameterListener (ParameterIds::snapLoopLength, this);
    processor.getStateOwner().removeListener (this);

    // The attachments go before their controls.
    keyAttachment.reset();
    generateAttachment.reset();
    snapAttachment.reset();
    loopLengthAttachment.reset();
}

//==============================================================================
void SequenceSection::resized()
{
    const auto columns = LayoutHelpers::splitByPercent (getLocalBounds(), { 20, 80 }, Direction::columns);
    const auto left = LayoutHelpers::splitByPercent (columns[0], { 70, 30 }, Direction::rows);

    const auto cells = LayoutHelpers::reduceRects (LayoutHelpers::splitGrid (left[0], 5, 2), 2);
    for (size_t n = 0; n < clipSlots.size(); ++n)
        clipSlots[n]->setBounds (cells[(int) n]);
    prevButton.setBounds (cells[8]);
    nextButton.setBounds (cells[9]);

    const auto buttons = LayoutHelpers::reduceRects (LayoutHelpers::splitRows (left[1], 2), 2);
    generateButton.setBounds (buttons[0]);
    regenerateButton.setBounds (buttons[1]);

    const auto right = LayoutHelpers::reduceRects (
        LayoutHelpers::splitByPercent (columns[1], { 10, 10, 80 }, Direction::rows), 2);

    const auto top = LayoutHelpers::splitByPercent (right[0], { 25, 25, 50 }, Direction::columns);
    keyCombo.setBounds (top[0].withWidth (juce::jmax (0, top[0].getWidth() - 60)));
    loopLengthLabel.setBounds (top[1]);
    loopLengthSlider.setBounds (top[2]);
    snapToggle.setBounds (keyCombo.getBounds().translated (100, 0));
    fitLoopLengthLabel();

    chordTrack.setBounds (right[1]);
    sequenceDrawer.setBounds (right[2]);
}

int SequenceSection::numerator() const
{
    return TimeSignature::numeratorOf (valueTreeState.state);
}

void SequenceSection::updateLoopLengthLabel()
{
    const auto length = (int) valueTreeState.getRawParameterValue (ParameterIds::loopLength)->load();
    const auto n = numerator();
    const auto bars = (int) std::floor ((float) length / (float) n);
    const auto beats = length % n;
    loopLengthLabel.setText ("Loop Length: " + juce::String (bars) + " . " + juce::String (beats),
                             juce::dontSendNotification);
    fitLoopLengthLabel();
}

void SequenceSection::fitLoopLengthLabel()
{
    // The toggle's bounds run 40 pixels past the key combo's column into the
    // label's; its text ends before its right edge. The label keeps its bounds
    // and starts its text a few pixels after the toggle.
    constexpr int gap = 4, rightInset = 5;
    const auto label = loopLengthLabel.getBounds();
    const auto leftInset = juce::jlimit (5, juce::jmax (5, label.getWidth() - rightInset),
                                         snapToggle.getRight() + gap - label.getX());
    loopLengthLabel.setBorderSize ({ 1, leftInset, 1, rightInset });

    // Where the room beside the toggle is short, a smaller font, sized for
    // "128 . 0" (or a wider text when one is shown), so that the text shows
    // whole and keeps its size as the length changes.
    const auto room = (float) (label.getWidth() - leftInset - rightInset);
    const auto font = ZV3DigitalLookAndFeel::fontFor (loopLengthLabel, juce::Font (labelFontHeight));
    const auto needed = juce::jmax (font.getStringWidthFloat (loopLengthLabel.getText()),
                                    font.getStringWidthFloat ("Loop Length: 128 . 0")) + 1.0f;
    const auto height = needed <= room || room <= 0.0f ? labelFontHeight
                                                         : std::floor (labelFontHeight * room / needed * 2.0f) / 2.0f;

    if (loopLengthLabel.getFont().getHeight() != height)
        loopLengthLabel.setFont (juce::Font (height));
}

//==============================================================================
void SequenceSection::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread, the audio thread included: off the message thread only flags
    // for the timer.
    if (parameterID != ParameterIds::snapLoopLength)
        return;

    snapPending = true;

    // A state put in place keeps its length, whole bars or not; nor may a
    // snap still waiting from before cut the length it brings.
    if (processor.isInstallingStateOnThisThread())
    {
        lengthSnapPending = false;
        return;
    }

    // Compared with the thread the section was made on: the message manager's
    // own question takes a lock.
    if (juce::Thread::getCurrentThreadId() == messageThreadId)
        snapLengthToBars();
    else
        lengthSnapPending = true;
}

void SequenceSection::stateReplaced()
{
    // The whole state is in place: its snap and numerator give the steps, and
    // its length stays as it was saved, whole bars or not.
    lengthSnapPending = false;
    snapAttachment->showPendingValue();
    showSnapSteps();
    ParameterBinding::showPendingValues ({ &loopLengthAttachment->getBinding(), &generateAttachment->getBinding(),
                                           &keyAttachment->getBinding() });
    updateLoopLengthLabel();
}

void SequenceSection::showSnapSteps()
{
    const auto snap = juce::roundToInt (valueTreeState.getRawParameterValue (ParameterIds::snapLoopLength)->load());

    if (snap != 0)
    {
        const auto n = numerator();
        loopLengthSlider.setRange ((double) n, 128.0, (double) n);
    }
    else
    {
        loopLengthSlider.setRange (1.0, 128.0, 1.0);
    }

    // A new range keeps the slider's own value within its steps: the value the
    // old steps had rounded the length to, rounded once more. The slider shows
    // the length itself again (to the new steps), and writes nothing.
    loopLengthSlider.setValue (valueTreeState.getRawParameterValue (ParameterIds::loopLength)->load(),
                               juce::dontSendNotification);
}

void SequenceSection::snapToggleClicked()
{
    // The change snaps the length (parameterChanged, on this thread).
    snapAttachment->setValueAsCompleteGesture (snapToggle.getToggleState() ? 1.0f : 0.0f);
    showSnapSteps();
}

void SequenceSection::snapLengthToBars()
{
    if (juce::roundToInt (valueTreeState.getRawParameterValue (ParameterIds::snapLoopLength)->load()) == 0)
        return;

    const auto n = numerator();
    // The parameter's value: the slider may show it rounded to its steps.
    const auto current = (int) valueTreeState.getRawParameterValue (ParameterIds::loopLength)->load();
    auto snapped = current - current % n;
    if (snapped == 0)
        snapped = n;

    if (current == snapped)
        return;

    // Stored as the slider's own drag would store it; the slider follows.
    auto* length = valueTreeState.getParameter (ParameterIds::loopLength);
    length->beginChangeGesture();
    length->setValueNotifyingHost (length->convertTo0to1 ((float) snapped));
    length->endChangeGesture();
}

//==============================================================================
void SequenceSection::buttonClicked (juce::Button* button)
{
    if (button == &nextButton)
        processor.stepHistory (1);
    else if (button == &prevButton)
        processor.stepHistory (-1);
    else if (button == &regenerateButton)
    {
        juce::Component::SafePointer<SequenceSection> self (this);
        UserPrompts::showMenu (regenerateMenu, regenerateButton,
                               [self] (int result) { regenerateMenuFinished (result, self.getComponent()); });
    }
}

void SequenceSection::regenerateMenuFinished (int result, SequenceSection* section)
{
    if (result <= 0 || section == nullptr)
        return;

    section->regenerate (result);
}

void SequenceSection::regenerate (int result)
{
    auto& generator = processor.getLoopGenerator();
    if (generator.isBusy())
        return;

    processor.markGenerating();
    auto loop = processor.getLoopStore().getCurrent()->toSequence();

    if (result == allControllersItemId)
    {
        for (int part = 0; part <= lastControllerPart; ++part)
            loop = generator.regeneratePart (loop, part);
    }
    else
    {
        loop = generator.regeneratePart (loop, result - 1);
    }

    processor.setMidiClip (loop, true);
}

//==============================================================================
void SequenceSection::timerCallback()
{
    // What a host changed on its own thread (automation, a restore) shows here
    // at the latest, as the controls' own timers would show it; the length
    // after the steps it snaps to.
    snapAttachment->showPendingValue();
    if (lengthSnapPending.exchange (false))
        snapLengthToBars();
    if (snapPending.exchange (false))
        showSnapSteps();

    ParameterBinding::showPendingValues ({ &loopLengthAttachment->getBinding(), &generateAttachment->getBinding(),
                                           &keyAttachment->getBinding() });

    updateLoopLengthLabel();
    showLoopControls();
}

void SequenceSection::showLoopControls()
{
    const auto mode = juce::roundToInt (valueTreeState.getRawParameterValue (ParameterIds::loopMode)->load());
    const auto inLoopMode = mode == (int) LoopMode::loop;

    for (auto& slot : clipSlots)
    {
        slot->inactive = ! inLoopMode;
        slot->updateAppearance();
    }

    if (! inLoopMode)
    {
        generateButton.setEnabled (false);
        regenerateButton.setEnabled (false);
        nextButton.setEnabled (false);
        prevButton.setEnabled (false);
        return;
    }

    generateButton.setEnabled (true);
    regenerateButton.setEnabled (! processor.getLoopGenerator().isBusy());

    const auto& store = processor.getLoopStore();
    const auto count = store.getHistorySize();
    const auto index = store.getHistoryIndex();
    nextButton.setEnabled (count > 1 && index != count - 1);
    prevButton.setEnabled (count > 1 && index != 0);
}
