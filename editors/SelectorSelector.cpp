/*
 * Holds the fifteen probability pages and their tabs, and shows exactly one page at a time. The
 * entries table ties each tab to its page and to whether Trigger mode disables it, and the clicks,
 * layout and timer all work from that table. A timer polls "loopMode" to enable or disable tabs.
 * "SendCC" action messages from the cc lanes queue a controller number on the processor.
 */
#include "SelectorSelector.h"
#include "core/audio/LoopMode.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

namespace
{
    // Makes the lanes "cc.1" through "cc.8" in order, so ccSelectors[n] is lane n + 1; the array
    // is returned so the member can be filled in the initialiser list.
    juce::OwnedArray<CCSelector> makeControllerLanes (StateOwner& owner)
    {
        juce::OwnedArray<CCSelector> lanes;
        for (int n = 1; n <= SelectorSelector::numControllerLanes; ++n)
            lanes.add (new CCSelector (owner, "cc." + juce::String (n)));
        return lanes;
    }
}

SelectorSelector::SelectorSelector (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree),
      velocitySelector (p.getStateOwner()),
      octaveSelector (parameterTree),
      noteSelector (p.getStateOwner()),
      lengthSelector (parameterTree),
      polySelector (parameterTree),
      ccSelectors (makeControllerLanes (p.getStateOwner())),
      modSelector (p.getStateOwner(), "mod"),
      pitchSelector (p.getStateOwner(), "pitch"),
      processor (p)
{
    for (int n = 0; n < numControllerLanes; ++n)
        ccTabs.add (new juce::TextButton());

    valueTreeState.state.addListener (this);
    // Kept for the timer, which reads the current loop mode on every tick.
    loopMode = valueTreeState.getRawParameterValue ("loopMode");

    setupTabButton (notesTab, "Notes");
    setupTabButton (velocityTab, "Velocity");
    setupTabButton (octaveTab, "Octave");
    setupTabButton (lengthTab, "Length");
    setupTabButton (polyTab, "Poly");
    notesTab.setTooltip ("Set the probability for different note pitches. You can select from different chords and scales.");
    velocityTab.setTooltip ("Set the probability for changes in velocity.");
    octaveTab.setTooltip ("Set the probability for different octaves.");
    lengthTab.setTooltip ("Set the probability for different length notes.");
    polyTab.setTooltip ("Set the probability for polyphony.");

    for (int n = 0; n < numControllerLanes; ++n)
    {
        addChildComponent (ccSelectors[n]);
        // A lane's "Send MIDI Learn" arrives in actionListenerCallback through this registration.
        ccSelectors[n]->addActionListener (this);
        setupTabButton (*ccTabs[n], "CC " + juce::String (n + 1));
    }

    // The modulation wheel is controller 1 by definition; pitch bend has no
    // controller number, no default value and no glide default.
    addChildComponent (modSelector);
    modSelector.setControllerNumber (1);
    modSelector.getControllerButton().setVisible (false);
    setupTabButton (modTab, "Mod");
    modTab.setTooltip ("Set the probability for modulation wheel changes.");

    addChildComponent (pitchSelector);
    pitchSelector.getControllerButton().setVisible (false);
    pitchSelector.getDefaultValueSlider().setVisible (false);
    pitchSelector.getGlideDefaultToggle().setVisible (false);
    setupTabButton (pitchTab, "Pitch");
    pitchTab.setTooltip ("Set the probability for pitch bend changes.");

    for (auto* page : std::initializer_list<ZVSelector*> { &velocitySelector, &octaveSelector, &noteSelector,
                                                           &lengthSelector, &polySelector })
        addChildComponent (page);

    // The index order here is the order getTab and getPage expose, and the first five entries are
    // the left column in resized. Poly and Length are the only left tabs disabled in Trigger mode.
    entries = { { { &notesTab, &noteSelector, false },
                  { &velocityTab, &velocitySelector, false },
                  { &octaveTab, &octaveSelector, false },
                  { &polyTab, &polySelector, true },
                  { &lengthTab, &lengthSelector, true } } };
    // Entries 5 to 12 are CC 1 to CC 8, and all of them are disabled in Trigger mode.
    for (int n = 0; n < numControllerLanes; ++n)
        entries[(size_t) (5 + n)] = { ccTabs[n], ccSelectors[n], true };
    entries[13] = { &modTab, &modSelector, true };
    entries[14] = { &pitchTab, &pitchSelector, true };

    // Notes is shown first; with no notification, nothing calls buttonClicked here.
    notesTab.setToggleState (true, juce::dontSendNotification);
    noteSelector.setVisible (true);

    startTimer (timerIntervalMs);
}

SelectorSelector::~SelectorSelector()
{
    valueTreeState.state.removeListener (this);
    for (auto* lane : ccSelectors)
        lane->removeActionListener (this);
}

void SelectorSelector::setupTabButton (juce::TextButton& tab, const juce::String& name)
{
    addAndMakeVisible (tab);
    tab.setButtonText (name);
    tab.addListener (this);
    // A click toggles the tab before buttonClicked runs, so re-clicking the active tab would turn
    // it off; buttonClicked sets it back on.
    tab.setClickingTogglesState (true);
    tab.setTooltip ("Set the probability for " + name);
}

//==============================================================================
void SelectorSelector::resized()
{
    const auto w = getWidth(), h = getHeight();
    // For example, width 500: c = 400 and d = 100, so the left column spans 0 to 100, the centre
    // 100 to 400 and the right column 400 to 500.
    const auto c = (int) (w * 0.8);
    const auto d = (int) (w * 0.2);

    leftColumn = { 0, 0, w - c, h };
    centreArea = { d, 0, juce::jmax (w - d, 0) - d, h };
    rightColumn = { c, 0, juce::jmax (w - c, 0), h };

    // Every page gets the centre area inset by 2 pixels on each side, even while it is hidden.
    const juce::Rectangle<int> pageArea (centreArea.getX() + 2, centreArea.getY() + 2,
                                         juce::jmax (centreArea.getWidth() - 4, 0),
                                         juce::jmax (centreArea.getHeight() - 4, 0));
    for (auto& entry : entries)
        entry.page->setBounds (pageArea);

    // For example, height 300 gives rows 60 apart with tabs 56 high, at y = 2, 62, 122, 182 and
    // 242.
    const auto rowPitch = (int) (h / 5.0);
    const auto tabHeight = juce::jmax (rowPitch - 4, 0);
    const auto half = rightColumn.getWidth() / 2;
    const auto rightWidth = juce::jmax (half - 4, 0);
    const auto leftX = leftColumn.getX() + 2, leftWidth = juce::jmax (leftColumn.getWidth() - 4, 0);
    const auto firstHalfX = rightColumn.getX() + 2, secondHalfX = rightColumn.getX() + half + 2;
    const auto rowY = [rowPitch] (int row) { return row * rowPitch + 2; };

    for (int row = 0; row < 5; ++row)
        entries[(size_t) row].tab->setBounds (leftX, rowY (row), leftWidth, tabHeight);

    // CC 1 to CC 4 fill rows 0 to 3 of the first half, and CC 5 to CC 8 fill rows 0 to 3 of the
    // second half; row 4 is left for Mod and Pitch.
    for (int n = 0; n < numControllerLanes; ++n)
        ccTabs[n]->setBounds (n < 4 ? firstHalfX : secondHalfX, rowY (n % 4), rightWidth, tabHeight);

    modTab.setBounds (firstHalfX, rowY (4), rightWidth, tabHeight);
    pitchTab.setBounds (secondHalfX, rowY (4), rightWidth, tabHeight);
}

void SelectorSelector::buttonClicked (juce::Button* button)
{
    const auto clicked = std::find_if (entries.begin(), entries.end(),
                                       [button] (const Entry& e) { return e.tab == button; });
    if (clicked == entries.end())
        return;

    // Hides every page and unticks every tab, then shows only the clicked pair, so exactly one
    // stays ticked.
    for (auto& entry : entries)
        entry.page->setVisible (false);
    for (auto& entry : entries)
        entry.tab->setToggleState (false, juce::dontSendNotification);

    clicked->page->setVisible (true);
    clicked->tab->setToggleState (true, juce::dontSendNotification);
}

void SelectorSelector::timerCallback()
{
    const auto mode = juce::roundToInt (loopMode->load());
    // The mode arrives as a float, so it is rounded before the comparison.
    const bool enable = mode != (int) LoopMode::trigger;

    // Tabs not flagged in the table stay enabled; the visible page is left as it is, even when its
    // tab becomes disabled.
    for (auto& entry : entries)
        if (entry.disabledInTrigger)
            entry.tab->setEnabled (enable);
}

void SelectorSelector::actionListenerCallback (const juce::String& message)
{
    if (! message.startsWith ("SendCC"))
        return;

    // For example, "SendCC cc.3" gives lane 3. A message with no "." yields an empty string, whose
    // value 0 is rejected below.
    const auto lane = message.fromFirstOccurrenceOf (".", false, false).getIntValue();

    // Only the eight cc lanes send this; anything else names no lane.
    if (lane < 1 || lane > numControllerLanes)
        return;

    // Lane 3 reads ccSelectors[2]; only the low 8 bits of its controller number are queued.
    processor.getLearnControllerQueue().add ((juce::uint8) (ccSelectors[lane - 1]->getControllerNumber() & 0xff));
}
