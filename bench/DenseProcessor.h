#pragma once

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ParameterSet.h"
#include "BenchSupport.h"

/** A MIDI-effect instance set up for the densest loop: every length, sixteen
    voices, every pitch class, 128 beats and all ten lanes at full chance and
    glide. */
struct DenseProcessor
{
    DenseProcessor()
    {
        processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);

        for (auto* id : NoteCreatorParameters::lengthIds)
            set (id, 127.0f);
        for (int v = 1; v <= 16; ++v)
            set ("p." + juce::String (v), 127.0f);
        for (auto* id : NoteCreatorParameters::pitchClassIds)
            set (id, 127.0f);
        for (auto& lane : ParameterSet::getLaneIds())
        {
            set (lane + ".c", 127.0f);
            set (lane + ".g", 127.0f);
        }
        set ("looplength", 128.0f);

        for (int i = 0; i < 8; ++i)
            startingLanes.push_back (processor->getControllerLane (i));
        startingLanes.push_back (processor->getModWheelLane());
        startingLanes.push_back (processor->getPitchBendLane());
    }

    /** Puts every lane back where it stood when this was made. Each loop drawn
        goes on from where the last left the lanes, so two loops drawn with the
        same seed differ unless they start alike. Allocates (the lanes'
        distributions): not for a timed stretch. */
    void restartLanes()
    {
        for (int i = 0; i < 8; ++i)
            processor->getControllerLane (i) = startingLanes[(size_t) i];
        processor->getModWheelLane() = startingLanes[8];
        processor->getPitchBendLane() = startingLanes[9];
    }

    /** The densest loop: drawn with `seed` from the lanes' starting positions,
        the same loop every time. */
    FlatLoop generateLoop()
    {
        restartLanes();
        RandomSource random (seed);
        return processor->getLoopGenerator().generateLoop (random);
    }

    static constexpr juce::uint32 seed = 42;

    ~DenseProcessor()
    {
        processor.reset();
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    BenchFolders folders;
    std::unique_ptr<Zelvanto3AudioProcessor> processor;
    std::vector<CCGenerator> startingLanes;
};
