#pragma once

#include <juce_core/juce_core.h>

#include "PresetInfo.h"

#include <cstddef>
#include <memory>

/** The preset list: every preset file below the factory and the user preset
    folders, factory presets first with "Init" at 0, each numbered by its place.

    Why: every new instance lists the presets, and a host opening a session
    creates many. The folders may hold thousands of presets, and a link in them
    may lead anywhere, the root of the file system included. So:
    - the walk stays inside the two preset folders: a link is followed only when
      what it leads to lies inside one of them (a folder reached twice is walked
      once), and a link that leads elsewhere is left alone and logged;
    - it goes at most Limits::depth folders down and lists at most
      Limits::entries entries (files and folders) below each preset folder; what
      lies beyond is left out and the cut is logged;
    - a preset file is read once per process for as long as it is the same file
      (device, inode, size, modification time): what the list takes from it, or
      why it is left out (logged then), is kept;
    - a whole list is kept for as long as every folder it walked is, for certain,
      unchanged: a new instance then pays one look-up per folder, whatever the
      number of presets. A preset file rewritten in place, in a folder that did
      not change otherwise, keeps its listed names until its folder changes
      (loading always reads the file as it is then).

    One process-wide store behind a lock of its own; the lists it hands out are
    never changed. Never used on the audio thread.
*/
class PresetScan
{
public:
    struct Limits
    {
        int depth = 12;                 // folders below a preset folder that are still walked
        size_t entries = 200000;        // entries listed below one preset folder

        bool operator== (const Limits& other) const noexcept  { return depth == other.depth && entries == other.entries; }
    };

    struct Result
    {
        juce::Array<PresetInfo> presets;
        int numFactoryPresets = 0;
    };

    /** The list for these folders: kept from an earlier call when nothing it
        walked has changed since, otherwise made now. */
    static std::shared_ptr<const Result> scan (const juce::String& factoryFolder, const juce::String& userFolder,
                                               const Limits& limits);
    static std::shared_ptr<const Result> scan (const juce::String& factoryFolder, const juce::String& userFolder);
};
