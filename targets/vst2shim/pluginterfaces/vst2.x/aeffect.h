// VST2 interface for the plug-in wrapper and for hosting instruments, taken from
// Debian's FST headers. FST declares the speaker list of VstSpeakerArrangement as a
// flexible array, but JUCE's VST2 host code allocates and fills it with the usual
// eight entries; with FST's layout a hosted instrument corrupts the heap as soon as
// its buses are queried. Give the struct its eight entries here.
#pragma once
#ifndef FST2VST
 #define FST2VST 1
#endif
#define FST_DONT_DEPRECATE_UNKNOWN 1
#define VstSpeakerArrangement fst_VstSpeakerArrangement_flexible
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
typedef struct
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
