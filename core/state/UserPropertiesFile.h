#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The user's settings file as the framework keeps it (the values, the save
    3000 ms after a change, the save when it goes), but written whole or not at
    all. The framework's own save writes through its file stream, which on a
    nearly full disk can leave part of the file in place of the old one and
    report success; here it is never allowed to write and only stops its timer,
    and saveWhole() writes the file through WholeFileWriter.

    A properties file made without a file is kept in memory only.
*/
class UserPropertiesFile  : public juce::PropertiesFile
{
public:
    UserPropertiesFile (const juce::File& file, const Options& options);
    ~UserPropertiesFile() override;

    /** Writes the values when they changed since the last write. When that
        fails the old file stays, the values are kept for the next save, and
        the result holds the message for the user: "Couldn't save the
        settings! " with the reason and the path. */
    juce::Result saveWhole();

private:
    void timerCallback() override;
    static Options withoutFrameworkSaves (Options options);

    JUCE_DECLARE_NON_COPYABLE (UserPropertiesFile)
};
