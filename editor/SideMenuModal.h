#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "LaunchOutcomes.h"
#include "hosting/PluginScanner.h"

class Zelvanto3AudioProcessor;

/** The settings side menu at the right edge of the window: the custom plug-in
    folder and the plug-in scan, "Show Tooltips", "Force GUI Small Mode", the
    manual and the error log.

    The settings are written to the settings file at once. After a display
    setting changed it broadcasts a change message, on which the window applies
    the settings; after opening the manual it clicks the window's gear button,
    which closes the menu. When the desktop cannot be asked to open the manual or
    show the error log (a system without xdg-open), an error toast says so and
    names the file's path, and the menu stays open. When xdg-open starts but
    ends with a failure (no application for the file), the same toast follows
    once it has ended (`launchOutcomes`).

    It owns the scanner: a scan runs on its own thread and shows its progress
    text here; while it runs "Set" and "Scan" are disabled. A change of the custom
    folder always starts a scan.
*/
class SideMenuModal  : public juce::Component,
                       public juce::Button::Listener,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster
{
public:
    SideMenuModal (Zelvanto3AudioProcessor& processor, juce::Button* sideMenuButton);

    /** Stops a running scan first (see stopScan). */
    ~SideMenuModal() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    /** Disables "Set" and "Scan" and starts a scan of the custom folder and the
        default folders; a scan already running goes on with its folders. */
    void startScan();

    /** Ends a running scan after the plug-in it is opening and waits for it,
        dispatching messages meanwhile (the scan opens each plug-in on the message
        thread): the window calls this while it is still whole. */
    void stopScan();

    /** Shows or hides, under the shortcuts, the note that the host kept the
        window at another size than the display settings ask for: the new size
        then applies when the window is opened again. */
    void showWindowSizeNote (bool shown);

    static constexpr int menuWidth = 280;
    static constexpr const char* windowSizeNoteText = "The host kept the window's size: it changes when "
                                                      "reopened.";
    static constexpr const char* noFolder = "None";
    static constexpr const char* folderChooserTitle = "Please select your custom VST directory...";

    //==============================================================================
    juce::TextButton setFolderButton;
    juce::TextButton removeFolderButton;
    juce::TextButton scanButton;
    juce::Label scanStatusLabel;
    juce::ToggleButton showTooltipsToggle;
    juce::ToggleButton forceCollapseToggle;
    juce::TextButton openManualButton;
    juce::TextButton showErrorLogButton;
    juce::Label windowSizeNote;

    // The path of the custom plug-in folder, or "None"; shown as it is.
    juce::String customPluginFolder;
    PluginScanner scanner;
    LaunchOutcomes launchOutcomes;
    Zelvanto3AudioProcessor& processor;
    juce::Button* sideMenuButton;

private:
    void updateRemoveButton();
    void setCustomFolder (const juce::String& pathOrNone);
    void openManual();

    /** The error toast for a file the desktop could not be asked to show,
        naming its path; `exitCode` is xdg-open's when it started and failed. */
    void reportNotOpened (const juce::String& action, const juce::File& file, int exitCode = 0);

    /** Reports later when the program behind `outcome` fails (see DesktopLauncher). */
    void watchLaunch (int outcome, const juce::String& action, const juce::File& file);
    void writeDisplaySetting (const char* key, bool value);
    void saveSettings();

    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::Colour backgroundColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideMenuModal)
};
