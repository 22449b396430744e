#pragma once

#include <juce_core/juce_core.h>

#include "PresetInfo.h"

#include <cstddef>
#include <memory>

/** The preset list: every preset file below the factory and the user preset
    folders, factory presets first with "Init" at 0, each numbered by its place.

    Why: every new instance lists the presets, and a host opening a session
    creates many. The folders may hold thousands of presets, files of any size,
    and a link in them (or the user's preset folder itself) may lead anywhere,
    the root of the file system included. So:
    - the walk stays inside the two preset folders: a link is followed only when
      what it leads to lies inside one of them (a folder reached twice is walked
      once), and a link that leads elsewhere is left alone and logged; a preset
      folder that is itself a link (a synced folder kept elsewhere) is walked
      where it leads;
    - it never enters the system's own file systems (processes, devices, kernel
      settings), whatever leads there;
    - its whole work is bounded, both preset folders together: at most
      Limits::folders folders listed, Limits::entries entries, Limits::bytes
      bytes of preset files read, and Limits::depth folders down; what lies
      beyond is left out, and each bound met is logged once. A file larger than
      a preset can be is judged from its size, unread;
    - a preset file is read once per process for as long as it is the same file
      (device, inode, size, modification time): what the list takes from it, or
      why it is left out (logged then), is kept;
    - a whole list is kept for as long as every folder it walked is, for certain,
      unchanged (and no file was left unread for the byte bound): a new instance
      then pays one look-up per folder, whatever the number of presets. A preset
      file rewritten in place, in a folder that did not change otherwise, keeps
      its listed names until its folder changes (loading always reads the file
      as it is then).

    One process-wide store behind a lock of its own; the lists it hands out are
    never changed. Never used on the audio thread.
*/
class PresetScan
{
public:
    struct Limits
    {
        int depth = 12;                                   // folders below a preset folder that are still walked
        size_t entries = 200000;                          // entries (files and folders) listed in all
        size_t folders = 2000;                            // folders listed in all
        juce::int64 bytes = (juce::int64) 512 << 20;      // of preset files read in one scan

        bool operator== (const Limits& other) const noexcept
        {
            return depth == other.depth && entries == other.entries && folders == other.folders && bytes == other.bytes;
        }
    };

    struct Result
    {
        juce::Array<PresetInfo> presets;
        int numFactoryPresets = 0;
    };

    /** The list for these folders: kept from an earlier call when nothing it
        walked has changed since, otherwise made now. The lines the scan has for
        the log go to `linesForTheLog` when it is given (for a caller whose log
        is not in place yet), else to the log. */
    static std::shared_ptr<const Result> scan (const juce::String& factoryFolder, const juce::String& userFolder,
                                               const Limits& limits, juce::StringArray* linesForTheLog = nullptr);
    static std::shared_ptr<const Result> scan (const juce::String& factoryFolder, const juce::String& userFolder,
                                               juce::StringArray* linesForTheLog = nullptr);

    /** What the scans of this process have done so far, in all: to measure a
        scan's cost from outside. */
    struct Work
    {
        juce::uint64 foldersListed = 0, entriesListed = 0, filesRead = 0;
        juce::int64 bytesRead = 0;
    };

    static Work workSoFar();
};
