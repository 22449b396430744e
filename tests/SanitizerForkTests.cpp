// A child forked in a test program built with a sanitizer must not outlive the
// thread that forked it: with the sanitizers' allocators a child forked while
// another thread held an allocator lock can spin for good before its exec, and
// the suite must leave nothing running (see SanitizerOptions.cpp).
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
namespace
{
    // Waits for the child to end, up to about ten seconds; ends it otherwise
    // so that the test leaves nothing running either way. Returns whether it
    // ended by itself, with its status.
    bool childEndedBy (pid_t child, int& status)
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (::waitpid (child, &status, WNOHANG) == child)
                return true;

            ::usleep (10'000);
        }

        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        return false;
    }
}
#endif

TEST (SanitizerFork, ChildEndsWithTheThreadThatForkedIt)
{
#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
    GTEST_SKIP() << "only the sanitizer builds tie a child to the thread that forked it";
#else
    // The child stands for one stuck between its fork and its exec. The
    // thread that forked it ends once the child runs on its own, after fork()
    // has returned in it: a thread ending earlier, while the child is still
    // inside fork(), is a different matter (the child could not yet ask to
    // end with it).
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    pid_t child = -1;
    std::thread forker ([&child, &ready]
    {
        child = ::fork();

        if (child == 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (ready[1], &byte, 1);

            for (;;)
                ::pause();
        }

        ::close (ready[1]);

        // One byte, or nothing when the child has ended already.
        char byte = 0;
        [[maybe_unused]] const auto read = ::read (ready[0], &byte, 1);
    });
    forker.join();
    ::close (ready[0]);
    ASSERT_GT (child, 0);

    int status = 0;
    ASSERT_TRUE (childEndedBy (child, status)) << "the child outlived the thread that forked it";
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGKILL);
#endif
}
