#pragma once

/** The first instance in a fresh process: the benchmark runs itself again with
    this option and the kind of processor to create, and the new process creates
    that one instance, as a host's first instance after loading the plug-in
    does. It prints the times it took and exits. */
namespace FreshProcess
{
    constexpr const char* option = "--create-first-instance=";

    /** The new process's whole work; returns its exit code. */
    int createFirstInstance (const char* kind);
}
