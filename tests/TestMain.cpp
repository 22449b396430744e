#include <gtest/gtest.h>
// Before Xlib, whose macros clash with the framework's names.
#include "core/Zelvanto3AudioProcessor.h"
#include "editor/Zelvanto3AudioProcessorEditor.h"
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>

#include "TestEnvironment.h"

namespace
{
    // JUCE installs its own X error handler only in stand-alone applications; under
    // a bare Xvfb without a window manager Xlib's default handler would end the
    // process on the first BadAtom.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXErrors);

    // The instrument that host-level tests load draws with GTK, whose settings
    // client writes into the home folder in the background, after a test has
    // removed its temporary one: settings stay in memory instead.
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);

    // Keep the whole run away from the real user's files, including whatever the
    // plug-ins loaded by host-level tests write.
    // A death test's child is a new run of this program that ends without
    // cleaning up: its folders go inside the parent run's, which removes them.
    const auto* parentRoot = std::getenv ("ZV3_TEST_PARENT_ROOT");
    ScopedTestFolders processFolders (parentRoot != nullptr ? juce::File (parentRoot) : juce::File());
    if (parentRoot == nullptr)
        ::setenv ("ZV3_TEST_PARENT_ROOT", processFolders.root.getFullPathName().toRawUTF8(), 1);

    // The plug-ins loaded by host-level tests find the factory data as installed.
    juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (processFolders.factory);

    juce::ScopedJuceInitialiser_GUI juce;
    Zelvanto3AudioProcessor::setEditorFactory (&Zelvanto3AudioProcessorEditor::create);
    return RUN_ALL_TESTS();
}
