// Declarations of the VST 2 binary interface, written from its published
// layouts (64-bit and 32-bit builds alike): the plug-in record, the function
// types of both directions, opcodes, flags, events, the small records, the
// canDo texts and the numbers of program and bank files. Every layout is
// checked at compile time against the offsets of both platforms.
//
// Only plain data lives here; the C++ base classes of an effect are in
// audio_effect.h. Nothing in this header depends on a thread.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Types and function signatures
// ---------------------------------------------------------------------------

// The interface's 32-bit integer (never `long`, which is 64 bits here) and
// its pointer-sized integer (host answers may be pointers).
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

struct AEffect;

// Every entry and callback of the interface uses the C calling convention;
// the Windows build writes it out (its compilers may be told otherwise).
#if defined(_WIN32)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

extern "C" {
// Host to plug-in opcodes, and plug-in to host ("audioMaster") requests.
typedef intptr_t(VSTCALLBACK* AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                          float opt);
typedef intptr_t(VSTCALLBACK* audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt);
// Non-interleaved audio, one array of sampleFrames values per channel.
typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
// Parameter values are normalised to 0..1.
typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, int32_t index);
// The exported entry ("VSTPluginMain", or "main" for older hosts): one new
// instance per call, or null.
typedef AEffect*(VSTCALLBACK* VstPluginMainProc)(audioMasterCallback host);
}

// ---------------------------------------------------------------------------
// Four-character constants and version numbers
// ---------------------------------------------------------------------------

// (c0 << 24) | (c1 << 16) | (c2 << 8) | c3: native int32 inside AEffect,
// big-endian (characters in reading order) in program and bank files.
constexpr int32_t VstFourCharCode(const char (&text)[5]) {
    return int32_t((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                   (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
}

inline constexpr int32_t kEffectMagic = VstFourCharCode("VstP");       // AEffect::magic
inline constexpr int32_t kEffectIdentify = VstFourCharCode("NvEf");    // answer of effIdentify
inline constexpr int32_t kVstVersion = 2400;                           // effGetVstVersion, audioMasterVersion
static_assert(kEffectMagic == 0x56737450);
static_assert(kEffectIdentify == 0x4E764566);
static_assert(VstFourCharCode("D3EQ") == 0x44334551);

// ---------------------------------------------------------------------------
// The plug-in record
// ---------------------------------------------------------------------------

struct AEffect {
    int32_t magic;                        // kEffectMagic
    AEffectDispatcherProc dispatcher;     // host to plug-in opcodes
    AEffectProcessProc process;           // accumulating process (deprecated; may be a stub)
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;                    // the same for every program
    int32_t numInputs;                    // audio inputs
    int32_t numOutputs;                   // audio outputs
    int32_t flags;                        // VstAEffectFlags
    intptr_t reserved1;                   // host-owned, 0 at start
    intptr_t reserved2;                   // host-owned, 0 at start
    int32_t initialDelay;                 // latency in samples
    int32_t realQualities;                // unused
    int32_t offQualities;                 // unused
    float ioRatio;                        // unused
    void* object;                         // the plug-in's own object
    void* user;                           // free for the host
    int32_t uniqueID;                     // four-character id
    int32_t version;                      // plug-in version (1.1.0.0 is written 1100)
    AEffectProcessProc processReplacing;  // the main process call
    AEffectProcessDoubleProc processDoubleReplacing;  // valid only with effFlagsCanDoubleReplacing
    char future[56];                      // zero
};

// AEffect::flags
enum VstAEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,             // deprecated
    effFlagsHasVu = 1 << 2,               // deprecated
    effFlagsCanMono = 1 << 3,             // deprecated
    effFlagsCanReplacing = 1 << 4,        // processReplacing is valid
    effFlagsProgramChunks = 1 << 5,       // state through effGetChunk / effSetChunk
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,       // silent output for silent input
    effFlagsExtIsAsync = 1 << 10,         // deprecated
    effFlagsExtHasBuffer = 1 << 11,       // deprecated
    effFlagsCanDoubleReplacing = 1 << 12,
};

// ---------------------------------------------------------------------------
// Effect opcodes (host to plug-in, through AEffect::dispatcher). Arguments
// not named are 0. A plug-in answers 0 to any opcode it does not know.
// ---------------------------------------------------------------------------

enum AEffectOpcodes : int32_t {
    effOpen = 0,                       // -> 0
    effClose = 1,                      // the plug-in frees itself; the AEffect is dead afterwards
    effSetProgram = 2,                 // value = program
    effGetProgram = 3,                 // -> current program
    effSetProgramName = 4,             // ptr = text
    effGetProgramName = 5,             // ptr = buffer
    effGetParamLabel = 6,              // index; ptr = buffer (unit)
    effGetParamDisplay = 7,            // index; ptr = buffer (value text)
    effGetParamName = 8,               // index; ptr = buffer
    effGetVu = 9,                      // deprecated
    effSetSampleRate = 10,             // opt = rate
    effSetBlockSize = 11,              // value = largest block
    effMainsChanged = 12,              // value 1 resume, 0 suspend
    effEditGetRect = 13,               // ptr = ERect**; -> 1 when given
    effEditOpen = 14,                  // ptr = parent window (X11: the Window id); -> 1 on success
    effEditClose = 15,
    effEditDraw = 16,                  // deprecated
    effEditMouse = 17,                 // deprecated
    effEditKey = 18,                   // deprecated
    effEditIdle = 19,                  // periodic, user-interface thread, while the editor is open
    effEditTop = 20,                   // deprecated
    effEditSleep = 21,                 // deprecated
    effIdentify = 22,                  // deprecated; -> kEffectIdentify
    effGetChunk = 23,                  // index 0 bank, 1 program; ptr = void** (plug-in owned); -> bytes
    effSetChunk = 24,                  // index 0 bank, 1 program; value = bytes; ptr = data
    effProcessEvents = 25,             // ptr = VstEvents* (valid during the call); -> 1
    effCanBeAutomated = 26,            // index -> 1 or 0
    effString2Parameter = 27,          // index; ptr = text (null asks whether supported)
    effGetNumProgramCategories = 28,   // deprecated
    effGetProgramNameIndexed = 29,     // index = program; value = category (-1); ptr = buffer
    effCopyProgram = 30,               // deprecated; index = destination
    effConnectInput = 31,              // deprecated
    effConnectOutput = 32,             // deprecated
    effGetInputProperties = 33,        // index = pin; ptr = VstPinProperties*
    effGetOutputProperties = 34,       // index = pin; ptr = VstPinProperties*
    effGetPlugCategory = 35,           // -> VstPlugCategory
    effGetCurrentPosition = 36,        // deprecated
    effGetDestinationBuffer = 37,      // deprecated
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,     // value = input arrangement (cast); ptr = output arrangement
    effSetBlockSizeAndSampleRate = 43, // deprecated
    effSetBypass = 44,                 // value 1 bypass, 0 off (may come on the audio thread)
    effGetEffectName = 45,             // ptr = buffer
    effGetErrorText = 46,              // deprecated
    effGetVendorString = 47,           // ptr = buffer
    effGetProductString = 48,          // ptr = buffer
    effGetVendorVersion = 49,          // -> version
    effVendorSpecific = 50,            // vendor-defined; 0 when unknown
    effCanDo = 51,                     // ptr = canDo text; -> 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,               // -> samples; 0 default, 1 no tail
    effIdle = 53,                      // deprecated; after audioMasterNeedIdle
    effGetIcon = 54,                   // deprecated
    effSetViewPosition = 55,           // deprecated
    effGetParameterProperties = 56,    // index; ptr = VstParameterProperties*
    effKeysRequired = 57,              // deprecated
    effGetVstVersion = 58,             // -> kVstVersion (0: a VST 1 plug-in)
    effEditKeyDown = 59,               // index = ASCII; value = virtual key; opt = modifiers
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,           // value 0 circular, 1 circular relative, 2 linear
    effGetMidiProgramName = 62,        // index = channel; ptr = MidiProgramName*
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,        // ptr = name buffer (64); -> next id or 0
    effStartProcess = 71,              // before the first process call
    effStopProcess = 72,               // after the last process call
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,             // ptr = VstPatchChunkInfo*; -> -1 refuse, 1 accept, 0 unsupported
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,       // value = VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// ---------------------------------------------------------------------------
// Host opcodes (plug-in to host, through audioMasterCallback). The host
// callback may be called with a null AEffect while the entry function runs.
// ---------------------------------------------------------------------------

enum AudioMasterOpcodes : int32_t {
    audioMasterAutomate = 0,                     // index = parameter; opt = value (a user edit)
    audioMasterVersion = 1,                      // -> 2400 (0: no plug-in is created)
    audioMasterCurrentId = 2,                    // shell plug-ins
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,                 // deprecated; -> 0 when connected
    audioMasterWantMidi = 6,                     // deprecated; value = filter
    audioMasterGetTime = 7,                      // value = VstTimeInfoFlags wanted; -> VstTimeInfo* or 0
    audioMasterProcessEvents = 8,                // ptr = VstEvents* (from inside process)
    audioMasterSetTime = 9,                      // deprecated
    audioMasterTempoAt = 10,                     // deprecated; -> tempo * 10000
    audioMasterGetNumAutomatableParameters = 11, // deprecated
    audioMasterGetParameterQuantization = 12,    // deprecated
    audioMasterIOChanged = 13,                   // inputs, outputs or initialDelay changed
    audioMasterNeedIdle = 14,                    // deprecated; the plug-in wants effIdle
    audioMasterSizeWindow = 15,                  // index = width; value = height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,             // deprecated
    audioMasterGetNextPlug = 21,                 // deprecated
    audioMasterWillReplaceOrAccumulate = 22,     // deprecated; 1 replace, 2 accumulate
    audioMasterGetCurrentProcessLevel = 23,      // -> VstProcessLevels
    audioMasterGetAutomationState = 24,          // -> VstAutomationStates
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,         // deprecated
    audioMasterGetOutputSpeakerArrangement = 31, // deprecated
    audioMasterGetVendorString = 32,             // ptr = buffer (64)
    audioMasterGetProductString = 33,            // ptr = buffer (64)
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,                     // deprecated
    audioMasterCanDo = 37,                       // ptr = canDo text; -> 1 yes, 0 (or -1) no
    audioMasterGetLanguage = 38,                 // -> VstHostLanguage
    audioMasterOpenWindow = 39,                  // deprecated
    audioMasterCloseWindow = 40,                 // deprecated
    audioMasterGetDirectory = 41,                // -> the plug-in's folder as text
    audioMasterUpdateDisplay = 42,               // names or values changed
    audioMasterBeginEdit = 43,                   // index = parameter grabbed
    audioMasterEndEdit = 44,                     // index = parameter released
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,                    // deprecated
    audioMasterGetChunkFile = 48,                // deprecated
    audioMasterGetInputSpeakerArrangement = 49,  // deprecated
};

// Answers of audioMasterGetCurrentProcessLevel.
enum VstProcessLevels : int32_t {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,      // user-interface thread
    kVstProcessLevelRealtime = 2,  // audio thread
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

// Answers of audioMasterGetAutomationState.
enum VstAutomationStates : int32_t {
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4,
};

// Answers of audioMasterGetLanguage.
enum VstHostLanguage : int32_t {
    kVstLangEnglish = 1,
    kVstLangGerman = 2,
    kVstLangFrench = 3,
    kVstLangItalian = 4,
    kVstLangSpanish = 5,
    kVstLangJapanese = 6,
};

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------

// Answers of effGetPlugCategory.
enum VstPlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// value of effSetProcessPrecision.
enum VstProcessPrecision : int32_t {
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// Speaker arrangement types (VstPinProperties::arrangementType); further
// arrangements run up to 28.
enum VstSpeakerArrangementType : int32_t {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
};

// Virtual keys (value of effEditKeyDown / effEditKeyUp, VstKeyCode::virt).
enum VstVirtualKey : int32_t {
    VKEY_BACK = 1, VKEY_TAB, VKEY_CLEAR, VKEY_RETURN, VKEY_PAUSE, VKEY_ESCAPE, VKEY_SPACE, VKEY_NEXT, VKEY_END,
    VKEY_HOME, VKEY_LEFT, VKEY_UP, VKEY_RIGHT, VKEY_DOWN, VKEY_PAGEUP, VKEY_PAGEDOWN, VKEY_SELECT, VKEY_PRINT,
    VKEY_ENTER, VKEY_SNAPSHOT, VKEY_INSERT, VKEY_DELETE, VKEY_HELP,
    VKEY_NUMPAD0, VKEY_NUMPAD1, VKEY_NUMPAD2, VKEY_NUMPAD3, VKEY_NUMPAD4, VKEY_NUMPAD5, VKEY_NUMPAD6, VKEY_NUMPAD7,
    VKEY_NUMPAD8, VKEY_NUMPAD9, VKEY_MULTIPLY, VKEY_ADD, VKEY_SEPARATOR, VKEY_SUBTRACT, VKEY_DECIMAL, VKEY_DIVIDE,
    VKEY_F1, VKEY_F2, VKEY_F3, VKEY_F4, VKEY_F5, VKEY_F6, VKEY_F7, VKEY_F8, VKEY_F9, VKEY_F10, VKEY_F11, VKEY_F12,
    VKEY_NUMLOCK, VKEY_SCROLL, VKEY_SHIFT, VKEY_CONTROL, VKEY_ALT, VKEY_EQUALS,
};
static_assert(VKEY_HOME == 10 && VKEY_DOWN == 14 && VKEY_HELP == 23 && VKEY_NUMPAD9 == 33);
static_assert(VKEY_DIVIDE == 39 && VKEY_F1 == 40 && VKEY_F12 == 51 && VKEY_EQUALS == 57);

// Modifier bits (opt of effEditKeyDown / effEditKeyUp, VstKeyCode::modifier).
enum VstModifierKey : int32_t {
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_COMMAND = 4,  // Mac control
    MODIFIER_CONTROL = 8,
};

// ---------------------------------------------------------------------------
// Nominal text sizes (bytes, terminator included) that hosts assume. Real
// hosts pass larger buffers; see audio_effect.h for what the plug-in writes.
// ---------------------------------------------------------------------------

inline constexpr size_t kVstMaxProgNameLen = 24;
inline constexpr size_t kVstMaxParamStrLen = 8;
inline constexpr size_t kVstMaxVendorStrLen = 64;
inline constexpr size_t kVstMaxProductStrLen = 64;
inline constexpr size_t kVstMaxEffectNameLen = 32;
inline constexpr size_t kVstMaxLabelLen = 64;       // VstPinProperties::label, VstParameterProperties::label
inline constexpr size_t kVstMaxShortLabelLen = 8;   // the short labels
inline constexpr size_t kVstMaxCategLabelLen = 24;  // VstParameterProperties::categoryLabel
inline constexpr size_t kVstMaxMidiNameLen = 64;    // MidiProgramName::name

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

// VstEvent::type
enum VstEventTypes : int32_t {
    kVstMidiType = 1,
    kVstAudioType = 2,      // unused
    kVstVideoType = 3,      // unused
    kVstParameterType = 4,  // unused
    kVstTriggerType = 5,    // unused
    kVstSysExType = 6,
};

// VstMidiEvent::flags
enum VstMidiEventFlags : int32_t {
    kVstMidiEventIsRealtime = 1 << 0,  // played live, not from a track
};

// The generic header every event starts with.
struct VstEvent {
    int32_t type;         // VstEventTypes
    int32_t byteSize;     // do not rely on it
    int32_t deltaFrames;  // sample offset into the current block
    int32_t flags;
    char data[16];
};

// The list passed to effProcessEvents and audioMasterProcessEvents. It is
// variable-length: a sender allocates the header plus numEvents pointers
// (VstEventsBytes); the two declared slots only fix the header layout. The
// list and its events are valid only during the call.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;     // pointer-sized: the array starts at 16 on 64-bit builds
    VstEvent* events[2];
};

// Bytes a VstEvents with room for n events needs.
constexpr size_t VstEventsBytes(size_t n) {
    return offsetof(VstEvents, events) + (n > 2 ? n : 2) * sizeof(VstEvent*);
}

struct VstMidiEvent {
    int32_t type;         // kVstMidiType
    int32_t byteSize;     // hosts write sizeof (32); do not rely on it
    int32_t deltaFrames;
    int32_t flags;        // VstMidiEventFlags
    int32_t noteLength;   // samples, 0 when unknown
    int32_t noteOffset;   // samples into the note, 0 when unknown
    uint8_t midiData[4];  // status and up to two data bytes; byte 3 is 0. Unsigned, so status bytes read as 0x80..0xFF
    int8_t detune;        // -64..+63 cents
    int8_t noteOffVelocity;
    int8_t reserved1;
    int8_t reserved2;
};

struct VstMidiSysexEvent {
    int32_t type;         // kVstSysExType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;    // bytes at sysexDump
    intptr_t resvd1;
    char* sysexDump;
    intptr_t resvd2;
};

// ---------------------------------------------------------------------------
// Transport
// ---------------------------------------------------------------------------

// VstTimeInfo::flags, also the request mask of audioMasterGetTime.
enum VstTimeInfoFlags : int32_t {
    kVstTransportChanged = 0x1,
    kVstTransportPlaying = 0x2,
    kVstTransportCycleActive = 0x4,
    kVstTransportRecording = 0x8,
    kVstAutomationWriting = 0x40,
    kVstAutomationReading = 0x80,
    kVstNanosValid = 0x100,
    kVstPpqPosValid = 0x200,
    kVstTempoValid = 0x400,
    kVstBarsValid = 0x800,
    kVstCyclePosValid = 0x1000,
    kVstTimeSigValid = 0x2000,
    kVstSmpteValid = 0x4000,
    kVstClockValid = 0x8000,
};

// VstTimeInfo::smpteFrameRate
enum VstSmpteFrameRate : int32_t {
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

struct VstTimeInfo {
    double samplePos;        // position in samples (always valid)
    double sampleRate;       // always valid
    double nanoSeconds;      // system time
    double ppqPos;           // musical position in quarter notes
    double tempo;            // beats per minute
    double barStartPos;      // quarter-note position of the last bar start
    double cycleStartPos;    // loop start in quarter notes
    double cycleEndPos;      // loop end in quarter notes
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;     // SMPTE subframes (1/80 of a frame)
    int32_t smpteFrameRate;  // VstSmpteFrameRate
    int32_t samplesToNextClock;  // to the nearest MIDI clock (24 per quarter); may be negative
    int32_t flags;           // VstTimeInfoFlags
};

// ---------------------------------------------------------------------------
// Editor rectangle, keys, pins, parameters and other small records
// ---------------------------------------------------------------------------

// Note the order: top, left, bottom, right. Width = right - left.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct VstKeyCode {
    int32_t character;  // ASCII
    uint8_t virt;       // VstVirtualKey
    uint8_t modifier;   // VstModifierKey bits
};

// VstPinProperties::flags
enum VstPinPropertiesFlags : int32_t {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,     // first of a stereo pair
    kVstPinUseSpeaker = 1 << 2,   // arrangementType is valid
};

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32_t flags;                // VstPinPropertiesFlags
    int32_t arrangementType;      // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// VstParameterProperties::flags
enum VstParameterFlags : int32_t {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;                // VstParameterFlags
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    int16_t displayIndex;
    int16_t category;             // 0 none, else group number + 1
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// MidiProgramName::flags
enum VstMidiProgramNameFlags : int32_t {
    kMidiIsOmni = 1 << 0,
};

// Record of effGetMidiProgramName / effGetCurrentMidiProgram.
struct MidiProgramName {
    int32_t thisProgramIndex;
    char name[kVstMaxMidiNameLen];
    int8_t midiProgram;
    int8_t midiBankMsb;
    int8_t midiBankLsb;
    int8_t reserved;
    int32_t parentCategoryIndex;
    int32_t flags;                // VstMidiProgramNameFlags
};

// Record of effBeginLoadBank / effBeginLoadProgram.
struct VstPatchChunkInfo {
    int32_t version;              // 1
    int32_t pluginUniqueID;
    int32_t pluginVersion;
    int32_t numElements;          // programs (bank) or parameters (program)
    char future[48];
};

// ---------------------------------------------------------------------------
// canDo texts
// ---------------------------------------------------------------------------

// Asked of the host (audioMasterCanDo).
namespace VstHostCanDo {
inline constexpr const char* kSendVstEvents = "sendVstEvents";
inline constexpr const char* kSendVstMidiEvent = "sendVstMidiEvent";
inline constexpr const char* kSendVstTimeInfo = "sendVstTimeInfo";
inline constexpr const char* kReceiveVstEvents = "receiveVstEvents";
inline constexpr const char* kReceiveVstMidiEvent = "receiveVstMidiEvent";
inline constexpr const char* kReportConnectionChanges = "reportConnectionChanges";
inline constexpr const char* kAcceptIOChanges = "acceptIOChanges";
inline constexpr const char* kSizeWindow = "sizeWindow";
inline constexpr const char* kOffline = "offline";
inline constexpr const char* kOpenFileSelector = "openFileSelector";
inline constexpr const char* kCloseFileSelector = "closeFileSelector";
inline constexpr const char* kStartStopProcess = "startStopProcess";
inline constexpr const char* kShellCategory = "shellCategory";
inline constexpr const char* kSupportShell = "supportShell";
inline constexpr const char* kSendVstMidiEventFlagIsRealtime = "sendVstMidiEventFlagIsRealtime";
inline constexpr const char* kSupplyIdle = "supplyIdle";            // older hosts
inline constexpr const char* kAsyncProcessing = "asyncProcessing";  // older hosts
inline constexpr const char* kEditFile = "editFile";                // older hosts
}  // namespace VstHostCanDo

// Asked of the plug-in (effCanDo).
namespace VstPlugCanDo {
inline constexpr const char* kSendVstEvents = "sendVstEvents";
inline constexpr const char* kSendVstMidiEvent = "sendVstMidiEvent";
inline constexpr const char* kReceiveVstEvents = "receiveVstEvents";
inline constexpr const char* kReceiveVstMidiEvent = "receiveVstMidiEvent";
inline constexpr const char* kReceiveVstTimeInfo = "receiveVstTimeInfo";
inline constexpr const char* kOffline = "offline";
inline constexpr const char* kMidiProgramNames = "midiProgramNames";
inline constexpr const char* kBypass = "bypass";
inline constexpr const char* kConformsToWindowRules = "conformsToWindowRules";  // may call sizeWindow
// Before 2.4:
inline constexpr const char* kPlugAsChannelInsert = "plugAsChannelInsert";
inline constexpr const char* kPlugAsSend = "plugAsSend";
inline constexpr const char* kMixDryWet = "mixDryWet";
inline constexpr const char* kNoRealTime = "noRealTime";
inline constexpr const char* kMultipass = "multipass";
inline constexpr const char* kMetapass = "metapass";
inline constexpr const char* k1in1out = "1in1out";
inline constexpr const char* k1in2out = "1in2out";
inline constexpr const char* k2in1out = "2in1out";
inline constexpr const char* k2in2out = "2in2out";
inline constexpr const char* k2in4out = "2in4out";
inline constexpr const char* k4in2out = "4in2out";
inline constexpr const char* k4in4out = "4in4out";
inline constexpr const char* k4in8out = "4in8out";
inline constexpr const char* k8in4out = "8in4out";
inline constexpr const char* k8in8out = "8in8out";
}  // namespace VstPlugCanDo

// ---------------------------------------------------------------------------
// Program (fxp) and bank (fxb) files. Every integer and float in them is
// big-endian; texts are NUL-padded. byteSize counts the bytes after the
// first two fields (file length - 8); readers check it but tolerate a
// mismatch.
// ---------------------------------------------------------------------------

inline constexpr int32_t kFxChunkMagic = VstFourCharCode("CcnK");         // first 4 bytes of every record
inline constexpr int32_t kFxProgramMagic = VstFourCharCode("FxCk");       // program: parameter list
inline constexpr int32_t kFxBankMagic = VstFourCharCode("FxBk");          // bank: regular programs
inline constexpr int32_t kFxChunkProgramMagic = VstFourCharCode("FPCh");  // program: opaque chunk (effGetChunk index 1)
inline constexpr int32_t kFxChunkBankMagic = VstFourCharCode("FBCh");     // bank: opaque chunk (effGetChunk index 0)
static_assert(kFxChunkMagic == 0x43636E4B && kFxProgramMagic == 0x4678436B && kFxBankMagic == 0x4678426B);
static_assert(kFxChunkProgramMagic == 0x46504368 && kFxChunkBankMagic == 0x46424368);

inline constexpr int32_t kFxVersion = 1;              // version field of programs and version-1 banks
inline constexpr int32_t kFxBankVersionCurrent = 2;   // a version-2 bank stores currentProgram
inline constexpr int32_t kFxByteSizeNotCounted = 8;   // byteSize = file length - 8

// Field offsets shared by programs and banks.
inline constexpr size_t kFxOffsetChunkMagic = 0;
inline constexpr size_t kFxOffsetByteSize = 4;
inline constexpr size_t kFxOffsetFxMagic = 8;
inline constexpr size_t kFxOffsetVersion = 12;
inline constexpr size_t kFxOffsetFxId = 16;
inline constexpr size_t kFxOffsetFxVersion = 20;
inline constexpr size_t kFxOffsetCount = 24;           // numParams (program) or numPrograms (bank)

// Program: name, then numParams floats (FxCk) or an int32 size and the chunk (FPCh).
inline constexpr size_t kFxpOffsetName = 28;
inline constexpr size_t kFxpNameBytes = 28;
inline constexpr size_t kFxpHeaderBytes = 56;          // parameters (FxCk) or chunk size (FPCh) start here
inline constexpr size_t kFxpChunkDataOffset = 60;      // FPCh chunk bytes
static_assert(kFxpOffsetName + kFxpNameBytes == kFxpHeaderBytes);
static_assert(kFxpHeaderBytes + 2 * 4 == 64);          // a 2-parameter FxCk is 64 bytes

// Bank: currentProgram (version 2), reserved bytes, then numPrograms FxCk
// records (FxBk) or an int32 size and the chunk (FBCh).
inline constexpr size_t kFxbOffsetCurrentProgram = 28;
inline constexpr size_t kFxbOffsetReserved = 32;
inline constexpr size_t kFxbReservedBytes = 124;
inline constexpr size_t kFxbHeaderBytes = 156;
inline constexpr size_t kFxbChunkDataOffset = 160;
static_assert(kFxbOffsetReserved + kFxbReservedBytes == kFxbHeaderBytes);
static_assert(kFxbHeaderBytes + 1 * (kFxpHeaderBytes + 2 * 4) == 220);  // 1 program of 2 parameters

// ---------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------

static_assert(sizeof(int32_t) == 4 && sizeof(float) == 4 && sizeof(double) == 8);
static_assert(sizeof(intptr_t) == sizeof(void*));

#if INTPTR_MAX == INT64_MAX  // x86-64 (and other LP64 targets with natural alignment)
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, reserved1) == 64);
static_assert(offsetof(AEffect, reserved2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

static_assert(sizeof(VstEvents) == 32);
static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(VstEventsBytes(5) == 56);

static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);
#elif INTPTR_MAX == INT32_MAX  // i386
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4);
static_assert(offsetof(AEffect, process) == 8);
static_assert(offsetof(AEffect, setParameter) == 12);
static_assert(offsetof(AEffect, getParameter) == 16);
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, numParams) == 24);
static_assert(offsetof(AEffect, numInputs) == 28);
static_assert(offsetof(AEffect, numOutputs) == 32);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, reserved1) == 40);
static_assert(offsetof(AEffect, reserved2) == 44);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, realQualities) == 52);
static_assert(offsetof(AEffect, offQualities) == 56);
static_assert(offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, user) == 68);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, version) == 76);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, processDoubleReplacing) == 84);
static_assert(offsetof(AEffect, future) == 88);

static_assert(sizeof(VstEvents) == 16);
static_assert(offsetof(VstEvents, reserved) == 4);
static_assert(offsetof(VstEvents, events) == 8);

static_assert(sizeof(VstMidiSysexEvent) == 32);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 20);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 24);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 28);
#else
#error "VST 2 layouts are only checked for 32-bit and 64-bit pointers"
#endif

// The same on both platforms.
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstEvent, type) == 0);
static_assert(offsetof(VstEvent, byteSize) == 4);
static_assert(offsetof(VstEvent, deltaFrames) == 8);
static_assert(offsetof(VstEvent, flags) == 12);
static_assert(offsetof(VstEvent, data) == 16);

static_assert(sizeof(VstMidiEvent) == 32);
static_assert(sizeof(VstMidiEvent) == sizeof(VstEvent));
static_assert(offsetof(VstMidiEvent, type) == 0);
static_assert(offsetof(VstMidiEvent, byteSize) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(VstMidiEvent, reserved1) == 30);
static_assert(offsetof(VstMidiEvent, reserved2) == 31);

static_assert(offsetof(VstMidiSysexEvent, type) == 0);
static_assert(offsetof(VstMidiSysexEvent, byteSize) == 4);
static_assert(offsetof(VstMidiSysexEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiSysexEvent, flags) == 12);

static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, samplePos) == 0);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8);
static_assert(offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);

static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, top) == 0);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);

static_assert(sizeof(VstKeyCode) == 8);
static_assert(offsetof(VstKeyCode, virt) == 4);
static_assert(offsetof(VstKeyCode, modifier) == 5);

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, label) == 0);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);

static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, stepFloat) == 0);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);

static_assert(sizeof(MidiProgramName) == 80);
static_assert(offsetof(MidiProgramName, name) == 4);
static_assert(offsetof(MidiProgramName, midiProgram) == 68);
static_assert(offsetof(MidiProgramName, parentCategoryIndex) == 72);
static_assert(offsetof(MidiProgramName, flags) == 76);

static_assert(sizeof(VstPatchChunkInfo) == 64);
static_assert(offsetof(VstPatchChunkInfo, pluginUniqueID) == 4);
static_assert(offsetof(VstPatchChunkInfo, numElements) == 12);
static_assert(offsetof(VstPatchChunkInfo, future) == 16);
