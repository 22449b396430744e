// The sequence view: the grid and note pixels of worked examples, the
// play-head table, the mode and "Generating" overlays, drops that become the
// loop (or are refused and change nothing) and the drag out of the loop.
// The view's timer is driven by calling it.

#include "SequenceSectionFixture.h"
#include "MidiFileBytes.h"
#include "MouseEvents.h"
#include "Snapshots.h"
#include "core/state/ClipFile.h"
#include "TestPlayHead.h"
#include "CapturedMessages.h"
#include "SmallDisk.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace MidiFileBytes;

namespace
{
    using MouseEvents::leftButton;
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

    const juce::Colour accentColour (0xff00a1ff);
    const juce::Colour boxColour (0xff1d1d1d);
}

class SequenceDrawerTest  : public SequenceSectionFixture
{
protected:
    void SetUp() override
    {
        SequenceSectionFixture::SetUp();
        view().setBounds (0, 0, 400, 200);
    }

    juce::Image snapshot()
    {
        return view().createComponentSnapshot (view().getLocalBounds(), true, 1.0f);
    }

    juce::MouseEvent on (juce::ModifierKeys mods)
    {
        return MouseEvents::at (view(), { 200.0f, 100.0f }, mods);
    }

    juce::File write (const juce::String& name, const Bytes& bytes)
    {
        const auto file = folders.root.getChildFile (name);
        EXPECT_TRUE (writeTo (file, bytes));
        return file;
    }
};

TEST_F (SequenceDrawerTest, drawsTheGridAndTheNotesOfTheWorkedExamples)
{
    // 4/4, four beats, 400 x 200: note 60 from tick 960 to 1440 lies at x 99,
    // y 102.874, 49.5 wide and 1.543 high in the notes picture, which is drawn
    // at (2, 2): it covers the pixels x 102 to 149 of row 105 whole. Note 0 at
    // velocity 64, from 0 to 960, is drawn at brightness 0.752, (0, 121, 192),
    // from y 195 (197 in the view) for 1.543 pixels: row 197 whole.
    struct Case { const char* what; int nume, deno; float length; int x, y; juce::Colour colour; };
    const Case cases[] = {
        { "loud note",            4, 4, 4.0f,  125, 105, accentColour },
        { "soft note",            4, 4, 4.0f,  50,  197, juce::Colour (0, 121, 192) },
        { "beat line",            4, 4, 4.0f,  100, 50,  juce::Colour (0xff222222) },
        { "first bar line",       4, 4, 8.0f,  200, 50,  juce::Colour (0xff666666) },
        { "beat line of 8",       4, 4, 8.0f,  250, 50,  juce::Colour (0xff222222) },
        { "64: beats",            4, 4, 64.0f, 6,   50,  juce::Colour (0xff222222) },
        { "64: every fourth",     4, 4, 64.0f, 25,  50,  juce::Colour (0xff666666) },
        { "65: bars",             4, 4, 65.0f, 24,  50,  juce::Colour (0xff222222) },
        { "65: every fourth bar", 4, 4, 65.0f, 98,  50,  juce::Colour (0xff666666) },
        { "old state's 0 as 4",   0, 0, 4.0f,  125, 105, accentColour },
        { "old state's 0 as 4",   0, 0, 4.0f,  100, 50,  juce::Colour (0xff222222) },
    };

    processor->setMidiClip (sequenceFromString ("NOn:60:127:960|NOff:60:1440|NOn:0:64:0|NOff:0:960"), true);

    for (const auto& c : cases)
    {
        state().setProperty ("nume", c.nume, nullptr);
        state().setProperty ("deno", c.deno, nullptr);
        setParameter ("looplength", c.length);
        view().timerCallback();

        const auto image = snapshot();
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (c.x, c.y), c.colour, 2))
            << c.what << " at " << c.x << "," << c.y << ": " << image.getPixelAt (c.x, c.y).toDisplayString (true);
    }

    // Outside the loud note: nothing of the accent colour just below it.
    setParameter ("looplength", 4.0f);
    view().timerCallback();
    const auto image = snapshot();
    EXPECT_EQ (Snapshots::countNear (image, { 102, 107, 48, 10 }, accentColour, 40), 0);
    EXPECT_EQ (Snapshots::countNear (image, { 102, 105, 48, 1 }, accentColour, 2), 48);
    Snapshots::writePng (image, "sequence/view-worked-example.png");
}

TEST_F (SequenceDrawerTest, thePlayHeadFollowsThePositionWithinTheExactLoopLength)
{
    struct Case { double ppq; int deno, beats, width, x; };
    const Case cases[] = {
        { 5.5, 4, 4, 400, 150 },     // the worked example
        { 0.0, 4, 4, 400, 0 },
        { 3.99, 4, 4, 400, 399 },
        { 3.0, 8, 7, 400, 342 },     // 3.5 quarter notes: 3 / 3.5 of the way
        { 0.25, 8, 1, 400, 200 },    // half a quarter note
        { 1.0, 16, 3, 400, 133 },    // three quarters of a quarter note: 0.25 into it
        { 5.5, 0, 4, 400, 150 },     // a denominator of 0 counts as 4
        { -0.5, 4, 4, 400, 350 },    // pre-roll before the song's start
        { std::numeric_limits<double>::quiet_NaN(), 4, 4, 400, 0 },
        { 1.0, 4, 0, 400, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SequenceDrawer::playHeadX (c.ppq, c.deno, c.beats, c.width), c.x)
            << c.ppq << " " << c.deno << " " << c.beats;

    // The line itself, from the position the host reported.
    setParameter ("looplength", 4.0f);
    ProcessorProbe::reportedPosition (*processor).ppqPosition = 5.5;
    view().timerCallback();
    EXPECT_EQ (view().followerLine.getBounds(), juce::Rectangle<int> (150, 0, 1, 200));
    EXPECT_TRUE (Snapshots::near (snapshot().getPixelAt (150, 50), accentColour, 2));
}

TEST_F (SequenceDrawerTest, thePlayHeadRunsOnBetweenTheHostsReportsAsTheNotesDo)
{
    // A host that reports the position only when it changes: once when it
    // starts, then not again while it plays on.
    PluginTestHost::ReportingPlayHead playHead;

    // 441 samples at 44.1 kHz and 120 BPM: 0.02 quarter notes a block. Four
    // beats of 4/4 over 400 pixels: 100 pixels a quarter note.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 441;
    setParameter ("looplength", 4.0f);
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    const auto processBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            juce::MidiBuffer midi;
            audio.clear();
            processor->processBlock (audio, midi);
        }
    };

    // Before the host says anything there is no position: the top bar shows
    // "---" and the line stays at the start.
    processBlocks (10);
    EXPECT_EQ (processor->getPositionInfo().bpm, 0.0);
    EXPECT_EQ (processor->getPositionInfo().timeSigDenominator, 0);
    view().timerCallback();
    EXPECT_EQ (view().followerLine.getX(), 0);

    playHead.reportPlaying (120.0, sampleRate, 0.515);
    processBlocks (1);
    playHead.fallSilent();

    // Each block starts 0.02 quarter notes (2 pixels) on from the one before;
    // the line lies half a pixel short of the next, so rounding cannot move it.
    struct Step { int blocks; double ppq; int x; };
    const Step steps[] = {
        { 0,   0.515, 51 },
        { 1,   0.535, 53 },
        { 49,  1.515, 151 },
        { 126, 4.035, 3 },     // round the loop
    };

    for (const auto& step : steps)
    {
        processBlocks (step.blocks);
        EXPECT_NEAR (processor->getPositionInfo().ppqPosition, step.ppq, 1.0e-9) << step.blocks;
        EXPECT_EQ (processor->getPositionInfo().bpm, 120.0);
        EXPECT_TRUE (processor->getPositionInfo().isPlaying);

        view().timerCallback();
        EXPECT_EQ (view().followerLine.getX(), step.x) << step.ppq;
    }

    processor->setPlayHead (nullptr);
}

TEST_F (SequenceDrawerTest, otherModesShowTheirNameOverTheGridAndAGenerationShowsGenerating)
{
    processor->setMidiClip (sequenceFromString ("NOn:60:127:960|NOff:60:1440"), true);
    setParameter ("looplength", 4.0f);

    // Inside the box of every overlay (at least 150 .. 250 by 80 .. 120), above
    // the word set in the window's typeface.
    const juce::Rectangle<int> boxCorner { 152, 80, 4, 3 };
    const int cornerPixels = boxCorner.getWidth() * boxCorner.getHeight();
    const juce::Rectangle<int> box { 150, 80, 100, 40 };

    struct Case { float mode; bool box, notes; };
    for (const auto& c : { Case { 1.0f, true, false }, Case { 2.0f, true, false }, Case { 3.0f, true, false },
                           Case { 0.0f, false, true } })
    {
        setParameter ("loopMode", c.mode);
        view().timerCallback();
        EXPECT_EQ (view().getShownLoopMode(), (int) c.mode);

        const auto image = snapshot();
        Snapshots::writePng (image, "sequence/view-mode-" + juce::String ((int) c.mode) + ".png");
        EXPECT_EQ (Snapshots::countNear (image, boxCorner, boxColour, 2) == cornerPixels, c.box) << c.mode;
        EXPECT_EQ (Snapshots::countNear (image, box, juce::Colours::white, 60) > 20, c.box) << c.mode;   // the word
        EXPECT_EQ (Snapshots::near (image.getPixelAt (125, 105), accentColour, 2), c.notes) << c.mode;
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (1, 50), accentColour, 2)) << c.mode;   // the outline
    }

    // A generation under way: "Generating" over the loop, until its loop comes.
    processor->markGenerating();
    view().timerCallback();
    EXPECT_TRUE (view().isShowingGenerating());
    auto image = snapshot();
    Snapshots::writePng (image, "sequence/view-generating.png");
    EXPECT_EQ (Snapshots::countNear (image, boxCorner, boxColour, 2), cornerPixels);

    processor->setMidiClip (sequenceFromString ("NOn:60:127:960|NOff:60:1440"), true);
    view().timerCallback();
    EXPECT_FALSE (view().isShowingGenerating());
    EXPECT_EQ (Snapshots::countNear (snapshot(), boxCorner, boxColour, 2), 0);
}

TEST_F (SequenceDrawerTest, aLoopLengthChangedOnAnotherThreadIsRenderedByTheTimer)
{
    setParameter ("looplength", 4.0f);
    view().timerCallback();
    EXPECT_FALSE (Snapshots::near (snapshot().getPixelAt (50, 50), juce::Colour (0xff222222), 2));

    std::thread automation ([this] { setParameter ("looplength", 8.0f); });
    automation.join();

    // The images stay as they were until the message thread renders them.
    EXPECT_FALSE (Snapshots::near (snapshot().getPixelAt (50, 50), juce::Colour (0xff222222), 2));
    view().timerCallback();
    EXPECT_TRUE (Snapshots::near (snapshot().getPixelAt (50, 50), juce::Colour (0xff222222), 2));
}

TEST_F (SequenceDrawerTest, aDroppedFileBecomesTheLoopAndAHistoryEntry)
{
    CapturedMessages messages { processor->getNotifications() };
    const Bytes note = Bytes { 0x00, 0x90, 0x3c, 0x64, 0x83, 0x60, 0x80, 0x3c, 0x00 } + endOfTrack();
    const auto dropped = write ("half.midi", file (0, 480, { note }));
    const auto before = historySize();

    ASSERT_TRUE (view().isInterestedInFileDrag (juce::StringArray (dropped.getFullPathName())));
    view().filesDropped (juce::StringArray (dropped.getFullPathName()), 5, 5);

    EXPECT_EQ (currentLoopText(), "NOn:60:100:0|NOff:60:960");
    EXPECT_EQ (historySize(), before + 1);
    EXPECT_EQ (processor->getLoopStore().getHistoryIndex(), before);
    EXPECT_EQ (state().getProperty ("midiClip").toString(), "NOn:60:100:0|NOff:60:960");
    EXPECT_TRUE (messages.messages.isEmpty()) << messages.messages.joinIntoString ("\n");
}

TEST_F (SequenceDrawerTest, refusedDropsChangeNothingAndSayWhy)
{
    struct Name { juce::StringArray files; bool wanted; };
    for (const auto& n : { Name { { "/x/a.mid" }, true }, Name { { "/x/a.midi" }, true }, Name { { "/x/a.MID" }, false },
                           Name { { "/x/a.txt" }, false }, Name { { "/x/a.mid", "/x/b.mid" }, false } })
        EXPECT_EQ (view().isInterestedInFileDrag (n.files), n.wanted) << n.files.joinIntoString (",");

    CapturedMessages messages { processor->getNotifications() };
    processor->setMidiClip (sequenceFromString (threeEventClipText), true);
    const auto loop = currentLoopText();
    const auto before = historySize();

    struct Case { const char* name; Bytes bytes; const char* reason; };
    const Case cases[] = {
        { "text.mid",   Bytes { 'j', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't' }, "not a MIDI file" },
        { "smpte.mid",  file (0, 0xe728, { endOfTrack() }), "SMPTE" },
        { "huge.mid",   Bytes ((size_t) ClipFile::maxFileBytes + 1, 0), "too large" },
    };

    for (const auto& c : cases)
    {
        messages.messages.clear();
        view().filesDropped (juce::StringArray (write (c.name, c.bytes).getFullPathName()), 5, 5);
        ASSERT_EQ (messages.messages.size(), 1) << c.name;
        EXPECT_TRUE (messages.messages[0].contains (c.name) && messages.messages[0].contains (c.reason))
            << messages.messages[0];
        EXPECT_TRUE (messages.messages[0].contains ("the loop was left as it was")) << messages.messages[0];
        EXPECT_EQ (currentLoopText(), loop);
        EXPECT_EQ (historySize(), before);
    }

    // Outside Loop mode nothing is taken, not even a good file.
    setParameter ("loopMode", 2.0f);
    view().timerCallback();
    const auto good = write ("good.mid", file (0, 960, { endOfTrack() }));
    EXPECT_FALSE (view().isInterestedInFileDrag (juce::StringArray (good.getFullPathName())));
    view().filesDropped (juce::StringArray (good.getFullPathName()), 5, 5);
    EXPECT_EQ (historySize(), before);
}

// In 2/2 a beat is a half note: a loop of 128 beats lasts 256 quarter notes.
// Dragged out of the view and dropped back, on the view or on a slot, it keeps
// every note, and nothing is said about a cut.
TEST_F (SequenceDrawerTest, aLoopOfTwoTwoDraggedOutAndDroppedBackKeepsEveryNote)
{
    state().setProperty ("deno", 2, nullptr);
    state().setProperty ("nume", 2, nullptr);
    setParameter ("looplength", 128.0f);

    // A note on every beat, three quarters of a beat long; the last ends at
    // 245,280, as the densest generated loop of this length does.
    constexpr int ticksPerBeat = 1920;
    juce::StringArray items;
    for (int beat = 0; beat < 128; ++beat)
    {
        const auto note = juce::String (48 + beat % 36);
        items.add ("NOn:" + note + ":100:" + juce::String (beat * ticksPerBeat));
        items.add ("NOff:" + note + ":" + juce::String (beat * ticksPerBeat + 1440));
    }
    const auto loopText = items.joinIntoString ("|");
    ASSERT_TRUE (loopText.endsWith (":245280"));

    CapturedMessages messages { processor->getNotifications() };
    processor->setMidiClip (sequenceFromString (loopText), true);
    view().timerCallback();
    ASSERT_EQ (currentLoopText(), loopText);

    view().mouseDown (on (leftButton));
    view().mouseDrag (on (leftButton));
    view().mouseUp (on ({}));
    ASSERT_EQ (dragged.size(), 1);
    const auto dropped = juce::StringArray (dragged[0]);

    // Back onto an emptied view.
    processor->setMidiClip (juce::MidiMessageSequence(), true);
    ASSERT_TRUE (view().isInterestedInFileDrag (dropped));
    view().filesDropped (dropped, 5, 5);
    // (Compared whole, but not printed whole: the loop is 256 items long.)
    EXPECT_TRUE (currentLoopText() == loopText) << currentLoopText().getLastCharacters (60);
    EXPECT_TRUE (state().getProperty ("midiClip").toString() == loopText);

    // And onto a slot.
    ASSERT_TRUE (slot (1).isInterestedInFileDrag (dropped));
    slot (1).filesDropped (dropped, 5, 5);
    // (A slot keeps the file's end-of-track event too: an empty item at the end.)
    EXPECT_TRUE (state().getProperty ("clip.1").toString() == loopText + "|")
        << state().getProperty ("clip.1").toString().getLastCharacters (60);
    EXPECT_EQ (slot (1).getSequence().getEndTime(), 245280.0);

    EXPECT_TRUE (messages.messages.isEmpty()) << messages.messages.joinIntoString ("\n");

    // The whole loop, as the view shows it.
    view().timerCallback();
    Snapshots::writePng (snapshot(), "sequence/view-two-two-round-trip.png");
    const auto image = snapshot();
    // The last note's column, near the right edge, holds note colour.
    const auto lastX = 2 + (int) (245000.0 / 245760.0 * (view().getWidth() - 4));
    EXPECT_GT (Snapshots::countNear (image, { lastX - 2, 2, 3, view().getHeight() - 4 }, accentColour, 110), 0);
}

TEST_F (SequenceDrawerTest, aDragFileCutShortByAFullDiskIsNeitherKeptNorOfferedAndTheReasonIsShown)
{
    processor->setMidiClip (sequenceFromString (threeEventClipText), true);
    view().timerCallback();
    const auto expected = threeEventClipFile();
    slot (1).filesDropped (juce::StringArray (write ("clip.mid", expected).getFullPathName()), 0, 0);
    ASSERT_GT (slot (1).getSequence().getNumEvents(), 0);

    struct Case { const char* what; juce::Component* source; ClipDragFiles* files; const char* fileName; };
    const Case cases[] =
    {
        { "the sequence view", &view(),   &view().dragFiles,   "ZelvantoTempClip.mid" },
        { "a clip slot",       &slot (1), &slot (1).dragFiles, "Zelvanto3.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturedMessages shown { processor->getNotifications() };
        const auto press = MouseEvents::at (*c.source, c.source->getLocalBounds().getCentre().toFloat(), leftButton);
        const auto tempFolder = DataFolders::getPrivateTempFolder();
        const auto entriesBefore = tempFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        {
            // Room for 10 of the file's bytes, handed over 4 at a time.
            ScopedShortWrites fullAfter10 (10, 4);
            c.source->mouseDown (press);
        }
        c.source->mouseDrag (press);

        EXPECT_TRUE (dragged.isEmpty());
        EXPECT_EQ (c.files->getLastFile(), juce::File());
        EXPECT_EQ (tempFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), entriesBefore);
        ASSERT_EQ (shown.messages.size(), 1);
        EXPECT_TRUE (shown.messages[0].startsWith ("ERROR: Couldn't write the MIDI file to drag out! No space left on device: "))
            << shown.messages[0];
        EXPECT_TRUE (shown.messages[0].endsWith (juce::String ("/") + c.fileName)) << shown.messages[0];
        c.source->mouseUp (press);

        // With room the next press writes the whole file and offers it.
        c.source->mouseDown (press);
        c.source->mouseDrag (press);
        const auto file = c.files->getLastFile();
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        EXPECT_EQ (bytes, juce::MemoryBlock (expected.data(), expected.size()));
        EXPECT_EQ (dragged, juce::StringArray (file.getFullPathName()));
        c.source->mouseUp (press);
        dragged.clear();
    }
}

TEST_F (SequenceDrawerTest, onlyALeftPressInLoopModeWritesTheLoopAndStartsOneDrag)
{
    processor->setMidiClip (sequenceFromString (threeEventClipText), true);
    view().timerCallback();

    // Right button, or a drag without a press that wrote the file: nothing.
    view().mouseDown (on (rightButton));
    view().mouseDrag (on (rightButton));
    view().mouseDrag (on (leftButton));
    EXPECT_EQ (view().dragFiles.getLastFile(), juce::File());
    EXPECT_TRUE (dragged.isEmpty());

    view().mouseDown (on (leftButton));
    const auto file = view().dragFiles.getLastFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "ZelvantoTempClip.mid");
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto expected = threeEventClipFile();
    ASSERT_EQ (bytes.getSize(), expected.size());
    EXPECT_EQ (0, std::memcmp (bytes.getData(), expected.data(), expected.size()));

    view().mouseDrag (on (leftButton));
    view().mouseDrag (on (leftButton));
    EXPECT_EQ (dragged, juce::StringArray (file.getFullPathName()));
    view().mouseUp (on ({}));

    // Another mode: a press writes nothing and a drag offers nothing.
    setParameter ("loopMode", 1.0f);
    view().timerCallback();
    view().mouseDown (on (leftButton));
    view().mouseDrag (on (leftButton));
    EXPECT_EQ (dragged.size(), 1);
    EXPECT_EQ (view().dragFiles.getLastFile(), file);

    // An empty loop writes nothing either.
    setParameter ("loopMode", 0.0f);
    processor->setMidiClip (juce::MidiMessageSequence(), true);
    view().timerCallback();
    view().mouseDown (on (leftButton));
    view().mouseDrag (on (leftButton));
    EXPECT_EQ (dragged.size(), 1);
}
