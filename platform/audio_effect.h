// The C++ side of a VST 2 plug-in: AudioEffect (the plug-in record and the
// 1.0 opcodes), AudioEffectX (the 2.x opcodes and host services) and
// AEffEditor (the editor the host opens in its window).
//
// An effect owns the AEffect record it hands to the host; the record's
// `object` leads back to the effect. The record's C entry points
// (dispatcher, process, processReplacing, processDoubleReplacing,
// setParameter, getParameter) forward to the virtual members below, and no
// C++ exception ever crosses back into the host: a member that throws
// answers 0 (processing calls write silence). The dispatcher answers every
// opcode listed at AudioEffect::dispatcher and AudioEffectX::dispatcher and
// 0 to every other.
//
// Texts handed to the host are written through a bounded copy, whatever
// the member writes: the member fills a local buffer of kVstTextScratch
// bytes, and the host receives at most the byte counts below (terminator
// included).
//
// Threads, by the host conventions: the constructor, effOpen and effClose,
// effMainsChanged, the editor opcodes, chunks and program changes come on
// the host's user-interface thread; process calls, effProcessEvents and
// effSetBypass on its audio thread; setParameter and getParameter on
// either. Each member below names its thread.
#pragma once

#include "platform/vst2.h"

#include <cstddef>
#include <cstdint>

class AEffEditor;

// Bytes the dispatcher writes at most into a host buffer (terminator
// included).
inline constexpr size_t kVstProgramNameBytes = 24;    // 23 characters
inline constexpr size_t kVstParameterTextBytes = 32;  // name, label and display: 31 characters
inline constexpr size_t kVstEffectNameBytes = 32;     // 31 characters
inline constexpr size_t kVstVendorTextBytes = 64;     // vendor and product: 63 characters
// Pin labels are cut to the record's own fields (63 and 7 characters).

// Size of the local buffer a text member writes into.
inline constexpr size_t kVstTextScratch = 256;

// Copies at most maxChars characters of text (null counts as empty) and a
// terminator into dest, which must hold maxChars + 1 bytes. Any thread.
void VstCopyText(char* dest, const char* text, size_t maxChars);

class AudioEffect {
public:
    // The record starts with magic, the C entry points, the counts given,
    // one input and two outputs, flags 0, unique id "NoEf", version 1,
    // sample rate 44100 and block size 1024. User-interface thread.
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    // The editor is not deleted here: the derived effect owns its editor
    // and deletes it in its own destructor, while what the editor shows
    // still exists. User-interface thread.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record handed to the host. Any thread.
    AEffect* getAeffect() { return &cEffect; }
    // The effect behind a record this class made; null for a null record or
    // one without an object. Any thread.
    static AudioEffect* FromAEffect(AEffect* effect);

    // Host to plug-in opcodes (any thread; each opcode on the thread the
    // host conventions give it). Answers, with `index`, `value`, `ptr` and
    // `opt` as the host passes them:
    //   effOpen: open(); effClose: close(), then deletes this object (it
    //   must have been created with new; the record is dead afterwards);
    //   effSetProgram / effGetProgram / effSetProgramName / effGetProgramName;
    //   effGetParamLabel / Display / Name; effSetSampleRate (positive finite
    //   rates only); effSetBlockSize (positive sizes only); effMainsChanged
    //   (resume or suspend); effEditGetRect / Open / Close / Idle (0 without
    //   an editor); effIdentify ("NvEf"); effGetChunk / effSetChunk.
    // A null ptr where the opcode needs one answers 0 without a call.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // --- Called through the dispatcher -----------------------------------

    // effOpen / effClose. User-interface thread.
    virtual void open() {}
    virtual void close() {}
    // effMainsChanged: switched off / on. Sample rate and block size change
    // only while suspended. User-interface thread.
    virtual void suspend() {}
    virtual void resume() {}
    // Store the value. User-interface thread.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }

    // Programs. User-interface thread.
    virtual int32_t getProgram() { return curProgram; }
    // Changes the current program when 0 <= program < numPrograms.
    virtual void setProgram(int32_t program);
    virtual void setProgramName(const char* name) { (void)name; }
    // name holds kVstTextScratch bytes; the host gets 23 characters.
    virtual void getProgramName(char* name) { name[0] = 0; }

    // Parameter texts; text holds kVstTextScratch bytes, the host gets 31
    // characters. User-interface thread.
    virtual void getParameterLabel(int32_t index, char* label) { (void)index; label[0] = 0; }
    virtual void getParameterDisplay(int32_t index, char* text) { (void)index; text[0] = 0; }
    virtual void getParameterName(int32_t index, char* text) { (void)index; text[0] = 0; }

    // State chunks: getChunk points *data at plug-in-owned bytes (valid
    // until the next call) and answers their count; setChunk answers 0 or
    // 1 (hosts ignore it). isPreset: one program rather than the bank.
    // User-interface thread.
    virtual int32_t getChunk(void** data, bool isPreset) { (void)data; (void)isPreset; return 0; }
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset) {
        (void)data; (void)byteSize; (void)isPreset;
        return 0;
    }

    // --- Called through the record's function pointers --------------------

    // Normalised values 0..1. Any thread (host's choice).
    virtual void setParameter(int32_t index, float value) { (void)index; (void)value; }
    virtual float getParameter(int32_t index) { (void)index; return 0.0f; }
    // The audio block: `process` adds into the outputs (deprecated, does
    // nothing here), `processReplacing` overwrites them; inputs and outputs
    // may be the same buffers. `processDoubleReplacing` is called only when
    // canDoubleReplacing is set. Audio thread.
    virtual void process(float** inputs, float** outputs, int32_t sampleFrames) {
        (void)inputs; (void)outputs; (void)sampleFrames;
    }
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {
        (void)inputs; (void)outputs; (void)sampleFrames;
    }

    // --- Set-up, from the derived constructor (user-interface thread) -----

    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setVersion(int32_t version) { cEffect.version = version; }
    void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
    // Keep the field and the record in step.
    void setNumPrograms(int32_t programs);
    void setNumParams(int32_t params);
    // Latency in samples; tell a running host with ioChanged.
    void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    // Sets the editor (not owned) and the has-editor flag with it.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // --- Values and host services ------------------------------------------

    // The values the host set last. Any thread (they change only while
    // suspended).
    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }
    // The host's interface version (0 without a host). User-interface thread.
    int32_t getMasterVersion();
    // The sub-plug-in id a shell host is creating. User-interface thread.
    int32_t getCurrentUniqueId();
    // Lets the host run its idle work. User-interface thread.
    void masterIdle();
    // A user edit: setParameter, then audioMasterAutomate. User-interface
    // thread.
    void setParameterAutomated(int32_t index, float value);

protected:
    // The host callback with this effect's record; 0 without a host. Any
    // thread (the host's answer depends on the opcode).
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void setFlag(int32_t flag, bool state);

    float sampleRate = 44100.0f;
    AEffEditor* editor = nullptr;
    audioMasterCallback audioMaster = nullptr;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    int32_t curProgram = 0;
    int32_t blockSize = 1024;
    AEffect cEffect{};
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);

    // Adds, to AudioEffect::dispatcher:
    //   effProcessEvents; effCanBeAutomated; effGetProgramNameIndexed
    //   (value = category); effCopyProgram; effGetInputProperties /
    //   effGetOutputProperties (the member fills a cleared record; labels
    //   are terminated before the host sees them); effGetPlugCategory;
    //   effSetBypass; effGetEffectName / VendorString / ProductString;
    //   effGetVendorVersion; effCanDo; effGetTailSize; effIdle (fxIdle);
    //   effGetParameterProperties; effGetVstVersion.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // The host's events for the next block, valid during the call only;
    // answers 1 when taken. Audio thread.
    virtual int32_t processEvents(VstEvents* events) { (void)events; return 0; }
    // User-interface thread.
    virtual bool canParameterBeAutomated(int32_t index) { (void)index; return true; }
    // text holds kVstTextScratch bytes; the host gets 23 characters.
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text) {
        (void)category; (void)index; text[0] = 0;
        return false;
    }
    // Copies the current program into `destination`.
    virtual bool copyProgram(int32_t destination) { (void)destination; return false; }
    virtual bool getInputProperties(int32_t index, VstPinProperties* properties) {
        (void)index; (void)properties;
        return false;
    }
    virtual bool getOutputProperties(int32_t index, VstPinProperties* properties) {
        (void)index; (void)properties;
        return false;
    }
    virtual bool getParameterProperties(int32_t index, VstParameterProperties* properties) {
        (void)index; (void)properties;
        return false;
    }
    // Synth when the is-synth flag is set, else unknown.
    virtual int32_t getPlugCategory();
    // Soft bypass; true when supported. Audio thread.
    virtual bool setBypass(bool onOff) { (void)onOff; return false; }
    // name: 31 characters reach the host; vendor and product: 63.
    virtual bool getEffectName(char* name) { name[0] = 0; return false; }
    virtual bool getVendorString(char* text) { text[0] = 0; return false; }
    virtual bool getProductString(char* text) { text[0] = 0; return false; }
    virtual int32_t getVendorVersion() { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual int32_t canDo(const char* text) { (void)text; return 0; }
    // Samples; 0 default, 1 no tail.
    virtual int32_t getTailSize() { return 0; }
    // The host's idle call after needIdle (effIdle).
    virtual int32_t fxIdle() { return 0; }
    virtual int32_t getVstVersion() { return kVstVersion; }

    // --- Set-up (user-interface thread) ------------------------------------

    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // --- Host services -------------------------------------------------------

    // The host's transport with at least the fields `filter` asks for
    // (VstTimeInfoFlags); host-owned, null when the host gives none. Audio
    // thread.
    VstTimeInfo* getTimeInfo(int32_t filter);
    // Events for the host (audioMasterProcessEvents), from inside a process
    // call; true when the host answered 1. Audio thread.
    bool sendVstEventsToHost(VstEvents* events);
    // Asks the host for effIdle calls; true when it answered. User-interface
    // thread.
    bool needIdle();
    // Asks for MIDI (audioMasterWantMidi, value = filter). User-interface
    // thread.
    void wantEvents(int32_t filter = 1);
    // Names or values changed; true when the host answered. User-interface
    // thread.
    bool updateDisplay();
    // Inputs, outputs or initial delay changed; true when the host accepted.
    // User-interface thread.
    bool ioChanged();
    // Asks the host to resize the editor window. User-interface thread.
    bool sizeWindow(int32_t width, int32_t height);
    // A user grabs / releases a control. User-interface thread.
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);
    // Asks the host; stores and answers the rate (block size) when the host
    // gives a positive one, else keeps the current one. User-interface
    // thread.
    float updateSampleRate();
    int32_t updateBlockSize();
    // The host's names (63 characters into 64-byte buffers; empty and false
    // when the host gives none), its version and its canDo answer (1 yes, 0
    // or -1 no). User-interface thread.
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    int32_t getHostVendorVersion();
    int32_t canHostDo(const char* text);
    // VstProcessLevels of the calling thread; 0 unknown. Any thread.
    int32_t getCurrentProcessLevel();

private:
    bool askHostText(int32_t opcode, char* text);
};

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // All of these: user-interface thread.
    // effEditGetRect: points *rect at the editor's own rectangle; true when
    // given (a null answer is allowed before open).
    virtual bool getRect(ERect** rect) { *rect = nullptr; return false; }
    // effEditOpen: ptr is the host's parent window (X11: the Window id cast
    // to a pointer). Stores it; true once a window is open.
    virtual bool open(void* ptr) { systemWindow = ptr; return false; }
    // effEditClose.
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    // effEditIdle: runs update() once after postUpdate().
    virtual void idle();
    virtual void update() {}
    virtual void postUpdate() { updateFlag = 1; }

    AudioEffect* getEffect() const { return effect; }
    void* getSystemWindow() const { return systemWindow; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
    int32_t updateFlag = 0;
};
