/*
 * Lets a host call with any number of frames while the engine runs only in whole cells of a fixed
 * size. Run copies input into the current cell and, at the same position, hands out what the
 * engine made from the previous one, so sound and MIDI leave one cell late. MIDI from
 * QueueHostMidi waits under its stream time until DeliverMidi finds its cell. Prepare has to come
 * first, and events for a call must be queued before its Run, which moves stream_position on.
 */
#include "engine/host_block_fifo.h"

#include "engine/ug_vst_io.h"
#include "engine/wq_audio_master.h"

#include <algorithm>
#include <cstring>

namespace {

inline int32_t AddTime(int32_t t, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(n));
}

// The wrapped difference still orders two times across the overflow of the sample counter,
// provided they lie less than 2^31 samples apart: 2147483647 plus 1 wraps to the lowest value, and
// subtracting gives 1 again.
inline int32_t SubTime(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void PointAt(std::vector<std::vector<float>>& buffers, std::vector<float*>& pointers) {
    pointers.resize(buffers.size());
    for (size_t c = 0; c < buffers.size(); ++c) pointers[c] = buffers[c].data();
}

}  // namespace

void HostBlockFifo::Prepare(int32_t sub_block_size, int32_t input_channels, int32_t output_channels) {
    // A cell of at least 1 keeps the loop in Run advancing; a value below 1 there means Prepare
    // has not run.
    cell = std::max<int32_t>(1, sub_block_size);
    fill = 0;
    stream_position = 0;
    midi_count = 0;
    input_cell.assign(static_cast<size_t>(std::max<int32_t>(0, input_channels)),
                      std::vector<float>(static_cast<size_t>(cell), 0.0f));
    output_cell.assign(static_cast<size_t>(std::max<int32_t>(0, output_channels)),
                       std::vector<float>(static_cast<size_t>(cell), 0.0f));
    // Must follow the assigns above, which may move the sample storage and leave older pointers
    // dangling.
    PointAt(input_cell, input_pointers);
    PointAt(output_cell, output_pointers);
}

void HostBlockFifo::QueueHostMidi(int32_t delta_frames, int32_t word) {
    // A full store drops the new event and counts it; those already waiting stay.
    if (midi_count >= kMidiCapacity) {
        dropped_midi.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    midi[static_cast<size_t>(midi_count++)] = {AddTime(stream_position, std::max(0, delta_frames)), word};
}

void HostBlockFifo::DeliverMidi(WqAudioMaster& master, ug_vst_in* in, int32_t cell_end) {
    int32_t kept = 0;
    for (int32_t i = 0; i < midi_count; ++i) {
        const PendingMidi m = midi[static_cast<size_t>(i)];
        // With the clock at 64 and cell_end at 128, an event at 100 is sent with offset 36, while
        // one at 130 is moved to the front of the store for a later cell.
        if (SubTime(m.time, cell_end) < 0) {
            // Never before the cell (the store only holds times from the
            // stream position on).
            if (in != nullptr) in->SendHostMidi(std::max(0, SubTime(m.time, master.clock)), m.word);
        } else {
            midi[static_cast<size_t>(kept++)] = m;
        }
    }
    midi_count = kept;
}

int32_t HostBlockFifo::Run(WqAudioMaster& master, ug_vst_in* in, ug_vst_out* out, float** inputs, float** outputs,
                           int32_t output_count, int32_t frames, bool replacing, VstMidiEvent* midi_out,
                           int32_t capacity) {
    if (frames <= 0) return 0;
    if (cell < 1) {
        // Never prepared: silence rather than whatever the buffers held.
        for (int32_t c = 0; replacing && outputs != nullptr && c < output_count; ++c)
            if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, 0.0f);
        return 0;
    }
    const int32_t call_start = stream_position;
    const size_t outs = std::min(output_cell.size(), static_cast<size_t>(std::max(0, output_count)));
    int32_t done = 0;
    while (done < frames) {
        // Stops at the end of the call or of the cell, whichever is nearer. With a cell of 64, a
        // call of 100 frames is split into 64, after which the engine runs, and 36; the next call
        // starts with the missing 28.
        const int32_t k = std::min(frames - done, cell - fill);
        const auto bytes = sizeof(float) * static_cast<size_t>(k);
        // The previous cell's output at this position, then this cell's input.
        for (size_t c = 0; c < outs && outputs != nullptr; ++c) {
            float* dest = outputs[c];
            if (dest == nullptr) continue;
            dest += done;
            const float* src = output_cell[c].data() + fill;
            if (replacing) {
                std::memcpy(dest, src, bytes);
            } else {
                for (int32_t i = 0; i < k; ++i) dest[i] += src[i];
            }
        }
        for (size_t c = 0; c < input_cell.size(); ++c) {
            float* dest = input_cell[c].data() + fill;
            // There is no count for inputs, so a non-null array needs an entry for each prepared
            // channel; a null entry is read as silence.
            const float* src = inputs != nullptr ? inputs[c] : nullptr;
            if (src != nullptr) std::memcpy(dest, src + done, bytes);
            else std::fill(dest, dest + k, 0.0f);
        }
        fill += k;
        done += k;
        if (fill == cell) {
            // A whole cell: its MIDI goes in at its samples and the engine
            // runs exactly this cell.
            DeliverMidi(master, in, AddTime(master.clock, cell));
            if (in != nullptr) in->SetHostBuffers(input_pointers.empty() ? nullptr : input_pointers.data());
            if (out != nullptr) out->SetHostBuffers(output_pointers.empty() ? nullptr : output_pointers.data());
            master.ProcessBlock(cell, call_start);
            // output_cell now holds the new results, which the next passes hand out from position
            // 0.
            fill = 0;
        }
    }
    stream_position = AddTime(stream_position, frames);
    if (out == nullptr || midi_out == nullptr || capacity <= 0) return 0;
    // The patch's MIDI leaves with the audio of its sample, one cell later.
    return out->TakeHostMidi(SubTime(call_start, cell), frames, midi_out, capacity);
}
