/*
 * Connects a host's C interface for audio effects to C++ objects. The host holds an AEffect record
 * whose function pointers lead to the static entry points; these find the AudioEffect through the
 * record and catch what it throws. Opcodes go to the virtual dispatcher, where AudioEffectX
 * answers its own cases and passes the rest to AudioEffect. Calls in the other direction go
 * through callHost, which yields 0 when there is no host callback. On effClose the object deletes
 * itself, so it must have been created with new.
 */
#include "platform/audio_effect.h"

#include <cmath>
#include <cstring>

// `dest` needs maxChars + 1 bytes, as the terminator comes on top. A null text gives an empty
// string, and strnlen stops at maxChars when the text has no terminator.
void VstCopyText(char* dest, const char* text, size_t maxChars) {
    if (!dest) return;
    const size_t n = text ? ::strnlen(text, maxChars) : 0;
    if (n) std::memcpy(dest, text, n);
    dest[n] = 0;
}

namespace {

// Lets a member write a text into a local buffer, then hands the host at
// most `hostBytes` bytes of it, terminator included.
template <typename Fill>
void HandOutText(void* hostBuffer, size_t hostBytes, Fill&& fill) {
    // The member writes without knowing the host's size, but must itself stay within
    // kVstTextScratch. `hostBytes` has to be at least 1, or hostBytes - 1 would wrap. With 8 host
    // bytes, "Resonance" arrives as "Resonan".
    char scratch[kVstTextScratch] = {};
    fill(scratch);
    scratch[kVstTextScratch - 1] = 0;
    VstCopyText(static_cast<char*>(hostBuffer), scratch, hostBytes - 1);
}

// A host text, read at most up to the scratch size.
struct HostText {
    // Passed as a temporary, the copy lives only until the called member returns; a member that
    // needs the text later must copy it.
    explicit HostText(const void* ptr) { VstCopyText(text, static_cast<const char*>(ptr), kVstTextScratch - 1); }
    char text[kVstTextScratch];
};

// Guards the narrowing of intptr_t, which has 64 bits on 64-bit platforms: 0x100000001 would
// otherwise be cut down to 1.
bool FitsInt32(intptr_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

template <typename Record>
intptr_t CopyRecordOut(void* hostRecord, const Record& record) {
    // The host's memory must have room for the whole record. The 1 returned is the dispatcher's
    // answer for "filled in".
    std::memcpy(hostRecord, &record, sizeof(Record));
    return 1;
}

// Null channel pointers are skipped. All-zero bytes are the value 0.0, so memset does for samples.
void WriteSilence(float** outputs, int32_t channels, int32_t frames) {
    if (!outputs || frames <= 0) return;
    for (int32_t c = 0; c < channels; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, size_t(frames) * sizeof(float));
}

void WriteSilence(double** outputs, int32_t channels, int32_t frames) {
    if (!outputs || frames <= 0) return;
    for (int32_t c = 0; c < channels; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, size_t(frames) * sizeof(double));
}

}  // namespace

// The record's C entry points. They find the effect through the record and
// keep every C++ exception on this side of the interface.
extern "C" {

static intptr_t DispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AudioEffect* fx = AudioEffect::FromAEffect(e);
    if (!fx) return 0;
    try {
        // On effClose the object, and the record inside it, are gone when this returns, so neither
        // `fx` nor `e` may be used afterwards.
        return fx->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

static void ProcessAccumulating(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* fx = AudioEffect::FromAEffect(e);
    if (!fx || frames < 0) return;
    try {
        fx->process(inputs, outputs, frames);
    } catch (...) {
        // Accumulating: leaving the host's mix as it is adds silence.
    }
}

static void ProcessReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* fx = AudioEffect::FromAEffect(e);
    if (!fx || frames < 0) return;
    try {
        fx->processReplacing(inputs, outputs, frames);
    } catch (...) {
        // After an exception the buffers may be half written or still hold old samples, and the
        // host would play them; zeros replace whatever is there.
        WriteSilence(outputs, e->numOutputs, frames);
    }
}

static void ProcessDoubleReplacing(AEffect* e, double** inputs, double** outputs, int32_t frames) {
    AudioEffect* fx = AudioEffect::FromAEffect(e);
    if (!fx || frames < 0) return;
    try {
        fx->processDoubleReplacing(inputs, outputs, frames);
    } catch (...) {
        WriteSilence(outputs, e->numOutputs, frames);
    }
}

static void SetParameterEntry(AEffect* e, int32_t index, float value) {
    AudioEffect* fx = AudioEffect::FromAEffect(e);
    if (!fx) return;
    try {
        // The call has no result, so an exception from the setter simply ends here and the host is
        // not told.
        fx->setParameter(index, value);
    } catch (...) {
    }
}

static float GetParameterEntry(AEffect* e, int32_t index) {
    AudioEffect* fx = AudioEffect::FromAEffect(e);
    if (!fx) return 0.0f;
    try {
        return fx->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

}  // extern "C"

// ---------------------------------------------------------------------------
// AudioEffect
// ---------------------------------------------------------------------------

AudioEffect::AudioEffect(audioMasterCallback master, int32_t programs, int32_t params)
    : audioMaster(master), numPrograms(programs > 0 ? programs : 0), numParams(params > 0 ? params : 0) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = DispatchEffect;
    cEffect.process = ProcessAccumulating;
    cEffect.setParameter = SetParameterEntry;
    cEffect.getParameter = GetParameterEntry;
    // The host reads the counts from the record, while the class uses its own members. Both start
    // out equal, with negative counts turned into 0, and setNumPrograms and setNumParams change
    // them together.
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    // Also tells the silence fallback how many output pointers to clear, so it must not exceed the
    // number of channels the host passes.
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // Kept as a void pointer and cast back to AudioEffect* in FromAEffect, so it has to be stored
    // as exactly that type, not as a derived one.
    cEffect.object = this;
    cEffect.uniqueID = VstFourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = ProcessReplacing;
    cEffect.processDoubleReplacing = ProcessDoubleReplacing;
}

AudioEffect::~AudioEffect() {
    // A host that still calls through the record finds no object.
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

// The magic number is tested before `object` is used. The result is null for a null record, a
// wrong magic number or a record without an object, and the entry points then do nothing or return
// 0.
AudioEffect* AudioEffect::FromAEffect(AEffect* effect) {
    if (!effect || effect->magic != kEffectMagic) return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

// Narrows and checks the host's raw arguments before the virtual members see them. An opcode
// without a case returns 0, the same answer as "not supported".
intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // No member may be touched after this line. An override that forwards effClose must finish
        // its own work first.
        delete this;
        return 0;
    case effSetProgram:
        // A value beyond 32 bits is ignored here; setProgram then checks it against the number of
        // programs.
        if (FitsInt32(value)) setProgram(int32_t(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr) setProgramName(HostText(ptr).text);
        return 0;
    case effGetProgramName:
        if (ptr) HandOutText(ptr, kVstProgramNameBytes, [&](char* s) { getProgramName(s); });
        return 0;
    case effGetParamLabel:
        if (ptr) HandOutText(ptr, kVstParameterTextBytes, [&](char* s) { getParameterLabel(index, s); });
        return 0;
    case effGetParamDisplay:
        if (ptr) HandOutText(ptr, kVstParameterTextBytes, [&](char* s) { getParameterDisplay(index, s); });
        return 0;
    case effGetParamName:
        if (ptr) HandOutText(ptr, kVstParameterTextBytes, [&](char* s) { getParameterName(index, s); });
        return 0;
    case effSetSampleRate:
        // NaN, infinity, zero and negative rates are dropped, so the setter gets only finite
        // positive ones.
        if (std::isfinite(opt) && opt > 0.0f) setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        if (value > 0 && FitsInt32(value)) setBlockSize(int32_t(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect: {
        if (!editor || !ptr) return 0;
        ERect** rect = static_cast<ERect**>(ptr);
        *rect = nullptr;
        const bool given = editor->getRect(rect);
        // The pointer was cleared beforehand, so a getRect that returns true without setting it
        // still answers 0.
        return given && *rect ? 1 : 0;
    }
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effIdentify:
        return kEffectIdentify;
    case effGetChunk: {
        if (!ptr) return 0;
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        // The host gets a pointer to the data, not a copy, and reads it after this call returns,
        // so getChunk must leave memory that stays valid until then.
        const int32_t bytes = getChunk(data, index != 0);
        return bytes > 0 && *data ? bytes : 0;
    }
    case effSetChunk:
        // Refuses negative sizes, sizes beyond 32 bits and a null pointer with a nonzero size.
        // Null with size 0 passes, so setChunk must be able to take a null pointer.
        if (value < 0 || !FitsInt32(value) || (!ptr && value != 0)) return 0;
        return setChunk(ptr, int32_t(value), index != 0);
    default:
        return 0;
    }
}

// An index out of range leaves the current program as it is; with no programs, every index is out
// of range.
void AudioEffect::setProgram(int32_t program) {
    if (program >= 0 && program < numPrograms) curProgram = program;
}

void AudioEffect::setNumPrograms(int32_t programs) {
    numPrograms = programs > 0 ? programs : 0;
    cEffect.numPrograms = numPrograms;
}

void AudioEffect::setNumParams(int32_t params) {
    numParams = params > 0 ? params : 0;
    cEffect.numParams = numParams;
}

// The record's flag follows the pointer, so the host sees an editor exactly when one is set. The
// editor being replaced is not closed or deleted here.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::setFlag(int32_t flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Passes the effect's own record along, so that the host can tell which effect is calling. Callers
// cannot distinguish a missing callback from a host that answers 0.
intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

int32_t AudioEffect::getMasterVersion() { return int32_t(callHost(audioMasterVersion)); }

int32_t AudioEffect::getCurrentUniqueId() { return int32_t(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

// The effect takes the value before the host hears of it, so a host that calls back for the
// parameter during the notification finds the change already made.
void AudioEffect::setParameterAutomated(int32_t index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// ---------------------------------------------------------------------------
// AudioEffectX
// ---------------------------------------------------------------------------

AudioEffectX::AudioEffectX(audioMasterCallback master, int32_t programs, int32_t params)
    : AudioEffect(master, programs, params) {}

// Adds cases to those of the base class; the default passes the rest on, so opening, closing,
// programs and chunks still work through AudioEffect.
intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed: {
        if (!ptr) return 0;
        // A category that does not fit becomes -1 instead of being cut down to a number that might
        // name another category.
        const int32_t category = FitsInt32(value) ? int32_t(value) : -1;
        bool exists = false;
        // The buffer is written even when the member reports no such program; the return value
        // alone tells the host whether the name counts.
        HandOutText(ptr, kVstProgramNameBytes, [&](char* s) { exists = getProgramNameIndexed(category, index, s); });
        return exists ? 1 : 0;
    }
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
    case effGetOutputProperties: {
        if (!ptr) return 0;
        // Filled in locally, so that a member that declines leaves the host's record untouched.
        // Zeroing it first means fields the member does not set go out as 0.
        VstPinProperties pin{};
        const bool filled = opcode == effGetInputProperties ? getInputProperties(index, &pin)
                                                            : getOutputProperties(index, &pin);
        if (!filled) return 0;
        // A member may fill a label to its last byte; the forced terminators keep the host from
        // reading on past the array.
        pin.label[sizeof(pin.label) - 1] = 0;
        pin.shortLabel[sizeof(pin.shortLabel) - 1] = 0;
        return CopyRecordOut(ptr, pin);
    }
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: {
        if (!ptr) return 0;
        bool given = false;
        HandOutText(ptr, kVstEffectNameBytes, [&](char* s) { given = getEffectName(s); });
        return given ? 1 : 0;
    }
    case effGetVendorString:
    case effGetProductString: {
        if (!ptr) return 0;
        bool given = false;
        HandOutText(ptr, kVstVendorTextBytes, [&](char* s) {
            given = opcode == effGetVendorString ? getVendorString(s) : getProductString(s);
        });
        return given ? 1 : 0;
    }
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return ptr ? canDo(HostText(ptr).text) : 0;
    case effGetTailSize:
        return getTailSize();
    case effIdle:
        return fxIdle();
    case effGetParameterProperties: {
        if (!ptr) return 0;
        VstParameterProperties p{};
        if (!getParameterProperties(index, &p)) return 0;
        p.label[sizeof(p.label) - 1] = 0;
        p.shortLabel[sizeof(p.shortLabel) - 1] = 0;
        p.categoryLabel[sizeof(p.categoryLabel) - 1] = 0;
        return CopyRecordOut(ptr, p);
    }
    case effGetVstVersion:
        return getVstVersion();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

int32_t AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

// The filter travels in the value argument, and the host's integer answer is a pointer. It is null
// without a host callback or when the host answers 0, so callers must test it.
VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

// Only the answer 1 counts as success, whereas the yes-or-no requests below accept any nonzero
// answer.
bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    return events && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }

void AudioEffectX::wantEvents(int32_t filter) { callHost(audioMasterWantMidi, 0, filter); }

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    // The width goes in the index argument and the height in the value argument.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }

// The answer is an integer, so a fractional rate cannot arrive this way. Zero, a negative number
// or a missing host leaves the last known rate in place, and that is returned.
float AudioEffectX::updateSampleRate() {
    const intptr_t rate = callHost(audioMasterGetSampleRate);
    if (rate > 0 && FitsInt32(rate)) sampleRate = float(rate);
    return sampleRate;
}

int32_t AudioEffectX::updateBlockSize() {
    const intptr_t size = callHost(audioMasterGetBlockSize);
    // As with the sample rate, an unusable answer keeps the old size, so a caller cannot tell from
    // the result whether the host replied.
    if (size > 0 && FitsInt32(size)) blockSize = int32_t(size);
    return blockSize;
}

bool AudioEffectX::askHostText(int32_t opcode, char* text) {
    if (!text) return false;
    // The host may fill our scratch generously; ours gets 63 characters.
    char scratch[kVstTextScratch] = {};
    const bool given = callHost(opcode, 0, 0, scratch) != 0;
    scratch[kVstTextScratch - 1] = 0;
    // `text` must have room for kVstVendorTextBytes bytes. When the host declines, it becomes an
    // empty string, whatever the host left in the scratch.
    VstCopyText(text, given ? scratch : "", kVstVendorTextBytes - 1);
    return given;
}

bool AudioEffectX::getHostVendorString(char* text) { return askHostText(audioMasterGetVendorString, text); }

bool AudioEffectX::getHostProductString(char* text) { return askHostText(audioMasterGetProductString, text); }

int32_t AudioEffectX::getHostVendorVersion() { return int32_t(callHost(audioMasterGetVendorVersion)); }

int32_t AudioEffectX::canHostDo(const char* text) {
    if (!text) return 0;
    // The const is cast away only because the callback takes a plain void pointer for all its
    // opcodes.
    return int32_t(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

int32_t AudioEffectX::getCurrentProcessLevel() { return int32_t(callHost(audioMasterGetCurrentProcessLevel)); }

// ---------------------------------------------------------------------------
// AEffEditor
// ---------------------------------------------------------------------------

void AEffEditor::idle() {
    if (updateFlag) {
        // Cleared before update() runs, so that a request raised during the update is kept for the
        // next idle call. Several requests between two idle calls lead to one update.
        updateFlag = 0;
        update();
    }
}
