#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

#include "CCSelector.h"
#include "LengthSelector.h"
#include "NoteSelector.h"
#include "OctaveSelector.h"
#include "PolySelector.h"
#include "VelocitySelector.h"

class Zelvanto3AudioProcessor;

/** The "Parameters" panel of the window: fifteen probability pages, one shown
    at a time in the middle, chosen by a column of tabs on the left (Notes,
    Velocity, Octave, Poly, Length) and a two-column grid on the right (CC 1 to
    CC 8, Mod, Pitch).

    Every page is built once with the panel and only shown or hidden. While the
    loop mode is Trigger, which uses only the pitch, velocity and octave tables,
    the other tabs are disabled (a 100 ms poll of "loopMode"); the page showing
    stays as it is. "Send MIDI Learn" of a cc lane arrives here as the action
    message "SendCC " + lane id and queues the lane's controller number for
    the block callback to send.

    Message thread only; the state-tree callbacks do nothing.
*/
class SelectorSelector  : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ActionListener,
                          public juce::ValueTree::Listener,
                          public juce::Timer
{
public:
    SelectorSelector (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~SelectorSelector() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    static constexpr int numTabs = 15;
    static constexpr int numControllerLanes = 8;
    static constexpr int timerIntervalMs = 100;

    /** Tabs and pages by their place in this order: Notes, Velocity, Octave,
        Poly, Length, CC 1 to CC 8, Mod, Pitch. */
    juce::TextButton& getTab (int index) const noexcept       { return *entries[(size_t) index].tab; }
    ZVSelector& getPage (int index) const noexcept            { return *entries[(size_t) index].page; }
    bool isDisabledInTrigger (int index) const noexcept       { return entries[(size_t) index].disabledInTrigger; }

    VelocitySelector& getVelocitySelector() noexcept   { return velocitySelector; }
    OctaveSelector& getOctaveSelector() noexcept       { return octaveSelector; }
    NoteSelector& getNoteSelector() noexcept           { return noteSelector; }
    LengthSelector& getLengthSelector() noexcept       { return lengthSelector; }
    PolySelector& getPolySelector() noexcept           { return polySelector; }
    /** Lane 1 to 8. */
    CCSelector& getControllerLane (int lane) noexcept  { return *ccSelectors[lane - 1]; }
    CCSelector& getModSelector() noexcept              { return modSelector; }
    CCSelector& getPitchSelector() noexcept            { return pitchSelector; }

    juce::Rectangle<int> getLeftColumn() const noexcept    { return leftColumn; }
    juce::Rectangle<int> getCentreArea() const noexcept    { return centreArea; }
    juce::Rectangle<int> getRightColumn() const noexcept   { return rightColumn; }

private:
    void setupTabButton (juce::TextButton& tab, const juce::String& name);

    struct Entry
    {
        juce::TextButton* tab = nullptr;
        ZVSelector* page = nullptr;
        bool disabledInTrigger = false;
    };

    juce::AudioProcessorValueTreeState& valueTreeState;
    VelocitySelector velocitySelector;
    OctaveSelector octaveSelector;
    NoteSelector noteSelector;
    LengthSelector lengthSelector;
    PolySelector polySelector;
    juce::OwnedArray<CCSelector> ccSelectors;
    CCSelector modSelector;
    CCSelector pitchSelector;
    juce::TextButton notesTab, velocityTab, octaveTab, lengthTab, polyTab;
    juce::OwnedArray<juce::TextButton> ccTabs;
    juce::TextButton pitchTab, modTab;
    juce::Rectangle<int> leftColumn, centreArea, rightColumn;
    Zelvanto3AudioProcessor& processor;
    std::array<Entry, numTabs> entries;
    std::atomic<float>* loopMode = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSelector)
};
