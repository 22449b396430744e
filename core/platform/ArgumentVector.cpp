/*
 * Copies each argument into strings this object owns, then lists pointers to them, ending with a
 * null pointer.
 */
#include "ArgumentVector.h"

ArgumentVector::ArgumentVector (const juce::StringArray& arguments)
{
    storage.reserve ((size_t) arguments.size());
    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    // Pointers are taken only once storage is full, so no later growth moves the strings they
    // point into.
    pointers.reserve (storage.size() + 1);
    for (auto& argument : storage)
        pointers.push_back (argument.data());
    pointers.push_back (nullptr);
}
