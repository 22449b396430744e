// VST2 interface for the plug-in wrapper and for hosting instruments, taken from
// Debian's FST headers, with what hosts and plug-ins really use where FST
// differs:
// - FST declares the speaker list of VstSpeakerArrangement as a flexible array,
//   but JUCE's VST2 host code allocates and fills it with the usual eight
//   entries; with FST's layout a hosted instrument corrupts the heap as soon as
//   its buses are queried.
// - FST leaves a number of opcodes without their numbers (it gives them
//   placeholders above 100000). JUCE's VST2 wrapper and its VST2 host code both
//   use some of them, so a host sending the usual number for bypass (44), the tail
//   size or the MIDI channel counts got no answer, and a plug-in we host was
//   never asked for them. The opcodes JUCE uses get the numbers VST 2.4 hosts
//   and plug-ins exchange; FST's placeholders are renamed out of the way.
// - FST's VstPinProperties ends at shortLabel and lacks the 48 reserved bytes
//   after it. JUCE's VST2 wrapper copies a pin's label into shortLabel with room
//   for kVstMaxShortLabelLen + 1 bytes, so an eight-character label such as
//   "Output L" puts its terminating zero one byte past shortLabel. With the
//   reserved bytes that zero lands inside the struct, as in every host built with
//   the usual layout; without them it lands past the struct that JUCE's VST2 host
//   code (which the tests use) keeps on its stack.
#pragma once
#ifndef FST2VST
 #define FST2VST 1
#endif
#define FST_DONT_DEPRECATE_UNKNOWN 1
#define VstSpeakerArrangement fst_VstSpeakerArrangement_flexible
#define VstPinProperties fst_VstPinProperties_short
#define effConnectInput fst_unnumbered_effConnectInput
#define effConnectOutput fst_unnumbered_effConnectOutput
#define effEditTop fst_unnumbered_effEditTop
#define effSetBypass fst_unnumbered_effSetBypass
#define effGetTailSize fst_unnumbered_effGetTailSize
#define effIdle fst_unnumbered_effIdle
#define effKeysRequired fst_unnumbered_effKeysRequired
#define effGetNumMidiInputChannels fst_unnumbered_effGetNumMidiInputChannels
#define effGetNumMidiOutputChannels fst_unnumbered_effGetNumMidiOutputChannels
#define audioMasterIdle fst_unnumbered_audioMasterIdle
#define audioMasterPinConnected fst_unnumbered_audioMasterPinConnected
#define audioMasterSetTime fst_unnumbered_audioMasterSetTime
#define audioMasterGetNumAutomatableParameters fst_unnumbered_audioMasterGetNumAutomatableParameters
#define audioMasterGetParameterQuantization fst_unnumbered_audioMasterGetParameterQuantization
#define audioMasterIOChanged fst_unnumbered_audioMasterIOChanged
#define audioMasterNeedIdle fst_unnumbered_audioMasterNeedIdle
#define audioMasterGetInputLatency fst_unnumbered_audioMasterGetInputLatency
#define audioMasterGetOutputLatency fst_unnumbered_audioMasterGetOutputLatency
#define audioMasterGetPreviousPlug fst_unnumbered_audioMasterGetPreviousPlug
#define audioMasterGetNextPlug fst_unnumbered_audioMasterGetNextPlug
#define audioMasterWillReplaceOrAccumulate fst_unnumbered_audioMasterWillReplaceOrAccumulate
#define audioMasterGetAutomationState fst_unnumbered_audioMasterGetAutomationState
#define audioMasterOfflineStart fst_unnumbered_audioMasterOfflineStart
#define audioMasterOfflineRead fst_unnumbered_audioMasterOfflineRead
#define audioMasterOfflineWrite fst_unnumbered_audioMasterOfflineWrite
#define audioMasterOfflineGetCurrentPass fst_unnumbered_audioMasterOfflineGetCurrentPass
#define audioMasterOfflineGetCurrentMetaPass fst_unnumbered_audioMasterOfflineGetCurrentMetaPass
#define audioMasterSetOutputSampleRate fst_unnumbered_audioMasterSetOutputSampleRate
#define audioMasterGetOutputSpeakerArrangement fst_unnumbered_audioMasterGetOutputSpeakerArrangement
#define audioMasterVendorSpecific fst_unnumbered_audioMasterVendorSpecific
#define audioMasterSetIcon fst_unnumbered_audioMasterSetIcon
#define audioMasterGetLanguage fst_unnumbered_audioMasterGetLanguage
#define audioMasterOpenWindow fst_unnumbered_audioMasterOpenWindow
#define audioMasterCloseWindow fst_unnumbered_audioMasterCloseWindow
#define audioMasterGetDirectory fst_unnumbered_audioMasterGetDirectory
#define audioMasterUpdateDisplay fst_unnumbered_audioMasterUpdateDisplay
#include <pluginterfaces/fst/fst.h>
#undef effConnectInput
#undef effConnectOutput
#undef effEditTop
#undef effSetBypass
#undef effGetTailSize
#undef effIdle
#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef audioMasterIdle
#undef audioMasterPinConnected
#undef audioMasterSetTime
#undef audioMasterGetNumAutomatableParameters
#undef audioMasterGetParameterQuantization
#undef audioMasterIOChanged
#undef audioMasterNeedIdle
#undef audioMasterGetInputLatency
#undef audioMasterGetOutputLatency
#undef audioMasterGetPreviousPlug
#undef audioMasterGetNextPlug
#undef audioMasterWillReplaceOrAccumulate
#undef audioMasterGetAutomationState
#undef audioMasterOfflineStart
#undef audioMasterOfflineRead
#undef audioMasterOfflineWrite
#undef audioMasterOfflineGetCurrentPass
#undef audioMasterOfflineGetCurrentMetaPass
#undef audioMasterSetOutputSampleRate
#undef audioMasterGetOutputSpeakerArrangement
#undef audioMasterVendorSpecific
#undef audioMasterSetIcon
#undef audioMasterGetLanguage
#undef audioMasterOpenWindow
#undef audioMasterCloseWindow
#undef audioMasterGetDirectory
#undef audioMasterUpdateDisplay
#undef VstSpeakerArrangement
#undef VstPinProperties
typedef struct
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

typedef struct
{
    char label[kVstMaxLabelLen];
    int flags;
    int arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
} VstPinProperties;

// Of FST's own enum types, as JUCE keeps some of them in variables of those types.
// Plug-in opcodes (the host calls the dispatcher with these):
static constexpr t_fstPluginOpcode effEditTop = static_cast<t_fstPluginOpcode> (20);
static constexpr t_fstPluginOpcode effConnectInput = static_cast<t_fstPluginOpcode> (31);
static constexpr t_fstPluginOpcode effConnectOutput = static_cast<t_fstPluginOpcode> (32);
static constexpr t_fstPluginOpcode effSetBypass = static_cast<t_fstPluginOpcode> (44);
static constexpr t_fstPluginOpcode effGetTailSize = static_cast<t_fstPluginOpcode> (52);
static constexpr t_fstPluginOpcode effIdle = static_cast<t_fstPluginOpcode> (53);
static constexpr t_fstPluginOpcode effKeysRequired = static_cast<t_fstPluginOpcode> (57);
static constexpr t_fstPluginOpcode effGetNumMidiInputChannels = static_cast<t_fstPluginOpcode> (78);
static constexpr t_fstPluginOpcode effGetNumMidiOutputChannels = static_cast<t_fstPluginOpcode> (79);

// Host opcodes (the plug-in calls the host's callback with these):
static constexpr t_fstHostOpcode audioMasterIdle = static_cast<t_fstHostOpcode> (3);
static constexpr t_fstHostOpcode audioMasterPinConnected = static_cast<t_fstHostOpcode> (4);
static constexpr t_fstHostOpcode audioMasterSetTime = static_cast<t_fstHostOpcode> (9);
static constexpr t_fstHostOpcode audioMasterGetNumAutomatableParameters = static_cast<t_fstHostOpcode> (11);
static constexpr t_fstHostOpcode audioMasterGetParameterQuantization = static_cast<t_fstHostOpcode> (12);
static constexpr t_fstHostOpcode audioMasterIOChanged = static_cast<t_fstHostOpcode> (13);
static constexpr t_fstHostOpcode audioMasterNeedIdle = static_cast<t_fstHostOpcode> (14);
static constexpr t_fstHostOpcode audioMasterGetInputLatency = static_cast<t_fstHostOpcode> (18);
static constexpr t_fstHostOpcode audioMasterGetOutputLatency = static_cast<t_fstHostOpcode> (19);
static constexpr t_fstHostOpcode audioMasterGetPreviousPlug = static_cast<t_fstHostOpcode> (20);
static constexpr t_fstHostOpcode audioMasterGetNextPlug = static_cast<t_fstHostOpcode> (21);
static constexpr t_fstHostOpcode audioMasterWillReplaceOrAccumulate = static_cast<t_fstHostOpcode> (22);
static constexpr t_fstHostOpcode audioMasterGetAutomationState = static_cast<t_fstHostOpcode> (24);
static constexpr t_fstHostOpcode audioMasterOfflineStart = static_cast<t_fstHostOpcode> (25);
static constexpr t_fstHostOpcode audioMasterOfflineRead = static_cast<t_fstHostOpcode> (26);
static constexpr t_fstHostOpcode audioMasterOfflineWrite = static_cast<t_fstHostOpcode> (27);
static constexpr t_fstHostOpcode audioMasterOfflineGetCurrentPass = static_cast<t_fstHostOpcode> (28);
static constexpr t_fstHostOpcode audioMasterOfflineGetCurrentMetaPass = static_cast<t_fstHostOpcode> (29);
static constexpr t_fstHostOpcode audioMasterSetOutputSampleRate = static_cast<t_fstHostOpcode> (30);
static constexpr t_fstHostOpcode audioMasterGetOutputSpeakerArrangement = static_cast<t_fstHostOpcode> (31);
static constexpr t_fstHostOpcode audioMasterVendorSpecific = static_cast<t_fstHostOpcode> (35);
static constexpr t_fstHostOpcode audioMasterSetIcon = static_cast<t_fstHostOpcode> (36);
static constexpr t_fstHostOpcode audioMasterGetLanguage = static_cast<t_fstHostOpcode> (38);
static constexpr t_fstHostOpcode audioMasterOpenWindow = static_cast<t_fstHostOpcode> (39);
static constexpr t_fstHostOpcode audioMasterCloseWindow = static_cast<t_fstHostOpcode> (40);
static constexpr t_fstHostOpcode audioMasterGetDirectory = static_cast<t_fstHostOpcode> (41);
static constexpr t_fstHostOpcode audioMasterUpdateDisplay = static_cast<t_fstHostOpcode> (42);
