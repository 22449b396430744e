// The window inside the built plug-in binaries, opened the way a host opens it.

#include <gtest/gtest.h>

#include "PluginTestHost.h"
#include "WindowEvents.h"

#include <atomic>
#include <memory>

using namespace PluginTestHost;

namespace
{
    class EditorInHost  : public ::testing::TestWithParam<Format> {};

    /** Our own plug-in among whatever the format finds: an LV2 search also lists
        every plug-in installed on the system. */
    std::unique_ptr<juce::AudioPluginInstance> createOurs (Loader& loader, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        const auto path = binaryPath (loader.format);

        if (loader.format == Format::lv2)
        {
            const juce::File bundle (path);
            const juce::FileSearchPath folder (bundle.getParentDirectory().getFullPathName());
            for (auto& uri : loader.pluginFormat->searchPathsForPlugins (folder, false, false))
                loader.pluginFormat->findAllTypesForFile (found, uri);
        }
        else
        {
            loader.pluginFormat->findAllTypesForFile (found, path);
        }

        for (auto* description : found)
            if (description->name == "Zelvanto 3" && description->manufacturerName == "Zelvanto Software")
                return loader.pluginFormat->createInstanceFromDescription (*description, 44100.0, 512, error);

        error = "Zelvanto 3 not found in " + path;
        return {};
    }
}

TEST_P (EditorInHost, OpensAndClosesItsWindowRepeatedly)
{
    // A hosted plug-in's window lives in a native window of its own.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    Loader loader (GetParam());
    juce::String error;
    auto instance = createOurs (loader, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (44100.0, 512);

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ASSERT_TRUE (dealWithPendingWindowEvents()) << "round " << round;   // the window is mapped and sized

        // The plug-in's own window: 800 wide, 800 or 550 high.
        EXPECT_EQ (editor->getWidth(), 800) << "round " << round;
        EXPECT_TRUE (editor->getHeight() == 800 || editor->getHeight() == 550) << editor->getHeight();

        // It keeps processing while its window is open.
        processOneBlock (*instance, 512);

        // The framework's LV2 host posts a message with the embedded window's
        // size changes that points at the embedding, and does not take it back
        // when the embedding goes: everything the X server has sent and the
        // messages it led to are dealt with before the window is deleted.
        editor->setVisible (false);
        ASSERT_TRUE (dealWithPendingWindowEvents()) << "round " << round;

        instance->editorBeingDeleted (editor.get());
        editor.reset();
        ASSERT_TRUE (dealWithPendingWindowEvents()) << "round " << round;
    }

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorInHost, ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return juce::String (formatName (info.param)).toStdString(); });
