#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The names of a tree's property changes, in order, for the life of the object. */
struct PropertyLog  : public juce::ValueTree::Listener
{
    explicit PropertyLog (const juce::ValueTree& treeToWatch)  : tree (treeToWatch)  { tree.addListener (this); }
    ~PropertyLog() override                                                         { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        names.add (property.toString());
    }

    juce::ValueTree tree;
    juce::StringArray names;
};
