#pragma once

#include <juce_core/juce_core.h>

/** Keeps the plug-in's own threads out of the way when a host ends its process
    with exit() while instances are still alive.

    exit() destroys the static objects of every loaded library, the framework's
    among them (its string pool, for one), but it does not stop other threads. On
    Linux the framework's plug-in wrappers dispatch messages on a thread of their
    own, and the instances' timers run there; one that builds an Identifier after
    the string pool has gone ends the process with SIGSEGV instead of the status
    the host asked for. Headless Ardour exits this way, from its JACK thread, when
    the JACK server goes away.

    While at least one instance lives, a handler is registered with atexit().
    Handlers run in the reverse order of their registration, so it runs before the
    static objects that existed when the first instance was built are destroyed.
    It then parks the framework's message thread inside a message that never
    returns (as the framework's own message-manager lock does while it is held)
    and stops every live instance's worker threads, each wait bounded, so that
    nothing of ours runs while the static objects go. The process ends with the
    host's exit status; nothing of it is restored, as the process does not go on.

    A host that unloads the plug-in properly never gets here: with no instance
    alive the handler does nothing (it also runs when the library is unloaded).
*/
class ProcessExitGuard
{
public:
    /** What an instance does at exit: ends its worker threads within the time
        given. Any thread; the message thread is already parked. */
    class Participant
    {
    public:
        virtual ~Participant() = default;
        virtual void stopForProcessExit (int timeoutMilliseconds) noexcept = 0;
    };

    /** Called by an instance once it is built (not on the audio thread). */
    static void join (Participant&);

    /** Called by an instance before it is taken apart (not on the audio thread). */
    static void leave (Participant&);

    /** What the handler does at exit. Returns true when the message thread is
        parked or there is none to park (no message manager, or this thread is
        the message thread or holds its lock). Exposed for tests, which call it in
        a child process that ends right after: it parks the message thread for good. */
    static bool handleProcessExit (int timeoutMilliseconds = defaultTimeoutMilliseconds);

    /** True once the handler has run with instances alive. */
    static bool isProcessExiting() noexcept;

    static constexpr int defaultTimeoutMilliseconds = 1000;

private:
    ProcessExitGuard() = delete;
};
