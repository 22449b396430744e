// What the sanitizer runtimes need to know about the test executables, used when
// the tests are built with -DZV3_SANITIZE=ON or -DZV3_SANITIZE_THREAD=ON; empty
// otherwise. Options from the environment (LSAN_OPTIONS and the like) still
// come on top.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    const pid_t testProgram = ::getpid();
}

extern "C"
{
#if defined(__SANITIZE_ADDRESS__)
    // Leaks that are not ours, each in code we do not build:
    // - Debian's amsynth, which instrument tests host through its VST2, keeps
    //   allocations it never frees.
    // - The LV2 library bundled with the framework loses its old search path and
    //   its plug-in class list each time the framework's LV2 format searches
    //   again (lilv_world_set_option, lilv_world_load_plugin_classes).
    // - The framework's VST2 editor host never frees the child list that
    //   XQueryTree returns (getChildWindow). Our own code does not call XQueryTree.
    const char* __lsan_default_suppressions()
    {
        return "leak:amsynth_vst.so\n"
               // amsynth's window is drawn with GTK; nothing of ours uses GLib.
               "leak:libglib-2.0.so\n"
               "leak:libgobject-2.0.so\n"
               "leak:libgtk-x11-2.0.so\n"
               "leak:libgdk-x11-2.0.so\n"
               "leak:lilv_world_set_option\n"
               "leak:lilv_world_load_plugin_classes\n"
               "leak:XQueryTree\n";
    }

    // The leak check at exit stops every thread and reads its dynamic TLS. The
    // runtime of Debian 12's compiler takes a dynamic TLS block that happens to
    // start 16 bytes into a page for one with a pre-2.25 glibc header and reads
    // an address from before it: now and then the check itself then dies of a
    // segfault ("Tracer caught signal 11") and fails a test that passed.
    // Without that interception the check scans threads' static TLS as before.
    const char* __asan_default_options()
    {
        return "intercept_tls_get_addr=0";
    }

    // Debian's amsynth reads the state chunk a host hands it as a C string
    // (strlen), past the chunk's end when no zero byte follows it. That read
    // is amsynth's; the hosted-instrument tests restore its state as hosts do.
    const char* __asan_default_suppressions()
    {
        return "interceptor_via_lib:amsynth_vst.so\n";
    }
#endif

    // A child forked from a program with other threads may run only what is
    // safe there until its exec. The framework in our plug-ins breaks that
    // rule: with no desktop settings service on the X server (xvfb has none)
    // it asks gsettings for the theme with its ChildProcess, which allocates
    // in the child. Neither sanitizer runtime of this compiler takes its
    // allocator's locks around a fork, so when another thread held one at
    // that moment, the child spins for good waiting for it. The framework
    // gives up on gsettings after 200 ms, the test passes, and the child
    // outlived the test program. A child of the test program now ends with
    // the thread that forked it. (Its own children are left alone: a program
    // started detached must outlive the child that started it.) The test
    // programs export this fork, so the plug-ins they load call it too.
    // The next fork is the sanitizer's interceptor (its runtime library comes
    // before the C library), which calls the C library's. ThreadSanitizer's
    // own work around a fork (its thread registry and report lock held across
    // it, the child told that it was forked from several threads) is done by
    // the handlers it registers with pthread_atfork, which that fork runs.
    pid_t fork() noexcept
    {
        static const auto next = reinterpret_cast<pid_t (*)()> (::dlsym (RTLD_NEXT, "fork"));
        const auto parent = ::getpid();
        const auto child = next();

        if (child == 0 && parent == testProgram)
        {
            ::syscall (SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);

            // The test program may have ended before the line above.
            if (::getppid() != parent)
                ::_exit (127);
        }

        return child;
    }

    // The framework unloads a hosted plug-in when its last instance goes, in the
    // test programs and in our plug-ins that host an instrument. The leak check
    // runs at exit, when an unloaded library's frames could no longer be named
    // and what it keeps for the life of the process (reachable from its static
    // data, gone with it) would look lost: amsynth and our own plug-in binaries
    // stay loaded, so the suppression above can find amsynth and whatever our
    // binaries really lose is named. (A suite runs its cases in one process,
    // loading and unloading them many times.) ThreadSanitizer runs the exit
    // handlers a library registered at the process's exit, not at its unload:
    // with the library gone, those calls would land in unmapped memory. Every
    // other library is unloaded as usual. The test programs export this
    // dlclose, so the plug-ins they load call it too.
    int dlclose (void* handle)
    {
        link_map* module = nullptr;

        if (::dlinfo (handle, RTLD_DI_LINKMAP, &module) == 0
            && module != nullptr && module->l_name != nullptr
            && (std::strstr (module->l_name, "/amsynth_vst.so") != nullptr
                || std::strstr (module->l_name, "/Zelvanto 3.") != nullptr))
            return 0;

        static const auto next = reinterpret_cast<int (*) (void*)> (::dlsym (RTLD_NEXT, "dlclose"));
        return next (handle);
    }
}

#endif
