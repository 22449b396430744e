#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ZV3DigitalLookAndFeel.h"
#include "editor/KeyboardFocusKeeper.h"
#include "editor/NotificationToast.h"
#include "editor/TopBarSection.h"
#include "editor/SectionHeader.h"
#include "editor/ModalBackground.h"
#include "editor/PresetDropdown.h"
#include "editor/PlaybackModeDisplay.h"
#include "editor/PlaybackSection.h"
#include "SequenceSection.h"
#include "editor/PresetBrowser.h"
#include "editor/SavePresetModal.h"
#include "editor/SideMenuModal.h"
#include "editors/SelectorSelector.h"

class Zelvanto3AudioProcessor;

/** The plug-in window.

    One column under a 30-pixel top bar: the "Playback" title bar with the playback
    section (500 x 100), the "Sequence" title bar with the sequence section and the
    "Parameters" title bar with the probability editors. The window is 800 x 800, or
    800 x 550 when the main display's usable height is below 700 pixels or the
    setting "forceCollapse" is on; in that small size the sequence section and the
    probability editors take turns, one open and the other collapsed to its title
    bar, switched by the toggles at the right end of their title bars. A change
    of "forceCollapse" resizes the window at once; a host that keeps its window
    at the old size gets the layout of that size, and the side menu then says
    that the new size comes when the window is opened again.

    The preset browser, the side menu and the save dialog are children from the
    start and only shown on demand. So are its own tooltip window and toast stack
    (its instance's messages): nothing of the window is shared with another
    instance's, and it never changes the process's default look-and-feel.

    A 33 ms timer shows the host's tempo, time signature and play state.
    Everything here runs on the message thread; the preset manager's and the side
    menu's change messages arrive through the framework's asynchronous change
    broadcast.
*/
class Zelvanto3AudioProcessorEditor  : public juce::AudioProcessorEditor,
                                       public juce::Timer,
                                       public juce::Button::Listener,
                                       public juce::ChangeListener,
                                       public juce::ActionListener
{
public:
    /** Makes the window of a processor; what the entry point hands to it. */
    static juce::AudioProcessorEditor* create (Zelvanto3AudioProcessor& processor);

    Zelvanto3AudioProcessorEditor (Zelvanto3AudioProcessor& processor,
                                   juce::AudioProcessorValueTreeState& parameterTree);
    ~Zelvanto3AudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Appends the title bar and, when included, its section to the column. */
    void addSectionToLayout (juce::Component& header, juce::Component& section, int grow, bool includeSection);

    /** 800 x 800 or 800 x 550, from the main display and "forceCollapse". */
    void applyWindowSize();

    /** The side menu's note that the host kept another size is shown exactly
        while the window's height is not the one applyWindowSize asked for. */
    void updateWindowSizeNote();

    /** Reads the display settings: tooltip delay, animations, window size. */
    void applyDisplaySettings();

    //==============================================================================
    static constexpr int windowWidth = 800;
    static constexpr int largeHeight = 800;
    static constexpr int smallHeight = 550;
    static constexpr int topBarHeight = 30;
    static constexpr int headerHeight = 40;
    static constexpr int toggleOffsetInHeader = 720;
    static constexpr int tooltipDelayMs = 700;
    static constexpr int tooltipDelayWhenOffMs = 100000;
    static constexpr int timerIntervalMs = 33;
    static constexpr int fadeMs = 300;
    static constexpr juce::uint32 windowBackgroundColour = 0xff1d1d1d;

    static constexpr const char* factoryOverwriteMessage = "You cannot overwite the factory presets";

    /** The window height for a main display whose usable height is
        `usableScreenHeight` (negative when no display is known). */
    static int chooseWindowHeight (int usableScreenHeight, bool forceCollapse, int largeModeMinHeight);

    /** The usable height (without panels and docks) of the main display, or -1 when
        the system reports no display. */
    static int getUsableScreenHeight();

    /** The picture of the gear (128 x 128) and of a collapse toggle (32 x 32, the
        arrow pointing down when `open`), white on transparent. */
    static juce::Image createGearImage();
    static juce::Image createToggleImage (bool open);

    /** Closes the hosted instrument's window when one is open (the playback
        section's). The preset browser calls it before a preset the user chose
        starts loading, so that the window never outlives a preset change. */
    std::function<void()> closeInstrumentWindow;

    //==============================================================================
    Zelvanto3AudioProcessor& processor;
    ZV3DigitalLookAndFeel mainLookAndFeel;
    ZV3DigitalLookAndFeel parametersLookAndFeel;
    ZV3DigitalLookAndFeel sequenceLookAndFeel;
    ZV3DigitalLookAndFeel playbackLookAndFeel;
    ZV3DigitalLookAndFeel saveButtonsLookAndFeel;
    juce::AudioProcessorValueTreeState& valueTreeState;
    SelectorSelector selectorSelector;
    SequenceSection sequenceSection;
    PlaybackSection playbackSection;
    juce::Label tempoLabel;
    juce::Label bpmLabel;
    juce::Label timeSignatureLabel;
    PlaybackModeDisplay playbackModeDisplay;
    PresetBrowser presetBrowser;
    SideMenuModal sideMenu;
    PresetDropdown presetDropdown;
    juce::ImageButton sideMenuButton;
    SavePresetModal savePresetModal;
    juce::Image sideMenuImage;
    SectionHeader parametersHeader;
    SectionHeader sequenceHeader;
    SectionHeader playbackHeader;
    juce::TooltipWindow tooltipWindow;   // the window's own, a child of it
    ModalBackground modalBackground;
    TopBarSection topBar;
    juce::TextButton saveButton;
    juce::TextButton saveAsButton;
    juce::ImageButton parametersToggle;
    juce::ImageButton sequenceToggle;
    bool animationsEnabled = true;
    int largeModeMinHeight = 700;
    int askedHeight = 0;                 // the height applyWindowSize last asked for
    juce::Image toggleOnImage;
    juce::Image toggleOffImage;
    juce::FlexBox layout;
    NotificationToast toast;             // this instance's messages only
    KeyboardFocusKeeper focusKeeper { *this };

    static constexpr juce::uint32 parametersAccent = 0xff00dc96;
    static constexpr juce::uint32 sequenceAccent = 0xff00a1ff;
    static constexpr juce::uint32 playbackAccent = 0xfffc4a09;
    static constexpr juce::uint32 saveButtonsBackground = 0xff292929;

private:
    void showPanel (juce::Component& panel);
    void hidePanel (juce::Component& panel);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zelvanto3AudioProcessorEditor)
};
