// A dropped MIDI file (on the sequence view or a clip slot): any bytes read as a
// clip, then written as a clip file and read back.
//
// After every input:
//   - a refused file says why, and gives no events;
//   - a taken file gives complete messages with data bytes 0 to 127, in time
//     order, none beyond the longest loop;
//   - its clip file reads back, and the clip file of what was read back reads
//     back to the same events (the written form is stable after one round;
//     events of one tick may change places, as readers order them as they
//     please).

#include "FuzzSupport.h"
#include "core/state/ClipFile.h"
#include "engine/SequenceText.h"

namespace
{
    /** The items of a clip's text with their ticks, in an order that does not
        depend on the order of events within a tick. */
    juce::StringArray eventsOf (const juce::MidiMessageSequence& sequence)
    {
        auto items = juce::StringArray::fromTokens (sequenceToString (sequence), "|", {});
        items.sort (false);
        return items;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zv3fuzz::Environment::get();

    const auto read = ClipFile::read (data, size, "fuzz.mid");
    if (! read.ok)
    {
        zv3fuzz::check (read.error.isNotEmpty(), "a refused file gives no reason");
        zv3fuzz::check (read.sequence.getNumEvents() == 0, "a refused file gives events");
        return 0;
    }

    zv3fuzz::checkSequence (read.sequence, "malformed clip read from a file");
    if (read.sequence.getNumEvents() > 0)
        zv3fuzz::check (read.sequence.getEndTime() <= ClipFile::maxLoopTicks, "a clip reaches beyond the longest loop",
                        juce::String (read.sequence.getEndTime()));

    const auto written = ClipFile::toBytes (read.sequence);
    const auto again = ClipFile::read (written.getData(), written.getSize(), "again.mid");
    zv3fuzz::check (again.ok, "our clip file of a read clip is refused", again.error);

    const auto rewritten = ClipFile::toBytes (again.sequence);
    const auto third = ClipFile::read (rewritten.getData(), rewritten.getSize(), "third.mid");
    zv3fuzz::check (third.ok, "our clip file of a read clip is refused the second time", third.error);
    zv3fuzz::check (eventsOf (third.sequence) == eventsOf (again.sequence),
                    "a clip file does not read back to itself", sequenceToString (again.sequence));
    return 0;
}
