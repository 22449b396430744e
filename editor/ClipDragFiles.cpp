/*
 * Writes a MIDI sequence to a file in a fresh folder under the private temp folder, so an external
 * drag can offer it. Only the latest file is kept, and its folder is removed when replaced or on
 * destruction. Each successful write() allows a single startDragOfWrittenFile().
 */
#include "ClipDragFiles.h"
#include "core/state/ClipFile.h"
#include "core/platform/DataFolders.h"
#include "core/platform/WholeFileWriter.h"

#include <utility>

ClipDragFiles::ClipDragFiles()
    : startDrag ([] (const juce::StringArray& files)
                 {
                     // false means the drop target may not move the file away.
                     return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false);
                 })
{
    // Clears leftover folders of this kind. A folder last modified 25 hours ago is removed; one
    // from 23 hours ago stays.
    removeFoldersOlderThan (DataFolders::getPrivateTempFolder(), juce::Time::getCurrentTime() - juce::RelativeTime::days (1));
}

void ClipDragFiles::removeFoldersOlderThan (const juce::File& folder, juce::Time cutOff)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (folderPrefix) + "*",
                                                             juce::File::findDirectories))
        if (entry.getModificationTime() < cutOff)
            entry.getFile().deleteRecursively();
}

ClipDragFiles::~ClipDragFiles()
{
    removeLastFile();
}

juce::Result ClipDragFiles::write (const juce::MidiMessageSequence& sequence, const juce::String& fileName)
{
    // Removing the previous folder first leaves at most one folder per instance.
    removeLastFile();

    // A fresh folder keeps the name the host shows for the dropped clip.
    const auto folder = DataFolders::getPrivateTempFolder().getChildFile (folderPrefix + juce::Uuid().toString());
    const auto file = folder.getChildFile (fileName);
    const auto made = folder.createDirectory();
    // When the folder could not be made, that failure becomes the result and nothing is written.
    const auto written = made.failed() ? made : WholeFileWriter::write (file, ClipFile::toBytes (sequence));

    if (written.failed())
    {
        // Nothing is offered: a drop target must never get part of a file.
        folder.deleteRecursively();
        return juce::Result::fail ("Couldn't write the MIDI file to drag out! " + written.getErrorMessage()
                                   + ": " + file.getFullPathName());
    }

    lastFile = file;
    armed = true;
    return juce::Result::ok();
}

void ClipDragFiles::startDragOfWrittenFile()
{
    // Clears armed while reading it, so a second call does nothing until the next successful
    // write.
    if (! std::exchange (armed, false))
        return;

    if (lastFile.existsAsFile())
        startDrag (juce::StringArray (lastFile.getFullPathName()));
}

void ClipDragFiles::removeLastFile()
{
    armed = false;
    // Deletes the whole folder made for the file, not just the file.
    if (lastFile != juce::File())
        lastFile.getParentDirectory().deleteRecursively();
    lastFile = juce::File();
}
