/*
 * Loads a VST 2 plug-in, answers its callbacks and runs audio through it block by block. Load
 * creates the effect and registers it, so that the C callback can find the owning PluginHost.
 * Resume resets the transport and starts processing; Render and RenderCalls cut the work into
 * ProcessBlock calls, which refresh the time info, send the events due, process the audio and only
 * then advance position_. Callbacks share that position, the settings and the request counters.
 * Since Resume clears queued events, QueueEvents has to follow it. The destructor suspends and
 * closes the effect before the library is unloaded.
 */
#include "tools/plugin_host.h"

#include "platform/cstring.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Which host owns an effect. The plug-in calls back with a null (or not yet
// returned) effect while its entry runs; that call goes to the host being
// constructed on this thread.
std::mutex g_registryLock;
// Filled by Load once the effect has passed its first checks and emptied by the destructor. The
// mutex guards this map, not the hosts it points to.
std::map<const AEffect*, PluginHost*> g_registry;
// One per thread, so that plug-ins being loaded on two threads do not get each other's callbacks.
thread_local PluginHost* g_constructing = nullptr;

// An effect that is not in the map falls through to the host under construction as well. The
// result is null when this thread is not inside a plug-in's entry.
PluginHost* FindHost(const AEffect* effect) {
    if (effect) {
        std::lock_guard<std::mutex> lock(g_registryLock);
        auto it = g_registry.find(effect);
        if (it != g_registry.end()) return it->second;
    }
    return g_constructing;
}

// The file a plug-in path names. A host opens the file it is given, while
// the loader looks a bare name (one without a folder) up on the library
// search path: such a name is taken from the current folder.
std::string PluginFilePath(const std::string& path) {
    // "gain.so" becomes "./gain.so", while "fx/gain.so" and an empty path stay as they are.
    if (path.empty() || path.find_first_of("/\\") != std::string::npos) return path;
    return "./" + path;
}

// The plain C function handed to the plug-in's entry. With no host found, the version question
// still gets an answer, as a plug-in may refuse to start on 0.
extern "C" intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
    PluginHost* host = FindHost(effect);
    if (host) return host->Callback(effect, opcode, index, value, ptr, opt);
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The capacity includes the terminator. strncpy fills the rest with zeros but adds no terminator
// to a text that is too long, so the last byte is set by hand. The target needs room for the full
// capacity even when the text is short.
void CopyText(void* ptr, const char* text, size_t capacity) {
    if (!ptr) return;
    std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
    static_cast<char*>(ptr)[capacity - 1] = 0;
}

// Host canDo answers: what this host does.
intptr_t HostCanDo(const char* what) {
    static const char* const kYes[] = {
        VstHostCanDo::kSendVstEvents,    VstHostCanDo::kSendVstMidiEvent, VstHostCanDo::kSendVstTimeInfo,
        VstHostCanDo::kReceiveVstEvents, VstHostCanDo::kReceiveVstMidiEvent, VstHostCanDo::kStartStopProcess,
        VstHostCanDo::kAcceptIOChanges,  VstHostCanDo::kSizeWindow,
    };
    // A null or unknown question is answered 0.
    if (!what) return 0;
    for (const char* yes : kYes)
        if (std::strcmp(what, yes) == 0) return 1;
    return 0;
}

// Upper bounds for what CollectOutput accepts: events per list, and bytes per system-exclusive
// dump.
constexpr int32_t kMaxEventsFromPlugin = 65536;
constexpr int32_t kMaxSysexFromPlugin = 1 << 20;

}  // namespace

// The sort is stable because order matters within a frame: a controller change placed before a
// note has to stay before it.
void SortHostEvents(std::vector<HostEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
}

// Returns null with a message on failure. Each early return destroys the half-built host, which
// unloads the library; effClose is sent only if effect_ was already set.
std::unique_ptr<PluginHost> PluginHost::Load(const std::string& path, const HostSettings& settings,
                                             std::string& error) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(settings.sampleRate > 0) || !std::isfinite(settings.sampleRate)) {
        error = "bad sample rate";
        return nullptr;
    }
    if (settings.blockSize < 1 || settings.blockSize > kMaxBlockSize) {
        error = FormatC("bad block size %d (1 to %d)", int(settings.blockSize), int(kMaxBlockSize));
        return nullptr;
    }
    std::unique_ptr<PluginHost> host(new PluginHost());
    host->settings_ = settings;
    const std::string file = PluginFilePath(path);
    host->library_ = CurrentLibraryLoader().Load(file);
    // The loader has already failed here; whether the file exists only selects the message.
    if (!host->library_) {
        error = NativeFileExists(ResolveDocumentPath(file))
                    ? "cannot load plug-in '" + path + "': not a loadable shared object (or a library it needs is missing)"
                    : "cannot load plug-in '" + path + "': no such file";
        return nullptr;
    }
    void* entry = host->library_->Symbol("VSTPluginMain");
    host->entryName_ = "VSTPluginMain";
    // Older plug-ins export their entry as "main", so that name is tried second.
    if (!entry) {
        entry = host->library_->Symbol("main");
        host->entryName_ = "main";
    }
    if (!entry) {
        error = "'" + path + "' is not a VST 2 plug-in: it exports neither VSTPluginMain nor main";
        return nullptr;
    }
    auto main = reinterpret_cast<VstPluginMainProc>(entry);
    // Set just around the entry call, so that callbacks made during it reach this host. Its
    // settings are in place by now, so questions about sample rate or block size get real answers.
    g_constructing = host.get();
    AEffect* effect = main(&HostCallback);
    g_constructing = nullptr;
    if (!effect) {
        error = "plug-in '" + path + "' created no instance (its " + host->entryName_ + " returned a null AEffect)";
        return nullptr;
    }
    if (effect->magic != kEffectMagic) {
        // Not an effect this host can talk to (nor close): leave it alone.
        error = FormatC("plug-in '%s' returned an AEffect with bad magic 0x%08X (expected 0x%08X, \"VstP\")",
                        path.c_str(), unsigned(effect->magic), unsigned(kEffectMagic));
        return nullptr;
    }
    if (!effect->dispatcher) {
        error = "plug-in '" + path + "' has no dispatcher";
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        // Registered before the first Dispatch, because from here on callbacks are matched to the
        // host by their effect.
        g_registry[effect] = host.get();
    }
    // From this point the destructor closes the effect. The effects rejected above are left
    // without effClose.
    host->effect_ = effect;
    if (effect->numInputs < 0 || effect->numInputs > kMaxChannels || effect->numOutputs < 0 ||
        effect->numOutputs > kMaxChannels) {
        error = FormatC("plug-in '%s' reports %d inputs and %d outputs", path.c_str(), int(effect->numInputs),
                        int(effect->numOutputs));
        return nullptr;  // the destructor closes it
    }
    // Filled in before effOpen, so that a plug-in asking for the time while it opens gets valid
    // data.
    host->UpdateTimeInfo();
    host->Dispatch(effOpen);
    // The rate travels in the float argument, the block size below in the integer one.
    host->Dispatch(effSetSampleRate, 0, 0, nullptr, float(settings.sampleRate));
    host->Dispatch(effSetBlockSize, 0, settings.blockSize);
    return host;
}

// The order matters: effStopProcess and effMainsChanged come before effClose, and the library goes
// last because the dispatcher's code lives in it. The registry lock is taken after effClose, since
// a callback made during the close locks the same mutex in FindHost and would deadlock.
PluginHost::~PluginHost() {
    if (effect_) {
        if (running_) Suspend();
        Dispatch(effClose);
        std::lock_guard<std::mutex> lock(g_registryLock);
        g_registry.erase(effect_);
        effect_ = nullptr;
    }
    library_.reset();
}

// Needs effect_ to be set and to have a dispatcher; Load checks both before its first call.
intptr_t PluginHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::Text(int32_t opcode, int32_t index, intptr_t value) {
    // Real plug-ins write past the nominal lengths (8 for parameter texts).
    char buffer[512];
    // Zeroed first, so that an opcode the plug-in does not answer gives an empty string.
    std::memset(buffer, 0, sizeof buffer);
    Dispatch(opcode, index, value, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

intptr_t PluginHost::CanDo(const char* what) { return Dispatch(effCanDo, 0, 0, const_cast<char*>(what)); }

std::string PluginHost::ProgramName(int32_t program) {
    char buffer[512];
    std::memset(buffer, 0, sizeof buffer);
    if (Dispatch(effGetProgramNameIndexed, program, -1, buffer)) {
        buffer[sizeof buffer - 1] = 0;
        return buffer;
    }
    // Without the indexed query: select the program, read its name, go back.
    const intptr_t current = Dispatch(effGetProgram);
    // This way has side effects: the plug-in really changes program twice. Neither switch happens
    // when the wanted program is already current.
    if (current != program) SetProgram(program);
    std::string name = Text(effGetProgramName);
    if (current != program) SetProgram(int32_t(current));
    return name;
}

// The begin and end calls bracket the change, so that a plug-in can prepare for it and finish it.
void PluginHost::SetProgram(int32_t program) {
    Dispatch(effBeginSetProgram);
    Dispatch(effSetProgram, 0, program);
    Dispatch(effEndSetProgram);
}

// A plug-in without the function ignores the call; GetParameter then reads 0.
void PluginHost::SetParameter(int32_t index, float value) {
    if (effect_->setParameter) effect_->setParameter(effect_, index, value);
}

float PluginHost::GetParameter(int32_t index) {
    return effect_->getParameter ? effect_->getParameter(effect_, index) : 0.0f;
}

// Index 1 asks for the current program, 0 for the whole bank. The memory belongs to the plug-in,
// so it is copied at once. A size of zero or less, a null pointer or more than 1 GiB gives an
// empty result.
std::vector<uint8_t> PluginHost::GetChunk(bool program) {
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, program ? 1 : 0, 0, &data);
    if (size <= 0 || !data || size > (intptr_t(1) << 30)) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t PluginHost::SetChunk(const std::vector<uint8_t>& chunk, bool program) {
    std::vector<uint8_t> copy = chunk;  // the plug-in gets a writable pointer
    // Keeps the pointer non-null for an empty chunk; the size passed is still 0.
    if (copy.empty()) copy.push_back(0);
    return Dispatch(effSetChunk, program ? 1 : 0, intptr_t(chunk.size()), copy.data());
}

void PluginHost::SetSampleRate(double rate) {
    settings_.sampleRate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
}

void PluginHost::SetBlockSize(int32_t frames) {
    // The audio buffers take this length in FitBuffers, which Resume runs.
    settings_.blockSize = std::clamp(frames, int32_t(1), kMaxBlockSize);
    Dispatch(effSetBlockSize, 0, settings_.blockSize);
}

// Starts again from frame 0 and drops queued events and collected output. Render calls this itself
// when the host is not running, so events queued before that would be lost. The buffers and time
// info are ready before effMainsChanged, because the plug-in may call back from it. Calling it
// while running changes nothing.
void PluginHost::Resume() {
    if (running_) return;
    position_ = 0;
    nextEditIdle_ = 0;
    pending_.clear();
    pendingNext_ = 0;
    midiOut_.clear();
    FitBuffers();
    firstBlock_ = true;
    UpdateTimeInfo();
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
    running_ = true;
}

// Undoes Resume's two calls in reverse order. The position and collected output stay readable
// until the next Resume.
void PluginHost::Suspend() {
    if (!running_) return;
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

void PluginHost::QueueEvents(std::vector<HostEvent> events) {
    // Drop what was sent already, then merge.
    pending_.erase(pending_.begin(), pending_.begin() + long(pendingNext_));
    // This index marks the first unsent event, which is the front of the list once the sent ones
    // are erased.
    pendingNext_ = 0;
    for (HostEvent& e : events) pending_.push_back(std::move(e));
    // Being stable, the sort puts new events after those already waiting at the same frame.
    SortHostEvents(pending_);
}

void PluginHost::FitBuffers() {
    const size_t ins = size_t(std::clamp(effect_->numInputs, int32_t(0), kMaxChannels));
    const size_t outs = size_t(std::clamp(effect_->numOutputs, int32_t(0), kMaxChannels));
    const size_t frames = size_t(settings_.blockSize);
    // Reallocates only when the channel count or block length has changed.
    if (inBuffers_.size() != ins || (ins && inBuffers_[0].size() != frames))
        inBuffers_.assign(ins, std::vector<float>(frames, 0.0f));
    if (outBuffers_.size() != outs || (outs && outBuffers_[0].size() != frames))
        outBuffers_.assign(outs, std::vector<float>(frames, 0.0f));
    // Holds at least one entry, so that a plug-in without inputs or outputs still receives a valid
    // array, with a null channel in it.
    inPointers_.resize(std::max<size_t>(ins, 1));
    outPointers_.resize(std::max<size_t>(outs, 1));
    // Set again on each call, since a reallocation above moves the samples.
    for (size_t i = 0; i < ins; ++i) inPointers_[i] = inBuffers_[i].data();
    for (size_t i = 0; i < outs; ++i) outPointers_[i] = outBuffers_[i].data();
    if (!ins) inPointers_[0] = nullptr;
    if (!outs) outPointers_[0] = nullptr;
}

// Appends to output rather than replacing it. With blocks of 512, 1000 frames become calls of 512
// and 488. An empty output gets one channel per plug-in output; channels beyond the plug-in's own
// stay silent. Progress receives the frames done in this call, not the transport position.
void PluginHost::Render(int64_t frames, std::vector<std::vector<float>>& output,
                        const std::vector<std::vector<float>>* input, size_t inputOffset,
                        const std::function<void(int64_t)>& progress) {
    if (!running_) Resume();
    if (output.empty()) output.resize(size_t(std::max(effect_->numOutputs, int32_t(0))));
    // The first channel's length is where all channels continue, so they are expected to be
    // equally long.
    const size_t start = output.empty() ? 0 : output[0].size();
    for (std::vector<float>& ch : output) ch.resize(start + size_t(std::max<int64_t>(frames, 0)), 0.0f);
    int64_t done = 0;
    while (done < frames) {
        const int32_t n = int32_t(std::min<int64_t>(settings_.blockSize, frames - done));
        ProcessBlock(n, input, inputOffset + size_t(done));
        for (size_t c = 0; c < output.size() && c < outBuffers_.size(); ++c)
            std::copy(outBuffers_[c].begin(), outBuffers_[c].begin() + n, output[c].begin() + long(start + size_t(done)));
        done += n;
        if (progress) progress(done);
    }
}

// Like Render, but the caller chooses the length of each process call. With a block size of 512,
// lengths of 0, 64 and 5000 become 1, 64 and 512, which adds 577 frames.
void PluginHost::RenderCalls(const std::vector<int32_t>& calls, std::vector<std::vector<float>>& output,
                             const std::vector<std::vector<float>>* input, size_t inputOffset) {
    if (!running_) Resume();
    if (output.empty()) output.resize(size_t(std::max(effect_->numOutputs, int32_t(0))));
    const size_t start = output.empty() ? 0 : output[0].size();
    int64_t total = 0;
    // Uses the same clamp as the loop below, so that the space added matches the frames written.
    for (int32_t n : calls) total += std::clamp(n, int32_t(1), settings_.blockSize);
    for (std::vector<float>& ch : output) ch.resize(start + size_t(total), 0.0f);
    int64_t done = 0;
    for (int32_t call : calls) {
        const int32_t n = std::clamp(call, int32_t(1), settings_.blockSize);
        ProcessBlock(n, input, inputOffset + size_t(done));
        for (size_t c = 0; c < output.size() && c < outBuffers_.size(); ++c)
            std::copy(outBuffers_[c].begin(), outBuffers_[c].begin() + n, output[c].begin() + long(start + size_t(done)));
        done += n;
    }
}

// Derives musical time from position_ at a constant tempo and a fixed 4/4. At 48000 Hz and 120
// beats per minute, frame 120000 is 2.5 seconds or 5 quarter notes, in the bar that starts at
// quarter note 4.
void PluginHost::UpdateTimeInfo() {
    const double rate = settings_.sampleRate;
    const double tempo = settings_.tempo;
    timeInfo_ = VstTimeInfo{};
    timeInfo_.samplePos = double(position_);
    timeInfo_.sampleRate = rate;
    timeInfo_.nanoSeconds = double(position_) / rate * 1e9;
    timeInfo_.tempo = tempo;
    timeInfo_.ppqPos = double(position_) / rate * tempo / 60.0;
    timeInfo_.barStartPos = std::floor(timeInfo_.ppqPos / 4.0) * 4.0;
    timeInfo_.timeSigNumerator = 4;
    timeInfo_.timeSigDenominator = 4;
    // MIDI clocks tick 24 times per quarter note.
    const double samplesPerClock = rate * 60.0 / (tempo * 24.0);
    const double clocks = double(position_) / samplesPerClock;
    // At 48000 Hz and tempo 120 a clock lasts 1000 samples, so frame 512 is 488 samples before the
    // next one. A position exactly on a clock gives 0.
    const double toNext = (std::ceil(clocks) - clocks) * samplesPerClock;
    // The limit keeps the value within 32 bits at very slow tempos.
    timeInfo_.samplesToNextClock = int32_t(std::lround(std::min(toNext, 1e9)));
    // The changed flag is raised from Resume until the first block has been processed.
    timeInfo_.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                      kVstTimeSigValid | kVstClockValid | (firstBlock_ ? kVstTransportChanged : 0);
}

// Sends the waiting events that fall before the end of this block; later ones stay queued. The
// list and its data are members, so the pointers handed over still hold during the process call
// that follows.
void PluginHost::SendEvents(int32_t frames) {
    const int64_t end = position_ + frames;
    size_t last = pendingNext_;
    while (last < pending_.size() && pending_[last].frame < end) ++last;
    const size_t count = last - pendingNext_;
    if (count == 0) return;
    midiEvents_.clear();
    sysexEvents_.clear();
    sysexData_.clear();
    // Reserve first: the list points into these vectors.
    midiEvents_.reserve(count);
    sysexEvents_.reserve(count);
    sysexData_.reserve(count);
    // The event list has a variable length, so it is laid out in a byte buffer sized for this
    // count.
    eventList_.assign(VstEventsBytes(count), 0);
    auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
    list->numEvents = int32_t(count);
    VstEvent** slots = list->events;
    for (size_t i = 0; i < count; ++i) {
        const HostEvent& e = pending_[pendingNext_ + i];
        // Offsets count from the start of the block: at position 1024, frame 1100 becomes 76. An
        // event queued too late, say for frame 1000, is sent at offset 0.
        const int32_t delta = int32_t(std::max<int64_t>(e.frame - position_, 0));
        if (e.sysex) {
            // The copy gives the plug-in a writable buffer that does not depend on pending_.
            sysexData_.emplace_back(e.bytes.begin(), e.bytes.end());
            VstMidiSysexEvent s{};
            s.type = kVstSysExType;
            s.byteSize = int32_t(sizeof(VstMidiSysexEvent));
            s.deltaFrames = delta;
            s.dumpBytes = int32_t(sysexData_.back().size());
            s.sysexDump = sysexData_.back().data();
            sysexEvents_.push_back(s);
            slots[i] = reinterpret_cast<VstEvent*>(&sysexEvents_.back());
        } else {
            VstMidiEvent m{};
            m.type = kVstMidiType;
            m.byteSize = int32_t(sizeof(VstMidiEvent));
            m.deltaFrames = delta;
            // A short message holds at most three bytes; unused ones stay zero.
            for (size_t b = 0; b < e.bytes.size() && b < 3; ++b) m.midiData[b] = e.bytes[b];
            midiEvents_.push_back(m);
            slots[i] = reinterpret_cast<VstEvent*>(&midiEvents_.back());
        }
    }
    pendingNext_ = last;
    Dispatch(effProcessEvents, 0, 0, list);
}

// Frames must not exceed the buffers' length; both callers limit it to the block size.
void PluginHost::ProcessBlock(int32_t frames, const std::vector<std::vector<float>>* input, size_t inputOffset) {
    // A plug-in may change its channel counts (audioMasterIOChanged).
    if (inBuffers_.size() != size_t(std::clamp(effect_->numInputs, int32_t(0), kMaxChannels)) ||
        outBuffers_.size() != size_t(std::clamp(effect_->numOutputs, int32_t(0), kMaxChannels)))
        FitBuffers();
    // The time info comes before the events, so that a plug-in asking for the time while it
    // receives them sees this block's start.
    UpdateTimeInfo();
    SendEvents(frames);

    for (size_t c = 0; c < inBuffers_.size(); ++c) {
        std::vector<float>& buffer = inBuffers_[c];
        // Cleared first, so that missing input channels and frames past the end of the input are
        // silent.
        std::fill(buffer.begin(), buffer.begin() + frames, 0.0f);
        if (input && c < input->size()) {
            const std::vector<float>& src = (*input)[c];
            for (int32_t i = 0; i < frames && inputOffset + size_t(i) < src.size(); ++i)
                buffer[size_t(i)] = src[inputOffset + size_t(i)];
        }
    }
    // The older process call adds to what is in the buffers, so they have to start at zero.
    for (std::vector<float>& buffer : outBuffers_) std::fill(buffer.begin(), buffer.begin() + frames, 0.0f);

    if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing)
        effect_->processReplacing(effect_, inPointers_.data(), outPointers_.data(), frames);
    else if (effect_->process)
        effect_->process(effect_, inPointers_.data(), outPointers_.data(), frames);  // adds to silence
    // Advanced only after the audio call, so that events the plug-in sent from within it were
    // placed relative to this block's start.
    firstBlock_ = false;
    position_ += frames;

    // Idle calls of the user-interface thread, between blocks.
    if (settings_.editIdle && (effect_->flags & effFlagsHasEditor) && position_ >= nextEditIdle_) {
        Dispatch(effEditIdle);
        ++requests_.editIdleCalls;
        nextEditIdle_ = position_ + int64_t(settings_.sampleRate * 0.02);
    }
    // Limited to 16 calls a block, so that a plug-in that keeps asking for more cannot stall
    // rendering.
    if (requests_.needIdle > 0) {
        // The deprecated idle: called until the plug-in answers 0.
        for (int i = 0; i < 16 && Dispatch(effIdle) != 0; ++i) {
        }
    }
}

// Copies the plug-in's events into midiOut_, including the dump bytes, since the plug-in may reuse
// its memory after the callback. Null entries, unknown types and empty or oversized dumps are
// skipped.
void PluginHost::CollectOutput(const VstEvents* events) {
    if (!events || events->numEvents <= 0) return;
    const int32_t count = std::min(events->numEvents, kMaxEventsFromPlugin);
    for (int32_t i = 0; i < count; ++i) {
        const VstEvent* e = events->events[i];
        if (!e) continue;
        HostEvent out;
        out.frame = position_ + e->deltaFrames;
        if (e->type == kVstMidiType) {
            const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
            const uint8_t status = m->midiData[0];
            size_t length = 3;
            // The length follows from the status byte: program change, channel pressure, 0xF1 and
            // 0xF3 have one data byte, statuses from 0xF4 up have none, and others keep three
            // bytes.
            if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 || status == 0xF3 || status == 0xF1) length = 2;
            else if (status >= 0xF4) length = 1;
            out.bytes.assign(m->midiData, m->midiData + length);
        } else if (e->type == kVstSysExType) {
            const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
            if (!s->sysexDump || s->dumpBytes <= 0 || s->dumpBytes > kMaxSysexFromPlugin) continue;
            out.sysex = true;
            out.bytes.assign(s->sysexDump, s->sysexDump + s->dumpBytes);
        } else {
            continue;
        }
        midiOut_.push_back(std::move(out));
    }
}

// The effect is unused because HostCallback has already found its host. Requests are mostly
// counted or recorded for the caller to read later rather than acted on here.
intptr_t PluginHost::Callback(AEffect* /*effect*/, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt) {
    switch (opcode) {
        case audioMasterAutomate:
            requests_.automation.emplace_back(index, opt);
            return 0;
        case audioMasterVersion:
            return settings_.hostVersion;
        case audioMasterWantMidi:
            ++requests_.wantMidi;
            return 1;
        case audioMasterGetTime:
            ++requests_.getTime;
            // Points to the member itself, so the plug-in sees it change when the next block
            // begins.
            return reinterpret_cast<intptr_t>(&timeInfo_);
        case audioMasterProcessEvents:
            CollectOutput(static_cast<const VstEvents*>(ptr));
            return 1;
        case audioMasterIOChanged:
            ++requests_.ioChanged;
            return 1;
        case audioMasterNeedIdle:
            ++requests_.needIdle;
            return 1;
        // Width comes in index and height in value, each accepted from 1 to 16384. A refused
        // request leaves the last good size in place.
        case audioMasterSizeWindow:
            // The editor's window follows it (wqhost snapshot reads it).
            if (index <= 0 || value <= 0 || index > 16384 || value > 16384) return 0;
            ++requests_.sizeWindow;
            requests_.editorWidth = index;
            requests_.editorHeight = int32_t(value);
            return 1;
        case audioMasterGetSampleRate:
            // The answer is an integer, so a fractional rate is rounded.
            return intptr_t(std::lround(settings_.sampleRate));
        case audioMasterGetBlockSize:
            return settings_.blockSize;
        case audioMasterGetVendorString:
            CopyText(ptr, "wavequill", kVstMaxVendorStrLen);
            return 1;
        case audioMasterGetProductString:
            CopyText(ptr, "wqhost", kVstMaxProductStrLen);
            return 1;
        case audioMasterGetVendorVersion:
            return 1000;
        case audioMasterCanDo:
            return HostCanDo(static_cast<const char*>(ptr));
        default:
            (void)value;
            return 0;
    }
}
