/*
 * Keeps one MIDI sequence per clip slot and mirrors it into the state tree property named clipId,
 * stored as sequence text. A dropped file is read through ClipFile into both the sequence and the
 * tree. A left press writes a drag file that a following drag carries out, and a right press
 * offers deletion. After each event updateAppearance recomputes the enabled state and cursor from
 * the sequence and the inactive flag.
 */
#include "MidiClip.h"
#include "UserPrompts.h"
#include "core/state/ClipFile.h"
#include "core/platform/Notifications.h"
#include "engine/SequenceText.h"

MidiClip::MidiClip (StateOwner& owner, const juce::String& stateKey)
    : stateOwner (owner), valueTreeState (owner.getValueTreeState()), clipId (stateKey)
{
    // The sequence is loaded before the first appearance update so the button starts enabled
    // exactly when the stored clip has events.
    reloadFromState();
    inactive = false;
    updateAppearance();
    // Registered last, once the slot is fully set up; the destructor removes it.
    stateOwner.addListener (this);
}

MidiClip::~MidiClip()
{
    stateOwner.removeListener (this);
}

void MidiClip::updateAppearance()
{
    const auto usable = sequence.getNumEvents() > 0 && ! inactive;
    setEnabled (usable);
    setMouseCursor (usable ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void MidiClip::mouseEnter (const juce::MouseEvent&)
{
    setState (juce::Button::buttonOver);
    updateAppearance();
}

void MidiClip::mouseExit (const juce::MouseEvent&)
{
    setState (juce::Button::buttonNormal);
    updateAppearance();
}

void MidiClip::mouseDown (const juce::MouseEvent& event)
{
    // The button's own press handling stays out: a press neither toggles nor clicks.
    dragFiles.disarm();

    if (sequence.getNumEvents() > 0)
    {
        if (event.mods.isLeftButtonDown())
        {
            // The file is written at press time, so a write failure is reported before any drag
            // can begin.
            const auto written = dragFiles.write (sequence, dragFileName);
            if (written.failed())
                Notifications::of (valueTreeState.processor).showError (written.getErrorMessage());
        }
        else if (event.mods.isRightButtonDown())
        {
            juce::PopupMenu menu;
            menu.addItem (deleteItemId, "Delete Clip");

            // The menu opens at the click; its answer is dropped if the slot went meanwhile.
            UserPrompts::showMenu (menu, *this, [this] (int result)
            {
                if (result == deleteItemId)
                    deleteClip();
            }, event.getPosition());
        }
    }

    updateAppearance();
}

void MidiClip::mouseDrag (const juce::MouseEvent&)
{
    // Only a left press that wrote the file starts a drag, once.
    dragFiles.startDragOfWrittenFile();
}

void MidiClip::mouseUp (const juce::MouseEvent&)
{
    dragFiles.disarm();
}

void MidiClip::deleteClip()
{
    sequence.clear();
    // Removing the property, rather than storing empty text, makes reloadFromState take its clear
    // branch.
    valueTreeState.state.removeProperty (clipId, nullptr);
    repaint();
    updateAppearance();
}

void MidiClip::fileDragEnter (const juce::StringArray&, int, int)
{
    updateAppearance();
}

bool MidiClip::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Exactly one file, ending in lower-case ".mid"; the test is case-sensitive, so "song.MID" is
    // refused.
    return files.size() == 1 && files[0].endsWith (".mid");
}

void MidiClip::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
    {
        // Only the first file is read, although isInterestedInFileDrag has already limited drops
        // to one.
        const auto read = ClipFile::read (juce::File (files[0]));
        auto& notifications = Notifications::of (valueTreeState.processor);

        if (! read.ok)
        {
            // What the slot held stays.
            notifications.showError (read.error + "; " + getButtonText() + " was left as it was");
        }
        else
        {
            sequence = read.sequence;
            // The tree receives the sequence as text, which reloadFromState parses back.
            valueTreeState.state.setProperty (clipId, sequenceToString (sequence), nullptr);
            if (read.notice.isNotEmpty())
                notifications.showNotice (read.notice);
            repaint();
        }
    }

    // Runs whether the read failed or not, so the cursor always reflects what the slot now holds.
    updateAppearance();
}

void MidiClip::stateReplaced()
{
    // A slot the new state leaves empty is emptied: it must not drag out a clip
    // of the state before.
    reloadFromState();
    updateAppearance();
    repaint();
}

void MidiClip::reloadFromState()
{
    const auto& state = valueTreeState.state;
    // A missing property empties the slot instead of keeping the old sequence.
    if (state.hasProperty (clipId))
        sequence = sequenceFromString (state.getProperty (clipId).toString());
    else
        sequence.clear();
}

