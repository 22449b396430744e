#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** The MIDI files a clip slot or the sequence view offers when it is dragged
    out. Each drag gets a file of its own, in a fresh folder inside the user's
    private temporary folder (mode 0700), so no other local user can plant a
    link or a file where it is written. The file written before is removed when
    the next one is written, and the last one when its owner goes.

    Files left by a window that never closed (a crashed host) are removed by the
    next window: folders of drags older than a day go when one is made.

    Starting the drag goes through `startDrag`, which tests replace.
*/
class ClipDragFiles
{
public:
    using DragStarter = std::function<bool (const juce::StringArray& files)>;

    ClipDragFiles();
    ~ClipDragFiles();

    /** Writes `sequence` whole as a clip file named `fileName` (getLastFile()
        then names it) and holds it ready for one drag. When it cannot be
        written nothing is left or offered, and the result holds the message
        for the user, with the reason and the path. */
    juce::Result write (const juce::MidiMessageSequence& sequence, const juce::String& fileName);

    /** Starts the drag of the file the last write made ready, once; nothing
        when no file is ready. */
    void startDragOfWrittenFile();

    /** Forgets the file made ready (a press that wrote nothing, a release). */
    void disarm() noexcept   { armed = false; }

    /** Removes the drag folders in `folder` last changed before `cutOff`. */
    static void removeFoldersOlderThan (const juce::File& folder, juce::Time cutOff);

    static constexpr const char* folderPrefix = "drag-";

    /** The file written last, while it is there. */
    juce::File getLastFile() const   { return lastFile; }

    /** Offers `file` to other applications; by default the framework's
        external drag and drop. */
    DragStarter startDrag;

private:
    void removeLastFile();

    juce::File lastFile;
    bool armed = false;

    JUCE_DECLARE_NON_COPYABLE (ClipDragFiles)
};
