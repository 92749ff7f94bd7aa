// HostBlockFifo: feeds the host's process calls to the engine one whole
// grid cell at a time, so that the samples a patch plays do not depend on
// how the host cuts its stream into calls.
//
// The engine's grid starts at sample 0 of the stream and every cell is one
// sub-block. The host's input samples and MIDI are collected until a cell
// is complete; then the cell's MIDI enters "VST Input" at its samples and
// the master runs that one cell; its output is handed to the host while the
// next cell's input comes in. Every module therefore sees the same calls
// and the same event times for any partition of the same stream (1-frame
// calls, odd lengths, splits anywhere), at the price of exactly one
// sub-block of latency, which the plug-in reports to the host as its
// initial delay. The first sub-block of every stream is silence.
//
// MIDI the patch sends leaves for the host at its engine time plus the same
// latency, so it stays aligned with the audio.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class WqAudioMaster;
class ug_vst_in;
class ug_vst_out;
struct VstMidiEvent;

class HostBlockFifo {
public:
    // Host MIDI waiting for its grid cell. Overflow policy: an event that
    // finds the store full is dropped and counted (DroppedMidiCount).
    static constexpr int32_t kMidiCapacity = 1024;

    HostBlockFifo() = default;
    HostBlockFifo(const HostBlockFifo&) = delete;
    HostBlockFifo& operator=(const HostBlockFifo&) = delete;

    // Sizes the buffers for one sub-block of the given channel counts and
    // starts a new stream (silent first cell, nothing pending). Engine not
    // running: user-interface thread, audio block excluded.
    void Prepare(int32_t sub_block_size, int32_t input_channels, int32_t output_channels);
    // The delay between a sample given to the plug-in and its answer: one
    // sub-block. Any thread.
    int32_t Latency() const { return cell; }

    // One host call of `frames` samples (audio thread; no allocation, no
    // lock). The host MIDI of the call comes first through QueueHostMidi
    // (deltaFrames into this call). inputs/outputs are the host's channel
    // arrays (null arrays or channels read as silence / are skipped);
    // `replacing` false adds to the host's outputs. The MIDI the patch sent
    // that falls in this call's output is written into midi_out (at most
    // capacity events; later ones wait for the next call); returns their
    // number.
    void QueueHostMidi(int32_t delta_frames, int32_t word);
    int32_t Run(WqAudioMaster& master, ug_vst_in* in, ug_vst_out* out, float** inputs, float** outputs,
                int32_t output_count, int32_t frames, bool replacing, VstMidiEvent* midi_out, int32_t capacity);

    // Host MIDI events dropped because kMidiCapacity were waiting. Any
    // thread, wait-free.
    uint32_t DroppedMidiCount() const { return dropped_midi.load(std::memory_order_relaxed); }

private:
    struct PendingMidi {
        int32_t time;  // engine time (samples since the stream started)
        int32_t word;
    };

    // Hands the MIDI due before `cell_end` to "VST Input" (oldest first).
    void DeliverMidi(WqAudioMaster& master, ug_vst_in* in, int32_t cell_end);

    int32_t cell = 0;  // the sub-block size; 0 before Prepare
    // Samples of the current cell taken from the host so far (0 .. cell-1
    // between calls). The stream position of the host's next sample is the
    // master's clock plus this.
    int32_t fill = 0;
    // The current cell's input, and the output of the cell before it, one
    // buffer of `cell` samples per channel.
    std::vector<std::vector<float>> input_cell, output_cell;
    std::vector<float*> input_pointers, output_pointers;
    std::array<PendingMidi, kMidiCapacity> midi{};
    int32_t midi_count = 0;
    // The engine time of the host's next sample (wraps at 32 bits like the
    // master's clock, which it leads by `fill`).
    int32_t stream_position = 0;
    std::atomic<uint32_t> dropped_midi{0};
};
