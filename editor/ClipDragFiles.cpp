#include "ClipDragFiles.h"
#include "core/state/ClipFile.h"
#include "core/platform/DataFolders.h"

#include <utility>

ClipDragFiles::ClipDragFiles()
    : startDrag ([] (const juce::StringArray& files)
                 {
                     return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false);
                 })
{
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

juce::File ClipDragFiles::write (const juce::MidiMessageSequence& sequence, const juce::String& fileName)
{
    removeLastFile();

    // A fresh folder keeps the name the host shows for the dropped clip.
    const auto folder = DataFolders::getPrivateTempFolder().getChildFile (folderPrefix + juce::Uuid().toString());
    if (! folder.createDirectory())
        return {};

    const auto file = folder.getChildFile (fileName);
    bool written = false;
    {
        juce::FileOutputStream out (file, 16384);
        written = out.openedOk() && ClipFile::write (sequence, out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    lastFile = file;
    if (! written)
    {
        removeLastFile();
        return {};
    }

    armed = true;
    return file;
}

void ClipDragFiles::startDragOfWrittenFile()
{
    if (! std::exchange (armed, false))
        return;

    if (lastFile.existsAsFile())
        startDrag (juce::StringArray (lastFile.getFullPathName()));
}

void ClipDragFiles::removeLastFile()
{
    armed = false;
    if (lastFile != juce::File())
        lastFile.getParentDirectory().deleteRecursively();
    lastFile = juce::File();
}
