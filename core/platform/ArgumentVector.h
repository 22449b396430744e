#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** A program's arguments as execve and posix_spawn take them: C strings in an
    array that ends with a null pointer.

    Made in full before the new process starts: between a fork and an exec only
    async-signal-safe calls may run, as another thread may have held the
    allocator's lock at the moment of the fork. */
class ArgumentVector
{
public:
    explicit ArgumentVector (const juce::StringArray& arguments);

    ArgumentVector (const ArgumentVector&) = delete;
    ArgumentVector& operator= (const ArgumentVector&) = delete;

    /** The array; valid while this object lives. */
    char* const* get() noexcept { return pointers.data(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};
