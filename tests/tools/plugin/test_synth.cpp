// A small VST 2 synthesizer written straight against the C interface, for
// the host's tests. It plays the last MIDI note on its two outputs and adds
// its inputs to them:
//   output 0 = input 0 + sine of the note * velocity * "Gain" * 2
//   output 1 = input 1 + velocity * "Gate" while the note is held
// so output 1 shows the exact sample on which each event took effect. It
// sends every event it receives back to the host from the same block with
// the same deltaFrames, keeps its two parameters and program in a 16-byte
// state chunk, and checks the host's calling sequence, counting every
// breach; the counts are read through effVendorSpecific.
//
// Variants (compile definitions): WQ_TEST_SYNTH_MAIN_ONLY exports only
// "main"; WQ_TEST_SYNTH_NULL returns no effect; WQ_TEST_SYNTH_BAD_MAGIC
// returns a record with a wrong magic; WQ_TEST_SYNTH_ACCUMULATE offers only
// the accumulating process call; WQ_TEST_SYNTH_NO_ENTRY exports no entry;
// WQ_TEST_SYNTH_DELAY answers kTestSynthDelay frames late and reports that
// as its initial delay.
#include "platform/vst2.h"
#include "tests/tools/plugin/test_synth_probe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace {

constexpr int32_t kMaxEvents = 512;
constexpr int32_t kMaxSysex = 32;
constexpr int32_t kSysexBytes = 256;
constexpr int32_t kChunkBytes = 16;
#if defined(WQ_TEST_SYNTH_DELAY)
constexpr int32_t kDelay = kTestSynthDelay;
#else
constexpr int32_t kDelay = 0;
#endif

// The stored settings of a program. SetProgram copies them to the live gain and gate; SetParameter
// changes only the live pair, so selecting the program again brings the stored values back.
struct Program {
    char name[kVstMaxProgNameLen + 1];
    float gain;
    float gate;
};

// Keeps the dump bytes next to the event, since the host's buffer need not outlive the call that
// delivers it. event.sysexDump points at data, so a filled SysexCopy must not be copied or moved.
struct SysexCopy {
    VstMidiSysexEvent event;
    char data[kSysexBytes];
};

// The whole state of one instance, reached from the C callbacks through effect.object. Dispatcher
// sets rate, block size and run state, ReceiveEvents fills the event queues, and Render plays,
// echoes and empties them. The AEffect handed to the host lives inside, so the object must stay at
// its address until effClose.
struct Synth {
    AEffect effect;
    audioMasterCallback host = nullptr;
    Program programs[kTestSynthPrograms] = {{"Init", 0.5f, 1.0f}, {"Quiet", 0.1f, 0.5f}, {"Loud", 1.0f, 1.0f}};
    int32_t program = 0;
    float gain = 0.5f;
    float gate = 1.0f;

    double rate = 0;
    int32_t blockSize = 0;
    bool opened = false, resumed = false, started = false;
    int64_t framesSinceResume = 0;
    int32_t errors = 0;
    char firstError[160] = {};
    int32_t editIdles = 0;
    int32_t blocks = 0;
    int32_t eventCalls = 0;  // effProcessEvents calls since the last process call
    double tempo = 0;
    // The extra element keeps the array from having size zero when kDelay is 0; the ring itself
    // runs over the first kDelay.
    float delayLine[2][kDelay + 1] = {};  // the last kDelay samples of each output
    int32_t delayAt = 0;

    // The events of the next block, in the order received.
    VstMidiEvent midi[kMaxEvents];
    int32_t midiCount = 0;
    SysexCopy sysex[kMaxSysex];
    int32_t sysexCount = 0;
    alignas(VstEvents) unsigned char outList[VstEventsBytes(kMaxEvents + kMaxSysex)];

    int32_t note = -1;
    float velocity = 0;
    double phase = 0;

    unsigned char chunk[kChunkBytes];

    // Counts each breach but keeps the text of the first, as later ones may merely follow from it.
    // Callers carry on after it, so a test can read the count at the end.
    void Error(const char* what, int32_t value = 0) {
        if (errors++ == 0) std::snprintf(firstError, sizeof firstError, "%s (%d)", what, int(value));
    }
};

Synth* Of(AEffect* e) { return static_cast<Synth*>(e->object); }

// ptr needs room for the full capacity: strncpy fills the rest with zeros. The last byte is set by
// hand because a text that is too long leaves no terminator.
void Copy(void* ptr, const char* text, size_t capacity) {
    if (!ptr) return;
    std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
    static_cast<char*>(ptr)[capacity - 1] = 0;
}

// "1.000": integers only, so the process locale cannot change it.
void FormatValue(char* out, float value) {
    // Clamping to 0..9 leaves one digit before the point and five characters in all: 0.2 gives 200
    // and "0.200", 12 gives 9000 and "9.000".
    const int thousandths = int(std::lround(double(value < 0 ? 0 : value > 9 ? 9 : value) * 1000.0));
    std::snprintf(out, kVstMaxParamStrLen, "%d.%03d", thousandths / 1000 % 10, thousandths % 1000);
}

void SetProgram(Synth* s, intptr_t value) {
    if (value < 0 || value >= kTestSynthPrograms) return;
    s->program = int32_t(value);
    s->gain = s->programs[s->program].gain;
    s->gate = s->programs[s->program].gate;
}

// The last note wins: a note-on replaces the held note, and a release counts only for the note
// that sounds. After 60 and then 64, releasing 60 changes nothing and releasing 64 gives silence.
// The channel is masked off, and a note-on with velocity 0 is a release.
void ApplyEvent(Synth* s, const VstMidiEvent& m) {
    const uint8_t status = m.midiData[0] & 0xF0;
    const uint8_t note = m.midiData[1];
    const uint8_t velocity = m.midiData[2];
    if (status == 0x90 && velocity > 0) {
        s->note = note;
        s->velocity = float(velocity) / 127.0f;
        s->phase = 0;
    } else if ((status == 0x80 || status == 0x90) && note == s->note) {
        s->note = -1;
        s->velocity = 0;
    }
}

// Lists the MIDI events first, then the sysex events, each kind in the order received. The list
// points into the queues, so these must stay untouched until the host returns; Render clears the
// counts only afterwards.
void SendEventsBack(Synth* s) {
    const int32_t count = s->midiCount + s->sysexCount;
    if (count == 0) return;
    auto* list = reinterpret_cast<VstEvents*>(s->outList);
    list->numEvents = count;
    list->reserved = 0;
    VstEvent** slots = list->events;
    int32_t n = 0;
    for (int32_t i = 0; i < s->midiCount; ++i) slots[n++] = reinterpret_cast<VstEvent*>(&s->midi[i]);
    for (int32_t i = 0; i < s->sysexCount; ++i) slots[n++] = reinterpret_cast<VstEvent*>(&s->sysex[i].event);
    s->host(&s->effect, audioMasterProcessEvents, 0, 0, list, 0.0f);
}

void Render(AEffect* e, float** inputs, float** outputs, int32_t frames, bool accumulate) {
    Synth* s = Of(e);
    if (!s->resumed || !s->started) s->Error("process while suspended or not started");
    if (frames < 1 || frames > s->blockSize) s->Error("sampleFrames outside 1..block size", frames);
    if (s->eventCalls > 1) s->Error("several effProcessEvents calls for one block", s->eventCalls);
    s->eventCalls = 0;

    // The reply is a pointer carried in an integer. Its position is compared with the frames
    // rendered since the last resume, so the host's count has to restart at 0 with each resume.
    auto* time = reinterpret_cast<VstTimeInfo*>(
        s->host(e, audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid, nullptr, 0.0f));
    if (!time) {
        s->Error("no time info");
    } else {
        if (time->samplePos != double(s->framesSinceResume)) s->Error("time info at the wrong position", int32_t(time->samplePos));
        if (time->sampleRate != s->rate) s->Error("time info with the wrong rate", int32_t(time->sampleRate));
        if (!(time->flags & kVstTempoValid) || !(time->tempo > 0)) s->Error("time info without a tempo");
        s->tempo = time->tempo;
    }

    // Walks the MIDI queue once. Events due at or before sample t are applied before that sample
    // is computed: with velocity 127 and "Gate" 1, a note-on at deltaFrames 10 leaves the level at
    // 0 through sample 9 and makes it 1 from sample 10. Events left after the last sample are
    // still applied, so a late note-off is not lost.
    int32_t next = 0;
    for (int32_t i = 0; i < s->midiCount; ++i) {
        const int32_t d = s->midi[i].deltaFrames;
        if (d < 0 || d >= frames) s->Error("deltaFrames outside the block", d);
        if (i > 0 && d < s->midi[i - 1].deltaFrames) s->Error("events out of order", d);
    }
    const double step = 2.0 * 3.14159265358979323846 / s->rate;
    for (int32_t t = 0; t < frames; ++t) {
        while (next < s->midiCount && s->midi[next].deltaFrames <= t) ApplyEvent(s, s->midi[next++]);
        float sine = 0, level = 0;
        if (s->note >= 0) {
            // Equal temperament around note 69 at 440 Hz: note 81 gives 440 * 2^(12/12) = 880 Hz.
            const double frequency = 440.0 * std::pow(2.0, (s->note - 69) / 12.0);
            sine = float(std::sin(s->phase)) * s->velocity * s->gain * 2.0f;
            s->phase += frequency * step;
            level = s->velocity * s->gate;
        }
        // A missing input counts as silence. Both inputs are read before either output is written,
        // so the host may pass the same buffers for input and output.
        const float in0 = inputs && inputs[0] ? inputs[0][t] : 0.0f;
        const float in1 = inputs && inputs[1] ? inputs[1][t] : 0.0f;
        float out0 = in0 + sine, out1 = in1 + level;
        // A ring of kDelay samples: the swap stores the new sample and takes out the one put there
        // kDelay frames ago. With a delay of 3, frames 0 to 2 give zeros and frame 3 gives what
        // was computed at frame 0.
        if constexpr (kDelay > 0) {
            std::swap(out0, s->delayLine[0][s->delayAt]);
            std::swap(out1, s->delayLine[1][s->delayAt]);
            s->delayAt = (s->delayAt + 1) % kDelay;
        }
        if (accumulate) {
            outputs[0][t] += out0;
            outputs[1][t] += out1;
        } else {
            outputs[0][t] = out0;
            outputs[1][t] = out1;
        }
    }
    while (next < s->midiCount) ApplyEvent(s, s->midi[next++]);
    SendEventsBack(s);
    s->midiCount = 0;
    s->sysexCount = 0;
    s->framesSinceResume += frames;
    ++s->blocks;
}

void ProcessReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    Render(e, inputs, outputs, frames, false);
}

void ProcessAccumulating(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    Render(e, inputs, outputs, frames, true);
}

void SetParameter(AEffect* e, int32_t index, float value) {
    Synth* s = Of(e);
    if (value < 0 || value > 1) s->Error("parameter value outside 0..1", index);
    if (index == 0) s->gain = value;
    else if (index == 1) s->gate = value;
    else s->Error("setParameter of an unknown parameter", index);
}

float GetParameter(AEffect* e, int32_t index) {
    Synth* s = Of(e);
    return index == 0 ? s->gain : index == 1 ? s->gate : 0.0f;
}

void ReceiveEvents(Synth* s, const VstEvents* events) {
    // Counted even when the list is null. Render expects at most one call per block and resets the
    // count.
    ++s->eventCalls;
    if (!events) return s->Error("effProcessEvents without events");
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* ev = events->events[i];
        if (!ev) {
            s->Error("null event", i);
        } else if (ev->type == kVstMidiType && s->midiCount < kMaxEvents) {
            s->midi[s->midiCount++] = *reinterpret_cast<const VstMidiEvent*>(ev);
        } else if (ev->type == kVstSysExType && s->sysexCount < kMaxSysex) {
            const auto* x = reinterpret_cast<const VstMidiSysexEvent*>(ev);
            SysexCopy& c = s->sysex[s->sysexCount++];
            c.event = *x;
            // Longer dumps are cut to kSysexBytes, and the echoed event carries the shortened
            // length.
            const int32_t bytes = x->dumpBytes < kSysexBytes ? x->dumpBytes : kSysexBytes;
            if (bytes > 0 && x->sysexDump) std::memcpy(c.data, x->sysexDump, size_t(bytes));
            c.event.dumpBytes = bytes;
            c.event.sysexDump = c.data;
        } else {
            s->Error("unexpected event type", ev->type);
        }
    }
}

// Reads the counters without resetting them. Results are integers: the rate loses its fraction,
// and a tempo of 120.5 comes back as 120500. For kProbeErrors a non-null ptr must have room for
// all of firstError, since Copy fills that whole size.
intptr_t Probe(Synth* s, intptr_t which, void* ptr) {
    switch (which) {
        case kProbeErrors:
            Copy(ptr, s->firstError, sizeof s->firstError);
            return s->errors;
        case kProbeEditIdles: return s->editIdles;
        case kProbeBlocks: return s->blocks;
        case kProbeSampleRate: return intptr_t(s->rate);
        case kProbeBlockSize: return s->blockSize;
        case kProbeTempoMilli: return intptr_t(std::lround(s->tempo * 1000.0));
        default: return 0;
    }
}

// The checks expect effOpen first, then sample rate and block size, effMainsChanged with 1,
// effStartProcess, the process calls, effStopProcess and effMainsChanged with 0. A step they find
// out of order is counted and then still carried out.
intptr_t Dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Synth* s = Of(e);
    if (!s->opened && opcode != effOpen) s->Error("opcode before effOpen", opcode);
    switch (opcode) {
        case effOpen:
            if (s->opened) s->Error("effOpen twice");
            s->opened = true;
            return 0;
        case effClose:
            // Undoes the separate allocation and construction in CreateSynth. The AEffect lies
            // inside the Synth, so the host's pointer is dead from here on too.
            s->~Synth();
            ::operator delete(s);
            return 0;
        case effSetProgram: SetProgram(s, value); return 0;
        case effGetProgram: return s->program;
        case effSetProgramName: Copy(s->programs[s->program].name, static_cast<const char*>(ptr), kVstMaxProgNameLen + 1); return 0;
        case effGetProgramName: Copy(ptr, s->programs[s->program].name, kVstMaxProgNameLen + 1); return 0;
        case effGetProgramNameIndexed:
            if (index < 0 || index >= kTestSynthPrograms) return 0;
            Copy(ptr, s->programs[index].name, kVstMaxProgNameLen + 1);
            return 1;
        case effGetParamName: Copy(ptr, index == 0 ? "Gain" : index == 1 ? "Gate" : "", kVstMaxParamStrLen); return 0;
        case effGetParamLabel: Copy(ptr, index == 0 ? "x" : index == 1 ? "lvl" : "", kVstMaxParamStrLen); return 0;
        case effGetParamDisplay:
            if (ptr) FormatValue(static_cast<char*>(ptr), index == 0 ? s->gain * 2.0f : s->gate);
            return 0;
        case effCanBeAutomated: return index >= 0 && index < 2;
        case effSetSampleRate:
            if (s->resumed) s->Error("sample rate changed while resumed");
            s->rate = opt;
            return 0;
        case effSetBlockSize:
            if (s->resumed) s->Error("block size changed while resumed");
            s->blockSize = int32_t(value);
            return 0;
        case effMainsChanged:
            if (value) {
                if (s->resumed) s->Error("resumed twice");
                if (!(s->rate > 0) || s->blockSize < 1) s->Error("resumed without a sample rate and block size");
                // Calls back into the host from inside the dispatcher, so the host must be able to
                // answer these before it resumes the plug-in. The rate is compared as a whole
                // number.
                if (s->host(e, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f) != intptr_t(s->rate))
                    s->Error("host sample rate differs");
                if (s->host(e, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f) != s->blockSize)
                    s->Error("host block size differs");
                s->host(e, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
                // Each resume starts from silence at position 0: the delay line is cleared, no
                // note is held, and events queued before it are dropped.
                s->framesSinceResume = 0;
                std::memset(s->delayLine, 0, sizeof s->delayLine);
                s->delayAt = 0;
                s->note = -1;
                s->midiCount = s->sysexCount = 0;
            } else if (s->started) {
                s->Error("suspended while processing");
            }
            s->resumed = value != 0;
            return 0;
        case effStartProcess:
            if (!s->resumed) s->Error("effStartProcess while suspended");
            s->started = true;
            return 0;
        case effStopProcess:
            s->started = false;
            return 0;
        case effEditIdle: ++s->editIdles; return 0;
        case effGetChunk: {
            if (!ptr) return 0;
            // Tag at byte 0, program at 4, gain at 8, gate at 12, in the machine's byte order. The
            // host gets a pointer into the Synth: it dies with effClose, and the next effGetChunk
            // overwrites the bytes.
            std::memcpy(s->chunk, "WQTS", 4);
            std::memcpy(s->chunk + 4, &s->program, 4);
            std::memcpy(s->chunk + 8, &s->gain, 4);
            std::memcpy(s->chunk + 12, &s->gate, 4);
            *static_cast<void**>(ptr) = s->chunk;
            return kChunkBytes;
        }
        case effSetChunk: {
            const auto* bytes = static_cast<const unsigned char*>(ptr);
            // Another length or tag is refused before anything changes. Gain and gate are then
            // taken from the chunk and not from the program's stored values, so edits made with
            // setParameter survive a save and load.
            if (value != kChunkBytes || !bytes || std::memcmp(bytes, "WQTS", 4) != 0) return 0;
            std::memcpy(&s->program, bytes + 4, 4);
            std::memcpy(&s->gain, bytes + 8, 4);
            std::memcpy(&s->gate, bytes + 12, 4);
            return 1;
        }
        case effProcessEvents:
            ReceiveEvents(s, static_cast<const VstEvents*>(ptr));
            return 1;
        case effGetPlugCategory: return kPlugCategSynth;
        case effGetEffectName: Copy(ptr, "WQ Test Synth", kVstMaxEffectNameLen); return 1;
        case effGetVendorString: Copy(ptr, "wavequill tests", kVstMaxVendorStrLen); return 1;
        case effGetProductString: Copy(ptr, "Test Synth", kVstMaxProductStrLen); return 1;
        case effGetVendorVersion: return 1000;
        case effGetVstVersion: return kVstVersion;
        case effCanDo: {
            const char* what = static_cast<const char*>(ptr);
            if (!what) return 0;
            for (const char* yes : {VstPlugCanDo::kReceiveVstEvents, VstPlugCanDo::kReceiveVstMidiEvent,
                                    VstPlugCanDo::kSendVstEvents, VstPlugCanDo::kSendVstMidiEvent,
                                    VstPlugCanDo::kReceiveVstTimeInfo})
                if (std::strcmp(what, yes) == 0) return 1;
            // By VST convention -1 is a definite no, while 0 means "don't know".
            return -1;
        }
        case effVendorSpecific:
            if (index == kTestSynthProbe) return Probe(s, value, ptr);
            return 0;
        default:
            return 0;
    }
}

#if defined(WQ_TEST_SYNTH_NULL)
constexpr bool kReturnsNull = true;
#else
constexpr bool kReturnsNull = false;
#endif
#if defined(WQ_TEST_SYNTH_BAD_MAGIC)
constexpr bool kBadMagic = true;
#else
constexpr bool kBadMagic = false;
#endif
#if defined(WQ_TEST_SYNTH_ACCUMULATE)
constexpr bool kAccumulateOnly = true;
#else
constexpr bool kAccumulateOnly = false;
#endif

AEffect* CreateSynth(audioMasterCallback host) {
    if (kReturnsNull) return nullptr;
    if (kBadMagic) {
        // Static, because the host reads the record after this function returns. The other fields
        // are zero, function pointers included, so the host must check the magic before it calls
        // anything.
        static AEffect bad{};
        bad.magic = VstFourCharCode("Bad!");
        return &bad;
    }
    // Real plug-ins ask the host's version before they have an effect.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    Synth* s = new (::operator new(sizeof(Synth))) Synth();
    AEffect& e = s->effect;
    // Zeroing first is what leaves processReplacing null and its flag unset in the variant that
    // only accumulates.
    std::memset(&e, 0, sizeof e);
    s->host = host;
    e.magic = kEffectMagic;
    e.dispatcher = Dispatcher;
    e.setParameter = SetParameter;
    e.getParameter = GetParameter;
    e.numPrograms = kTestSynthPrograms;
    e.numParams = 2;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsHasEditor | effFlagsProgramChunks | effFlagsIsSynth;
    e.initialDelay = kDelay;
    e.process = ProcessAccumulating;
    if (!kAccumulateOnly) {
        e.flags |= effFlagsCanReplacing;
        e.processReplacing = ProcessReplacing;
    }
    e.object = s;
    e.uniqueID = VstFourCharCode("WqTs");
    e.version = 1000;
    return &e;
}

}  // namespace

#if defined(WQ_TEST_SYNTH_NO_ENTRY)
// Carries no visibility attribute, so a build that hides symbols by default does not export it.
extern "C" AEffect* WqTestSynthUnexported(audioMasterCallback host) { return CreateSynth(host); }
#elif defined(WQ_TEST_SYNTH_MAIN_ONLY) && defined(_WIN32)
// 32-bit Windows decorates C names with an underscore; the DLL exports its
// symbols (none is marked), this one as "main".
extern "C" AEffect* WqTestSynthMain(audioMasterCallback host) __asm__("_main");
extern "C" AEffect* WqTestSynthMain(audioMasterCallback host) { return CreateSynth(host); }
#elif defined(WQ_TEST_SYNTH_MAIN_ONLY)
// The label names the symbol "main", which C++ does not allow for a function with this signature.
// It sits on a separate declaration because GCC takes no such label on a definition.
extern "C" __attribute__((visibility("default"))) AEffect* WqTestSynthMain(audioMasterCallback host) __asm__("main");
extern "C" AEffect* WqTestSynthMain(audioMasterCallback host) { return CreateSynth(host); }
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    return CreateSynth(host);
}
#endif
