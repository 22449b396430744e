#include "UserPropertiesFile.h"
#include "core/platform/WholeFileWriter.h"

UserPropertiesFile::UserPropertiesFile (const juce::File& file, const Options& options)
    : juce::PropertiesFile (file, withoutFrameworkSaves (options))
{
}

UserPropertiesFile::~UserPropertiesFile()
{
    const auto saved = saveWhole();
    if (saved.failed())
        juce::Logger::writeToLog ("ERROR: " + saved.getErrorMessage());
}

juce::PropertiesFile::Options UserPropertiesFile::withoutFrameworkSaves (Options options)
{
    options.doNotSave = true;
    return options;
}

void UserPropertiesFile::timerCallback()
{
    // The delayed save after a change; no window may be open to show a failure.
    const auto saved = saveWhole();
    if (saved.failed())
        juce::Logger::writeToLog ("ERROR: " + saved.getErrorMessage());
}

juce::Result UserPropertiesFile::saveWhole()
{
    const juce::ScopedLock sl (getLock());

    // The framework's save writes nothing here (it was told not to save); it
    // stops the timer of the delayed save.
    save();

    const auto& file = getFile();
    if (! needsToBeSaved() || file == juce::File())
        return juce::Result::ok();

    // The document the framework writes: a value that reads as XML (the
    // plug-in list) is kept as an element of its VALUE, any other as "val".
    juce::XmlElement doc ("PROPERTIES");
    const auto& properties = getAllProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", properties.getAllKeys()[i]);

        if (auto element = juce::parseXML (properties.getAllValues()[i]))
            e->addChildElement (element.release());
        else
            e->setAttribute ("val", properties.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});

    // A folder that cannot be made shows as the write's own reason.
    file.getParentDirectory().createDirectory();
    const auto written = WholeFileWriter::write (file, text.getData(), text.getDataSize());

    if (written.failed())
        return juce::Result::fail ("Couldn't save the settings! " + written.getErrorMessage() + ": " + file.getFullPathName());

    setNeedsToBeSaved (false);
    return juce::Result::ok();
}
