#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

#include "ClipDragFiles.h"
#include "FollowerLine.h"

class Zelvanto3AudioProcessor;

/** The sequence view: a piano roll of the loop that Loop mode plays, over beat
    lines (bar lines for long loops), with a play-head line that follows the
    host.

    In Loop mode the loop is dragged out of the view as a MIDI file, and a MIDI
    file dropped on it becomes the loop and a history entry. In the other modes
    it shows the mode's name, writes no file and takes no drop. While a loop is
    being generated, "Generating" is shown over the loop.

    Painting only draws cached pictures, which are rendered on the message
    thread. What may change on other threads ("looplength" from automation,
    "nume" and "deno" from a restore) only raises an atomic flag; the 33 ms
    timer picks it up, together with the processor's update flag (cleared
    before the loop is copied, so a loop made current meanwhile is not missed),
    the loop mode and the play position.
*/
class SequenceDrawer  : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        public juce::ValueTree::Listener,
                        public juce::Timer,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    SequenceDrawer (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~SequenceDrawer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Where the play-head line stands in a view `width` pixels wide: the host
        position `ppq` (quarter notes) within a loop of `loopBeats` beats of
        the denominator's note value. The loop's exact length in quarter notes
        is used (as playback does), so loops shorter than a quarter note and
        loops of a half quarter note more work too. */
    static int playHeadX (double ppq, int denominator, int loopBeats, int width);

    /** The loop mode the view shows: what the processor played last, or before
        any block the "loopMode" parameter. */
    int getShownLoopMode() const noexcept      { return shownLoopMode; }
    bool isShowingGenerating() const noexcept  { return showingGenerating; }
    const juce::MidiMessageSequence& getSequence() const noexcept   { return sequence; }

    static constexpr juce::uint32 followerColour = 0xff00a1ff;
    static constexpr juce::uint32 barLineColour = 0xff666666;
    static constexpr juce::uint32 beatLineColour = 0xff222222;
    static constexpr const char* dragFileName = "ZelvantoTempClip.mid";

    FollowerLine followerLine;

    /** The files dragged out; tests replace how a drag starts. */
    ClipDragFiles dragFiles;

private:
    void copyCurrentLoop();
    void renderImages();
    void renderGridImage();
    juce::Image renderSequenceImage (const juce::MidiMessageSequence& notes) const;
    juce::Image renderOverlay (const juce::Image& background, const juce::String& word) const;
    void updateShownState();
    void placeFollowerLine();
    float loopLengthValue() const;
    juce::Colour accentColour() const;
    juce::Colour backgroundColour() const;

    juce::MidiMessageSequence sequence;
    juce::AudioProcessorValueTreeState& valueTreeState;
    Zelvanto3AudioProcessor& processor;
    juce::Image sequenceImage;
    int shownLoopMode = 0;
    bool showingGenerating = false;
    juce::Image freestyleImage, triggerImage, offImage, generatingImage;
    juce::Image gridImage;
    std::atomic<bool> renderPending { false };   // set from any thread, taken by the timer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceDrawer)
};
