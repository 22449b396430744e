// The clip slots: the file a left press writes and offers for one drag, the
// "Delete Clip" menu, drops of good and bad files, the slot's look, and a
// restore's reload, which happens on the message thread.

#include "SequenceSectionFixture.h"
#include "HostThreadRestore.h"
#include "MidiFileBytes.h"
#include "MouseEvents.h"
#include "core/state/ClipFile.h"
#include "core/platform/DataFolders.h"

#include <sys/stat.h>
#include <thread>

using namespace MidiFileBytes;

namespace
{
    using MouseEvents::leftButton;
    // Modifier set for a right press, which opens the slot's menu instead of preparing a drag.
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

    // Places the event at the component's centre, so the press or drag lands inside the slot.
    juce::MouseEvent on (juce::Component& c, juce::ModifierKeys mods)
    {
        return MouseEvents::at (c, c.getLocalBounds().getCentre().toFloat(), mods);
    }

    // Reads the whole file and copies it into Bytes for comparison with the expected file
    // contents.
    Bytes bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    // Keeps only the permission bits of the folder's mode; the zeroed stat struct makes a failed
    // stat read as 0.
    int modeOf (const juce::File& folder)
    {
        struct stat info {};
        ::stat (folder.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }
}

// Adds a way to rebuild the section after the state changes, and a helper for writing test files
// under the fixture's root folder.
class MidiClipTest  : public SequenceSectionFixture
{
protected:
    /** The section again, so its slots read the clips now in the state. */
    void rebuild()
    {
        // The old section drops its look-and-feel before the next line destroys it.
        section->setLookAndFeel (nullptr);
        section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
        stopTimers();
        // Every new slot's startDrag is replaced by one that records the offered files in dragged
        // and reports success, so no real drag starts and each test can count the offers.
        for (auto& s : section->clipSlots)
            s->dragFiles.startDrag = [this] (const juce::StringArray& files) { dragged.addArray (files); return true; };
    }

    // A failed write fails the test, but the file is still returned so the case can go on.
    juce::File write (const juce::String& name, const Bytes& bytes)
    {
        const auto file = folders.root.getChildFile (name);
        EXPECT_TRUE (writeTo (file, bytes));
        return file;
    }
};

TEST_F (MidiClipTest, aLeftPressWritesTheClipFileInThePrivateFolderAndOffersItForOneDrag)
{
    // The clip is put straight into the state, and only the rebuilt section's slots read it.
    state().setProperty ("clip.1", threeEventClipText, nullptr);
    rebuild();
    auto& clip = slot (1);

    clip.mouseDown (on (clip, leftButton));
    const auto first = clip.dragFiles.getLastFile();
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getFileName(), "Zelvanto3.mid");
    // Each clip file sits in its own subfolder of the private temp folder.
    EXPECT_EQ (first.getParentDirectory().getParentDirectory(), DataFolders::getPrivateTempFolder());
    // The private folder must be readable only by its owner.
    EXPECT_EQ (modeOf (DataFolders::getPrivateTempFolder()), 0700);
    EXPECT_EQ (bytesOf (first), threeEventClipFile());
    EXPECT_TRUE (dragged.isEmpty());   // nothing is offered before the mouse moves

    // Two drag events after one press give exactly one offer.
    clip.mouseDrag (on (clip, leftButton));
    clip.mouseDrag (on (clip, leftButton));
    EXPECT_EQ (dragged, juce::StringArray (first.getFullPathName()));   // once

    // Each press writes a fresh file; the one before goes.
    clip.mouseUp (on (clip, {}));
    // A new press writes a new file and removes the previous file together with its subfolder.
    clip.mouseDown (on (clip, leftButton));
    const auto second = clip.dragFiles.getLastFile();
    EXPECT_NE (second, first);
    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (first.getParentDirectory().exists());

    // A release before the drag, a right press or an empty slot offers nothing.
    clip.mouseUp (on (clip, {}));
    clip.mouseDrag (on (clip, leftButton));
    // A zero answer dismisses the menu, so the right press changes nothing.
    prompts.menuAnswer = 0;
    clip.mouseDown (on (clip, rightButton));
    clip.mouseDrag (on (clip, rightButton));
    slot (2).mouseDown (on (slot (2), leftButton));
    slot (2).mouseDrag (on (slot (2), leftButton));
    // Still the single offer from the first drag: none of the three presses above added one.
    EXPECT_EQ (dragged.size(), 1);
    EXPECT_EQ (slot (2).dragFiles.getLastFile(), juce::File());

    // The slot's last file goes with it.
    section = nullptr;
    EXPECT_FALSE (second.exists());
    EXPECT_EQ (DataFolders::getPrivateTempFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (MidiClipTest, deleteClipEmptiesTheSlotAndRemovesItsProperty)
{
    state().setProperty ("clip.4", threeEventClipText, nullptr);
    rebuild();
    auto& clip = slot (4);
    // The enabled look follows the clip only after a timer tick, which the test runs by hand.
    section->timerCallback();
    EXPECT_TRUE (clip.isEnabled());

    // Dismissed: nothing changes.
    prompts.menuAnswer = 0;
    clip.mouseDown (on (clip, rightButton));
    // The menu has exactly one item, with id 1 and the text "Delete Clip".
    ASSERT_EQ (prompts.menus.size(), 1u);
    ASSERT_EQ (prompts.menus[0].size(), 1u);
    EXPECT_EQ (prompts.menus[0][0].id, 1);
    EXPECT_EQ (prompts.menus[0][0].text, "Delete Clip");
    EXPECT_TRUE (state().hasProperty ("clip.4"));

    // Choosing item 1 removes the property and empties the slot's sequence.
    prompts.menuAnswer = 1;
    clip.mouseDown (on (clip, rightButton));
    EXPECT_FALSE (state().hasProperty ("clip.4"));
    EXPECT_EQ (clip.getSequence().getNumEvents(), 0);
    EXPECT_FALSE (clip.isEnabled());

    // An empty slot offers no menu.
    clip.mouseDown (on (clip, rightButton));
    // No new menu was shown for the empty slot, so the count stays at two.
    EXPECT_EQ (prompts.menus.size(), 2u);
}

TEST_F (MidiClipTest, takesOnlyOneFileEndingInDotMid)
{
    struct Case { juce::StringArray files; bool wanted; };
    // Only a single path ending in lower-case ".mid" is wanted; another case, ".midi", several
    // files or none are refused.
    const Case cases[] = {
        { { "/x/a.mid" }, true },
        { { "/x/a.MID" }, false },
        { { "/x/a.midi" }, false },
        { { "/x/a.mid", "/x/b.mid" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (slot (1).isInterestedInFileDrag (c.files), c.wanted) << c.files.joinIntoString (",");
}

TEST_F (MidiClipTest, aDroppedFileFillsTheSlotAtNineHundredSixtyTicksPerQuarterNote)
{
    CapturedMessages messages { processor->getNotifications() };
    const Bytes note = Bytes { 0x00, 0x90, 0x3c, 0x64, 0x83, 0x60, 0x80, 0x3c, 0x00 } + endOfTrack();
    // The file uses a division of 480; the stored text is in the slot's resolution of 960 ticks
    // per quarter note.
    const auto dropped = write ("half.mid", MidiFileBytes::file (0, 480, { note }));

    slot (3).filesDropped (juce::StringArray (dropped.getFullPathName()), 5, 5);
    EXPECT_EQ (state().getProperty ("clip.3").toString(), "NOn:60:100:0|NOff:60:960|");
    // A good drop raises no notification.
    EXPECT_TRUE (messages.messages.isEmpty()) << messages.messages.joinIntoString ("\n");

    section->timerCallback();
    EXPECT_TRUE (slot (3).isEnabled());

    // Outside Loop mode it looks disabled, but takes drops and presses all the same.
    setParameter ("loopMode", 1.0f);
    section->timerCallback();
    EXPECT_FALSE (slot (3).isEnabled());
    slot (5).filesDropped (juce::StringArray (dropped.getFullPathName()), 5, 5);
    EXPECT_TRUE (state().hasProperty ("clip.5"));
    slot (5).mouseDown (on (slot (5), leftButton));
    slot (5).mouseDrag (on (slot (5), leftButton));
    // The press and drag on slot 5 still offer its new file.
    EXPECT_EQ (dragged.size(), 1);
}

TEST_F (MidiClipTest, aBadFileIsRefusedWithItsReasonAndTheSlotKeepsWhatItHeld)
{
    CapturedMessages messages { processor->getNotifications() };
    state().setProperty ("clip.1", threeEventClipText, nullptr);
    rebuild();

    Bytes manyEvents;
    // One more event than ClipFile::maxEvents allows.
    for (int i = 0; i <= ClipFile::maxEvents; ++i)
        manyEvents.insert (manyEvents.end(), { 0x00, 0xb0, 0x01, 0x40 });

    struct Case { const char* name; Bytes bytes; const char* reason; };
    const Case cases[] = {
        { "notes.mid",    Bytes { 'n', 'o', 't', ' ', 'a', ' ', 'M', 'I', 'D', 'I', ' ', 'f', 'i', 'l', 'e' }, "not a MIDI file" },
        { "coarse.mid",   file (0, 12, { endOfTrack() }), "division of 12" },
        { "huge.mid",     Bytes ((size_t) ClipFile::maxFileBytes + 1, 0), "too large" },
        { "crowded.mid",  file (0, 960, { manyEvents + endOfTrack() }), "too many events" },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so each bad drop must produce exactly one message of its own.
        messages.messages.clear();
        const auto dropped = write (c.name, c.bytes);
        slot (1).filesDropped (juce::StringArray (dropped.getFullPathName()), 5, 5);

        ASSERT_EQ (messages.messages.size(), 1) << c.name;
        const auto& text = messages.messages[0];
        EXPECT_TRUE (text.startsWith ("ERROR: ")) << text;
        EXPECT_TRUE (text.contains (c.name)) << text;
        EXPECT_TRUE (text.contains (c.reason)) << text;
        EXPECT_TRUE (text.contains ("Clip 1 was left as it was")) << text;
        // The message is also raised with the error kind.
        EXPECT_EQ (messages.kinds[0], (int) Notifications::error);

        // After each refusal both the stored property and the slot's sequence still hold the
        // earlier clip.
        EXPECT_EQ (state().getProperty ("clip.1").toString(), threeEventClipText) << c.name;
        EXPECT_EQ (sequenceToString (slot (1).getSequence()), threeEventClipText) << c.name;
    }
}

TEST_F (MidiClipTest, aStateRestoredOnAHostThreadIsShownOnceItIsInPlace)
{
    state().setProperty ("clip.2", threeEventClipText, nullptr);
    state().setProperty ("clip.6", threeEventClipText, nullptr);
    rebuild();

    // The saved state has clip 2 changed and no clip 6.
    Zelvanto3AudioProcessor saver (Zelvanto3AudioProcessor::Flavour::midiEffect);
    saver.getValueTreeState().state.setProperty ("clip.2", "NOn:72:90:0|NOff:72:480", nullptr);
    const auto chunk = savedChunk (saver);

    // The restore runs on another thread; the checks below need the slots already updated once it
    // returns.
    ASSERT_TRUE (restoreOnHostThread (*processor, chunk));

    EXPECT_EQ (sequenceToString (slot (2).getSequence()), "NOn:72:90:0|NOff:72:480");
    EXPECT_EQ (slot (6).getSequence().getNumEvents(), 0);
    EXPECT_FALSE (slot (6).isEnabled());

    // The emptied slot drags nothing out; the next save is the restored state.
    slot (6).mouseDown (on (slot (6), leftButton));
    slot (6).mouseDrag (on (slot (6), leftButton));
    EXPECT_TRUE (dragged.isEmpty());
    // Saving again gives back exactly the restored chunk, so the slots added nothing of their own.
    EXPECT_EQ (savedChunk (*processor), chunk);
}

// "other" is as old as "old" but is kept, so age alone does not decide; "recent" shares old's
// "drag-" name start but is kept for being newer than a day.
TEST_F (MidiClipTest, dragFoldersADayOldAreRemovedWhenASlotIsMade)
{
    const auto privateFolder = DataFolders::getPrivateTempFolder();
    const auto old = privateFolder.getChildFile ("drag-left-by-a-crash");
    const auto recent = privateFolder.getChildFile ("drag-of-another-window");
    const auto other = privateFolder.getChildFile ("not-a-drag");
    for (const auto& f : { old, recent, other })
    {
        ASSERT_TRUE (f.createDirectory());
        ASSERT_TRUE (f.getChildFile ("Zelvanto3.mid").replaceWithText ("x"));
    }
    const auto twoDaysAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (2);
    ASSERT_TRUE (old.setLastModificationTime (twoDaysAgo));
    ASSERT_TRUE (other.setLastModificationTime (twoDaysAgo));

    // Making one slot is enough to run the removal.
    MidiClip clip (processor->getStateOwner(), "clip.1");
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (recent.exists());
    EXPECT_TRUE (other.exists());
}
