#include "HostedInstrument.h"

HostedInstrument::HostedInstrument()
{
    pluginFormatManager.addFormat (new juce::VSTPluginFormat());
    instrumentMidi.ensureSize (midiBytesReserved);
}

HostedInstrument::~HostedInstrument() = default;

void HostedInstrument::prepare (int maxBlockSize)
{
    instrumentBuffer.setSize (2, juce::jmax (1, maxBlockSize));
    instrumentMidi.ensureSize (midiBytesReserved);
}

bool HostedInstrument::readState (juce::MemoryBlock& out)
{
    const juce::ScopedLock sl (hostedPluginLifetimeLock);

    if (! hostedPluginReady || hostedPlugin == nullptr)
        return false;

    hostedPlugin->getStateInformation (out);
    return true;
}
