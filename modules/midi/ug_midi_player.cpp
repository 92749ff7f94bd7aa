/*
 * Plays a MIDI file held whole in memory by booking one routine from tick to tick. Open loads the
 * file, takes the tempo and runs TickRoutine for tick 0; from then on TickRoutine sends what is
 * due at current_tick, finds the next tick with work and hands the distance to ScheduleAfter,
 * which books the next call. WaitRoutine bridges very long gaps, and HaltRoutine ends a sequence
 * that does not loop. The track readers point into the bytes that file holds, so a new image must
 * be followed by Rewind, as in LoadImage.
 */
#include "modules/midi/ug_midi_player.h"

#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"
#include "platform/file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Start value for the search for the nearest event; if it is still there afterwards, each track
// has ended.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Open flags of a data file: read, share with all, binary.
constexpr unsigned kReadFlags = 0x8040;

}  // namespace

ug_midi_player::ug_midi_player() { SetRoutine(&ug_base::SleepRoutine); }

// The Add calls follow the order of the PN_ enum, because GetPlug looks the plugs up by those
// numbers.
void ug_midi_player::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&file_name, M::Text, "File Name", DR_IN, DT_TEXT, "popcorn", "mid", 0x10,
                              "A MIDI filename(*.mid)", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Tempo", DR_IN, DT_AUDIO, "12", "16,5,16,5", 0x200,
                              "10V = 100 bpm", &tempo_ptr));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&ignore_tempo_changes, M::Bool, "Ignore MIDI tempo Changes", DR_PARAMETER, DT_BOOL,
                              "0", "", 0, "Tempo is usually set by the MIDI file, this setting overrides it.",
                              nullptr));
    plugs.Add(InterfaceObject(&loop_mode, M::Bool, "Loop Mode", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "Entire sequence loops from end, back to beginning", nullptr));
}

// ------------------------------------------------------------------ loading

bool ug_midi_player::LoadImage(const uint8_t* data, size_t size) {
    loaded = false;
    track_count = 0;
    division = 0;
    if (size > kMaxFileBytes) return false;
    if (!file.Parse(data, size)) return false;
    if (file.Tracks().size() > size_t(kMaxTracks)) {
        file.Parse(nullptr, 0);
        return false;
    }
    track_count = static_cast<uint16_t>(file.Tracks().size());
    division = file.Division();
    time_code = file.IsTimeCode();
    // The clock distance is kept in whole ticks: division 480 gives 480 / 24 = 20, and a time code
    // of 1000 ticks per second gives 1000 / 48 = 20.8, rounded to 21.
    if (time_code) {
        const double ticks_per_second = file.TimeCodeTicksPerSecond();
        samples_per_tick = SampleRate() > 0.0f ? SampleRate() / ticks_per_second : 1.0;
        // 24 clocks per quarter note at 120 bpm.
        clock_interval = std::max(1, static_cast<int32_t>(std::lround(ticks_per_second / 48.0)));
    } else {
        // A division below 24 would give an interval of 0 ticks.
        clock_interval = std::max(1, division / 24);
    }
    loaded = true;
    Rewind();
    return true;
}

bool ug_midi_player::Load() {
    loaded = false;
    track_count = 0;
    division = 0;
    std::unique_ptr<CFile> f = master != nullptr ? master->OpenDataFile(file_name, "mid", kReadFlags) : nullptr;
    if (f == nullptr) {
        ShowMessage(CString(kNotFoundMessage) + file_name);
        return false;
    }
    std::vector<uint8_t> image;
    const uint64_t length = f->GetLength();
    // Checked before the buffer is sized, so an oversized file costs no memory.
    bool refused = length > kMaxFileBytes;
    if (!refused) {
        image.resize(static_cast<size_t>(length));
        try {
            image.resize(image.empty() ? 0 : f->Read(image.data(), static_cast<unsigned>(image.size())));
        } catch (...) {
            image.clear();
        }
    }
    f->Close();
    if (!refused) refused = !LoadImage(image.data(), image.size());
    if (refused) {
        ShowMessage(kNotSmfMessage);
        if (master != nullptr) master->RequestHalt();
        return false;
    }
    for (const std::string& w : file.Warnings())
        if (w.rfind("skipped unknown chunk", 0) == 0) ShowMessage(kUnknownChunkMessage);
    return true;
}

// Gives each track a fresh reader and reads one event ahead, so that next is valid unless finished
// is set. samples_per_tick is left alone: a loop begins at the tempo in force until a tempo event
// or the input changes it.
void ug_midi_player::Rewind() {
    for (uint16_t t = 0; t < track_count; ++t) {
        const SmfTrackChunk& chunk = file.Tracks()[t];
        Track& track = tracks[t];
        track.reader = SmfTrackReader(file.Image().data() + chunk.offset, chunk.length, chunk.offset, t);
        track.finished = !track.reader.Next(track.next);
    }
    current_tick = 0;
    next_tick = 0;
    fraction = 0.0;
    stopped = false;
    next_clock_tick = 0;
}

// ------------------------------------------------------------------- tempo

void ug_midi_player::SetTempo(double bpm) {
    if (time_code) return;
    if (!(bpm > kMinBpm)) bpm = kMinBpm;  // NaN too
    if (bpm > kMaxBpm) bpm = kMaxBpm;
    const double ticks_per_quarter = division > 0 ? division : 1;
    // At 44100 samples per second, division 96 and 120 bpm there are 192 ticks per second, so a
    // tick lasts 229.6875 samples.
    samples_per_tick = SampleRate() / (ticks_per_quarter * bpm / 60.0);
}

// A missing plug or a level that is not finite yields 0, which SetTempo raises to kMinBpm.
double ug_midi_player::TempoInput() const {
    const UPlug* p = GetPlug(PN_TEMPO);
    if (p == nullptr) return 0.0;
    // To a thousandth of a beat: the level is a float, and 12 V (1.2f)
    // should play 120 bpm, not 119.999995.
    const double bpm = double(p->GetValueAtPosition()) * 100.0;
    return std::isfinite(bpm) ? std::round(bpm * 1000.0) / 1000.0 : 0.0;
}

// ----------------------------------------------------------------- engine

int32_t ug_midi_player::Open() {
    const int32_t result = ug_base::Open();
    SetRoutine(&ug_base::SleepRoutine);
    file_name_change_text = GetModuleName() + " : " + kFileNameChangeMessage;
    if (!Load()) return result;
    // Needs the division from Load, and comes before TickRoutine so that a tempo event at tick 0
    // can replace it.
    SetTempo(TempoInput());
    TickRoutine();
    Send(0xFA);
    if (UPlug* out = GetPlug(PN_MIDI_OUT)) out->WakeReceivers();
    return result;
}

void ug_midi_player::OnPlugStateChange(int32_t, connector* c, state_type) {
    if (c == nullptr || static_cast<uint32_t>(clock) <= 10u) return;
    if (c->to == GetPlug(PN_TEMPO)) {
        if (loaded) SetTempo(TempoInput());
    } else if (c->to == GetPlug(PN_FILE_NAME)) {
        if (master != nullptr) master->SendMessageBox(file_name_change_text, 0);
    }
}

// ---------------------------------------------------------------- playing

void ug_midi_player::Send(int32_t message) { midi_out.Send(clock, message); }

// Sets sent for a channel message and leaves it alone for other events, which put nothing on the
// output. The status goes in the low byte: 0x90, key 60, velocity 100 is packed as 0x643C90.
void ug_midi_player::Play(const SmfEvent& e, bool& sent) {
    switch (e.kind) {
        case SmfEventKind::Channel:
            Send(MaskMidiData(e.status | e.data1 << 8 | e.data2 << 16));
            sent = true;
            return;
        case SmfEventKind::Meta:
            if (e.metaType == kSmfMetaTempo && !ignore_tempo_changes && e.payloadLength == 3) {
                const uint8_t* p = file.Payload(e);
                // Microseconds per quarter note, high byte first: 07 A1 20 is 500000, which gives
                // 120 bpm.
                const uint32_t us = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
                // A tempo of 0 means nothing: the tempo stays.
                if (us > 0) SetTempo(60000000.0 / double(us));
            }
            return;
        case SmfEventKind::SysEx: return;
    }
}

// On entry next_tick equals current_tick, even where just a clock is due, so each call looks
// through the tracks and works next_tick out anew.
void ug_midi_player::TickRoutine() {
    if (stopped) return;
    bool sent = false;
    bool clock_sent = false;
    if (next_clock_tick == current_tick) {
        Send(0xF8);
        next_clock_tick += uint64_t(clock_interval);
        sent = clock_sent = true;
    }
    if (next_tick == current_tick) {
        next_tick = kNever;
        for (uint16_t t = 0; t < track_count; ++t) {
            Track& track = tracks[t];
            while (!track.finished && track.next.tick <= current_tick) {
                Play(track.next, sent);
                if (!track.reader.Next(track.next)) track.finished = true;
            }
            if (!track.finished && track.next.tick < next_tick) next_tick = track.next.tick;
        }
        if (next_tick == kNever) {
            // A sequence that ends at tick 0 would loop at the same sample
            // for ever: it stops instead.
            if (loop_mode && current_tick > 0) {
                // Puts the position at tick 0, so the code below books a wait of 0 samples and the
                // first events play at this same clock.
                Rewind();
                // The clock of the end is the clock of the new start.
                if (clock_sent) next_clock_tick = uint64_t(clock_interval);
            } else {
                // Stop once; nothing follows it but the halt.
                Send(0xFC);
                stopped = true;
                const double half_second = double(SampleRate()) * 0.5;
                ScheduleCall(AddSampleTime(clock, static_cast<int32_t>(half_second)), &ug_midi_player::HaltRoutine);
                if (UPlug* out = GetPlug(PN_MIDI_OUT)) out->WakeReceivers();
                return;
            }
        }
    }
    const uint64_t next = std::min(next_clock_tick, next_tick);
    next_tick = next;
    // The distance is measured after the events of this tick, so a tempo change among them already
    // applies to it.
    ScheduleAfter(fraction + samples_per_tick * double(next - current_tick));
    current_tick = next;
    if (sent)
        if (UPlug* out = GetPlug(PN_MIDI_OUT)) out->WakeReceivers();
}

void ug_midi_player::ScheduleAfter(double x) {
    if (!(x >= 0.0)) x = 0.0;
    if (x >= double(kMaxWaitSamples)) {
        // The part of a sample stays inside wait_remaining; fraction is set by the last step.
        wait_remaining = x - double(kMaxWaitSamples);
        ScheduleCall(AddSampleTime(clock, kMaxWaitSamples), &ug_midi_player::WaitRoutine);
        return;
    }
    const double whole = std::floor(x);
    fraction = x - whole;
    ScheduleCall(AddSampleTime(clock, static_cast<int32_t>(whole)), &ug_midi_player::TickRoutine);
}

void ug_midi_player::WaitRoutine() { ScheduleAfter(wait_remaining); }

void ug_midi_player::HaltRoutine() {
    if (master != nullptr) master->RequestHalt();
}
