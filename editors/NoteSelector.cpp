#include "NoteSelector.h"
#include "core/state/KeyList.h"
#include "core/plugin/NoteCreatorParameters.h"
#include "core/state/ParameterIds.h"
#include "editor/UserPrompts.h"
#include "engine/ChordData.h"

namespace
{
    const juce::Identifier selectedChordKey ("selC");

    juce::String chordKey (int id)
    {
        return "chord." + juce::String (id);
    }

    // The keys whose pitch classes are written with sharps; every other key, and
    // a name outside the key list, uses flats.
    const char* const sharpKeys[] =
    {
        "C Major", "A Minor", "G Major", "E Minor", "D Major", "B Minor", "A Major", "F# Minor",
        "E Major", "C# Minor", "B Major", "G# Minor", "F# Major", "D# Minor", "C# Major", "A# Minor"
    };

    bool isSharpKey (const juce::String& keyName)
    {
        for (auto* key : sharpKeys)
            if (keyName == key)
                return true;

        return false;
    }

    // The seven chords of a key, degree by degree, and the steps between degrees.
    struct Degree
    {
        const char* majorType;
        const char* minorType;
        const char* numeral;
        int majorStep, minorStep;
    };

    const Degree degrees[NoteSelector::numDegrees] =
    {
        { "Major", "Minor", "I",   2, 2 },
        { "Minor", "Dim",   "II",  2, 1 },
        { "Minor", "Major", "III", 1, 2 },
        { "Major", "Minor", "IV",  2, 2 },
        { "Major", "Minor", "V",   2, 1 },
        { "Minor", "Major", "VI",  2, 2 },
        { "Dim",   "Major", "VII", 1, 2 }
    };

    // Chords weigh the root 1, the fifth 0.7, the third (Sus4: the fourth) 0.4
    // and a seventh 0.2. Seven-note scales weigh root, third and fifth 1 and
    // their other notes 0.5; the pentatonic scales weigh every note 1.
    const std::array<NoteSelector::PresetRow, NoteSelector::numPresetRows>& presetTable()
    {
        static const std::array<NoteSelector::PresetRow, NoteSelector::numPresetRows> table
        { {
            { "Major",              { 1, 0,   0,   0,   0.4, 0,   0,   0.7, 0,   0,   0,   0   } },
            { "Minor",              { 1, 0,   0,   0.4, 0,   0,   0,   0.7, 0,   0,   0,   0   } },
            { "Dom7",               { 1, 0,   0,   0,   0.4, 0,   0,   0.7, 0,   0,   0.2, 0   } },
            { "Major7",             { 1, 0,   0,   0,   0.4, 0,   0,   0.7, 0,   0,   0,   0.2 } },
            { "Minor7",             { 1, 0,   0,   0.4, 0,   0,   0,   0.7, 0,   0,   0.2, 0   } },
            { "Sus4",               { 1, 0,   0,   0,   0,   0.4, 0,   0.7, 0,   0,   0,   0   } },
            { "Dim",                { 1, 0,   0,   0.4, 0,   0,   0.7, 0,   0,   0,   0,   0   } },
            { "Aug",                { 1, 0,   0,   0,   0.4, 0,   0,   0,   0.7, 0,   0,   0   } },
            { "Fifth",              { 1, 0,   0,   0,   0,   0,   0,   0.7, 0,   0,   0,   0   } },
            { "Major (Ionian)",     { 1, 0,   0.5, 0,   1,   0.5, 0,   1,   0,   0.5, 0,   0.5 } },
            { "Harmonic Minor",     { 1, 0,   0.5, 1,   0,   0.5, 0,   1,   0.5, 0,   0,   0.5 } },
            { "Natural Minor",      { 1, 0,   0.5, 1,   0,   0.5, 0,   1,   0.5, 0,   0.5, 0   } },
            { "Dorian",             { 1, 0,   0.5, 1,   0,   0.5, 0,   1,   0,   0.5, 0.5, 0   } },
            { "Phryrgian",          { 1, 0.5, 0,   1,   0,   0.5, 0,   1,   0.5, 0,   0.5, 0   } },
            { "Lydian",             { 1, 0,   0.5, 0,   1,   0,   0.5, 1,   0,   0.5, 0,   0.5 } },
            { "Mixolydian",         { 1, 0,   0.5, 0,   1,   0.5, 0,   1,   0,   0.5, 0.5, 0   } },
            { "Locrian",            { 1, 0.5, 0,   1,   0,   0.5, 1,   0,   0.5, 0,   0.5, 0   } },
            { "Jazz Melodic Minor", { 1, 0,   0.5, 1,   0,   0.5, 0,   1,   0,   0.5, 0,   0.5 } },
            { "Lydian Flat 7",      { 1, 0,   0.5, 0,   1,   0,   0.5, 1,   0,   0.5, 0.5, 0   } },
            { "Pentatonic Major",   { 1, 0,   1,   0,   1,   0,   0,   1,   0,   1,   0,   0   } },
            { "Pentatonic Minor",   { 1, 0,   0,   1,   0,   1,   0,   1,   0,   0,   1,   0   } }
        } };

        return table;
    }

    /** Where the root of `keyName` (the text before its first blank) lies among
        the sharp names, else among the flat names, else -1: "D#" and "Eb" both
        give 3, whichever names are shown. */
    int rootPosition (const juce::String& keyName, const juce::StringArray& sharpNames, const juce::StringArray& flatNames)
    {
        const auto root = keyName.upToFirstOccurrenceOf (" ", false, false);
        const auto sharp = sharpNames.indexOf (root);
        return sharp >= 0 ? sharp : flatNames.indexOf (root);
    }
}

//==============================================================================
NoteSelector::NoteSelector (StateOwner& owner)
    : presetWeights (presetTable()),
      stateOwner (owner),
      valueTreeState (owner.getValueTreeState())
{
    for (auto* id : NoteCreatorParameters::pitchClassIds)
        parameterIds.add (id);

    sharpNames = juce::StringArray::fromTokens ("C,C#,D,D#,E,F,F#,G,G#,A,A#,B", ",", {});
    flatNames = juce::StringArray::fromTokens ("C,Db,D,Eb,E,F,Gb,G,Ab,A,Bb,B", ",", {});
    chordTypes = juce::StringArray::fromTokens ("Major,Minor,Dom7,Major7,Minor7,Sus4,Dim,Aug,Fifth", ",", {});
    scaleNames = juce::StringArray::fromTokens ("Major (Ionian),Harmonic Minor,Natural Minor,Dorian,Phryrgian,Lydian,"
                                                "Lydian Flat 7,Mixolydian,Locrian,Jazz Melodic Minor,Pentatonic Major,"
                                                "Pentatonic Minor", ",", {});

    rebuildMenus();

    valueTreeState.addParameterListener (ParameterIds::key, this);

    for (int i = 0; i < numPitchClasses; ++i)
    {
        auto& note = noteSliders[(size_t) i];
        addAndMakeVisible (note);
        note.setSliderStyle (juce::Slider::LinearVertical);
        note.setRange (0.0, 127.0, 1.0);
        sliderAttachments[(size_t) i] = std::make_unique<SliderAttachment> (valueTreeState, parameterIds[i], note);

        // Added after the note sliders, so they lie in front of them.
        auto& chord = chordSliders[(size_t) i];
        addAndMakeVisible (chord);
        chord.addListener (this);
        chord.setSliderStyle (juce::Slider::LinearVertical);
        chord.setRange (0.0, 127.0, 1.0);

        auto& label = noteLabels[(size_t) i];
        addAndMakeVisible (label);
        label.setJustificationType (juce::Justification::centred);
    }

    updateNoteNames();

    const auto setUpMenuButton = [this] (juce::TextButton& button, const char* text, const char* tooltip)
    {
        addAndMakeVisible (button);
        button.addListener (this);
        button.setButtonText (text);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        // The menu opens as the mouse goes down.
        button.setTriggeredOnMouseDown (true);
        button.setTooltip (tooltip);
    };

    setUpMenuButton (chordButton, "Select Chord", "Set the probablity of notes using a preset chord.");
    setUpMenuButton (scaleButton, "Select Scale", "Set the probablity of notes using a preset scale.");

    valueTreeState.state.addListener (this);
    stateOwner.addListener (this);
    showSelectedChord();

    startTimer (pendingWorkIntervalMs);
}

NoteSelector::~NoteSelector()
{
    stopTimer();
    chordButton.removeListener (this);
    scaleButton.removeListener (this);
    valueTreeState.state.removeListener (this);
    stateOwner.removeListener (this);
    // Once this returns the parameter tells this selector nothing more, on any thread.
    valueTreeState.removeParameterListener (ParameterIds::key, this);
}

//==============================================================================
juce::String NoteSelector::currentKeyName() const
{
    return getKeyName ((int) valueTreeState.getRawParameterValue (ParameterIds::key)->load());
}

void NoteSelector::updateNoteNames()
{
    JUCE_ASSERT_MESSAGE_THREAD

    noteNames = isSharpKey (currentKeyName()) ? sharpNames : flatNames;

    // Naturals in white, sharps and flats in grey ("B" is the natural B).
    const auto natural = juce::Colours::white;
    const auto accidental = juce::Colours::white.darker().darker();

    for (int i = 0; i < numPitchClasses; ++i)
    {
        const auto& name = noteNames[i];
        auto& label = noteLabels[(size_t) i];

        label.setText (name, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId,
                         name.containsChar ('#') || name.containsChar ('b') ? accidental : natural);

        const auto tip = "Set the chance of a " + name + " note occuring.";
        noteSliders[(size_t) i].setTooltip (tip);
        chordSliders[(size_t) i].setTooltip (tip);
    }
}

void NoteSelector::resized()
{
    computeAreas();

    const auto position = rootPosition (currentKeyName(), sharpNames, flatNames);

    updateNoteNames();

    if (position < 0)
        return;

    // The key's root takes the leftmost column; the others follow a semitone
    // each, wrapping from B to C.
    const int columnWidth = upperArea.getWidth() / numPitchClasses;
    const int sliderHeight = juce::jmax (0, upperArea.getHeight() - labelHeight);

    for (int k = 0; k < numPitchClasses; ++k)
    {
        const auto p = (size_t) ((position + k) % numPitchClasses);
        const int x = upperArea.getX() + k * columnWidth;
        const juce::Rectangle<int> column (x, upperArea.getY(), columnWidth, sliderHeight);

        noteSliders[p].setBounds (column.reduced (sliderInset, 0));
        chordSliders[p].setBounds (column.reduced (sliderInset, 0));
        noteLabels[p].setBounds (x, upperArea.getBottom() - labelHeight, columnWidth, labelHeight);
    }

    const int half = bottomStrip.getWidth() / 2;
    const int buttonWidth = juce::jmax (0, half - 4);

    chordButton.setBounds (bottomStrip.getX() + 4, bottomStrip.getY(), buttonWidth, bottomStrip.getHeight());
    scaleButton.setBounds (bottomStrip.getX() + half + 4, bottomStrip.getY(), buttonWidth, bottomStrip.getHeight());
}

//==============================================================================
void NoteSelector::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property != selectedChordKey)
        return;

    // Off the message thread the timer takes it up.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        selectedChordPending = true;
        return;
    }

    // A whole state being put in place is shown once it all is.
    if (! stateOwner.isReplacing())
        showSelectedChord();
}

void NoteSelector::stateReplaced()
{
    for (auto& attachment : sliderAttachments)
        attachment->getBinding().showPendingValue();
    showSelectedChord();
}

void NoteSelector::showSelectedChord()
{
    const auto& state = valueTreeState.state;
    selectedChord = (int) state.getProperty (selectedChordKey, 0);

    // A chord without a text (a damaged state): the base chord shows, and "selC"
    // stays as it was saved.
    if (! state.hasProperty (chordKey (selectedChord)))
        selectedChord = 0;

    loadChordIntoSliders (selectedChord);
}

void NoteSelector::loadChordIntoSliders (int chordId)
{
    const bool baseChord = chordId == 0;

    if (! baseChord)
    {
        // The note sliders show the parameters through their attachments; a
        // chord's weights are set without notification, so nothing is written back.
        const auto chord = ChordData::fromString (valueTreeState.state[chordKey (chordId)].toString());

        for (size_t k = 0; k < (size_t) numPitchClasses; ++k)
            chordSliders[k].setValue (chord.weights[k], juce::dontSendNotification);
    }

    for (size_t k = 0; k < (size_t) numPitchClasses; ++k)
    {
        noteSliders[k].setVisible (baseChord);
        chordSliders[k].setVisible (! baseChord);
    }
}

void NoteSelector::sliderValueChanged (juce::Slider*)
{
    // The base chord's text follows its parameters in the engine: never written here.
    if (selectedChord <= 0)
        return;

    auto& state = valueTreeState.state;
    const auto key = chordKey (selectedChord);
    auto chord = ChordData::fromString (state[key].toString());

    for (size_t k = 0; k < (size_t) numPitchClasses; ++k)
        chord.weights[k] = (juce::uint8) juce::jlimit (0, 127, (int) chordSliders[k].getValue());

    // The start tick stays as it was.
    chord.updateTotal();
    state.setProperty (key, chord.toString(), nullptr);
}

//==============================================================================
void NoteSelector::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID != ParameterIds::key)
        return;

    // Any thread, the audio thread included (automation): only a flag for the
    // timer. No lock, no allocation, no component touched; not even asking
    // which thread this is, which locks a mutex in this framework version.
    keyChangePending = true;
}

void NoteSelector::keyChanged()
{
    updateNoteNames();
    rebuildMenus();

    // Hidden pages too: the panel switches pages by visibility alone, so a page
    // shown later would otherwise keep the old key's columns.
    resized();
}

void NoteSelector::timerCallback()
{
    handlePendingWork();
}

void NoteSelector::handlePendingWork()
{
    if (keyChangePending.exchange (false))
        keyChanged();

    if (selectedChordPending.exchange (false))
        showSelectedChord();
}

//==============================================================================
void NoteSelector::rebuildMenus()
{
    JUCE_ASSERT_MESSAGE_THREAD

    updateNoteNames();

    // A menu still open would answer with entries that are about to change: it
    // reports 0 and applies nothing.
    UserPrompts::dismissMenus();

    inKeyMenu.clear();
    fillRootMenus (chordMenu, chordRootMenus, chordTypes, chordEntries);

    const auto keyName = currentKeyName();
    const bool major = keyName.fromLastOccurrenceOf (" ", false, false) == "Major";
    auto position = rootPosition (keyName, sharpNames, flatNames);

    // Every key of the list has a root among the names; without one there are no key chords.
    if (position >= 0)
    {
        for (int d = 0; d < numDegrees; ++d)
        {
            const auto& degree = degrees[d];
            const auto chord = noteNames[position] + " " + (major ? degree.majorType : degree.minorType);

            inKeyMenu.addItem (lastRootChordId + 1 + d, chord + " (" + degree.numeral + ")");
            chordEntries.add (chord);
            position = (position + (major ? degree.majorStep : degree.minorStep)) % numPitchClasses;
        }
    }

    chordMenu.addSeparator();
    chordMenu.addSubMenu ("In Key", inKeyMenu);

    fillRootMenus (scaleMenu, scaleRootMenus, scaleNames, scaleEntries);
}

void NoteSelector::fillRootMenus (juce::PopupMenu& menu, std::array<juce::PopupMenu, numPitchClasses>& rootMenus,
                                  const juce::StringArray& kinds, juce::StringArray& entries)
{
    // Item ids count from 1, root by root; an entry's index is its item's id.
    entries.clearQuick();
    entries.add ("Nothing");
    menu.clear();

    for (int i = 0; i < numPitchClasses; ++i)
    {
        auto& rootMenu = rootMenus[(size_t) i];
        rootMenu.clear();

        for (int j = 0; j < kinds.size(); ++j)
        {
            const auto text = noteNames[i] + " " + kinds[j];
            rootMenu.addItem (1 + kinds.size() * i + j, text);
            entries.add (text);
        }

        menu.addSubMenu (noteNames[i], rootMenu);
    }
}

void NoteSelector::buttonClicked (juce::Button* button)
{
    if (button == &chordButton)
        showMenu (chordMenu, chordButton, &NoteSelector::chordMenuCallback);
    else if (button == &scaleButton)
        showMenu (scaleMenu, scaleButton, &NoteSelector::scaleMenuCallback);
}

void NoteSelector::showMenu (juce::PopupMenu& menu, juce::TextButton& button, void (*callback) (int, NoteSelector*))
{
    juce::Component::SafePointer<NoteSelector> self (this);

    UserPrompts::showMenu (menu, button, [self, callback] (int result)
    {
        callback (result, self.getComponent());
    });
}

void NoteSelector::chordMenuCallback (int result, NoteSelector* selector)
{
    if (result == 0 || selector == nullptr)
        return;

    // A chord of the key acts exactly as the same chord from its root's submenu.
    if (result > lastRootChordId)
        result = selector->chordEntries.indexOf (selector->chordEntries[result]);

    selector->chordButton.repaint();
    selector->applyMenuEntry (selector->chordEntries[result], selector->chordTypes, "chord");
}

void NoteSelector::scaleMenuCallback (int result, NoteSelector* selector)
{
    if (result == 0 || selector == nullptr)
        return;

    selector->scaleButton.repaint();
    selector->applyMenuEntry (selector->scaleEntries[result], selector->scaleNames, "scale");
}

void NoteSelector::applyMenuEntry (const juce::String& entry, const juce::StringArray& rowNames, const juce::String& menuWord)
{
    const auto root = entry.upToFirstOccurrenceOf (" ", false, false);
    const auto position = noteNames.indexOf (root);

    if (position < 0)
    {
        notifications.showError ("Error working out the " + menuWord + " root key for " + root + "!");
        return;
    }

    // The row is named by the entry's ending, the first match in menu order.
    for (const auto& name : rowNames)
    {
        if (entry.endsWith (name))
        {
            if (const auto* row = findPresetRow (name))
                applyPreset (*row, position);

            return;
        }
    }
}

const NoteSelector::PresetRow* NoteSelector::findPresetRow (const juce::String& name) const
{
    for (const auto& row : presetWeights)
        if (row.name == name)
            return &row;

    return nullptr;
}

void NoteSelector::applyPreset (const PresetRow& row, int root)
{
    auto& state = valueTreeState.state;
    const int target = (int) state.getProperty (selectedChordKey, 0);

    if (target == 0)
    {
        // The base chord is its twelve parameters (0 to 127, no steps): the
        // sliders follow through their attachments, the engine mirrors "chord.0".
        for (int n = 0; n < numPitchClasses; ++n)
            if (auto* parameter = valueTreeState.getParameter (parameterIds[(root + n) % numPitchClasses]))
                parameter->setValueNotifyingHost ((float) row.weights[(size_t) n]);
    }
    else if (target > 0)
    {
        const auto key = chordKey (target);
        auto chord = ChordData::fromString (state[key].toString());

        for (int n = 0; n < numPitchClasses; ++n)
            chord.weights[(size_t) ((root + n) % numPitchClasses)] = (juce::uint8) (int) (row.weights[(size_t) n] * 127.0);

        // The start tick stays as it was.
        chord.updateTotal();
        state.setProperty (key, chord.toString(), nullptr);
        loadChordIntoSliders (target);
    }
}
