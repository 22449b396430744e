#pragma once

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "TestEnvironment.h"

#include <atomic>
#include <memory>
#include <thread>

/** A host's restore as hosts make it: `setStateInformation` on a thread of the
    host's own, then the message loop runs until the processor has put the whole
    state in place and told its views. False when that did not happen in time. */
inline bool restoreOnHostThread (Zelvanto3AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    auto& owner = processor.getStateOwner();
    const auto before = owner.getNumInstalled();

    std::thread host ([&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();

    return dispatchUntil ([&] { return owner.getNumInstalled() > before; }, 10000);
}

/** The chunk a host saves now. */
inline juce::MemoryBlock savedChunk (Zelvanto3AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** The XML text of a chunk, so that a failed comparison shows what differs. */
inline juce::String chunkText (const juce::MemoryBlock& chunk)
{
    constexpr size_t header = 8;   // magic number and length
    if (chunk.getSize() <= header)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + header,
                                   (int) (chunk.getSize() - header - 1));
}
