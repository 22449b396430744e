#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "ParameterLookup.h"
#include "StateSnapshot.h"
#include <memory>

/** The state as a host stores it: a chunk in the framework's layout ("VC2!",
    the text's length, the state element as XML text on one line, a zero byte).

    Reading turns a chunk from outside into a checked state tree ready to be
    put in place, or refuses it with a reason. Writing builds the element from
    what a save may read on any thread (a snapshot of the tree's properties and
    the parameters' own values), never from the tree itself.
*/
class StateCodec
{
public:
    explicit StateCodec (const juce::AudioProcessorValueTreeState& parameters);

    struct Decoded
    {
        juce::ValueTree tree;          // checked and upgraded; invalid when refused
        juce::String presetName;       // the preset the state came from, kept beside it
        juce::String problem;          // why it was refused
        juce::StringArray leftOut;     // what was left out as damaged, and why
        juce::StringArray heldToRange; // parameter values held to their ranges
        bool timingRepaired = false;   // an unusable time signature was mended
        juce::String timingNote;       // what it became, for the user
    };

    /** Any thread; reads only the `sizeInBytes` bytes at `data`. */
    Decoded read (const void* data, int sizeInBytes) const;

    /** The state element a save writes: `contents` as root properties, one
        "PARAM" per id of its order with the parameter's value now, then
        "preset.name" and "version". Any thread. */
    std::unique_ptr<juce::XmlElement> createStateXml (const StateSnapshot::Contents& contents,
                                                      const juce::String& presetName) const;

    /** `state` as a chunk, replacing what `destData` held. */
    static void write (const juce::XmlElement& state, juce::MemoryBlock& destData);

private:
    /** The chunk's XML text and its length in `numBytes`, or null and the reason
        when it must be refused before it is read. */
    static const char* findStateText (const void* data, int sizeInBytes, size_t& numBytes, juce::String& problem);

    const juce::AudioProcessorValueTreeState& parameters;
    ParameterLookup::Cache lookup;

    JUCE_DECLARE_NON_COPYABLE (StateCodec)
};
