#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "SettingsFile.h"

/** Keeps the known-plug-in list in the settings file under "pluginList".

    Only instruments that are not this product itself stay in the list: every other
    entry is moved to the list's blacklist, so a scan does not open it again, and
    the list is written to the settings file at once after each change. Message
    thread (the list's change messages arrive there, whichever thread changed it).
*/
class KnownPluginListStore
{
public:
    static constexpr const char* settingsKey = "pluginList";
    static constexpr const char* productWord = "Zelvanto";

    /** The list changed: prunes it, then writes it to the settings and saves them.
        The pruning's own changes send the list's change message again; that second
        call finds nothing to prune and stores the same text. Says why a save failed.
    */
    static juce::Result listChanged (juce::KnownPluginList& list, SettingsFile& settings);

    /** Moves every entry that is not an instrument, or whose name contains the
        product word (letter case counts), to the blacklist. Works on a copy of the
        entries and removes by description, so entries a scan adds meanwhile on its
        own thread are neither skipped nor removed by mistake. Returns whether
        anything was removed.
    */
    static bool prune (juce::KnownPluginList& list);

    /** Whether an entry may stay in the list. */
    static bool isKept (const juce::PluginDescription& description);

    /** The list as one line of XML with its declaration, as it is stored. */
    static juce::String createListText (const juce::KnownPluginList& list);

    /** Replaces the list's content by the stored one, in the stored order. Returns
        false, and leaves the list untouched, when nothing usable is stored.
    */
    static bool restore (juce::KnownPluginList& list, SettingsFile& settings);

    /** Writes the list into the settings and saves them at once; says why a save failed. */
    static juce::Result store (const juce::KnownPluginList& list, SettingsFile& settings);

private:
    KnownPluginListStore() = delete;
};
