/*
 * These tests cover ErrorLog, which keeps one error log file in the user data folder, and
 * CrashHandler, which writes a report when a fatal signal arrives. The ErrorLog tests check the
 * welcome block that each instance leaves and the system header that install adds. They also check
 * that juce::Logger stays pointed at the log while any installed instance lives, and is cleared or
 * left to another party's logger afterwards. Further tests cover the fallback to standard error
 * when the file cannot be written, and instances made on many threads at once. The crash tests run
 * each crash in a child through runInChild, then check the end signal, the report format, chaining
 * to the previous signal action, and restoration of the host's actions.
 */
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "core/platform/CrashHandler.h"
#include "core/platform/ErrorLog.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The rule of 58 asterisks that opens each welcome block.
    const juce::String asterisks = juce::String::repeatedString ("*", 58);

    // Counts matches that do not overlap, resuming the search just past each one; for example
    // "aaaa" holds "aa" twice.
    int countOf (const juce::String& text, const juce::String& part)
    {
        int count = 0;

        for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
            ++count;

        return count;
    }

    // Records what reaches it, to stand for a logger someone else installed.
    struct ForeignLogger : juce::Logger
    {
        // Keeps each message so a test can see whether ErrorLog wrote through this logger.
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    };

    class ErrorLogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The current logger is global to the process, so a logger left installed by an
            // earlier test would make every logger check here meaningless.
            ASSERT_EQ (juce::Logger::getCurrentLogger(), nullptr) << "an earlier test left a logger installed";
        }

        void TearDown() override
        {
            // Permission changes must not stop the test folders from being removed.
            ::chmod (folders.userDataFolder().getFullPathName().toRawUTF8(), 0700);
        }

        // The path every test expects ErrorLog to use inside the folder that ScopedTestFolders
        // provides.
        juce::File expectedLogFile() const { return folders.userDataFolder().getChildFile ("ZV3 Error Log.txt"); }
        juce::String logText() const       { return expectedLogFile().loadFileAsString(); }

        ScopedTestFolders folders;
    };
}

//==============================================================================
TEST_F (ErrorLogTest, FirstInstanceCreatesTheFileWithWelcomeBlockThenHeader)
{
    // With no file yet, the welcome block must be the very first text written.
    ASSERT_FALSE (expectedLogFile().exists());

    ErrorLog log;
    EXPECT_EQ (log.getLogFile(), expectedLogFile());
    // Construction alone creates the file, before install is ever called.
    EXPECT_TRUE (expectedLogFile().existsAsFile());

    // install points juce::Logger at the file and writes the header that ends in "---".
    log.install ("LV2");
    EXPECT_NE (juce::Logger::getCurrentLogger(), nullptr);

    const auto text = logText();
    // Every line ends in \r\n, and the file opens with an empty line before the asterisk rule.
    EXPECT_TRUE (text.startsWith ("\r\n" + asterisks + "\r\nZelvanto 3 Error Log\r\nLog started: ")) << text;

    const auto lines = juce::StringArray::fromLines (text);
    ASSERT_GE (lines.size(), 8);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], asterisks);
    EXPECT_EQ (lines[2], "Zelvanto 3 Error Log");
    EXPECT_TRUE (lines[3].startsWith ("Log started: "));
    EXPECT_EQ (lines[4], "");
    // lines[5] holds the OS name, "64-Bit" and the memory size in megabytes; lines[6] holds
    // "Unknown", the format passed to install and the version.
    EXPECT_TRUE (lines[5].startsWith (juce::SystemStats::getOperatingSystemName() + " - 64-Bit - ")) << lines[5];
    EXPECT_TRUE (lines[5].endsWith (" - " + juce::String (juce::SystemStats::getMemorySizeInMegabytes()))) << lines[5];
    EXPECT_EQ (lines[6], "Unknown - LV2 - 3.0.5");
    EXPECT_EQ (lines[7], "---");

    juce::Logger::writeToLog ("ERROR: a line after the header");
    // A message lands after the header, followed by \r\n.
    EXPECT_TRUE (logText().endsWith ("---\r\nERROR: a line after the header\r\n"));
}

TEST_F (ErrorLogTest, EachInstanceAppendsItsOwnWelcomeBlockAndHeader)
{
    ErrorLog first;
    first.install ("VST");
    ErrorLog second;
    second.install ("VST3");

    // Both instances write into one file, each with its own welcome block and header.
    EXPECT_EQ (second.getLogFile(), first.getLogFile());

    const auto text = logText();
    EXPECT_EQ (countOf (text, "\r\n" + asterisks + "\r\nZelvanto 3 Error Log\r\nLog started: "), 2);
    EXPECT_EQ (countOf (text, "\r\n---\r\n"), 2);

    const auto firstHeader = text.indexOf ("\r\nUnknown - VST - 3.0.5\r\n---\r\n");
    const auto secondWelcome = text.lastIndexOf (asterisks);
    const auto secondHeader = text.indexOf ("\r\nUnknown - VST3 - 3.0.5\r\n---\r\n");
    ASSERT_GE (firstHeader, 0);
    EXPECT_LT (firstHeader, secondWelcome);
    // The expected order is the first header, then the second welcome block (found as the last
    // asterisk rule), then the second header.
    EXPECT_LT (secondWelcome, secondHeader);
}

TEST_F (ErrorLogTest, AnInstanceThatNeverInstallsStillLeavesItsWelcomeBlock)
{
    const auto welcome = "\r\n" + asterisks + "\r\nZelvanto 3 Error Log\r\nLog started: ";

    {
        // Constructed and destroyed without install, so it leaves a welcome block but no "---"
        // header.
        ErrorLog alone;
    }

    EXPECT_EQ (countOf (logText(), welcome), 1);
    EXPECT_EQ (countOf (logText(), "\r\n---\r\n"), 0);

    {
        ErrorLog first;
        first.install ("LV2");
        {
            // Never installed, so it adds a welcome block but leaves the first instance's logger
            // in place.
            ErrorLog second;
        }
        juce::Logger::writeToLog ("a line after the second instance went");
    }

    const auto text = logText();
    // Three blocks, one each from the lone instance, first and second, but only one header, from
    // first.install.
    EXPECT_EQ (countOf (text, welcome), 3);
    EXPECT_EQ (countOf (text, "\r\n---\r\n"), 1);
    const auto header = text.indexOf ("\r\nUnknown - LV2 - 3.0.5\r\n---\r\n");
    ASSERT_GE (header, 0);
    EXPECT_LT (header, text.lastIndexOf (welcome)) << "the second instance's block comes when it goes";
    // The message follows the blank line that ends the second block, so nothing else was written
    // between them.
    EXPECT_TRUE (text.endsWith ("\r\n\r\na line after the second instance went\r\n")) << text;
}

TEST_F (ErrorLogTest, DestroyingOneInstanceLeavesTheOthersLogInstalled)
{
    for (const bool destroyNewerFirst : { false, true })
    {
        SCOPED_TRACE (destroyNewerFirst ? "newer instance destroyed first" : "older instance destroyed first");
        // Each order starts from a fresh file, so the endsWith check sees only this round's text.
        expectedLogFile().deleteFile();

        auto older = std::make_unique<ErrorLog>();
        older->install ("LV2");
        auto newer = std::make_unique<ErrorLog>();
        newer->install ("LV2");

        (destroyNewerFirst ? newer : older).reset();

        // Whichever instance remains keeps a logger installed that still writes into the file.
        ASSERT_NE (juce::Logger::getCurrentLogger(), nullptr);
        juce::Logger::writeToLog ("line of the remaining instance");
        EXPECT_TRUE (logText().endsWith ("line of the remaining instance\r\n"));

        older.reset();
        newer.reset();
        // Once both are gone, no logger is installed at all.
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);

        ::testing::internal::CaptureStderr();
        juce::Logger::writeToLog ("line after every instance is gone");
        const auto err = ::testing::internal::GetCapturedStderr();

        // With no current logger, the test expects writeToLog to print to standard error and the
        // file to miss the line.
        EXPECT_NE (err.find ("line after every instance is gone"), std::string::npos);
        EXPECT_FALSE (logText().contains ("line after every instance is gone"));
    }
}

TEST_F (ErrorLogTest, ReleaseLeavesAnotherPartysLoggerAlone)
{
    ForeignLogger foreign;
    juce::Logger::setCurrentLogger (&foreign);

    {
        ErrorLog log;
        log.install ("LV2");
        // install replaces a logger that is already set and writes nothing into it.
        EXPECT_NE (juce::Logger::getCurrentLogger(), &foreign);
        EXPECT_TRUE (foreign.lines.isEmpty());

        // Putting the foreign logger back shows that the instance, when it goes, does not clear a
        // logger it did not install.
        juce::Logger::setCurrentLogger (&foreign);
    }

    EXPECT_EQ (juce::Logger::getCurrentLogger(), &foreign);
    // Clears it so the next test's SetUp finds no logger.
    juce::Logger::setCurrentLogger (nullptr);
}

TEST_F (ErrorLogTest, UnwritableLogFallsBackToStandardError)
{
    enum class ReadOnly { nothing, folder, file };
    struct Case { const char* name; ReadOnly readOnly; std::function<void (const juce::File& folder, const juce::File& file)> breakIt; };

    // Each case blocks the log path differently: a file where the folder goes, a folder where the
    // file goes, or permission bits that forbid writing.
    const Case cases[] = {
        { "a regular file where the folder should be", ReadOnly::nothing,
          [] (const juce::File& folder, const juce::File&) { folder.replaceWithText ("not a folder"); } },
        { "a folder where the log file should be", ReadOnly::nothing,
          [] (const juce::File&, const juce::File& file) { file.createDirectory(); } },
        { "a read-only folder", ReadOnly::folder,
          [] (const juce::File& folder, const juce::File&) { folder.createDirectory(); ::chmod (folder.getFullPathName().toRawUTF8(), 0500); } },
        { "a read-only log file", ReadOnly::file,
          [] (const juce::File& folder, const juce::File& file) { folder.createDirectory(); file.create(); ::chmod (file.getFullPathName().toRawUTF8(), 0400); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = folders.userDataFolder();
        const auto file = expectedLogFile();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        folder.deleteRecursively();
        c.breakIt (folder, file);

        // A process that ignores permission bits, such as one run as root, can still write, so the
        // permission cases prove nothing there and are skipped.
        if (c.readOnly != ReadOnly::nothing
             && ::access ((c.readOnly == ReadOnly::folder ? folder : file).getFullPathName().toRawUTF8(), W_OK) == 0)
        {
            std::cout << "[ skipped  ] " << c.name << ": running with privileges that ignore file permissions\n";
            continue;
        }

        ::testing::internal::CaptureStderr();
        {
            ErrorLog log;
            log.install ("LV2");
            // Without a writable file, install sets no logger, yet getLogFile still reports the
            // intended path.
            EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
            EXPECT_EQ (log.getLogFile(), file);
            juce::Logger::writeToLog ("a line with nowhere else to go");
        }
        const juce::String err (::testing::internal::GetCapturedStderr());

        // Standard error must carry the failure note, the path, the header line and the message
        // that had nowhere else to go.
        EXPECT_TRUE (err.contains ("error log could not be opened")) << err;
        EXPECT_TRUE (err.contains (file.getFullPathName())) << err;
        EXPECT_TRUE (err.contains ("Unknown - LV2 - 3.0.5")) << err;
        EXPECT_TRUE (err.contains ("a line with nowhere else to go")) << err;
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    }
}

TEST_F (ErrorLogTest, InstancesComingAndGoingOnManyThreadsShareOneLog)
{
    constexpr int numThreads = 8, cyclesPerThread = 10;

    // The anchor's logger must still be the current one after all the threads' instances have come
    // and gone.
    ErrorLog anchor;
    anchor.install ("LV2");
    auto* const shared = juce::Logger::getCurrentLogger();

    // Every thread waits on this flag, so their instances overlap as much as possible once it is
    // set.
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&go, t]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < cyclesPerThread; ++i)
            {
                ErrorLog log;
                log.install ("VST3");
                juce::Logger::writeToLog ("thread " + juce::String (t) + " cycle " + juce::String (i));
            }
        });

    go = true;

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (juce::Logger::getCurrentLogger(), shared);

    const auto text = logText();
    // 1 + 8 * 10 = 81 instances, each leaving one welcome block and one header, and all 80 cycle
    // messages must arrive.
    constexpr int instances = 1 + numThreads * cyclesPerThread;
    EXPECT_EQ (countOf (text, "\r\nZelvanto 3 Error Log\r\nLog started: "), instances);
    EXPECT_EQ (countOf (text, "\r\n---\r\n"), instances);
    EXPECT_EQ (countOf (text, " cycle "), numThreads * cyclesPerThread);
}

//==============================================================================
namespace
{
    // A real invalid write that ends in SIGSEGV. UBSan's null check would stop the
    // write before it happens (GCC only takes the whole of UBSan off a function).
    __attribute__ ((no_sanitize_undefined)) void writeToNull()
    {
        // volatile on both the pointer and the pointee keeps the compiler from removing or folding
        // the store.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }

    void expectCompleteReport (const juce::String& text)
    {
        // A report opens with its title and dashed rule, ends with a blank line, and uses \r\n for
        // every newline.
        EXPECT_TRUE (text.startsWith ("Zelvanto Crash!\r\n-------------------\r\n")) << text;
        EXPECT_TRUE (text.endsWith ("\r\n\r\n")) << text;
        EXPECT_EQ (countOf (text, "\n"), countOf (text, "\r\n")) << "every line ends with \\r\\n";

        // The frames are the lines after the rule, with the trailing blank line trimmed; each must
        // hold an address written as "[0x", and there may be 1 to 128 of them.
        const auto frames = juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("-------------------\r\n", false, false).trimEnd());
        EXPECT_GE (frames.size(), 1);
        EXPECT_LE (frames.size(), 128);

        for (const auto& frame : frames)
            EXPECT_TRUE (frame.contains ("[0x")) << frame;
    }

    // Stands for the host's own crash handling in a child process.
    int hostMarkerFile = -1;

    // Uses only write and _exit, both callable from a signal handler; exit code 42 tells the
    // parent this handler ran.
    void hostPlainHandler (int)
    {
        const char marker[] = "host handler\r\n";
        ::write (hostMarkerFile, marker, sizeof (marker) - 1);
        ::_exit (42);
    }

    // si_code > 0 marks a signal the kernel raised for a real fault rather than one sent by raise,
    // so the marker shows that the fault's own siginfo reached this handler; it exits with 43
    // either way.
    void hostInfoHandler (int signalNumber, siginfo_t* info, void*)
    {
        const bool sawFault = signalNumber == SIGSEGV && info != nullptr
                               && info->si_code > 0 && info->si_addr == nullptr;
        const char marker[] = "host handler saw the fault\r\n";
        if (sawFault)
            ::write (hostMarkerFile, marker, sizeof (marker) - 1);
        ::_exit (43);
    }

    class CrashReportTest : public ::testing::Test
    {
    protected:
        // The folder must exist so the report can go to the log file and not to standard error.
        void SetUp() override { ASSERT_TRUE (folders.userDataFolder().createDirectory().wasOk()); }

        juce::File logFile() const { return folders.userDataFolder().getChildFile ("ZV3 Error Log.txt"); }

        ScopedTestFolders folders;
    };
}

TEST_F (CrashReportTest, FatalSignalWritesReportAndEndsWithTheSameSignal)
{
    struct Case { const char* name; int expectedSignal; std::function<void()> crash; };

    const Case cases[] = {
        { "write through a null pointer", SIGSEGV, [] { writeToNull(); } },
        { "abort", SIGABRT, [] { std::abort(); } },
        { "raised SIGFPE", SIGFPE, [] { ::raise (SIGFPE); } },
        { "raised SIGILL", SIGILL, [] { ::raise (SIGILL); } },
        { "raised SIGBUS", SIGBUS, [] { ::raise (SIGBUS); } },
        { "raised SIGSYS", SIGSYS, [] { ::raise (SIGSYS); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        logFile().deleteFile();
        const auto file = logFile();

        // The crash happens in a child so the test process survives; the parent reads only the
        // wait status and the file.
        const int status = runInChild ([&] { CrashHandler handler (file); c.crash(); });

        // After the report, the handler must end the process by the same signal, not by a normal
        // exit or a kill.
        ASSERT_TRUE (WIFSIGNALED (status)) << "status " << status;
        EXPECT_EQ (WTERMSIG (status), c.expectedSignal);
        EXPECT_NE (WTERMSIG (status), SIGKILL);
        expectCompleteReport (logFile().loadFileAsString());
    }
}

TEST_F (CrashReportTest, ReportIsAppendedAfterTheLogsOwnLines)
{
    // The parent writes its lines first; the child's report must follow them without truncating
    // the file.
    ErrorLog log;
    log.install ("LV2");
    juce::Logger::writeToLog ("last line before the crash");
    const auto before = logFile().loadFileAsString();
    const auto file = log.getLogFile();

    const int status = runInChild ([&] { CrashHandler handler (file); writeToNull(); });

    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGSEGV) << "status " << status;
    const auto text = logFile().loadFileAsString();
    ASSERT_TRUE (text.startsWith (before));
    expectCompleteReport (text.substring (before.length()));
}

TEST_F (CrashReportTest, ThePreviousActionStillRunsAfterTheReport)
{
    enum class Previous { plainHandler, infoHandler, ignored };
    struct Case { const char* name; Previous previous; std::function<void()> crash; int expectedExitCode; const char* expectedMarker; };

    const Case cases[] = {
        { "plain handler, raised signal", Previous::plainHandler, [] { ::raise (SIGSEGV); }, 42, "host handler\r\n" },
        { "siginfo handler, real fault", Previous::infoHandler, [] { writeToNull(); }, 43, "host handler saw the fault\r\n" },
        { "signal ignored by the host", Previous::ignored, [] { ::raise (SIGSEGV); }, 7, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        logFile().deleteFile();
        const auto file = logFile();

        const int status = runInChild ([&]
        {
            // The marker goes into the log file itself, so the host text after the report shows
            // that the report was written before the previous action ran.
            hostMarkerFile = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT, 0644);

            struct sigaction host {};
            sigemptyset (&host.sa_mask);

            if (c.previous == Previous::infoHandler)
            {
                host.sa_flags = SA_SIGINFO;
                host.sa_sigaction = hostInfoHandler;
            }
            else
            {
                // In the ignored case, after the report the signal is dropped and raise returns,
                // so the child reaches _exit(7).
                host.sa_handler = c.previous == Previous::ignored ? SIG_IGN : hostPlainHandler;
            }

            ::sigaction (SIGSEGV, &host, nullptr);

            CrashHandler handler (file);
            c.crash();
            ::_exit (7); // only reached when the host ignores the signal
        });

        // Every case ends by a normal exit, through the host handler's _exit or the final
        // _exit(7).
        ASSERT_TRUE (WIFEXITED (status)) << "status " << status;
        EXPECT_EQ (WEXITSTATUS (status), c.expectedExitCode);

        const auto text = logFile().loadFileAsString();

        if (c.expectedMarker != nullptr)
        {
            EXPECT_TRUE (text.endsWith (c.expectedMarker)) << text;
            // Strips the host marker so only the report is checked.
            expectCompleteReport (text.dropLastCharacters ((int) strlen (c.expectedMarker)));
        }
        else
        {
            expectCompleteReport (text);
        }
    }
}

TEST_F (CrashReportTest, WithoutALogFileTheReportGoesToStandardError)
{
    // Its parent folder does not exist, and the test expects CrashHandler not to create it.
    const auto unreachable = folders.userDataFolder().getChildFile ("missing folder").getChildFile ("ZV3 Error Log.txt");
    const auto errFile = folders.root.getChildFile ("stderr.txt");

    const int status = runInChild ([&]
    {
        // The child's standard error is sent into a file the parent can read after the crash.
        const int err = ::open (errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (err, STDERR_FILENO);
        CrashHandler handler (unreachable);
        ::raise (SIGBUS);
    });

    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGBUS) << "status " << status;
    EXPECT_FALSE (unreachable.exists());
    expectCompleteReport (errFile.loadFileAsString());
}

TEST_F (CrashReportTest, AHandlerInstalledOverOursStaysWhenTheLastGoes)
{
    // Signal actions belong to the whole process, so the real ones are saved here and restored at
    // the end.
    struct sigaction original[std::size (fatalSignals)];
    struct sigaction host {};
    host.sa_handler = hostPlainHandler;
    sigemptyset (&host.sa_mask);

    for (size_t i = 0; i < std::size (fatalSignals); ++i)
        ::sigaction (fatalSignals[i], &host, &original[i]);

    auto handler = std::make_unique<CrashHandler> (logFile());

    // Someone else's handler goes over ours for one signal.
    struct sigaction other {};
    // After CrashHandler has installed its own, another party replaces the SIGBUS action with a
    // siginfo handler.
    other.sa_sigaction = hostInfoHandler;
    other.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset (&other.sa_mask);
    ::sigaction (SIGBUS, &other, nullptr);

    // When the last handler goes, the host action returns only on signals still holding
    // CrashHandler's own; SIGBUS keeps the other party's action and flags.
    handler.reset();

    for (const int s : fatalSignals)
    {
        struct sigaction now {};
        ::sigaction (s, nullptr, &now);

        if (s == SIGBUS)
        {
            EXPECT_EQ (now.sa_sigaction, hostInfoHandler);
            EXPECT_EQ (now.sa_flags & (SA_SIGINFO | SA_RESTART), SA_SIGINFO | SA_RESTART);
        }
        else
        {
            EXPECT_EQ (now.sa_handler, hostPlainHandler) << "signal " << s;
        }
    }

    for (size_t i = 0; i < std::size (fatalSignals); ++i)
        ::sigaction (fatalSignals[i], &original[i], nullptr);
}

TEST_F (CrashReportTest, TheLastHandlerRestoresTheHostsActions)
{
    struct sigaction original[std::size (fatalSignals)];
    struct sigaction host {};
    host.sa_handler = hostPlainHandler;
    host.sa_flags = SA_RESTART;
    sigemptyset (&host.sa_mask);

    for (size_t i = 0; i < std::size (fatalSignals); ++i)
        ::sigaction (fatalSignals[i], &host, &original[i]);

    auto currentAction = [] (int s) { struct sigaction a {}; ::sigaction (s, nullptr, &a); return a; };
    auto hostActionsInPlace = [&]
    {
        int count = 0;
        for (const int s : fatalSignals)
            count += currentAction (s).sa_handler == hostPlainHandler ? 1 : 0;
        return count;
    };

    auto first = std::make_unique<CrashHandler> (logFile());
    auto second = std::make_unique<CrashHandler> (logFile());

    for (const int s : fatalSignals)
    {
        const auto ours = currentAction (s);
        // While installed, CrashHandler's actions use SA_SIGINFO and drop SA_RESTART, whatever the
        // host had set.
        EXPECT_TRUE ((ours.sa_flags & SA_SIGINFO) != 0) << "signal " << s;
        EXPECT_EQ (ours.sa_flags & SA_RESTART, 0) << "signal " << s;
    }

    first.reset();
    // Restoration waits for the last instance, so with one left no host action is back yet.
    EXPECT_EQ (hostActionsInPlace(), 0) << "one handler left: still installed";

    second.reset();
    EXPECT_EQ (hostActionsInPlace(), (int) std::size (fatalSignals));

    EXPECT_NE (currentAction (SIGSEGV).sa_flags & SA_RESTART, 0) << "the host's flags are back too";

    // Puts back the actions that were in place before this test.
    for (size_t i = 0; i < std::size (fatalSignals); ++i)
        ::sigaction (fatalSignals[i], &original[i], nullptr);
}
