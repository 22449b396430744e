#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ClipDragFiles.h"
#include "core/state/StateOwner.h"

/** One of the eight clip slots: a button that keeps a MIDI sequence for later.

    A slot is filled by dropping one ".mid" file on it, emptied with "Delete
    Clip" from its right-button menu, and dragged out (left button) as a MIDI
    file to the host, the desktop or the sequence view, keeping its contents. It
    never loads itself into the loop. Its sequence is kept in the state tree
    under its id ("clip.1" to "clip.8") as sequence text, so it travels with the
    host's project and with presets.

    It looks enabled, with the dragging hand, only while it holds events and the
    sequence section has not marked it inactive (outside Loop mode). Presses and
    drops do not depend on that look.

    Message thread only: a restored state reaches it through the state owner
    once the whole state is in place, and it reloads its sequence then, on the
    thread where presses read it.
*/
class MidiClip  : public juce::TextButton,
                  public juce::FileDragAndDropTarget,
                  private StateOwner::Listener
{
public:
    MidiClip (StateOwner& owner, const juce::String& stateKey);
    ~MidiClip() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Enabled with the dragging hand when it holds events and is not inactive;
        otherwise disabled with the normal cursor. */
    void updateAppearance();

    const juce::MidiMessageSequence& getSequence() const noexcept   { return sequence; }
    const juce::String& getClipId() const noexcept                  { return clipId; }

    /** Set by the sequence section outside Loop mode. */
    bool inactive = false;

    static constexpr int deleteItemId = 1;
    static constexpr const char* dragFileName = "Zelvanto3.mid";

    /** The files dragged out; tests replace how a drag starts. */
    ClipDragFiles dragFiles;

private:
    void stateReplaced() override;
    void reloadFromState();
    void deleteClip();

    juce::MidiMessageSequence sequence;
    StateOwner& stateOwner;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String clipId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiClip)
};
