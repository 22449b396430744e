// The chord track and its chord blocks with a real processor's parameter tree:
// how the track starts from the state, reads and writes the chord list, its menu,
// the blocks' beat grid (placement, drags, time signatures), the position tip,
// deleting a chord through a right click, the highlight, and a loop generated
// under chords placed on the track. Timers are driven by calling them.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/plugin/NoteCreatorParameters.h"
#include "editors/ChordPositioner.h"
#include "editors/DraggableChord.h"
#include "editors/NoteSelector.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "engine/ChordData.h"
#include "ChordTexts.h"
#include "MouseEvents.h"
#include "ProcessorProbe.h"
#include "ScriptedPrompts.h"
#include "Snapshots.h"
#include "TestEnvironment.h"

#include <functional>
#include <set>
#include <thread>
#include <vector>
#include "PropertyLog.h"
#include "HostThreadRestore.h"

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    /** Runs what has been posted so far, and what that posts in turn. */
    void pump()
    {
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    class ChordTrackTest  : public ::testing::Test
    {
    protected:
        static constexpr int trackWidth = 400;
        static constexpr int trackHeight = 30;

        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
            lookAndFeel.foregroundColour = juce::Colour (0xff00a1ff);   // as the window's sequence section has it
        }

        void TearDown() override
        {
            track.reset();
            processor.reset();
        }

        juce::ValueTree& state()     { return processor->getValueTreeState().state; }

        void set (const juce::String& id, float value)
        {
            auto* p = processor->getValueTreeState().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** Sixteenths only, one voice, no rests; the base chord (beat 0) F# alone,
            through the note parameters it mirrors. */
        void setSixteenthsUnderFSharp()
        {
            for (auto* id : NoteCreatorParameters::lengthIds)
                set (id, 0.0f);
            set ("l.sq", 127.0f);
            set ("l.rest", 0.0f);
            for (int voices = 1; voices <= 16; ++voices)
                set ("p." + juce::String (voices), voices == 1 ? 127.0f : 0.0f);
            for (auto* id : NoteCreatorParameters::pitchClassIds)
                set (id, 0.0f);
            set ("n.fs", 127.0f);
        }

        ChordPositioner& open (int loopLength = 4)
        {
            set ("looplength", (float) loopLength);
            track = std::make_unique<ChordPositioner> (processor->getStateOwner());
            track->setLookAndFeel (&lookAndFeel);
            track->setBounds (0, 0, trackWidth, trackHeight);
            track->setVisible (true);
            pump();    // the update that construction posts
            return *track;
        }

        juce::Array<int> blockIds() const
        {
            juce::Array<int> ids;
            for (int i = 0; i < track->getNumChords(); ++i)
                ids.add (track->getChord (i)->chordId);
            return ids;
        }

        DraggableChord* block (int chordId) const
        {
            for (int i = 0; i < track->getNumChords(); ++i)
                if (track->getChord (i)->chordId == chordId)
                    return track->getChord (i);
            return nullptr;
        }

        int startTickOf (int chordId)
        {
            return ChordData::fromString (state()["chord." + juce::String (chordId)].toString()).startTick;
        }

        /** A right click on the empty track at `x`, the menu answered with `answer`. */
        std::vector<ScriptedPrompts::Item> rightClickTrack (float x, int answer, bool shift = false)
        {
            ScriptedPrompts prompts;
            prompts.menuAnswer = answer;
            auto mods = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier
                                            | (shift ? juce::ModifierKeys::shiftModifier : 0));
            track->mouseDown (MouseEvents::at (*track, { x, 10.0f }, mods));
            return prompts.menus.empty() ? std::vector<ScriptedPrompts::Item> {} : prompts.menus.back();
        }

        /** The x of the middle of 0-based beat `beat`. */
        float middleOfBeat (int beat) const
        {
            return ((float) beat + 0.5f) * (float) trackWidth / (float) track->getLoopLength();
        }

        /** Drags `chord` by `dx` pixels in steps of `step`, as the mouse moves. */
        void drag (DraggableChord& chord, int dx, int step)
        {
            const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
            const juce::Point<float> grip (10.0f, 5.0f);
            chord.mouseDown (MouseEvents::at (chord, grip, left));

            // The dragger follows the mouse relative to the track, where the block moves.
            const auto start = chord.getPosition().toFloat() + grip;
            for (int moved = 0; moved != dx;)
            {
                moved = dx > 0 ? juce::jmin (dx, moved + step) : juce::jmax (dx, moved - step);
                const auto inTrack = start.translated ((float) moved, 0.0f);
                auto e = MouseEvents::at (chord, inTrack - chord.getPosition().toFloat(), left);
                chord.mouseDrag (e);
            }
            chord.mouseUp (MouseEvents::at (chord, grip));
        }

        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        ZV3DigitalLookAndFeel lookAndFeel;
        std::unique_ptr<ChordPositioner> track;
    };
}

//==============================================================================
TEST_F (ChordTrackTest, OpeningTheTrackShowsTheStateAndWritesNothing)
{
    // Neither a state without a chord list nor one with two chords on one beat
    // is written by opening the track: only the user's gestures write.
    struct Case { const char* name; std::function<void()> prepare; juce::Array<int> blocks; };
    const Case cases[] = {
        { "no chord list", [this]
          {
              state().removeProperty ("crds", nullptr);
              state().setProperty ("chord.0", onlyPitchClass (0, 960), nullptr);   // a stale start tick
          }, { 0 } },
        { "two chords on one beat", [this]
          {
              state().setProperty ("crds", "0,1,2", nullptr);
              state().setProperty ("chord.1", onlyPitchClass (4, 960), nullptr);
              state().setProperty ("chord.2", onlyPitchClass (7, 960), nullptr);
          }, { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        track.reset();
        c.prepare();
        set ("looplength", 4.0f);
        // Taken with the parameters' values flushed into the tree: the
        // framework's own flush is no write of the track's.
        const auto before = processor->getValueTreeState().copyState();
        PropertyLog log (state());

        track = std::make_unique<ChordPositioner> (processor->getStateOwner());
        track->setBounds (0, 0, trackWidth, trackHeight);
        pump();
        for (int i = 0; i < ChordPositioner::settleRebuildMs / ChordPositioner::pollIntervalMs; ++i)
            track->timerCallback();
        pump();

        EXPECT_TRUE (state().isEquivalentTo (before));
        // The notices that tell the note sliders and the blocks which chord is
        // selected are no writes: "selC" keeps its value.
        log.names.removeString ("selC");
        EXPECT_EQ (log.names.joinIntoString (" "), "");
        EXPECT_EQ (blockIds(), c.blocks);
        EXPECT_EQ (track->getNextChordId(), c.blocks.getLast() + 1);
        EXPECT_TRUE (block (0)->isSelected());
    }

    // The first chord the user adds writes the list with the base chord in it.
    rightClickTrack (middleOfBeat (3), ChordPositioner::addChordMenuId);
    EXPECT_EQ (state()["crds"].toString(), "0,1,2,3");
    EXPECT_EQ ((int) state()["selC"], 3);
}

TEST_F (ChordTrackTest, TheChordListGivesTheBlocksInOrderAndANewIdAboveEveryListedOne)
{
    struct Case { const char* list; std::vector<int> ids; int nextId; const char* afterAdd; };
    const Case cases[] = {
        { "0",       { 0 },       1, "0,1" },
        { "0,2,5",   { 0, 2, 5 }, 6, "0,2,5,6" },
        { "0,5,2",   { 0, 5, 2 }, 6, "0,5,2,6" },     // not 3: chord 3 would be a new one, but 5 is taken
        { "0, 7,3",  { 0, 7, 3 }, 8, "0, 7,3,8" },    // ids read like atoi
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        state().setProperty ("crds", c.list, nullptr);
        for (auto id : c.ids)
            if (id != 0)
                state().setProperty ("chord." + juce::String (id), onlyPitchClass (id % 12, 0), nullptr);

        open (8);
        EXPECT_EQ (blockIds(), juce::Array<int> (c.ids.data(), (int) c.ids.size()));
        EXPECT_EQ (track->getNextChordId(), c.nextId);

        // The chord added next gets that id; its text keeps an existing chord's weights out.
        rightClickTrack (middleOfBeat (7), ChordPositioner::addChordMenuId);
        EXPECT_EQ (state()["crds"].toString(), juce::String (c.afterAdd));
        EXPECT_EQ ((int) state()["selC"], c.nextId);
        EXPECT_EQ (state()["chord." + juce::String (c.nextId)].toString(), chordText ({ 0,0,0,0,0,0,0,0,0,0,0,0, 1, 7 * 960 }));

        track.reset();
        state().removeProperty ("chord." + juce::String (c.nextId), nullptr);
        for (auto id : c.ids)
            if (id != 0)
                state().removeProperty ("chord." + juce::String (id), nullptr);
    }
}

TEST_F (ChordTrackTest, TheMenuOffersWhatFitsAndEachItemWritesItsPart)
{
    using Items = std::vector<std::pair<int, juce::String>>;
    auto itemsOf = [] (const std::vector<ScriptedPrompts::Item>& menu)
    {
        Items items;
        for (const auto& item : menu)
            items.push_back ({ item.id, item.text });
        return items;
    };

    state().setProperty ("crds", "0,1,2", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 960), nullptr);
    state().setProperty ("chord.2", onlyPitchClass (7, 1920), nullptr);
    state().setProperty ("selC", 2, nullptr);
    open (4);

    // A left press opens nothing.
    {
        ScriptedPrompts prompts;
        track->mouseDown (MouseEvents::at (*track, { 350.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        EXPECT_TRUE (prompts.menus.empty());
    }

    const Items addAndClear { { 1, "Add Chord" }, { 2, "Clear All Chords" } };
    const Items withReload { { 1, "Add Chord" }, { 2, "Clear All Chords" }, { 6, "Reload Chords" } };
    EXPECT_EQ (itemsOf (rightClickTrack (350.0f, 0)), addAndClear);
    EXPECT_EQ (itemsOf (rightClickTrack (350.0f, 0, true)), withReload);

    // "Add Chord" on the beat under the mouse: the fourth chord fills the loop.
    rightClickTrack (middleOfBeat (3), ChordPositioner::addChordMenuId);
    EXPECT_EQ (state()["crds"].toString(), "0,1,2,3");
    EXPECT_EQ (startTickOf (3), 2880);
    EXPECT_EQ ((int) state()["selC"], 3);
    EXPECT_EQ (block (3)->constrainer.slot, 3);

    // Four blocks on four beats: no more adding, even from an answer that comes late.
    EXPECT_EQ (itemsOf (rightClickTrack (350.0f, 0)), (Items { { 2, "Clear All Chords" } }));
    track->handleMenuResult (ChordPositioner::addChordMenuId, middleOfBeat (2));
    EXPECT_EQ (state()["crds"].toString(), "0,1,2,3");
    EXPECT_EQ (track->getNumChords(), 4);

    // "Reload Chords" builds the blocks again and selects the base chord.
    rightClickTrack (10.0f, ChordPositioner::reloadMenuId, true);
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 1, 2, 3 }));
    EXPECT_EQ ((int) state()["selC"], 0);

    // "Clear All Chords" keeps only the base chord; the selection falls back to it.
    state().setProperty ("selC", 2, nullptr);
    rightClickTrack (10.0f, ChordPositioner::clearAllMenuId);
    EXPECT_EQ (state()["crds"].toString(), "0");
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0 }));
    EXPECT_EQ ((int) state()["selC"], 0);
    for (auto id : { 1, 2, 3 })
        EXPECT_FALSE (state().hasProperty ("chord." + juce::String (id))) << id;
    EXPECT_TRUE (state().hasProperty ("chord.0"));
}

TEST_F (ChordTrackTest, ANewChordOnAnOccupiedBeatIsStoredOnTheBeatItIsShownOn)
{
    // Beats 0 and 1 taken on a loop of 4: a chord added on beat 1 goes to beat 2,
    // and its text says so, so that the loop follows what the track shows.
    state().setProperty ("crds", "0,1", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 960), nullptr);
    open (4);

    rightClickTrack (middleOfBeat (1), ChordPositioner::addChordMenuId);
    ASSERT_NE (block (2), nullptr);
    EXPECT_EQ (block (2)->constrainer.slot, 2);
    EXPECT_EQ (startTickOf (2), 1920);

    // With beats 0, 1 and 2 taken, a chord added on beat 1 takes the last beat,
    // not beat 1 beside the other chord.
    rightClickTrack (middleOfBeat (1), ChordPositioner::addChordMenuId);
    ASSERT_NE (block (3), nullptr);
    EXPECT_EQ (block (3)->constrainer.slot, 3);
    EXPECT_EQ (startTickOf (3), 2880);

    // The rebuild that a second after opening brings keeps every chord on its beat.
    for (int i = 0; i < ChordPositioner::settleRebuildMs / ChordPositioner::pollIntervalMs; ++i)
        track->timerCallback();
    pump();
    for (auto id : { 1, 2, 3 })
        EXPECT_EQ (block (id)->constrainer.slot, id) << id;
}

TEST_F (ChordTrackTest, TheBoundsCheckKeepsBlocksOnFreeBeats)
{
    struct Case
    {
        const char* what;
        int loopLength, width, slot;
        std::vector<int> occupied;
        bool placing;
        int requested;
        bool dragging;
        int proposedX;
        int expectedSlot, expectedX;
    };

    // Loop of 4 over 400 pixels: a beat is 100 pixels, a block at beat b starts at 100 b - 10.
    // Loop of 8 over 40 pixels: 5-pixel beats, narrower than half a block.
    const Case cases[] = {
        { "no loop length: as proposed",        0, 400, 0, { 0 },       true,  0, false, 123, 0, 123 },
        { "placed on its free beat",            4, 400, 0, { 0 },       true,  2, false, 0,   2, 190 },
        { "placed on narrow beats",             8, 40,  0, { 0 },       true,  5, false, 0,   5, 15 },
        { "occupied: the next beat",            4, 400, 0, { 0, 2 },    true,  2, false, 0,   3, 290 },
        { "next taken: the previous beat",      4, 400, 0, { 0, 2, 3 }, true,  2, false, 0,   1, 90 },
        { "beat 0: beat 1",                     4, 400, 0, { 0 },       true,  0, false, 0,   1, 90 },
        { "beat 0 and 1 taken: first free",     8, 800, 0, { 0, 1, 2 }, true,  0, false, 0,   3, 290 },
        { "free only on the last beat",         4, 400, 0, { 0, 1, 2 }, true,  1, false, 0,   3, 290 },
        { "last beat taken: the previous",      4, 400, 0, { 0, 3 },    true,  3, false, 0,   2, 190 },
        { "nothing free: stays",                3, 300, 0, { 0, 1, 2 }, true,  1, false, 0,   1, 90 },
        { "beyond a shortened loop",            4, 400, 0, { 0 },       true,  4, false, 0,   4, 390 },
        { "a layout keeps the beat",            4, 400, 2, { 0 },       false, 0, false, 0,   2, 190 },
        { "a drag to a free beat",              4, 400, 1, { 0 },       false, 0, true,  290, 3, 290 },
        { "centre just left of a line",         4, 400, 1, { 0 },       false, 0, true,  188, 1, 90 },
        { "centre one pixel before the line",   4, 400, 1, { 0 },       false, 0, true,  189, 2, 190 },
        { "a drag past the right end",          4, 400, 1, { 0 },       false, 0, true,  900, 3, 290 },
        { "a drag onto another chord",          4, 400, 1, { 0, 2 },    false, 0, true,  190, 1, 90 },
        { "a drag to the far left",             4, 400, 3, { 0 },       false, 0, true,  -200, 3, 290 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DraggableChord owner (processor->getValueTreeState(), 7);
        auto& k = owner.constrainer;
        k.loopLength = c.loopLength;
        k.trackWidth = c.width;
        k.slot = c.slot;
        k.occupiedSlots = juce::Array<int> (c.occupied.data(), (int) c.occupied.size());
        k.placing = c.placing;
        k.requestedSlot = c.requested;

        if (c.dragging)
            owner.mouseDown (MouseEvents::at (owner, { 1.0f, 1.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

        juce::Rectangle<int> bounds (c.proposedX, 7, 20, 30);
        k.checkBounds (bounds, bounds, bounds, false, false, false, false);

        EXPECT_EQ (k.slot, c.expectedSlot);
        EXPECT_EQ (bounds, juce::Rectangle<int> (c.expectedX, c.loopLength > 0 ? 0 : 7, 20, 30));
        EXPECT_FALSE (k.placing && c.loopLength > 0);
    }
}

TEST_F (ChordTrackTest, ABeatLastsTheTimeSignaturesNoteValueForPlacementAddingAndDragging)
{
    struct Case { int nume, deno, tickOfBeat3; };
    const Case cases[] = {
        { 4, 4, 2880 },
        { 6, 8, 1440 },
        { 7, 8, 1440 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.nume) + "/" + juce::String (c.deno));

        // The time signature as the host reports it, taken over by the processor's timer.
        auto& reported = ProcessorProbe::reportedPosition (*processor);
        reported.timeSigNumerator = c.nume;
        reported.timeSigDenominator = c.deno;
        ProcessorProbe::runFollowHostTimer (*processor);
        ASSERT_EQ ((int) state()["deno"], c.deno);

        state().setProperty ("crds", "0", nullptr);
        open (6);

        // Added on beat 3.
        rightClickTrack (middleOfBeat (3), ChordPositioner::addChordMenuId);
        const auto added = track->getNextChordId() - 1;
        EXPECT_EQ (startTickOf (added), c.tickOfBeat3);

        // Added on beat 1, then dragged slowly three beats on: over the free beat 2,
        // past the chord on beat 3, onto beat 4.
        rightClickTrack (middleOfBeat (1), ChordPositioner::addChordMenuId);
        const auto dragged = track->getNextChordId() - 1;
        auto* moving = block (dragged);
        ASSERT_NE (moving, nullptr);
        drag (*moving, 200, 10);
        EXPECT_EQ (moving->constrainer.slot, 4);
        EXPECT_EQ (startTickOf (dragged), c.tickOfBeat3 / 3 * 4);

        // A rebuild places both from their stored ticks on the beats they were shown on.
        rightClickTrack (10.0f, ChordPositioner::reloadMenuId, true);
        EXPECT_EQ (block (added)->constrainer.slot, 3);
        EXPECT_EQ (block (dragged)->constrainer.slot, 4);

        track.reset();
        for (auto id : { added, dragged })
            state().removeProperty ("chord." + juce::String (id), nullptr);
    }
}

TEST (ChordBeats, ABeatIsTheDenominatorsNoteValueAndADenominatorBelowOneCountsAsFour)
{
    struct Case { juce::var deno; int ticksOfBeat3; int beatOfTick1440; };
    const Case cases[] = {
        { 4, 2880, 1 },
        { 8, 1440, 3 },
        { 2, 5760, 0 },
        { 16, 720, 6 },
        { 0, 2880, 1 },
        { -3, 2880, 1 },
        { juce::var(), 2880, 1 },       // absent
        { "8", 1440, 3 },               // as text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deno.toString());
        juce::ValueTree state ("PluginTree");
        if (! c.deno.isVoid())
            state.setProperty ("deno", c.deno, nullptr);
        EXPECT_EQ (DraggableChord::tickOfBeat (state, 3), c.ticksOfBeat3);
        EXPECT_EQ (DraggableChord::beatOfTick (state, 1440), c.beatOfTick1440);
    }
}

TEST_F (ChordTrackTest, TheBaseChordNeverMovesAndStoresTickZero)
{
    state().setProperty ("crds", "0,1", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 1920), nullptr);
    open (4);

    auto* base = block (0);
    EXPECT_EQ (base->getBounds(), juce::Rectangle<int> (-10, 0, 20, trackHeight));
    drag (*base, 150, 10);
    EXPECT_EQ (base->getBounds(), juce::Rectangle<int> (-10, 0, 20, trackHeight));
    EXPECT_EQ (startTickOf (0), 0);
    EXPECT_EQ ((int) state()["selC"], 0);

    // A block jumping straight from beat 2 to the far left stays; moving slowly it stops on beat 1.
    auto* other = block (1);
    drag (*other, -250, 250);
    EXPECT_EQ (other->constrainer.slot, 2);
    drag (*other, -250, 5);
    EXPECT_EQ (other->constrainer.slot, 1);
    EXPECT_EQ (startTickOf (1), 960);
    EXPECT_EQ ((int) state()["selC"], 1);
}

TEST_F (ChordTrackTest, ThePositionTipShowsBarAndBeat)
{
    struct Case { int nume, slot; const char* text; };
    const Case cases[] = {
        { 4, 5, "2 . 2" },
        { 3, 5, "2 . 3" },
        { 4, 0, "1 . 1" },
        { 4, 3, "1 . 4" },
        { 7, 13, "2 . 7" },
        { 0, 5, "2 . 2" },     // none reported: 4 beats a bar
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        state().setProperty ("nume", c.nume, nullptr);
        DraggableChord chord (processor->getValueTreeState(), 3);
        chord.constrainer.slot = c.slot;
        EXPECT_EQ (chord.getPositionText(), c.text);
    }

    // From here on in 3/4 as a host reports it, which the processor's timer keeps.
    ProcessorProbe::reportedPosition (*processor).timeSigNumerator = 3;
    ProcessorProbe::reportedPosition (*processor).timeSigDenominator = 4;
    ProcessorProbe::runFollowHostTimer (*processor);
    DraggableChord base (processor->getValueTreeState(), 0);
    EXPECT_EQ (base.getPositionText(), "1 . 1");

    // Moving over a block shows its tip in the tooltip window of the plug-in
    // window the track lies in, and in no other.
    state().setProperty ("crds", "0,1", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 3 * 960), nullptr);
    open (8);
    juce::Component window, otherWindow;
    window.setBounds (0, 0, trackWidth, 200);
    otherWindow.setBounds (0, 0, trackWidth, 200);
    juce::TooltipWindow tips (&window), otherTips (&otherWindow);
    window.addAndMakeVisible (*track);

    auto* chord = block (1);
    chord->mouseMove (MouseEvents::at (*chord, { 5.0f, 5.0f }));
    EXPECT_TRUE (tips.isVisible());
    EXPECT_FALSE (otherTips.isVisible());
    EXPECT_EQ (chord->getPositionText(), "2 . 1");
    tips.hideTip();
    window.removeChildComponent (track.get());
}

TEST_F (ChordTrackTest, DeleteChordThroughARightClickRemovesTheChordAndItsBlockAfterwards)
{
    state().setProperty ("crds", "0,1,2", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 960), nullptr);
    state().setProperty ("chord.2", onlyPitchClass (7, 1920), nullptr);
    state().setProperty ("selC", 1, nullptr);
    open (4);

    // The track in a window of its own, clicked through its peer as the mouse does.
    juce::Component window;
    window.setBounds (100, 100, trackWidth, trackHeight);
    window.addAndMakeVisible (*track);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    juce::Component::SafePointer<DraggableChord> doomed (block (1));
    ASSERT_NE (doomed.getComponent(), nullptr);
    const auto where = doomed->getBounds().getCentre().toFloat();

    auto mouse = [peer] (juce::Point<float> position, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    ScriptedPrompts prompts;
    prompts.menuAnswer = DraggableChord::deleteMenuId;

    // The base chord offers no menu.
    mouse (block (0)->getBounds().getCentre().toFloat().withX (2.0f), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    mouse (block (0)->getBounds().getCentre().toFloat().withX (2.0f), {});
    EXPECT_TRUE (prompts.menus.empty());

    mouse (where, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    mouse (where, {});
    ASSERT_EQ (prompts.menus.size(), 1u);
    ASSERT_EQ (prompts.menus[0].size(), 1u);
    EXPECT_EQ (prompts.menus[0][0].text, "Delete Chord");

    // The block's change message tells the track; the block goes after that delivery.
    EXPECT_TRUE (dispatchUntil ([&] { return doomed == nullptr; }, 5000));
    EXPECT_EQ (state()["crds"].toString(), "0,2");
    EXPECT_FALSE (state().hasProperty ("chord.1"));
    EXPECT_EQ ((int) state()["selC"], 0);
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 2 }));

    // The block whose change message asks for its deletion outlives the delivery
    // of that message, and goes at the next turn of the message loop.
    juce::Component::SafePointer<DraggableChord> next (block (2));
    ASSERT_NE (next.getComponent(), nullptr);
    const auto nextWhere = next->getBounds().getCentre().toFloat();
    mouse (nextWhere, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    mouse (nextWhere, {});
    next->dispatchPendingMessages();
    EXPECT_EQ (state()["crds"].toString(), "0");
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0 }));
    EXPECT_NE (next.getComponent(), nullptr);
    EXPECT_TRUE (dispatchUntil ([&] { return next == nullptr; }, 5000));

    pump();
    window.removeFromDesktop();
    window.removeChildComponent (track.get());
}

TEST_F (ChordTrackTest, TheSelectedChordsBlockLightsUp)
{
    state().setProperty ("crds", "0,1,2", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 960), nullptr);
    state().setProperty ("chord.2", onlyPitchClass (7, 1920), nullptr);
    open (4);

    auto pixelsOf = [this] (int id, juce::Colour colour)
    {
        const auto image = track->createComponentSnapshot (track->getLocalBounds());
        const auto b = block (id)->getBounds();
        return Snapshots::countNear (image, b.withHeight (trackHeight / 2), colour, 2);
    };

    const juce::Colour accent (0xff00a1ff), fill (0xff363636);
    const auto upperHalf = 20 * trackHeight / 2;

    // A left click selects: the block's upper half turns from the fill to the accent.
    block (2)->mouseDown (MouseEvents::at (*block (2), { 10.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    block (2)->mouseUp (MouseEvents::at (*block (2), { 10.0f, 5.0f }));
    pump();
    EXPECT_EQ ((int) state()["selC"], 2);
    EXPECT_EQ (pixelsOf (2, accent), upperHalf);
    EXPECT_EQ (pixelsOf (1, fill), upperHalf);
    EXPECT_EQ (pixelsOf (1, accent), 0);

    // A selection from elsewhere: the note selector's...
    state().setProperty ("selC", 1, nullptr);
    EXPECT_EQ (pixelsOf (1, accent), upperHalf);
    EXPECT_EQ (pixelsOf (2, accent), 0);

    // ...and a host's restore from its own thread, once the state is in place.
    auto saved = state().createCopy();
    saved.setProperty ("selC", 2, nullptr);
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
    ProcessorProbe::installState (*other, saved);
    auto* otherLength = other->getValueTreeState().getParameter ("looplength");
    otherLength->setValueNotifyingHost (otherLength->convertTo0to1 (4.0f));
    ASSERT_TRUE (restoreOnHostThread (*processor, savedChunk (*other)));
    EXPECT_EQ (pixelsOf (2, accent), upperHalf);
    EXPECT_EQ (pixelsOf (1, accent), 0);

    // The pointer: the bottom corners are outside, the tip at the bottom middle inside.
    const auto image = track->createComponentSnapshot (track->getLocalBounds());
    const auto b = block (2)->getBounds();
    EXPECT_EQ (image.getPixelAt (b.getX() + 1, b.getBottom() - 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (b.getRight() - 2, b.getBottom() - 2).getAlpha(), 0);
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (b.getCentreX(), b.getBottom() - 3), accent, 40));
}

TEST_F (ChordTrackTest, TheTrackRebuildsOnLoopLengthRestoreAndOnceAfterOpening)
{
    state().setProperty ("crds", "0,1", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 4 * 960), nullptr);
    open (8);
    EXPECT_EQ (block (1)->constrainer.slot, 4);

    // A change behind the track's back shows after the rebuild a second after opening.
    state().setProperty ("crds", "0,1,5", nullptr);
    state().setProperty ("chord.5", onlyPitchClass (9, 6 * 960), nullptr);
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 1 }));
    for (int i = 0; i < ChordPositioner::settleRebuildMs / ChordPositioner::pollIntervalMs; ++i)
        track->timerCallback();
    pump();
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 1, 5 }));

    // Only once.
    state().setProperty ("crds", "0,1", nullptr);
    for (int i = 0; i < 2 * ChordPositioner::settleRebuildMs / ChordPositioner::pollIntervalMs; ++i)
        track->timerCallback();
    pump();
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 1, 5 }));

    // A shorter loop keeps the chord; its block sits half visible on the right
    // edge once the poll took the change up (a change on this thread too: the
    // listener never asks which thread it is on).
    set ("looplength", 4.0f);
    track->timerCallback();
    pump();
    EXPECT_EQ (track->getLoopLength(), 4);
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (block (1)->getBounds(), juce::Rectangle<int> (trackWidth - 10, 0, 20, trackHeight));
    EXPECT_EQ (startTickOf (1), 4 * 960);

    // Automation on another thread only raises the flag; the poll carries it to this thread.
    std::thread ([this] { set ("looplength", 8.0f); }).join();
    EXPECT_EQ (track->getLoopLength(), 4);
    track->timerCallback();
    pump();
    EXPECT_EQ (track->getLoopLength(), 8);
    EXPECT_EQ (block (1)->constrainer.slot, 4);

    // A restored state brings its own chords.
    auto restored = state().createCopy();
    restored.setProperty ("crds", "0,4", nullptr);
    restored.setProperty ("chord.4", onlyPitchClass (9, 5 * 960), nullptr);
    ProcessorProbe::installState (*processor, restored);
    pump();
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 4 }));
    EXPECT_EQ (block (4)->constrainer.slot, 5);

    // A host's restore on its own thread shows as soon as the whole state is in
    // place, without the poll; the next chord added takes an id above the
    // restored ones and moves none of them.
    auto saved = state().createCopy();
    saved.setProperty ("crds", "0,2", nullptr);
    saved.setProperty ("chord.2", onlyPitchClass (7, 2 * 960), nullptr);
    saved.removeProperty ("chord.4", nullptr);
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
    ProcessorProbe::installState (*other, saved);
    auto* otherLength = other->getValueTreeState().getParameter ("looplength");
    otherLength->setValueNotifyingHost (otherLength->convertTo0to1 (8.0f));
    ASSERT_TRUE (restoreOnHostThread (*processor, savedChunk (*other)));
    EXPECT_EQ (blockIds(), juce::Array<int> ({ 0, 2 }));
    EXPECT_EQ (block (2)->constrainer.slot, 2);

    rightClickTrack (middleOfBeat (6), ChordPositioner::addChordMenuId);
    EXPECT_EQ (state()["crds"].toString(), "0,2,3");
    EXPECT_EQ (startTickOf (2), 2 * 960);
    EXPECT_EQ (startTickOf (3), 6 * 960);
}

TEST_F (ChordTrackTest, AnEmptyChordListShowsTheErrorToast)
{
    NotificationToast toasts (processor->getNotifications());
    const auto before = toasts.toasts.size();

    state().setProperty ("crds", "", nullptr);
    open (4);
    EXPECT_EQ (track->getNumChords(), 0);
    ASSERT_GT (toasts.toasts.size(), before);
    EXPECT_EQ (toasts.toasts.getLast()->message,
               "ERROR: No chords loaded! This will cause serious problems. Please contact support.");

    track.reset();
}

//==============================================================================
TEST_F (ChordTrackTest, ChordsPlacedOnTheTrackGovernTheirOwnBeatsOfTheGeneratedLoop)
{
    setSixteenthsUnderFSharp();
    state().removeProperty ("crds", nullptr);
    open (4);

    // A chord added on the track is selected, so the note selector edits it: its
    // chord menu sets the weights, as a person picks a chord there.
    NoteSelector notes (processor->getStateOwner());
    auto pickChord = [&notes] (const juce::String& name)
    {
        ScriptedPrompts prompts;
        prompts.menuAnswer = notes.chordEntries.indexOf (name);   // an entry's index is its item's id
        ASSERT_GT (prompts.menuAnswer, 0) << name;
        notes.buttonClicked (&notes.chordButton);
    };

    rightClickTrack (middleOfBeat (1), ChordPositioner::addChordMenuId);
    pickChord ("C Major");
    rightClickTrack (middleOfBeat (3), ChordPositioner::addChordMenuId);
    pickChord ("A Minor");
    EXPECT_EQ (state()["crds"].toString(), "0,1,2");
    EXPECT_EQ (startTickOf (1), 960);
    EXPECT_EQ (startTickOf (2), 2880);

    const std::set<int> expected[] = { { 6 }, { 0, 4, 7 }, { 0, 4, 7 }, { 9, 0, 4 } };
    std::set<int> heard[4];
    int noteCount = 0;

    for (unsigned int seed = 1; seed <= 8; ++seed)
    {
        RandomSource random (seed);
        const auto loop = processor->getLoopGenerator().generateLoop (random).toSequence();

        for (int i = 0; i < loop.getNumEvents(); ++i)
        {
            const auto& m = loop.getEventPointer (i)->message;
            if (! m.isNoteOn())
                continue;

            const auto tick = (int) m.getTimeStamp();
            ASSERT_GE (tick, 0);
            ASSERT_LT (tick, 4 * 960);
            const auto beat = tick / 960;
            const auto pc = m.getNoteNumber() % 12;
            EXPECT_EQ (expected[beat].count (pc), 1u) << "tick " << tick << " pitch class " << pc;
            heard[beat].insert (pc);
            ++noteCount;
        }
    }

    EXPECT_EQ (noteCount, 8 * 16);
    for (int beat = 0; beat < 4; ++beat)
        EXPECT_EQ (heard[beat], expected[beat]) << "beat " << beat;
}

TEST_F (ChordTrackTest, SnapshotOfTheTrackWithSeveralChords)
{
    state().setProperty ("crds", "0,1,3,4,6", nullptr);
    for (auto id : { 1, 3, 4, 6 })
        state().setProperty ("chord." + juce::String (id), onlyPitchClass (id, (id + 1) * 960), nullptr);
    state().setProperty ("selC", 4, nullptr);

    // The track over a background with the beat lines, as the sequence area shows it.
    struct Backdrop  : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1d1d1d));
            g.setColour (juce::Colour (0xff252525));
            for (int beat = 0; beat <= 8; ++beat)
                g.drawVerticalLine (20 + beat * trackWidth / 8, 0.0f, (float) getHeight());
        }
    } backdrop;

    open (8);
    backdrop.setBounds (0, 0, trackWidth + 40, trackHeight + 20);
    backdrop.addAndMakeVisible (*track);
    track->setTopLeftPosition (20, 10);

    const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds());
    Snapshots::writePng (image, "chord-track/several-chords.png");

    // Blocks on beats 2, 4, 5 and 7 (one each), the base chord half shown at the
    // left edge; the selected one (chord 4, beat 5) in the accent colour.
    const juce::Colour accent (0xff00a1ff), fill (0xff363636);
    for (auto beat : { 2, 4, 7 })
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (20 + beat * 50, 15), fill, 2)) << beat;
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (20 + 5 * 50, 15), accent, 2));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (25, 15), fill, 2));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (15, 15), juce::Colour (0xff1d1d1d), 2));

    backdrop.removeChildComponent (track.get());
}

TEST_F (ChordTrackTest, OnNarrowBeatsAChordIsPlacedOnTheBeatOfItsStoredTick)
{
    // 8 beats over 40 pixels: 5 pixels a beat, a quarter of a block.
    state().setProperty ("crds", "0,1,2", nullptr);
    state().setProperty ("chord.1", onlyPitchClass (4, 2 * 960), nullptr);
    state().setProperty ("chord.2", onlyPitchClass (7, 5 * 960), nullptr);
    open (8);
    track->setBounds (0, 0, 40, trackHeight);
    rightClickTrack (1.0f, ChordPositioner::reloadMenuId, true);

    EXPECT_EQ (block (1)->constrainer.slot, 2);
    EXPECT_EQ (block (2)->constrainer.slot, 5);
    EXPECT_EQ (block (1)->getX(), 0);       // 2 x 5 - 10
    EXPECT_EQ (block (2)->getX(), 15);      // 5 x 5 - 10
    EXPECT_EQ (startTickOf (1), 2 * 960);
    EXPECT_EQ (startTickOf (2), 5 * 960);
}

//==============================================================================
// In the plug-in window: the track in the sequence section, clicked through the
// window's peer as the mouse does, chords picked on the Notes page, and a loop
// generated with the section's "Generate" button.
TEST_F (ChordTrackTest, InTheWindowChordsPlacedOnTheTrackGovernTheirBeatsOfTheGeneratedLoop)
{
    setSixteenthsUnderFSharp();
    set ("looplength", 4.0f);
    state().removeProperty ("crds", nullptr);

    auto editor = std::make_unique<Zelvanto3AudioProcessorEditor> (*processor, processor->getValueTreeState());
    editor->setSize (800, 800);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump();
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    auto& chordTrack = editor->sequenceSection.chordTrack;
    auto& notes = editor->selectorSelector.getNoteSelector();
    ASSERT_TRUE (chordTrack.isShowing());
    ASSERT_TRUE (notes.chordButton.isShowing());

    auto click = [&] (juce::Component& target, juce::Point<int> where, juce::ModifierKeys button)
    {
        const auto at = editor->getLocalPoint (&target, where).toFloat();
        for (auto mods : { button, juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        pump();
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);
    const auto beatWidth = chordTrack.getWidth() / 4;

    auto addChordAndPick = [&] (int beat, const juce::String& chord)
    {
        {
            ScriptedPrompts prompts;
            prompts.menuAnswer = ChordPositioner::addChordMenuId;
            click (chordTrack, { beat * beatWidth + beatWidth / 2, chordTrack.getHeight() / 2 }, right);
            ASSERT_EQ (prompts.menus.size(), 1u);
        }
        ScriptedPrompts prompts;
        prompts.menuAnswer = notes.chordEntries.indexOf (chord);
        click (notes.chordButton, notes.chordButton.getLocalBounds().getCentre(), left);
        ASSERT_EQ (prompts.menus.size(), 1u);
    };

    addChordAndPick (1, "C Major");
    addChordAndPick (3, "A Minor");
    EXPECT_EQ (state()["crds"].toString(), "0,1,2");
    EXPECT_EQ (startTickOf (1), 960);
    EXPECT_EQ (startTickOf (2), 2880);

    const std::set<int> expected[] = { { 6 }, { 0, 4, 7 }, { 0, 4, 7 }, { 9, 0, 4 } };
    auto& generate = editor->sequenceSection.generateButton;

    for (int round = 0; round < 3; ++round)
    {
        const auto before = processor->getLoopStore().getHistorySize();
        click (generate, generate.getLocalBounds().getCentre(), left);
        ASSERT_TRUE (processor->getLoopGenerator().waitUntilIdle (10000));
        ASSERT_TRUE (dispatchUntil ([&] { return processor->getLoopStore().getHistorySize() > before; }, 10000));

        const auto loop = processor->getLoopStore().getCurrent()->toSequence();
        int perBeat[4] = {};
        for (int i = 0; i < loop.getNumEvents(); ++i)
        {
            const auto& m = loop.getEventPointer (i)->message;
            if (! m.isNoteOn())
                continue;
            const auto tick = (int) m.getTimeStamp();
            ASSERT_LT (tick, 4 * 960);
            const auto beat = tick / 960;
            EXPECT_EQ (expected[beat].count (m.getNoteNumber() % 12), 1u) << "tick " << tick;
            ++perBeat[beat];
        }
        for (int beat = 0; beat < 4; ++beat)
            EXPECT_EQ (perBeat[beat], 4) << "beat " << beat;
    }

    // The sequence area with its chords over the last loop, for a person to look at.
    pump();
    Snapshots::writePng (editor->sequenceSection.createComponentSnapshot (editor->sequenceSection.getLocalBounds(), true, 1.0f),
                         "chord-track/sequence-area.png");

    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
