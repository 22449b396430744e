/* A bare VST2 host in plain C: no framework and no interface header, only the
   opcode numbers and struct layouts that VST 2.4 hosts and plug-ins exchange.
   It checks what a host sees of the instrument's VST2 binary when it sends the
   usual numbers: the MIDI channel counts, the tail size, and bypass on and off
   with a key held in Trigger mode (the bypass's first block ends the note the
   plug-in started for that key).

   Usage: zv3_raw_vst2_host <plug-in .so> <index of "loopMode"> <its value for
          Trigger> <index of "thru">
   ("thru" is turned off, so every note that comes out is one the plug-in made.)
   Prints one line per failed check and exits with 1 when any failed, 2 when the
   plug-in could not be opened, 0 when all passed. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
/* The framework inside the plug-in keeps process-wide objects until exit. */
const char* __asan_default_options (void);
const char* __asan_default_options (void) { return "detect_leaks=0"; }
#endif

enum
{
    /* plug-in opcodes */
    opOpen = 0,
    opClose = 1,
    opSetSampleRate = 10,
    opSetBlockSize = 11,
    opMainsChanged = 12,
    opProcessEvents = 25,
    opSetBypass = 44,
    opCanDo = 51,
    opGetTailSize = 52,
    opStartProcess = 71,
    opStopProcess = 72,
    opGetNumMidiInputChannels = 78,
    opGetNumMidiOutputChannels = 79,

    /* host opcodes */
    hostVersion = 1,
    hostGetTime = 7,
    hostProcessEvents = 8,
    hostGetSampleRate = 16,
    hostGetBlockSize = 17,

    midiEventType = 1,
    effectMagic = 0x56737450, /* 'VstP' */
    blockSize = 512,
    maxChannels = 64,
    maxRecorded = 1024
};

typedef struct Effect Effect;

typedef intptr_t (*HostCallback) (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

struct Effect
{
    int32_t magic;
    intptr_t (*dispatcher) (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void (*process) (Effect*, float** inputs, float** outputs, int32_t frames);
    void (*setParameter) (Effect*, int32_t index, float value);
    float (*getParameter) (Effect*, int32_t index);
    int32_t numPrograms, numParams, numInputs, numOutputs, flags;
    intptr_t reserved1, reserved2;
    int32_t initialDelay, realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID, version;
    void (*processReplacing) (Effect*, float** inputs, float** outputs, int32_t frames);
    void (*processDoubleReplacing) (Effect*, double** inputs, double** outputs, int32_t frames);
    char future[56];
};

typedef struct
{
    int32_t type, byteSize, deltaFrames, flags, noteLength, noteOffset;
    unsigned char midiData[4];
    char detune, noteOffVelocity, reserved1, reserved2;
} MidiEvent;

typedef struct
{
    int32_t numEvents;
    intptr_t reserved;
    MidiEvent* events[2];
} Events;

/* The transport: playing at 120 beats a minute in 4/4 from the first block. */
typedef struct
{
    double samplePos, sampleRate, nanoSeconds, ppqPos, tempo, barStartPos, cycleStartPos, cycleEndPos;
    int32_t timeSigNumerator, timeSigDenominator, smpteOffset, smpteFrameRate, samplesToNextClock, flags;
} TimeInfo;

enum
{
    transportPlaying = 1 << 1,
    ppqPosValid = 1 << 9,
    tempoValid = 1 << 10,
    barsValid = 1 << 11,
    timeSigValid = 1 << 13
};

static TimeInfo timeInfo;

/* What the plug-in sent in the last block: status, note, velocity. */
static unsigned char recorded[maxRecorded][3];
static int numRecorded = 0;
static int failures = 0;

static void fail (const char* what, long got, long expected)
{
    printf ("FAILED: %s: got %ld, expected %ld\n", what, got, expected);
    ++failures;
}

static intptr_t hostCallback (Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    (void) effect; (void) index; (void) value; (void) opt;

    switch (opcode)
    {
        case hostVersion:        return 2400;
        case hostGetTime:        return (intptr_t) &timeInfo;
        case hostGetSampleRate:  return 48000;
        case hostGetBlockSize:   return blockSize;

        case hostProcessEvents:
        {
            const Events* events = (const Events*) ptr;
            for (int i = 0; events != NULL && i < events->numEvents; ++i)
            {
                const MidiEvent* e = events->events[i];
                if (e->type == midiEventType && numRecorded < maxRecorded)
                {
                    memcpy (recorded[numRecorded], e->midiData, 3);
                    ++numRecorded;
                }
            }
            return 1;
        }

        default:
            return 0;
    }
}

static float audio[2 * maxChannels][blockSize];

/* One block with these MIDI bytes (0 to 2 events) coming in at sample 7. */
static void runBlock (Effect* effect, const unsigned char* in1, const unsigned char* in2)
{
    MidiEvent incoming[2];
    Events events;
    memset (incoming, 0, sizeof (incoming));
    memset (&events, 0, sizeof (events));

    const unsigned char* messages[2] = { in1, in2 };
    for (int i = 0; i < 2; ++i)
    {
        if (messages[i] == NULL)
            continue;

        MidiEvent* e = &incoming[events.numEvents];
        e->type = midiEventType;
        e->byteSize = (int32_t) sizeof (MidiEvent);
        e->deltaFrames = 7;
        memcpy (e->midiData, messages[i], 3);
        events.events[events.numEvents++] = e;
    }

    effect->dispatcher (effect, opProcessEvents, 0, 0, &events, 0.0f);

    float* inputs[maxChannels];
    float* outputs[maxChannels];
    for (int c = 0; c < maxChannels; ++c)
    {
        inputs[c] = audio[c];
        outputs[c] = audio[maxChannels + c];
    }
    memset (audio, 0, sizeof (audio));

    numRecorded = 0;
    effect->processReplacing (effect, inputs, outputs, blockSize);

    timeInfo.samplePos += blockSize;
    timeInfo.ppqPos = timeInfo.samplePos / timeInfo.sampleRate * timeInfo.tempo / 60.0;
    timeInfo.barStartPos = 4.0 * (double) (long) (timeInfo.ppqPos / 4.0);
}

static int isNoteOn (const unsigned char* m)   { return (m[0] & 0xf0) == 0x90 && m[2] > 0; }
static int isNoteOff (const unsigned char* m)  { return (m[0] & 0xf0) == 0x80 || ((m[0] & 0xf0) == 0x90 && m[2] == 0); }

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        fprintf (stderr, "usage: %s <plug-in .so> <loopMode index> <Trigger value> <thru index>\n", argv[0]);
        return 2;
    }

    const int loopModeIndex = atoi (argv[2]);
    const float triggerValue = (float) atof (argv[3]);
    const int thruIndex = atoi (argv[4]);

    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL)
    {
        printf ("cannot open %s: %s\n", argv[1], dlerror());
        return 2;
    }

    typedef Effect* (*EntryPoint) (HostCallback);
    EntryPoint entry;
    *(void**) (&entry) = dlsym (library, "VSTPluginMain");
    Effect* effect = entry != NULL ? entry (hostCallback) : NULL;
    if (effect == NULL || effect->magic != effectMagic || effect->numInputs > maxChannels || effect->numOutputs > maxChannels)
    {
        printf ("no VST2 effect in %s\n", argv[1]);
        return 2;
    }

    timeInfo.sampleRate = 48000.0;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = transportPlaying | ppqPosValid | tempoValid | barsValid | timeSigValid;

    effect->dispatcher (effect, opOpen, 0, 0, NULL, 0.0f);
    effect->dispatcher (effect, opSetSampleRate, 0, 0, NULL, 48000.0f);
    effect->dispatcher (effect, opSetBlockSize, 0, blockSize, NULL, 0.0f);
    effect->dispatcher (effect, opMainsChanged, 0, 1, NULL, 0.0f);
    effect->dispatcher (effect, opStartProcess, 0, 0, NULL, 0.0f);

    /* What the plug-in tells of itself. */
    const intptr_t inputChannels = effect->dispatcher (effect, opGetNumMidiInputChannels, 0, 0, NULL, 0.0f);
    if (inputChannels != 16) fail ("MIDI input channels (opcode 78)", (long) inputChannels, 16);

    const intptr_t outputChannels = effect->dispatcher (effect, opGetNumMidiOutputChannels, 0, 0, NULL, 0.0f);
    if (outputChannels != 16) fail ("MIDI output channels (opcode 79)", (long) outputChannels, 16);

    /* No tail: the plug-in's sound ends with its notes. */
    const intptr_t tail = effect->dispatcher (effect, opGetTailSize, 0, 0, NULL, 0.0f);
    if (tail != 0) fail ("tail size in samples (opcode 52)", (long) tail, 0);

    char bypassText[] = "bypass";
    const intptr_t canBypass = effect->dispatcher (effect, opCanDo, 0, 0, bypassText, 0.0f);
    if (canBypass != 1) fail ("canDo bypass (opcode 51)", (long) canBypass, 1);

    /* Trigger mode; a key goes down and stays down. */
    effect->setParameter (effect, loopModeIndex, triggerValue);
    effect->setParameter (effect, thruIndex, 0.0f);
    runBlock (effect, NULL, NULL);   /* the new mode takes over in a block */
    runBlock (effect, NULL, NULL);
    const unsigned char keyDown[3] = { 0x90, 60, 100 };
    const unsigned char keyUp[3] = { 0x80, 60, 0 };

    runBlock (effect, keyDown, NULL);
    int startedNotes[128];
    int numStarted = 0;
    for (int i = 0; i < numRecorded; ++i)
        if (isNoteOn (recorded[i]) && numStarted < 128)
            startedNotes[numStarted++] = recorded[i][1];
    if (numStarted == 0) fail ("notes the held key started", 0, 1);

    runBlock (effect, NULL, NULL);   /* the key is held: nothing ends */
    for (int i = 0; i < numRecorded; ++i)
        if (isNoteOff (recorded[i])) fail ("note-offs while the key is held", 1, 0);

    /* Bypass on: its first block ends each note the plug-in started. */
    const intptr_t bypassOn = effect->dispatcher (effect, opSetBypass, 0, 1, NULL, 0.0f);
    (void) bypassOn;
    runBlock (effect, NULL, NULL);
    for (int s = 0; s < numStarted; ++s)
    {
        int ended = 0;
        for (int i = 0; i < numRecorded; ++i)
            if (isNoteOff (recorded[i]) && recorded[i][1] == startedNotes[s])
                ++ended;
        if (ended != 1)
        {
            printf ("note %d:\n", startedNotes[s]);
            fail ("its note-offs in the bypass's first block (bypass is opcode 44)", ended, 1);
        }
    }

    runBlock (effect, NULL, NULL);   /* the bypass goes on: nothing more */
    if (numRecorded != 0) fail ("events in the second bypassed block", numRecorded, 0);

    /* Bypass off: the key is released and pressed again, and plays again. */
    effect->dispatcher (effect, opSetBypass, 0, 0, NULL, 0.0f);
    runBlock (effect, keyUp, NULL);
    runBlock (effect, keyDown, NULL);
    int restarted = 0;
    for (int i = 0; i < numRecorded; ++i)
        if (isNoteOn (recorded[i]))
            ++restarted;
    if (restarted == 0) fail ("notes the key starts once the bypass is off", 0, 1);
    runBlock (effect, keyUp, NULL);

    effect->dispatcher (effect, opStopProcess, 0, 0, NULL, 0.0f);
    effect->dispatcher (effect, opMainsChanged, 0, 0, NULL, 0.0f);
    effect->dispatcher (effect, opClose, 0, 0, NULL, 0.0f);
    dlclose (library);

    printf ("%d failed checks\n", failures);
    return failures == 0 ? 0 : 1;
}
