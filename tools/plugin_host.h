// A VST 2 host for one plug-in instance, as the command-line host and the
// tests use it: loads any VST 2 shared object the way hosts do (entry
// "VSTPluginMain", else "main"; effOpen, sample rate, block size), resumes
// it (effMainsChanged 1, effStartProcess), renders audio block by block with
// each block's MIDI events sent just before its process call, collects the
// MIDI the plug-in sends back, and suspends and closes it.
//
// Everything runs on the calling thread, which plays both the user-interface
// and the audio thread of a real host. Not thread-safe; several instances
// (of one library or several) may live side by side.
#pragma once

#include "platform/dynamic_library.h"
#include "platform/vst2.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A MIDI message at a frame counted from the resume (sample 0).
struct HostEvent {
    int64_t frame = 0;
    // A short message (status and up to two data bytes), or with sysex set
    // the bytes of a system-exclusive dump as they go to the plug-in.
    std::vector<uint8_t> bytes;
    bool sysex = false;
};

// Orders events by frame, keeping the order of events at one frame.
void SortHostEvents(std::vector<HostEvent>& events);

struct HostSettings {
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    double tempo = 120.0;  // beats per minute in the time info
    // The answer to audioMasterVersion (0 lets a test see a plug-in refuse).
    intptr_t hostVersion = kVstVersion;
    // Calls effEditIdle about every 20 ms of rendered time when the plug-in
    // has an editor.
    bool editIdle = true;
};

// What the plug-in asked of the host.
struct HostRequests {
    int32_t getTime = 0;
    int32_t wantMidi = 0;
    int32_t needIdle = 0;
    int32_t ioChanged = 0;
    int32_t editIdleCalls = 0;  // effEditIdle calls made by the host
    // audioMasterSizeWindow: how often, and the last size asked for.
    int32_t sizeWindow = 0;
    int32_t editorWidth = 0, editorHeight = 0;
    // audioMasterAutomate: {parameter, value}.
    std::vector<std::pair<int32_t, float>> automation;
};

class PluginHost {
public:
    // The largest channel count accepted from a plug-in.
    static constexpr int32_t kMaxChannels = 256;
    static constexpr int32_t kMaxBlockSize = 1 << 16;

    // Loads the library, creates an instance and opens it with the given
    // sample rate and block size. Null with a message in error on failure.
    // A bare file name ("synth.so") is the file in the current folder, as
    // hosts take it, never a library found on the search path.
    static std::unique_ptr<PluginHost> Load(const std::string& path, const HostSettings& settings, std::string& error);
    // Suspends the plug-in when running, closes it, then unloads the library.
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    AEffect* Effect() const { return effect_; }
    // Which entry created the instance: "VSTPluginMain" or "main".
    const std::string& EntryName() const { return entryName_; }
    const HostSettings& Settings() const { return settings_; }
    const HostRequests& Requests() const { return requests_; }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // A text the plug-in writes into a buffer (names, labels, displays):
    // a 512-byte buffer, terminated by the host whatever the plug-in wrote.
    std::string Text(int32_t opcode, int32_t index = 0, intptr_t value = 0);
    // effCanDo: 1 yes, -1 no, 0 don't know.
    intptr_t CanDo(const char* what);
    std::string ProgramName(int32_t program);
    void SetProgram(int32_t program);
    void SetParameter(int32_t index, float value);
    float GetParameter(int32_t index);

    // The bank (program false) or program chunk; empty when there is none.
    std::vector<uint8_t> GetChunk(bool program = false);
    // Hands a chunk to the plug-in; returns the plug-in's answer (which hosts
    // ignore: some answer 0 after a good restore).
    intptr_t SetChunk(const std::vector<uint8_t>& chunk, bool program = false);

    // Only while suspended.
    void SetSampleRate(double rate);
    void SetBlockSize(int32_t frames);
    void SetTempo(double bpm) { settings_.tempo = bpm; }

    // effMainsChanged(1) and effStartProcess; the position starts at 0 and
    // pending events and collected MIDI output are cleared.
    void Resume();
    // effStopProcess and effMainsChanged(0).
    void Suspend();
    bool Running() const { return running_; }
    // Frames rendered since the resume.
    int64_t Position() const { return position_; }

    // Events to send as the render reaches their frames; an event whose
    // frame has passed goes at the start of the next block.
    void QueueEvents(std::vector<HostEvent> events);
    // Renders frames from the current position in blocks of at most the
    // block size and appends them to output (resized to the plug-in's output
    // count when empty). input (optional) gives the plug-in's inputs from
    // frame input_offset on: channel i feeds input i, missing samples are
    // silence. progress, when given, is called after each block with the
    // frames done so far in this call.
    void Render(int64_t frames, std::vector<std::vector<float>>& output,
                const std::vector<std::vector<float>>* input = nullptr, size_t inputOffset = 0,
                const std::function<void(int64_t)>& progress = {});
    // The same, with the calls cut as given: one process call per entry, of
    // that many frames (each at least 1 and at most the block size; others
    // are clamped), the events of each call sent just before it. Hosts cut
    // their calls as they like (an automation point, a loop end, a live
    // input): the plug-in must sound the same whatever the cut.
    void RenderCalls(const std::vector<int32_t>& calls, std::vector<std::vector<float>>& output,
                     const std::vector<std::vector<float>>* input = nullptr, size_t inputOffset = 0);
    // MIDI the plug-in sent (audioMasterProcessEvents), at frames since the
    // resume (block start plus deltaFrames).
    const std::vector<HostEvent>& MidiOutput() const { return midiOut_; }

    // The host callback; public for the registry that finds the host of an
    // effect.
    intptr_t Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    PluginHost() = default;
    void ProcessBlock(int32_t frames, const std::vector<std::vector<float>>* input, size_t inputOffset);
    void SendEvents(int32_t frames);
    void UpdateTimeInfo();
    void CollectOutput(const VstEvents* events);
    void FitBuffers();

    std::unique_ptr<DynamicLibrary> library_;
    AEffect* effect_ = nullptr;
    std::string entryName_;
    HostSettings settings_;
    HostRequests requests_;
    bool running_ = false;
    bool firstBlock_ = false;
    int64_t position_ = 0;
    int64_t nextEditIdle_ = 0;
    VstTimeInfo timeInfo_{};
    std::vector<HostEvent> pending_;
    size_t pendingNext_ = 0;
    std::vector<HostEvent> midiOut_;
    std::vector<std::vector<float>> inBuffers_, outBuffers_;
    std::vector<float*> inPointers_, outPointers_;
    // Storage of the events of one block (valid during effProcessEvents).
    std::vector<VstMidiEvent> midiEvents_;
    std::vector<VstMidiSysexEvent> sysexEvents_;
    std::vector<std::vector<char>> sysexData_;
    std::vector<unsigned char> eventList_;
};
