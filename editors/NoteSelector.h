#pragma once

#include "ZVSelector.h"
#include "editor/SliderBinding.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "core/platform/Notifications.h"
#include "core/state/StateOwner.h"
#include <array>
#include <atomic>
#include <memory>

/** The Notes page of the probability panel: how likely each of the twelve pitch
    classes is, with chord and scale presets.

    It edits one of two things, chosen by the state property "selC": for the base
    chord (0) the twelve parameters "n.c" to "n.b", through twelve bound sliders;
    for any other chord of the chord track the weights kept in "chord." + id,
    through twelve sliders of its own that write the whole chord text on every
    edit. The columns are named with sharps or flats to suit the song key ("key")
    and start at the key's root. Two buttons open the preset menus: a chord menu
    (nine chord types on each root, plus the seven chords of the key under
    "In Key") and a scale menu (twelve scales on each root); a choice sets all
    twelve weights of the chord being edited from a fixed table of weights,
    rotated to the chosen root.

    A "selC" that names no chord the state holds shows the base chord; the page
    never writes "selC" itself (only the chord track's gestures do).

    Threads: the page belongs to the message thread. "key" may change on any
    thread (host automation arrives on the audio thread in some formats, a
    restore on the host's thread); the listener then only raises a flag, and a
    short timer on the message thread renames the columns and rebuilds the
    menus. A restored state is shown once it is all in place (the state owner
    says so on the message thread), never property by property, so "selC" is
    never read before the chord it names. Nothing here ever waits for the
    message thread, so a host thread that changes "key" while the message
    thread waits for it cannot deadlock.
*/
class NoteSelector  : public ZVSelector,
                      public juce::Slider::Listener,
                      public juce::Button::Listener,
                      public juce::ValueTree::Listener,
                      public juce::AudioProcessorValueTreeState::Listener,
                      private StateOwner::Listener,
                      private juce::Timer
{
public:
    explicit NoteSelector (StateOwner& owner);
    ~NoteSelector() override;

    void resized() override;

    /** Reacts to "selC" only; another thread's change is taken up by the timer. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void buttonClicked (juce::Button* button) override;
    /** The chord sliders' edits: the whole chord text is written back. */
    void sliderValueChanged (juce::Slider* slider) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}
    /** Reacts to "key" only. Any thread: it only raises a flag (no lock, no
        allocation), which the timer takes up. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Chooses sharp or flat names for the current key and relabels the columns.
        Message thread. */
    void updateNoteNames();

    /** Shows the note sliders (id 0) or the chord sliders loaded from
        "chord." + id. Message thread. */
    void loadChordIntoSliders (int chordId);

    /** Refills both menus and their entry lists for the current key, closing any
        menu that is open. Message thread. */
    void rebuildMenus();

    /** What a choice in the chord or the scale menu writes; 0 (dismissed) or a
        null selector writes nothing. Message thread. */
    static void chordMenuCallback (int result, NoteSelector* selector);
    static void scaleMenuCallback (int result, NoteSelector* selector);

    /** Takes up a "key" or "selC" change made on another thread; the timer calls
        it every `pendingWorkIntervalMs`. */
    void handlePendingWork();

    static constexpr int numPitchClasses = 12;
    static constexpr int numChordTypes = 9;
    static constexpr int numScales = 12;
    static constexpr int numDegrees = 7;
    static constexpr int numPresetRows = numChordTypes + numScales;          // 21
    static constexpr int lastRootChordId = numPitchClasses * numChordTypes;   // 108
    static constexpr int labelHeight = 30;
    static constexpr int sliderInset = 5;
    static constexpr int pendingWorkIntervalMs = 50;

    /** One row of the preset table: normalised weights 0 to 1 by semitones above the root. */
    struct PresetRow
    {
        juce::String name;
        std::array<double, numPitchClasses> weights;
    };

    //==============================================================================
    using SliderAttachment = SliderBinding;

    std::array<juce::Slider, numPitchClasses> noteSliders;
    std::array<juce::Slider, numPitchClasses> chordSliders;
    std::array<juce::Label, numPitchClasses> noteLabels;
    // After the sliders, so each attachment goes before its slider.
    std::array<std::unique_ptr<SliderAttachment>, numPitchClasses> sliderAttachments;
    juce::StringArray parameterIds;
    juce::StringArray sharpNames;
    juce::StringArray flatNames;
    juce::StringArray noteNames;
    juce::PopupMenu chordMenu;
    std::array<juce::PopupMenu, numPitchClasses> chordRootMenus;
    juce::StringArray chordTypes;
    juce::StringArray chordEntries;
    juce::TextButton chordButton;
    juce::PopupMenu inKeyMenu;
    juce::PopupMenu scaleMenu;
    std::array<juce::PopupMenu, numPitchClasses> scaleRootMenus;
    juce::StringArray scaleNames;
    juce::StringArray scaleEntries;
    juce::TextButton scaleButton;
    std::array<PresetRow, numPresetRows> presetWeights;
    StateOwner& stateOwner;
    juce::AudioProcessorValueTreeState& valueTreeState;
    int selectedChord = 0;

private:
    void timerCallback() override;
    void stateReplaced() override;

    /** Shows the chord "selC" names, or the base chord when the state holds no such chord. */
    void showSelectedChord();

    /** What a change of "key" does on the message thread. */
    void keyChanged();

    /** The name of the key the "key" parameter holds now. */
    juce::String currentKeyName() const;

    /** The row of `presetWeights` called `name`, or null. */
    const PresetRow* findPresetRow (const juce::String& name) const;

    /** Writes `row`, rotated to the pitch class `root`, into the chord being edited. */
    void applyPreset (const PresetRow& row, int root);

    /** The shared part of the two menu results: the entry's root and row, then the write. */
    void applyMenuEntry (const juce::String& entry, const juce::StringArray& rowNames, const juce::String& menuWord);

    /** Empties `menu` and `entries`, then gives the menu one submenu per root
        with an item for each of `kinds` on that root. */
    void fillRootMenus (juce::PopupMenu& menu, std::array<juce::PopupMenu, numPitchClasses>& rootMenus,
                        const juce::StringArray& kinds, juce::StringArray& entries);

    void showMenu (juce::PopupMenu& menu, juce::TextButton& button, void (*callback) (int, NoteSelector*));

    // Where a menu result that cannot be worked out is reported.
    Notifications& notifications { Notifications::of (valueTreeState.processor) };

    // Raised by listeners on other threads, taken up by the timer.
    std::atomic<bool> keyChangePending { false };
    std::atomic<bool> selectedChordPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteSelector)
};
