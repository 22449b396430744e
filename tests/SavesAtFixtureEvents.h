#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "fixtures/FixtureProbe.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <dlfcn.h>

/** Makes a host's save at every step a hosted fixture instrument goes through
    (FixtureProbe.h: each event it logs), exactly there: a thread of the host's
    own saves while the thread in the middle of the step, the plug-in's, waits
    for it. So what a save stores in each gap of a restore is seen without two
    threads having to happen to overlap.

    The hook belongs to the fixture's loaded file, so this reaches the fixture a
    built plug-in loaded as much as one the test's own processor loaded: this
    opens the same file, which is the same loaded library.
*/
class SavesAtFixtureEvents
{
public:
    /** The plug-in's own state in a save (the tree "PluginTree"), null when unreadable. */
    using Save = std::function<std::unique_ptr<juce::XmlElement>()>;

    struct Stored
    {
        juce::String when;     // "<tag> <event>", or the caller's words
        juce::String plugin;   // "(none)" when absent
        juce::String blob;     // "(none)" when absent
        double loopLength = 0; // the parameter "looplength"
        bool waited = false;   // the save was still waiting for the plug-in's thread when the step ended
    };

    /** How long a step waits for its save before it goes on without it. Only
        reached when the save waits for the plug-in's thread, which is the fault
        it then reports. */
    static constexpr int saveBoundMilliseconds = 10000;

    explicit SavesAtFixtureEvents (Save saveToMake) : save (std::move (saveToMake)) {}

    ~SavesAtFixtureEvents()
    {
        unhookAll();
    }

    /** From now on, a save at every event of the fixture in `file` (a copy the
        plug-in loads), whose events are reported with `tag`. False when the
        file or its hook could not be found. */
    bool hook (const juce::File& file, const juce::String& tag)
    {
        auto hooked = std::make_unique<Hooked>();
        hooked->owner = this;
        hooked->tag = tag;
        hooked->handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (hooked->handle == nullptr)
            return false;

        hooked->hookEvents = reinterpret_cast<FixtureHookEvents> (dlsym (hooked->handle, fixtureHookEventsSymbol));
        if (hooked->hookEvents == nullptr)
        {
            dlclose (hooked->handle);
            return false;
        }

        hooked->hookEvents (&Hooked::eventHappened, hooked.get());
        hookedFiles.push_back (std::move (hooked));
        return true;
    }

    /** No more saves at the fixtures' events; the saves still running end first. */
    void unhookAll()
    {
        for (auto& hooked : hookedFiles)
            hooked->hookEvents (nullptr, nullptr);

        std::vector<std::thread> running;
        {
            const std::lock_guard<std::mutex> sl (lock);
            running.swap (hostThreads);
        }
        for (auto& t : running)
            t.join();

        for (auto& hooked : hookedFiles)
            dlclose (hooked->handle);
        hookedFiles.clear();
    }

    /** A save on the calling thread, recorded with the others. */
    void saveNow (const juce::String& when)
    {
        record (when, save(), false);
    }

    std::vector<Stored> stored() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return saves;
    }

    /** Whether a save was made at that event ("<tag> <event>"). */
    bool savedAt (const juce::String& when) const
    {
        for (const auto& s : stored())
            if (s.when == when)
                return true;
        return false;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> sl (lock);
        saves.clear();
    }

private:
    struct Hooked
    {
        SavesAtFixtureEvents* owner = nullptr;
        juce::String tag;
        void* handle = nullptr;
        FixtureHookEvents hookEvents = nullptr;

        static void eventHappened (void* context, const char* event)
        {
            auto& self = *static_cast<Hooked*> (context);
            self.owner->saveFromAHostThread (self.tag + " " + juce::String::fromUTF8 (event));
        }
    };

    void saveFromAHostThread (const juce::String& when)
    {
        struct Done
        {
            std::mutex lock;
            std::condition_variable changed;
            bool finished = false;
        };
        auto done = std::make_shared<Done>();

        std::thread host ([this, when, done]
        {
            record (when, save(), false);
            {
                const std::lock_guard<std::mutex> sl (done->lock);
                done->finished = true;
            }
            done->changed.notify_all();
        });

        bool finished = false;
        {
            std::unique_lock<std::mutex> sl (done->lock);
            finished = done->changed.wait_for (sl, std::chrono::milliseconds (saveBoundMilliseconds),
                                               [&] { return done->finished; });
        }

        if (finished)
        {
            host.join();
            return;
        }

        // The save waits for this very thread: it is let finish once this step
        // has ended, and its wait is reported.
        record (when, nullptr, true);
        const std::lock_guard<std::mutex> sl (lock);
        hostThreads.push_back (std::move (host));
    }

    void record (const juce::String& when, std::unique_ptr<juce::XmlElement> tree, bool waited)
    {
        Stored s;
        s.when = when;
        s.waited = waited;
        s.plugin = tree != nullptr ? tree->getStringAttribute ("plugin", "(none)") : juce::String ("(unreadable)");
        s.blob = tree != nullptr ? tree->getStringAttribute ("pluginblob", "(none)") : juce::String ("(unreadable)");
        if (auto* loopLength = tree != nullptr ? tree->getChildByAttribute ("id", "looplength") : nullptr)
            s.loopLength = loopLength->getDoubleAttribute ("value");
        if (waited)
            s.plugin = s.blob = "(still waiting)";

        const std::lock_guard<std::mutex> sl (lock);
        saves.push_back (s);
    }

    Save save;
    mutable std::mutex lock;
    std::vector<Stored> saves;
    std::vector<std::thread> hostThreads;
    std::vector<std::unique_ptr<Hooked>> hookedFiles;
};
