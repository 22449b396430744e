/*
 * Keeps cached images of the loop's grid, its notes and the mode overlays, and paint only draws
 * these images. Listener callbacks from any thread just set renderPending. The 33 ms timer
 * refreshes the shown mode and moves the follower line. When the processor flags an update, the
 * timer copies the current loop, and it re-renders whenever it takes the flag. resized rebuilds
 * everything at the new size. A left press while the loop is shown writes the current loop to a
 * file that a following drag carries out, and a dropped MIDI file is handed to the processor as
 * the new clip.
 */
#include "SequenceDrawer.h"
#include "ZV3DigitalLookAndFeel.h"
#include "LayoutHelpers.h"
#include "core/state/ClipFile.h"
#include "core/audio/LoopMode.h"
#include "core/platform/Notifications.h"
#include "core/state/ParameterIds.h"
#include "core/state/TimeSignature.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

#include <cmath>

SequenceDrawer::SequenceDrawer (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree), processor (p)
{
    followerLine.colour = juce::Colour (followerColour);
    addAndMakeVisible (followerLine);

    // The destructor stops the timer and removes both of these registrations.
    valueTreeState.state.addListener (this);
    valueTreeState.addParameterListener (ParameterIds::loopLength, this);
    startTimer (33);
}

SequenceDrawer::~SequenceDrawer()
{
    stopTimer();
    valueTreeState.state.removeListener (this);
    valueTreeState.removeParameterListener (ParameterIds::loopLength, this);
}

//==============================================================================
int SequenceDrawer::playHeadX (double ppq, int denominator, int loopBeats, int width)
{
    // A denominator below 1 falls back to 4, so the quarter-note length below stays finite.
    if (denominator < 1)
        denominator = 4;

    // Example: in 6/8 with 6 beats, 4 / 8 * 6 = 3 quarter notes per loop.
    const auto loopQuarterNotes = 4.0 / (double) denominator * (double) loopBeats;
    // A zero, negative or NaN loop length, or a non-finite position, pins the line to x 0.
    if (! (loopQuarterNotes > 0.0) || ! std::isfinite (ppq))
        return 0;

    // Example: ppq 7.5 in a 3-quarter-note loop leaves 1.5, half way, so x = width / 2.
    auto within = std::fmod (ppq, loopQuarterNotes);
    if (within < 0.0)
        within += loopQuarterNotes;   // a position before the song's start (pre-roll)

    // The result is clamped to 0 through width - 1 so the 1 px line stays inside the view; a width
    // of 0 or less gives 0.
    return juce::jlimit (0, juce::jmax (0, width - 1), (int) ((double) width * within / loopQuarterNotes));
}

float SequenceDrawer::loopLengthValue() const
{
    // The value is read through the parameter's atomic, so the message thread sees automation
    // without a lock.
    return valueTreeState.getRawParameterValue (ParameterIds::loopLength)->load();
}

juce::Colour SequenceDrawer::accentColour() const
{
    // Outside a ZV3DigitalLookAndFeel, the outline and the notes fall back to white.
    if (auto* lf = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel()))
        return lf->foregroundColour;
    return juce::Colours::white;
}

juce::Colour SequenceDrawer::backgroundColour() const
{
    // Outside a ZV3DigitalLookAndFeel, the overlay boxes fall back to a fixed dark grey.
    if (auto* lf = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel()))
        return lf->backgroundColour;
    return juce::Colour (0xff1d1d1d);
}

//==============================================================================
void SequenceDrawer::parameterChanged (const juce::String&, float)
{
    // Any thread, the audio thread included: only a flag for the timer.
    renderPending = true;
}

// Only the time signature's two keys affect the pictures; all other property changes are ignored.
void SequenceDrawer::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A restore may set these on a host's thread.
    if (property == TimeSignature::numeratorKey || property == TimeSignature::denominatorKey)
        renderPending = true;
}

void SequenceDrawer::copyCurrentLoop()
{
    // The loop is shared and never changes: taking it holds the lock only for
    // the pointer, and the sequence is built from it afterwards.
    sequence = processor.getLoopStore().getCurrent()->toSequence();
}

void SequenceDrawer::resized()
{
    // The loop is copied again before rendering so that the pictures match the current loop at the
    // new size; the line is then placed for the new width and height.
    copyCurrentLoop();
    renderImages();
    placeFollowerLine();
    repaint();
}

void SequenceDrawer::updateShownState()
{
    // A negative mode means the processor has not reported a played mode yet, so the parameter's
    // value is shown instead.
    auto mode = processor.getPlayingLoopMode();
    if (mode < 0)
        mode = juce::roundToInt (valueTreeState.getRawParameterValue (ParameterIds::loopMode)->load());

    const auto generating = processor.isGeneratingLoop();
    // The view repaints only when the mode or the generating state changed, not on every tick.
    if (mode != shownLoopMode || generating != showingGenerating)
    {
        shownLoopMode = mode;
        showingGenerating = generating;
        repaint();
    }
}

void SequenceDrawer::placeFollowerLine()
{
    // The loop length is truncated to whole beats before the position is mapped.
    const auto position = processor.getPositionInfo();
    const auto x = playHeadX (position.ppqPosition, TimeSignature::denominatorOf (valueTreeState.state),
                              (int) loopLengthValue(), getWidth());
    followerLine.setBounds (x, 0, 1, getHeight());
}

void SequenceDrawer::timerCallback()
{
    updateShownState();
    placeFollowerLine();

    // Cleared before the copy: a loop made current while copying sets it again.
    if (processor.takeSequenceViewUpdate())
    {
        copyCurrentLoop();
        renderPending = true;
    }

    // exchange reads and clears the flag in one step, so a set from another thread cannot fall
    // between the read and the clear and be lost; at worst it causes one extra render.
    if (renderPending.exchange (false))
    {
        renderImages();
        repaint();
    }
}

//==============================================================================
void SequenceDrawer::renderImages()
{
    // The grid and overlays depend on the size and the time signature, and the note image also
    // depends on the loop, so all of them are rebuilt together.
    renderGridImage();
    sequenceImage = renderSequenceImage (sequence);
}

void SequenceDrawer::renderGridImage()
{
    const auto w = getWidth(), h = getHeight();
    // A view that has not been laid out yet keeps its previous images.
    if (w <= 0 || h <= 0)
        return;

    juce::Image grid (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (grid);
        const auto n = TimeSignature::numeratorOf (valueTreeState.state);
        // Example: with numerator 4, a 64-beat loop keeps 64 lines, while 68 beats become 68 / 4 =
        // 17 bar lines.
        auto lines = loopLengthValue();

        // Long loops show bars instead of beats.
        if (lines > 16.0f * (float) n)
            lines /= (float) n;

        // Lines run from k = 0 through the loop length, so both edges are included. Example: 8
        // beats in a 400 px view in 4/4 put a line every 50 px from x 0 to 400, and k 0, 4 and 8
        // use the bar colour.
        if (lines > 0.0f)
            for (int k = 0; (float) k < 1.0f + lines; ++k)
            {
                const auto x = (float) k * ((float) w / lines);
                g.setColour (juce::Colour (k % n == 0 ? barLineColour : beatLineColour));
                g.fillRect ((int) x, 0, 1, h);
            }
    }

    // The plain grid is kept as a copy, and each mode word is drawn over its own copy of the grid.
    // "Generating" is drawn on a transparent picture so that it can lie over the notes.
    gridImage = grid.createCopy();
    freestyleImage = renderOverlay (grid, "Freestyle");
    triggerImage = renderOverlay (grid, "Trigger");
    offImage = renderOverlay (grid, "Off");
    generatingImage = renderOverlay (juce::Image (juce::Image::ARGB, w, h, true), "Generating");
}

juce::Image SequenceDrawer::renderOverlay (const juce::Image& background, const juce::String& word) const
{
    auto image = background.createCopy();
    const auto w = image.getWidth(), h = image.getHeight();
    juce::Graphics g (image);

    const auto font = ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (32.0f));
    // The backing box is at least 100 px wide and 8 px wider than the word on each side, and 40 px
    // high around the centre.
    const auto boxWidth = juce::jmax (100, font.getStringWidth (word) + 16);
    g.setColour (backgroundColour());
    g.fillRect (w / 2 - boxWidth / 2, h / 2 - 20, boxWidth, 40);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawFittedText (word, 0, 0, w, h, juce::Justification::centred, 1);
    return image;
}

juce::Image SequenceDrawer::renderSequenceImage (const juce::MidiMessageSequence& notes) const
{
    // The notes fill the area inside the 2 px outline, so the image is 4 px smaller each way and
    // is drawn at (2, 2).
    const auto w = getWidth() - 4, h = getHeight() - 4;
    if (w <= 0 || h <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);

    const auto d = TimeSignature::denominatorOf (valueTreeState.state);
    const auto beats = (int) loopLengthValue();
    // The loop length in time-stamp units at 960 per quarter note; 4/4 with 8 beats gives 960 / 4
    // * 4 * 8 = 7680.
    const auto total = (float) (960.0 / d * 4.0 * beats);
    if (! (total > 0.0f))
        return image;

    const auto accent = accentColour();
    // Each pitch step gets h / 127 px of height; note 127 is drawn at the top and note 0 at the
    // bottom.
    const auto noteHeight = (float) h / 127.0f;
    const auto bottom = (float) (getHeight() - 5);

    for (const auto* holder : notes)
    {
        const auto& m = holder->message;
        if (! m.isNoteOn())
            continue;

        const auto start = (float) m.getTimeStamp();
        // A note-on without a paired note-off is drawn to the loop's end.
        const auto end = holder->noteOffObject != nullptr ? (float) holder->noteOffObject->message.getTimeStamp() : total;
        const auto velocity = (float) m.getVelocity();

        // Brightness rises from 0.5 to 1 with velocity, so quiet notes stay visible.
        g.setColour (accent.withBrightness (0.5f + 0.5f * velocity / 127.0f));
        // The width is at least 1 px so that very short notes still show.
        g.fillRect (juce::Rectangle<float> (start / total * (float) w,
                                            bottom - (float) m.getNoteNumber() / 127.0f * bottom,
                                            juce::jmax (1.0f, (end - start) / total * (float) w),
                                            noteHeight));
    }

    return image;
}

void SequenceDrawer::paint (juce::Graphics& g)
{
    // Modes numbered up to Loop show the grid, the notes and, while generating, the overlay.
    // Freestyle, Trigger and Off show their word, and any other value shows only the outline.
    if (shownLoopMode <= (int) LoopMode::loop)
    {
        if (gridImage.isValid())
            g.drawImageAt (gridImage, 0, 0);
        if (sequenceImage.isValid())
            g.drawImageAt (sequenceImage, 2, 2);
        if (showingGenerating && generatingImage.isValid())
            g.drawImageAt (generatingImage, 0, 0);
    }
    else
    {
        const juce::Image* overlay = shownLoopMode == (int) LoopMode::freestyle ? &freestyleImage
                                   : shownLoopMode == (int) LoopMode::trigger   ? &triggerImage
                                   : shownLoopMode == (int) LoopMode::off       ? &offImage
                                                                                : nullptr;
        if (overlay != nullptr && overlay->isValid())
            g.drawImageAt (*overlay, 0, 0);
    }

    LayoutHelpers::drawRectOutline (g, getLocalBounds(), accentColour(), 2);
}

//==============================================================================
void SequenceDrawer::mouseDown (const juce::MouseEvent& event)
{
    // A write left armed by an earlier press is dropped before this press decides anew.
    dragFiles.disarm();
    // The mode is refreshed first, so a change since the last tick decides this press.
    updateShownState();

    // Only a left press while the loop is shown writes the drag file, and an empty loop writes
    // nothing, so in all other cases no drag can start.
    if (! event.mods.isLeftButtonDown() || shownLoopMode > (int) LoopMode::loop)
        return;

    const auto loop = processor.getLoopStore().getCurrent();
    if (loop->isEmpty())
        return;

    const auto written = dragFiles.write (loop->toSequence(), dragFileName);
    // A failed write is reported, and the press does nothing else.
    if (written.failed())
        processor.getNotifications().showError (written.getErrorMessage());
}

void SequenceDrawer::mouseDrag (const juce::MouseEvent& event)
{
    // Only the left press in Loop mode that wrote the file starts a drag, once.
    if (event.mods.isLeftButtonDown())
        dragFiles.startDragOfWrittenFile();
}

void SequenceDrawer::mouseUp (const juce::MouseEvent&)
{
    // Releasing the button ends the chance to drag the written file.
    dragFiles.disarm();
}

bool SequenceDrawer::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The view accepts exactly one file ending in ".mid" or ".midi", compared case-sensitively,
    // and only while the loop is shown.
    if (shownLoopMode > (int) LoopMode::loop || files.size() != 1)
        return false;

    return files[0].endsWith (".mid") || files[0].endsWith (".midi");
}

void SequenceDrawer::filesDropped (const juce::StringArray& files, int, int)
{
    // The mode is checked again, since it may have changed after the drag was accepted.
    if (shownLoopMode > (int) LoopMode::loop || files.isEmpty())
        return;

    const auto read = ClipFile::read (juce::File (files[0]));
    auto& notifications = processor.getNotifications();

    if (! read.ok)
    {
        // A failed read leaves the loop untouched and says so.
        notifications.showError (read.error + "; the loop was left as it was");
        return;
    }

    if (read.notice.isNotEmpty())
        notifications.showNotice (read.notice);

    processor.setMidiClip (read.sequence, true);

    // The view shows the dropped clip at once instead of waiting for the timer to copy the current
    // loop.
    sequence = read.sequence;
    sequenceImage = renderSequenceImage (sequence);
    repaint();
}
