// VST2 interface for the plug-in wrapper and for hosting instruments, taken from
// Debian's FST headers, with two structs given the layout hosts and plug-ins
// really use:
// - FST declares the speaker list of VstSpeakerArrangement as a flexible array,
//   but JUCE's VST2 host code allocates and fills it with the usual eight
//   entries; with FST's layout a hosted instrument corrupts the heap as soon as
//   its buses are queried.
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
#include <pluginterfaces/fst/fst.h>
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
