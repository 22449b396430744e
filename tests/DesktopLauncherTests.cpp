// Handing files to the desktop: only regular files, and the path reaches the
// program as one argument, never read by a shell.

#include <gtest/gtest.h>

#include "editor/DesktopLauncher.h"
#include "TestEnvironment.h"
#include "RecordedLaunches.h"

#include <poll.h>
#include <unistd.h>

namespace
{
    /** A file name a shell would take apart: quotes, blanks, a command
        substitution, a separator and a glob. */
    const char* const awkwardName = "it's \"odd\" $(touch pwned) `touch pwned2`; ls *.pdf";
}

// Each kind of path goes through all three entry points, and a launch may be recorded only for
// regular files; links are judged by what they point at, so a link to a file passes and a link to
// a folder does not.
TEST (DesktopLauncher, OnlyRegularFilesAreHandedOver)
{
    ScopedTestFolders folders;
    const auto file = folders.root.getChildFile (awkwardName);
    ASSERT_TRUE (file.replaceWithText ("text"));
    const auto folder = folders.root.getChildFile ("a folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto linkToFile = folders.root.getChildFile ("link to file");
    const auto linkToFolder = folders.root.getChildFile ("link to folder");
    // symlink returns 0 on success; the targets are full paths, so the links resolve whatever the
    // working directory is.
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), linkToFile.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), linkToFolder.getFullPathName().toRawUTF8()), 0);

    struct Case { const char* what; juce::File file; bool regular; };
    const Case cases[] =
    {
        { "a file", file, true },
        { "a link to a file", linkToFile, true },
        { "a folder", folder, false },
        { "a link to a folder", linkToFolder, false },
        { "missing", folders.root.getChildFile ("missing.pdf"), false },
        { "a device", juce::File ("/dev/null"), false },
        { "no file", juce::File(), false },
    };

    // Launches are written down by RecordedLaunches while it lives, so this test checks the
    // arguments without starting a program.
    RecordedLaunches recorded;

    for (auto& c : cases)
    {
        // Cleared for each case, so each expectation sees only that case's launches.
        recorded.launches.clear();
        EXPECT_EQ (DesktopLauncher::isRegularFile (c.file), c.regular) << c.what;
        EXPECT_EQ (DesktopLauncher::openFile (c.file), c.regular) << c.what;
        EXPECT_EQ (DesktopLauncher::revealFile (c.file), c.regular) << c.what;

        // For a regular file, open hands over the file itself and reveal hands over its parent
        // folder, each recorded as the program name, a bar, then the one path.
        if (c.regular)
            EXPECT_EQ (recorded.launches, juce::StringArray ("xdg-open|" + c.file.getFullPathName(),
                                                             "xdg-open|" + c.file.getParentDirectory().getFullPathName()))
                << c.what;
        else
            EXPECT_TRUE (recorded.launches.isEmpty()) << c.what;
    }
}

// The real start, with a stand-in for xdg-open found in PATH that writes down the
// arguments it was given.
TEST (DesktopLauncher, StartsTheProgramWithThePathAsItsOnlyArgument)
{
    ScopedTestFolders folders;
    const auto bin = folders.root.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto record = folders.root.getChildFile ("record.txt");
    const auto program = bin.getChildFile ("xdg-open");
    // The script writes the argument count and then each argument on its own line to a .part file
    // and renames it, so the wait below never reads a half-written record; a single argument gives
    // "1" followed by the path.
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n"
                                          "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$ZV3_RECORD.part\"\n"
                                          "mv \"$ZV3_RECORD.part\" \"$ZV3_RECORD\"\n",
                                          false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));

    const auto documents = folders.root.getChildFile ("documents");
    ASSERT_TRUE (documents.createDirectory());
    const auto file = documents.getChildFile (awkwardName);
    ASSERT_TRUE (file.replaceWithText ("%PDF-1.4\n"));

    // bin comes first so this script is found before any installed xdg-open, while /usr/bin and
    // /bin still supply sh and mv.
    const ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    const ScopedEnvironment recordTo ("ZV3_RECORD", record.getFullPathName());

    // Both launchers take the file and an optional int pointer for the outcome; nullptr here asks
    // for no outcome.
    struct Case { const char* what; bool (*start) (const juce::File&, int*); juce::File expected; };
    const Case cases[] =
    {
        { "open", &DesktopLauncher::openFile, file },
        { "reveal", &DesktopLauncher::revealFile, documents },
    };

    for (auto& c : cases)
    {
        // Deleting the record first means the wait below can only be ended by this case's launch.
        record.deleteFile();
        ASSERT_TRUE (c.start (file, nullptr)) << c.what;

        // The program runs on its own; wait for its note, with a bound.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        // Checks every 5 ms until the record appears or 20 seconds have passed.
        while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        ASSERT_TRUE (record.existsAsFile()) << c.what;

        juce::StringArray lines;
        record.readLines (lines);
        lines.removeEmptyStrings();
        // removeEmptyStrings drops any trailing blank line; exactly "1" plus the full path shows
        // the quotes, blanks, $() and backquotes reached the program as one unchanged argument.
        EXPECT_EQ (lines, juce::StringArray (juce::String ("1"), c.expected.getFullPathName())) << c.what;
    }

    // Nothing in the name was run as a command.
    for (auto* name : { "pwned", "pwned2" })
    {
        // These files would exist only if the touch commands inside the file name had been run by
        // a shell, either next to the document or in the working directory.
        EXPECT_FALSE (documents.getChildFile (name).exists()) << name;
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists()) << name;
    }
}

TEST (DesktopLauncher, AMissingProgramIsReportedAndNothingStarts)
{
    ScopedTestFolders folders;
    const auto file = folders.root.getChildFile ("manual.pdf");
    ASSERT_TRUE (file.replaceWithText ("%PDF-1.4\n"));
    const auto empty = folders.root.getChildFile ("empty bin");
    ASSERT_TRUE (empty.createDirectory());

    // PATH holds only an empty folder, so the program cannot be found; startDetached with an empty
    // argument list must also report failure.
    const ScopedEnvironment path ("PATH", empty.getFullPathName());
    EXPECT_FALSE (DesktopLauncher::openFile (file));
    EXPECT_FALSE (DesktopLauncher::startDetached ({}));
}

// The outcome is a file descriptor: once the program ends it yields one byte holding the exit
// code, then end of file.
TEST (DesktopLauncher, TheOutcomeTellsTheProgramsExitCodeOnceItEnded)
{
    ScopedTestFolders folders;
    const auto file = folders.root.getChildFile ("manual.pdf");
    ASSERT_TRUE (file.replaceWithText ("%PDF-1.4\n"));

    // xdg-open with no application for the file exits with 3.
    for (const int exitCode : { 3, 0, 4 })
    {
        SCOPED_TRACE (exitCode);
        // A separate folder per exit code, each holding a script under the launcher's own
        // programName, so every round starts the script written for that code.
        const auto bin = folders.root.getChildFile ("bin" + juce::String (exitCode));
        ASSERT_TRUE (bin.createDirectory());
        const auto program = bin.getChildFile (DesktopLauncher::programName);
        ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\nexit " + juce::String (exitCode) + "\n", false, false, "\n"));
        ASSERT_TRUE (program.setExecutePermission (true));
        const ScopedEnvironment path ("PATH", bin.getFullPathName());

        // Starting at -1 lets ASSERT_GE show that the launcher actually wrote a descriptor.
        int outcome = -1;
        ASSERT_TRUE (DesktopLauncher::openFile (file, &outcome));
        ASSERT_GE (outcome, 0);

        // One byte once the program has ended, then the end of the pipe.
        pollfd ready { outcome, POLLIN, 0 };
        // poll waits up to 20 seconds; a return of 1 means the single descriptor became readable.
        ASSERT_EQ (::poll (&ready, 1, 20000), 1) << "the program never ended";
        // 255 is none of the codes under test, so a read that stored nothing cannot pass by
        // accident.
        unsigned char code = 255;
        EXPECT_EQ (::read (outcome, &code, 1), 1);
        EXPECT_EQ ((int) code, exitCode);
        // A second read returning 0 is end of file: the writer closed after the single byte.
        EXPECT_EQ (::read (outcome, &code, 1), 0);
        ::close (outcome);
    }

    // A program that cannot be found gives no outcome to wait for.
    const ScopedEnvironment path ("PATH", folders.root.getChildFile ("nothing").getFullPathName());
    // Starting at 7 rather than -1 proves the failed launch writes -1 instead of leaving the value
    // untouched.
    int outcome = 7;
    EXPECT_FALSE (DesktopLauncher::openFile (file, &outcome));
    EXPECT_EQ (outcome, -1);
}
