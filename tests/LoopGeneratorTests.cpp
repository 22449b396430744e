// Whole loops built by the generation thread, and regeneration of one part.

#include <gtest/gtest.h>

#include "core/state/LoopDensityLimit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ParameterSet.h"
#include "engine/SequenceText.h"
#include "TestEnvironment.h"
#include "LogCapture.h"

namespace
{
    class LoopGeneratorTest  : public ::testing::Test
    {
    protected:
        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** Every length, sixteen voices, every pitch class, all lanes at full
            chance and glide: the densest loop there is, at any length. */
        void setDensest()
        {
            for (auto* id : NoteCreatorParameters::lengthIds)
                set (id, 127.0f);
            for (int v = 1; v <= 16; ++v)
                set ("p." + juce::String (v), 127.0f);
            for (auto& lane : ParameterSet::getLaneIds())
            {
                set (lane + ".c", 127.0f);
                set (lane + ".g", 127.0f);
            }
            for (auto* id : NoteCreatorParameters::pitchClassIds)
                set (id, 127.0f);
        }

        /** Only one length, one pitch class, one octave and one voice: a known loop. */
        void setPlainTables (const char* lengthId)
        {
            for (auto* id : NoteCreatorParameters::lengthIds)
                set (id, 0.0f);
            set (lengthId, 127.0f);
        }

        juce::MidiMessageSequence generate (unsigned int seed = 1234)
        {
            RandomSource random (seed);
            return processor.getLoopGenerator().generateLoop (random).toSequence();
        }

        static int count (const juce::MidiMessageSequence& s, std::function<bool (const juce::MidiMessage&)> what)
        {
            int n = 0;
            for (int i = 0; i < s.getNumEvents(); ++i)
                if (what (s.getEventPointer (i)->message))
                    ++n;
            return n;
        }

        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
    };

    std::array<CCGenerator*, 10> lanesOf (Zelvanto3AudioProcessor& p)
    {
        return { &p.getControllerLane (0), &p.getControllerLane (1), &p.getControllerLane (2),
                 &p.getControllerLane (3), &p.getControllerLane (4), &p.getControllerLane (5),
                 &p.getControllerLane (6), &p.getControllerLane (7), &p.getModWheelLane(), &p.getPitchBendLane() };
    }

    /** Lane messages as text with their time, in time order (equal times in the
        order they were made), so a mismatch prints readably. */
    struct LaneMessages
    {
        void add (const juce::MidiMessage& m, double tick)
        {
            timed.push_back ({ tick, (juce::String::toHexString (m.getRawData(), m.getRawDataSize()) + " @ " + juce::String (tick)).toStdString() });
        }

        /** A lane's messages for one step, each shifted once by the step's tick. */
        void addStep (const juce::MidiMessageSequence& step, int tick)
        {
            for (int i = 0; i < step.getNumEvents(); ++i)
            {
                add (step.getEventPointer (i)->message, step.getEventTime (i) + tick);
                insideTheirStep += step.getEventTime (i) > 0.0 ? 1 : 0;
            }
        }

        std::vector<std::string> inTimeOrder() const
        {
            auto sorted = timed;
            std::stable_sort (sorted.begin(), sorted.end(), [] (auto& a, auto& b) { return a.first < b.first; });
            std::vector<std::string> texts;
            for (auto& t : sorted)
                texts.push_back (t.second);
            return texts;
        }

        std::vector<std::pair<double, std::string>> timed;
        int insideTheirStep = 0;   // messages at an offset after their step's start
    };

    /** The messages in `loop` for which `belongs` holds, as they stand. */
    std::vector<std::string> messagesOf (const juce::MidiMessageSequence& loop, std::function<bool (const juce::MidiMessage&)> belongs)
    {
        LaneMessages found;
        for (int i = 0; i < loop.getNumEvents(); ++i)
            if (belongs (loop.getEventPointer (i)->message))
                found.add (loop.getEventPointer (i)->message, loop.getEventTime (i));
        return found.inTimeOrder();
    }

    /** The lane messages a generation from `seed` should hold: the same walk over
        the loop, asking `p`'s note creator and lanes step by step. */
    LaneMessages replayGeneration (Zelvanto3AudioProcessor& p, unsigned int seed, int loopTicks)
    {
        RandomSource random (seed);
        LaneMessages expected;
        juce::Array<NoteEvent> notes;

        for (int tick = 0; tick < loopTicks;)
        {
            p.getNoteCreator().createNotes (tick, notes, random);
            const auto first = notes.getFirst();

            if (! first.rest)
                for (auto* lane : lanesOf (p))
                    expected.addStep (lane->generateStep (tick == 0, loopTicks - tick - 1, first, random), tick);

            tick += juce::jmax (1, first.step);
        }

        return expected;
    }

    /** The messages regenerating `lane` over `source` from `seed` should give: one
        step per distinct note start, spanning to that note's end. */
    std::vector<std::string> replayRegeneration (CCGenerator& lane, const juce::MidiMessageSequence& source, unsigned int seed)
    {
        RandomSource random (seed);
        LaneMessages expected;
        int last = -1;

        for (int i = 0; i < source.getNumEvents(); ++i)
        {
            const auto* e = source.getEventPointer (i);
            const auto tick = (int) e->message.getTimeStamp();
            if (! e->message.isNoteOn() || tick <= last)
                continue;

            NoteEvent note;
            note.length = (e->noteOffObject != nullptr ? (int) e->noteOffObject->message.getTimeStamp() : 0) - tick;
            expected.addStep (lane.generateStep (false, -1, note, random), tick);
            last = tick;
        }

        return expected.inTimeOrder();
    }

    bool isLaneMessage (const juce::MidiMessage& m)    { return m.isController() || m.isPitchWheel(); }

}

TEST_F (LoopGeneratorTest, LoopLengthFollowsBeatsAndDenominator)
{
    struct Case { int beats, deno, ticks; };
    const Case cases[] = { { 1, 4, 960 }, { 4, 4, 3840 }, { 7, 8, 3360 }, { 5, 16, 1200 }, { 128, 4, 122880 }, { 3, 2, 5760 } };

    for (auto& c : cases)
    {
        set ("looplength", (float) c.beats);
        processor.getValueTreeState().state.setProperty ("deno", c.deno, nullptr);
        EXPECT_EQ (processor.getLoopGenerator().getLoopLengthTicks(), c.ticks) << c.beats << "/" << c.deno;
    }
}

TEST_F (LoopGeneratorTest, StepLongerThanTheLoopEndsItsNoteAtTheLoopEnd)
{
    setPlainTables ("l.b");     // one step covers more than the one-beat loop
    set ("looplength", 1.0f);

    const auto loop = generate();
    ASSERT_EQ (loop.getNumEvents(), 2);
    EXPECT_TRUE (loop.getEventPointer (0)->message.isNoteOn());
    EXPECT_DOUBLE_EQ (loop.getEventTime (0), 0.0);
    EXPECT_TRUE (loop.getEventPointer (1)->message.isNoteOff());
    EXPECT_DOUBLE_EQ (loop.getEventTime (1), 959.0);
}

TEST_F (LoopGeneratorTest, QuaverLoopHasAStepEveryQuaverWithMatchingNoteOffs)
{
    setPlainTables ("l.q");
    set ("looplength", 4.0f);

    const auto loop = generate();
    juce::Array<double> starts;
    for (int i = 0; i < loop.getNumEvents(); ++i)
    {
        const auto* e = loop.getEventPointer (i);
        if (e->message.isNoteOn())
        {
            starts.add (e->message.getTimeStamp());
            ASSERT_NE (e->noteOffObject, nullptr);
            EXPECT_GT (e->noteOffObject->message.getTimeStamp(), e->message.getTimeStamp());
            EXPECT_LE (e->noteOffObject->message.getTimeStamp(), 3839.0);
            EXPECT_EQ (e->message.getChannel(), 1);
            EXPECT_EQ (e->message.getNoteNumber() % 12, 0);   // only C is weighted
        }
    }

    ASSERT_EQ (starts.size(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ (starts[k], k * 480.0);
}

TEST_F (LoopGeneratorTest, SameSeedAndSettingsGiveTheSameLoop)
{
    // Something of everything: several lengths, pitches, octaves, voices, lanes.
    auto configure = [] (Zelvanto3AudioProcessor& p)
    {
        for (auto* id : { "l.sq", "l.q", "l.c", "n.d", "n.e", "n.g", "o.3", "o.5", "p.2", "p.3",
                          "cc.1.c", "cc.1.g", "mod.c", "pitch.c", "pitch.g" })
        {
            auto* param = p.getValueTreeState().getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (90.0f));
        }
        auto* rest = p.getValueTreeState().getParameter ("l.rest");
        rest->setValueNotifyingHost (rest->convertTo0to1 (20.0f));
        auto* length = p.getValueTreeState().getParameter ("looplength");
        length->setValueNotifyingHost (length->convertTo0to1 (16.0f));
    };

    // The lanes carry their last value from one loop into the next, so a second
    // instance in the same state is what reproduces a loop.
    Zelvanto3AudioProcessor twin (Zelvanto3AudioProcessor::Flavour::midiEffect);
    configure (processor);
    configure (twin);

    RandomSource firstNumbers (99), secondNumbers (99), otherNumbers (100);
    const auto first = loopToString (processor.getLoopGenerator().generateLoop (firstNumbers));
    const auto second = loopToString (twin.getLoopGenerator().generateLoop (secondNumbers));
    const auto other = loopToString (twin.getLoopGenerator().generateLoop (otherNumbers));

    EXPECT_FALSE (first.isEmpty());
    EXPECT_EQ (first, second);
    EXPECT_NE (first, other);

    // A loop leaves its source after the numbers it drew, the same ones each time.
    const auto afterFirst = firstNumbers.next();
    EXPECT_EQ (afterFirst, secondNumbers.next());
    EXPECT_NE (afterFirst, RandomSource (99).next());
}

TEST_F (LoopGeneratorTest, OnlyRestsGiveAnEmptyLoopThatIsStillHandedOver)
{
    set ("l.rest", 127.0f);
    for (auto* id : NoteCreatorParameters::lengthIds)
        set (id, 0.0f);
    set ("l.q", 1.0f);
    set ("cc.1.c", 127.0f);

    // A rest chance of 127 out of 127 still leaves the odd note; look for a loop of rests.
    juce::MidiMessageSequence loop;
    for (unsigned int seed = 0; seed < 50; ++seed)
    {
        loop = generate (seed);
        if (loop.getNumEvents() == 0)
            break;
    }
    EXPECT_EQ (loop.getNumEvents(), 0);

    // Through the thread: the listener gets it all the same.
    const auto historyBefore = processor.getLoopStore().getHistorySize();
    processor.getLoopGenerator().requestGeneration();
    processor.getLoopGenerator().waitUntilIdle (5000);
    EXPECT_EQ (processor.getLoopStore().getHistorySize(), historyBefore + 1);
}

TEST_F (LoopGeneratorTest, ControllerOnlyWritesNoNotesAndRepeatsTheLastController)
{
    setPlainTables ("l.c");
    set ("looplength", 4.0f);
    set ("ccOnly", 1.0f);

    // Only the pitch-bend lane: no notes and no repeat.
    set ("pitch.c", 127.0f);
    auto loop = generate();
    EXPECT_EQ (count (loop, [] (auto& m) { return m.isNoteOnOrOff(); }), 0);
    EXPECT_GT (count (loop, [] (auto& m) { return m.isPitchWheel(); }), 0);
    EXPECT_EQ (count (loop, [] (auto& m) { return m.isController(); }), 0);

    // Lane 1 as well: its last value comes again at the loop end.
    set ("pitch.c", 0.0f);
    set ("cc.1.c", 127.0f);
    loop = generate();
    ASSERT_GT (loop.getNumEvents(), 1);

    const auto& last = loop.getEventPointer (loop.getNumEvents() - 1)->message;
    EXPECT_TRUE (last.isController());
    EXPECT_DOUBLE_EQ (last.getTimeStamp(), 3840.0);

    const juce::MidiMessage* before = nullptr;
    for (int i = 0; i < loop.getNumEvents() - 1; ++i)
        if (loop.getEventPointer (i)->message.isController())
            before = &loop.getEventPointer (i)->message;
    ASSERT_NE (before, nullptr);
    EXPECT_EQ (last.getControllerNumber(), before->getControllerNumber());
    EXPECT_EQ (last.getControllerValue(), before->getControllerValue());
}

TEST_F (LoopGeneratorTest, DensestLoopStaysInsideItsBoundsAndPairsItsNotes)
{
    setDensest();
    set ("looplength", 128.0f);

    LogCapture log;
    const auto loop = generate();
    const auto loopTicks = 128 * 960;

    EXPECT_GT (loop.getNumEvents(), 1000);
    for (int i = 0; i < loop.getNumEvents(); ++i)
    {
        const auto& m = loop.getEventPointer (i)->message;
        EXPECT_GE (m.getTimeStamp(), 0.0);
        for (int b = 1; b < m.getRawDataSize(); ++b)
            ASSERT_LE (m.getRawData()[b], 127);
        if (m.isNoteOnOrOff())
        {
            EXPECT_LT (m.getTimeStamp(), (double) loopTicks);
        }
    }

    for (auto& line : log.lines)
        EXPECT_FALSE (line.startsWith ("ERROR: Note on and off mismatch")) << line;
}

TEST_F (LoopGeneratorTest, TheDensestLoopOfEachLengthFitsWhatALoopFromOutsideMayHold)
{
    // The limit for restored and dropped loops must never cut a generated one.
    setDensest();

    for (int beats : { 1, 2, 4, 16, 128 })
    {
        set ("looplength", (float) beats);
        for (unsigned int seed : { 1u, 7u, 42u, 99u, 2026u, 31337u })
        {
            const auto events = generate (seed).getNumEvents();
            EXPECT_LE (events, LoopDensityLimit::maxEventsFor ((double) beats)) << beats << " beats, seed " << seed;
        }
    }
}

TEST_F (LoopGeneratorTest, RegeneratingLeavesOtherPartsAlone)
{
    set ("cc.4.c", 127.0f);
    set ("cc.1.c", 127.0f);
    for (auto* id : { "l.q", "l.c", "n.e", "n.g" })
        set (id, 100.0f);
    set ("looplength", 8.0f);
    const auto source = generate();

    // Part 10 and numbers above 12 change nothing.
    for (int part : { 10, 13, -1 })
        EXPECT_EQ (sequenceToString (processor.getLoopGenerator().regeneratePart (source, part)), sequenceToString (source));

    // Lane 4's controller moved from 19 to 30 since: 19 stays, 30 is drawn anew.
    processor.getControllerLane (3).ccNumber = 30;
    auto withOld = source;
    withOld.addEvent (juce::MidiMessage::controllerEvent (1, 30, 5), 7.0);
    const auto lane4 = processor.getLoopGenerator().regeneratePart (withOld, 3);

    auto controllers = [] (const juce::MidiMessageSequence& s, int number)
    {
        juce::StringArray items;
        for (int i = 0; i < s.getNumEvents(); ++i)
        {
            const auto& m = s.getEventPointer (i)->message;
            if (m.isController() && m.getControllerNumber() == number)
                items.add (juce::String (m.getControllerValue()) + "@" + juce::String (m.getTimeStamp()));
        }
        return items;
    };

    EXPECT_EQ (controllers (lane4, 19), controllers (source, 19));
    EXPECT_EQ (controllers (lane4, 16), controllers (source, 16));
    EXPECT_FALSE (controllers (lane4, 30).contains ("5@7"));
    EXPECT_GT (controllers (lane4, 30).size(), 0);

    // Velocities: note numbers and times stay.
    const auto velocities = processor.getLoopGenerator().regeneratePart (source, 12);
    ASSERT_EQ (velocities.getNumEvents(), source.getNumEvents());
    for (int i = 0; i < source.getNumEvents(); ++i)
    {
        EXPECT_EQ (velocities.getEventPointer (i)->message.getNoteNumber(), source.getEventPointer (i)->message.getNoteNumber());
        EXPECT_EQ (velocities.getEventTime (i), source.getEventTime (i));
    }
}

TEST_F (LoopGeneratorTest, RegeneratingPitchesOfAChordOfTheOnlyWeightedPitchesKeepsIt)
{
    // C, E and G of the one weighted octave (notes 48 to 59) are all the pitches there are.
    set ("n.c", 127.0f);
    set ("n.e", 127.0f);
    set ("n.g", 127.0f);

    const auto chord = sequenceFromString ("NOn:55:100:0|NOn:48:100:0|NOn:52:100:0|NOff:55:480|NOff:48:480|NOff:52:480");
    const auto again = processor.getLoopGenerator().regeneratePart (chord, 11);
    EXPECT_EQ (sequenceToString (again), sequenceToString (chord));

    // A pitch outside the table is replaced, and its note-off follows it.
    const auto single = sequenceFromString ("NOn:49:100:0|NOff:49:480");
    const auto moved = processor.getLoopGenerator().regeneratePart (single, 11);
    ASSERT_EQ (moved.getNumEvents(), 2);
    const auto pitch = moved.getEventPointer (0)->message.getNoteNumber();
    EXPECT_TRUE (pitch % 12 == 0 || pitch % 12 == 4 || pitch % 12 == 7);
    EXPECT_EQ (moved.getEventPointer (1)->message.getNoteNumber(), pitch);
}

TEST_F (LoopGeneratorTest, RisingEdgeOfGenerateStartsOneGenerationAndGrowsTheHistory)
{
    setPlainTables ("l.q");
    set ("looplength", 2.0f);

    for (int generation = 1; generation <= 3; ++generation)
    {
        set ("generate", 1.0f);
        set ("generate", 1.0f);            // still held: nothing new
        processor.getLoopGenerator().waitUntilIdle (5000);
        set ("generate", 0.0f);

        EXPECT_EQ (processor.getLoopStore().getHistorySize(), generation);
        EXPECT_EQ (processor.getLoopStore().getHistoryIndex(), generation - 1);
        EXPECT_FALSE (processor.isGeneratingLoop());
    }

    // "midiClip" is written on the message thread.
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (processor.getValueTreeState().state["midiClip"].toString(), sequenceToString (processor.getLoopStore().getCurrent()->toSequence()));
    EXPECT_EQ (loopToString (*processor.getLoopStore().getHistoryEntry (2)), sequenceToString (processor.getLoopStore().getCurrent()->toSequence()));

    // "looplength" only asks the view to redraw.
    processor.takeSequenceViewUpdate();
    const auto before = sequenceToString (processor.getLoopStore().getCurrent()->toSequence());
    set ("looplength", 3.0f);
    EXPECT_TRUE (processor.takeSequenceViewUpdate());
    EXPECT_EQ (sequenceToString (processor.getLoopStore().getCurrent()->toSequence()), before);
}

TEST_F (LoopGeneratorTest, RepeatedDenseGenerationsKeepTheHistoryWithinItsBudgetAndBrowsable)
{
    // The loops' text is not what this is about, and a dense loop's takes long.
    processor.setLoopTextWriter ([] (const FlatLoop& loop) { return juce::String (loop.getNumEvents()); });
    setDensest();
    set ("looplength", 128.0f);

    // Each loop made is remembered without being kept alive: a weak pointer
    // names it as long as the test runs.
    std::vector<std::weak_ptr<const FlatLoop>> made;
    const auto same = [] (const std::weak_ptr<const FlatLoop>& a, const FlatLoop::Shared& b)
    {
        return ! a.owner_before (b) && ! b.owner_before (a);
    };

    const auto& store = processor.getLoopStore();
    size_t largest = 0;

    for (int generation = 1; generation <= 90; ++generation)
    {
        set ("generate", 1.0f);
        ASSERT_TRUE (processor.getLoopGenerator().waitUntilIdle (20000)) << generation;
        set ("generate", 0.0f);

        made.push_back (store.getCurrent());
        largest = std::max (largest, store.getCurrent()->getMemorySize());
        ASSERT_LE (store.getHistoryBytes(), store.getHistoryBudget()) << generation;
    }

    // Dense loops of 128 quarter notes: well over half a megabyte each, so the
    // oldest had to go, and at most a loop's worth of the budget stays unused.
    ASSERT_GT (largest, (size_t) 500000);
    const auto kept = store.getHistorySize();
    EXPECT_LT (kept, 90);
    EXPECT_GT (store.getHistoryBytes() + largest, store.getHistoryBudget());

    // What is kept is the newest loops, in the order they came.
    const auto firstKept = (int) made.size() - kept;
    for (int i = 0; i < kept; ++i)
        EXPECT_TRUE (same (made[(size_t) (firstKept + i)], store.getHistoryEntry (i))) << i;

    // Prev all the way back, and Next all the way forward: each step makes the
    // loop there current.
    for (int i = kept - 2; i >= 0; --i)
    {
        processor.stepHistory (-1);
        ASSERT_EQ (store.getHistoryIndex(), i);
        ASSERT_TRUE (same (made[(size_t) (firstKept + i)], store.getCurrent())) << i;
    }

    processor.stepHistory (-1);
    EXPECT_EQ (store.getHistoryIndex(), 0);

    for (int i = 1; i < kept; ++i)
    {
        processor.stepHistory (1);
        ASSERT_EQ (store.getHistoryIndex(), i);
        ASSERT_TRUE (same (made[(size_t) (firstKept + i)], store.getCurrent())) << i;
    }

    EXPECT_EQ (store.getHistorySize(), kept);   // browsing adds nothing
}

TEST_F (LoopGeneratorTest, DestroyingTheProcessorDuringAGenerationWaitsBriefly)
{
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::instrument);
    auto setOther = [&other] (const juce::String& id, float value)
    {
        auto* p = other->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    for (auto* id : NoteCreatorParameters::lengthIds)
        setOther (id, 127.0f);
    for (int v = 1; v <= 16; ++v)
        setOther ("p." + juce::String (v), 127.0f);
    for (auto& lane : ParameterSet::getLaneIds())
        setOther (lane + ".c", 127.0f);
    setOther ("looplength", 128.0f);

    // The case this is about: a generation asked for or under way when the host
    // destroys the instance. Even the densest loop now takes about a millisecond,
    // so whether the worker has begun, is drawing or is handing over when the
    // destructor runs is down to timing; every one of those must neither hang nor
    // crash: ctest's time-out and the process itself are the judges of that.
    ASSERT_TRUE (other->getLoopGenerator().requestGeneration());
    other.reset();
}

TEST_F (LoopGeneratorTest, LaneMessagesLandAtTheirOffsetShiftedOnceByTheirStep)
{
    // Every lane glides at every step, over notes of several lengths, so most
    // messages sit at an offset inside their step.
    auto configure = [] (Zelvanto3AudioProcessor& p)
    {
        auto setParameter = [&p] (const juce::String& id, float value)
        {
            auto* param = p.getValueTreeState().getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        };

        for (auto* id : NoteCreatorParameters::lengthIds)
            setParameter (id, 0.0f);
        for (auto* id : { "l.q", "l.c", "l.m", "l.b", "n.c", "n.e", "n.g" })
            setParameter (id, 100.0f);
        for (auto& lane : ParameterSet::getLaneIds())
        {
            setParameter (lane + ".c", 127.0f);
            setParameter (lane + ".g", 127.0f);
        }
        setParameter ("looplength", 8.0f);
    };

    // The lanes carry their position from call to call: a twin in the same state
    // reproduces the draws.
    Zelvanto3AudioProcessor twin (Zelvanto3AudioProcessor::Flavour::midiEffect);
    configure (processor);
    configure (twin);
    const auto loopTicks = processor.getLoopGenerator().getLoopLengthTicks();

    const auto loop = generate (4321);
    const auto replayed = replayGeneration (twin, 4321, loopTicks);
    const auto expected = replayed.inTimeOrder();

    ASSERT_GT (expected.size(), 100u);
    ASSERT_GT (replayed.insideTheirStep, 50);
    EXPECT_EQ (messagesOf (loop, isLaneMessage), expected);

    // Each part on its own, on the generated loop: the lane's messages are
    // replaced by one step per note start, shifted once by that note's tick.
    for (int part = 0; part < 10; ++part)
    {
        auto* lane = lanesOf (processor)[(size_t) part];
        auto* twinLane = lanesOf (twin)[(size_t) part];
        ASSERT_EQ (lane->getCurrentValue(), twinLane->getCurrentValue()) << "part " << part;

        const auto controller = part < 8 ? (lane->ccNumber.load() & 0x7f) : 1;
        auto ofPart = [part, controller] (const juce::MidiMessage& m)
        {
            return part == 9 ? m.isPitchWheel() : (m.isController() && m.getControllerNumber() == controller);
        };

        const auto seed = 500u + (unsigned int) part;
        RandomSource random (seed);
        const auto regenerated = processor.getLoopGenerator().regeneratePart (loop, part, random);
        const auto expectedPart = replayRegeneration (*twinLane, loop, seed);

        EXPECT_FALSE (expectedPart.empty()) << "part " << part;
        EXPECT_EQ (messagesOf (regenerated, ofPart), expectedPart) << "part " << part;
        EXPECT_EQ (messagesOf (regenerated, [&] (auto& m) { return ! ofPart (m); }),
                   messagesOf (loop, [&] (auto& m) { return ! ofPart (m); })) << "part " << part;
    }
}

TEST_F (LoopGeneratorTest, NoMessageOfAGeneratedLoopLiesPastItsEnd)
{
    // Long notes and gliding lanes: glides run into the loop end and stop there.
    // Notes end before the end; a glide may reach the end itself; only the
    // pitch-bend lane's return to centre follows its note, past the end if need be.
    for (auto* id : NoteCreatorParameters::lengthIds)
        set (id, 0.0f);
    for (auto* id : { "l.c", "l.md", "l.b" })
        set (id, 100.0f);
    for (auto& lane : ParameterSet::getLaneIds())
    {
        set (lane + ".c", 127.0f);
        set (lane + ".g", 127.0f);
    }

    struct Case { int beats; unsigned int seed; };
    const Case cases[] = { { 1, 7 }, { 3, 8 }, { 5, 9 }, { 16, 10 } };

    for (auto& c : cases)
    {
        set ("looplength", (float) c.beats);
        const auto loopTicks = (double) processor.getLoopGenerator().getLoopLengthTicks();
        const auto loop = generate (c.seed);
        ASSERT_GT (loop.getNumEvents(), 0);

        int glides = 0;
        for (int i = 0; i < loop.getNumEvents(); ++i)
        {
            const auto& m = loop.getEventPointer (i)->message;
            const auto returnToCentre = m.isPitchWheel() && m.getPitchWheelValue() == CCGenerator::centreBend;

            if (m.isNoteOnOrOff())
            {
                EXPECT_LT (m.getTimeStamp(), loopTicks) << c.beats << " beats, event " << i;
            }
            else if (! returnToCentre)
            {
                EXPECT_LE (m.getTimeStamp(), loopTicks) << c.beats << " beats, event " << i;
            }

            if (isLaneMessage (m) && std::fmod (m.getTimeStamp(), 240.0) != 0.0)
                ++glides;
        }

        EXPECT_GT (glides, 0) << c.beats << " beats";
    }
}

// The window regenerates a part on the message thread while the host may have
// started a generation on the worker: both draw from the same lanes, note creator
// and random state. They take turns, so every regenerated part is a whole one.
// (Under ThreadSanitizer this also shows that they never overlap.)
TEST_F (LoopGeneratorTest, RegeneratingWhileTheWorkerGeneratesTakesTurns)
{
    setPlainTables ("l.q");
    set ("cc.1.c", 127.0f);
    set ("looplength", 16.0f);
    const auto source = generate();
    auto& generator = processor.getLoopGenerator();
    const auto loopTicks = (double) generator.getLoopLengthTicks();
    const auto historyBefore = processor.getLoopStore().getHistorySize();

    int requested = 0;
    for (int round = 0; round < 40; ++round)
    {
        if (generator.requestGeneration())
            ++requested;

        const auto regenerated = generator.regeneratePart (source, 0);
        int lane1 = 0;
        for (int i = 0; i < regenerated.getNumEvents(); ++i)
        {
            const auto& m = regenerated.getEventPointer (i)->message;
            ASSERT_LT (m.getTimeStamp(), loopTicks);
            if (m.isController())
                ++lane1;
        }
        EXPECT_GT (lane1, 0);
        EXPECT_EQ (count (regenerated, [] (auto& m) { return m.isNoteOnOrOff(); }),
                   count (source, [] (auto& m) { return m.isNoteOnOrOff(); }));
    }

    ASSERT_TRUE (generator.waitUntilIdle (20000));
    EXPECT_GE (processor.getLoopStore().getHistorySize(), historyBefore + 1);
    EXPECT_GT (requested, 0);
}
