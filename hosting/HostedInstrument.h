#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>

/** The one VST2 instrument the instrument flavour hosts, with what keeps it safe
    to reach from three sides: the host's audio thread renders it, the message
    thread loads and unloads it, and a host's thread may read its state for a
    save at any time.

    The processor owns one and drives it; this holds the instrument and the
    rules of reaching it.
*/
class HostedInstrument
{
public:
    HostedInstrument();
    ~HostedInstrument();

    /** Sizes the render buffers for blocks of up to `maxBlockSize` samples, so the
        block callback does not allocate. */
    void prepare (int maxBlockSize);

    /** The instrument's state for a save, from any thread. False (and `out`
        untouched) while no instrument is ready. */
    bool readState (juce::MemoryBlock& out);

    // Holds the one VST2 format; a load names an entry of the known-plug-in list.
    juce::AudioPluginFormatManager pluginFormatManager;

    // Declared after the format manager, so it goes first.
    std::unique_ptr<juce::AudioPluginInstance> hostedPlugin;

    // The instrument may be rendered and its state saved.
    std::atomic<bool> hostedPluginReady { false };

    // Held for the whole of every load and unload; the block callback only tries it.
    juce::CriticalSection hostedPluginLock;

    // Keeps the instrument alive while a save on a host's thread reads its state;
    // the audio thread never takes it.
    juce::CriticalSection hostedPluginLifetimeLock;

    // What the instrument renders into: its own channels, and a copy of the block's MIDI.
    juce::AudioBuffer<float> instrumentBuffer;
    juce::MidiBuffer instrumentMidi;

    static constexpr int midiBytesReserved = 8192;

private:
    JUCE_DECLARE_NON_COPYABLE (HostedInstrument)
};
