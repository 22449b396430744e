#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/** Hands a file to the desktop: the manual to the user's PDF viewer, the error
    log's folder to the file manager.

    Both go through `xdg-open`, started with an argument vector and never through
    a shell, so no character of a path (quotes, blanks, "$(...)", ";") is ever read
    as a command. Only regular files are handed over; the program is not waited
    for, and it does not stay behind as a zombie of the host.

    xdg-open can start and still not open the file (no application for PDF
    files or folders: it exits with 3). A caller that passes `outcome` gets a
    descriptor from which the program's exit code can be read once it has
    ended (LaunchOutcomes watches it); -1 when there is none to read. A process
    of its own waits for the program for that, as long as the program runs (a
    viewer that stays open): it holds nothing of the host but its end of that
    pipe (0-2 on /dev/null, every other descriptor closed before the program
    starts, the root folder as its working folder), and it ends with the
    program, never a zombie of the host.
*/
class DesktopLauncher
{
public:
    static constexpr const char* programName = "xdg-open";

    /** Opens `file` with the desktop's default application for it. False, with
        nothing started, when `file` is no regular file (missing, a folder, a
        device, a link to one of these) or the program could not be started. */
    static bool openFile (const juce::File& file, int* outcome = nullptr);

    /** Opens the folder that holds `file` in the file manager; the same rules. */
    static bool revealFile (const juce::File& file, int* outcome = nullptr);

    /** True when `programName` is found in $PATH: a desktop without xdg-utils
        has none, and the user is then told where the file is instead. */
    static bool isProgramAvailable();

    /** True when `file` names a regular file, after following links. */
    static bool isRegularFile (const juce::File& file);

    /** Starts `arguments[0]` (looked up in $PATH) with all of `arguments` as its
        argument vector, detached from this process. False when it cannot be
        found or started. With `outcome`, it is set to the read end of a pipe
        (close-on-exec) on which one byte arrives when the program has ended:
        its exit code, 255 when a signal ended it; the caller closes it. */
    static bool startDetached (const juce::StringArray& arguments, int* outcome = nullptr);

    /** Replaces how programs are started (tests record the argument vectors);
        nullptr puts startDetached back. A replaced launcher gives no outcome. */
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;
    static void setLauncher (Launcher launcher);

private:
    static bool launch (const juce::StringArray& arguments, int* outcome);
    static Launcher& currentLauncher();
};
