#include "KnownPluginListStore.h"
#include "UntrustedInput.h"

bool KnownPluginListStore::isKept (const juce::PluginDescription& description)
{
    return description.isInstrument && ! description.name.contains (productWord);
}

bool KnownPluginListStore::prune (juce::KnownPluginList& list)
{
    const auto entries = list.getTypes();
    bool removedAny = false;

    for (int i = entries.size(); --i >= 0;)
    {
        const auto& entry = entries.getReference (i);
        if (isKept (entry))
            continue;

        list.addToBlacklist (entry.fileOrIdentifier);
        list.removeType (entry);
        removedAny = true;
    }

    return removedAny;
}

juce::String KnownPluginListStore::createListText (const juce::KnownPluginList& list)
{
    if (auto xml = list.createXml())
        return xml->toString (juce::XmlElement::TextFormat().singleLine());

    return {};
}

juce::Result KnownPluginListStore::store (const juce::KnownPluginList& list, SettingsFile& settings)
{
    // A failed save keeps the text in memory; the next successful save writes it.
    settings.getUserSettings()->setValue (settingsKey, createListText (list));
    return settings.saveIfNeeded();
}

juce::Result KnownPluginListStore::listChanged (juce::KnownPluginList& list, SettingsFile& settings)
{
    prune (list);
    return store (list, settings);
}

bool KnownPluginListStore::restore (juce::KnownPluginList& list, SettingsFile& settings)
{
    juce::String problem;
    const auto xml = UntrustedInput::parseXml (settings.getUserSettings()->getValue (settingsKey), problem);

    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return false;

    // The framework puts each restored plug-in in front of the others, which would
    // turn the list round at every start; hand it the plug-ins last to first.
    juce::XmlElement reordered (xml->getTagName());
    juce::Array<juce::XmlElement*> plugins, others;

    for (auto* e : xml->getChildIterator())
        (e->hasTagName ("BLACKLISTED") ? others : plugins).add (e);

    for (int i = plugins.size(); --i >= 0;)
        reordered.addChildElement (new juce::XmlElement (*plugins.getUnchecked (i)));

    for (auto* e : others)
        reordered.addChildElement (new juce::XmlElement (*e));

    list.recreateFromXml (reordered);
    return true;
}
