#include <gtest/gtest.h>

#include "engine/CCGenerator.h"
#include "core/plugin/CCGeneratorParameters.h"
#include "core/plugin/NoteCreatorParameters.h"
#include "engine/NoteCreator.h"
#include "EngineTestTree.h"

#include <atomic>
#include <thread>

// Automation writes the note parameters, a lane's parameters and the curves from one
// thread while another thread draws notes and controller steps, as the generation
// thread or live generation does. Run it under ThreadSanitizer to see the hand-over
// of the tables; without it, it still checks that every draw stays valid.
TEST (EngineConcurrency, DrawsWhileAnotherThreadRewritesTheTables)
{
    EngineTestProcessor processor;
    NoteCreator creator;
    CCGenerator lane;
    NoteCreatorParameters noteWiring (processor.valueTreeState, creator);
    CCGeneratorParameters laneWiring (processor.valueTreeState, lane, "cc.1");
    noteWiring.attachToParameters();
    laneWiring.attachToParameters();
    processor.set ("p.4", 127);
    processor.set ("cc.1.c", 100);
    processor.set ("cc.1.g", 60);

    std::atomic<bool> writerDone { false };
    std::atomic<int> drawnSteps { 0 };
    std::atomic<int> invalidEvents { 0 };

    std::thread drawer ([&]
    {
        juce::Array<NoteEvent> events;
        events.ensureStorageAllocated (NoteCreator::maxNotesPerStep);
        juce::MidiBuffer controllers;
        controllers.ensureSize (8192 * 3);
        RandomSource random;
        int tick = 0;

        while (! writerDone.load() || drawnSteps.load() < 2000)
        {
            creator.createNotes (tick, events, random);

            for (const auto& e : events)
                if (e.note < 0 || e.note > 127 || e.velocity < 1 || e.velocity > 127 || e.length < 1 || e.step < 120 || e.step > 3840)
                    ++invalidEvents;

            controllers.clear();
            lane.generateStep (tick == 0, -1, events.getReference (0), controllers, random);

            for (const auto metadata : controllers)
                if (metadata.data[0] != 0xb0 || metadata.data[1] > 127 || metadata.data[2] > 127)
                    ++invalidEvents;

            if (creator.pickPitch (tick, random) > 127 || creator.pickVelocity (random) < 1)
                ++invalidEvents;

            tick = (tick + events.getReference (0).step) % 15360;
            ++drawnSteps;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (1);

        for (int n = 0; n < 3000; ++n)
        {
            processor.set (NoteCreatorParameters::pitchClassIds[(size_t) (n % 12)], (float) random.nextInt (128));
            processor.set (NoteCreatorParameters::lengthIds[(size_t) (n % 16)], (float) random.nextInt (128));
            processor.set (n % 2 == 0 ? "l.leg.low" : "l.leg.high", (float) random.nextInt (128));
            processor.set ("o." + juce::String (n % 10), (float) random.nextInt (128));
            processor.set ("cc.1.c", (float) (1 + random.nextInt (127)));

            // What the generation thread does before each loop.
            noteWiring.refreshTables();

            if (n % 10 == 0)
            {
                juce::StringArray weights;
                const auto size = random.nextInt (200);
                for (int i = 0; i < size; ++i)
                    weights.add (juce::String (random.nextInt (300)));

                const auto json = n % 30 == 0 ? juce::String ("not json") : "[" + weights.joinIntoString (",") + "]";
                processor.state().setProperty ("v.w", json, nullptr);
                processor.state().setProperty ("cc.1.w", json, nullptr);
            }
        }

        writerDone = true;
    });

    automation.join();
    drawer.join();

    EXPECT_EQ (invalidEvents.load(), 0);
    EXPECT_GE (drawnSteps.load(), 2000);
    // How far the two threads overlapped is the scheduler's business: on a busy
    // machine the drawer may run before or after the writer. Whatever the
    // interleaving, no draw may be invalid; races themselves are the thread
    // sanitizer's to find.

    // The state write of chord 0 and the legato drag wait for the message
    // thread's turn; afterwards the state, the parameters and the draws agree.
    noteWiring.handlePendingWork();

    const auto chordZero = ChordData::fromString (processor.state()["chord.0"].toString());
    const auto tables = creator.getTables();
    ASSERT_FALSE (tables.chords.isEmpty());

    for (int k = 0; k < 12; ++k)
    {
        const auto parameterValue = (int) processor.get (NoteCreatorParameters::pitchClassIds[(size_t) k]);
        EXPECT_EQ ((int) chordZero.weights[(size_t) k], parameterValue) << k;
        EXPECT_EQ ((int) tables.chords[0].weights[(size_t) k], parameterValue) << k;
    }

    // Automation is taken as sent; the draws use the pair in order.
    const auto low = (int) processor.get ("l.leg.low"), high = (int) processor.get ("l.leg.high");
    EXPECT_EQ ((int) tables.legatoLow, juce::jmin (low, high));
    EXPECT_EQ ((int) tables.legatoHigh, juce::jmax (low, high));
}
