/*
 * Plays a WAV file from memory under control of a gate and a pitch signal. Open loads the sample
 * bytes; GateSplitter then cuts each block at the gate's edges and hands the pieces to
 * sound_routine, which is either a renderer or SilenceCountdown. A rising edge goes through
 * StartPlayback, which rewinds and fills a small float buffer; Render interpolates from that
 * buffer and calls ReadBlock when it runs low. File positions and loop points count bytes, while
 * read_pos, end_mark and data_end_pos count floats in the buffer.
 */
#include "modules/sample/ug_wave_in.h"

#include "engine/lookup_table.h"
#include "engine/wq_audio_master.h"
#include "modules/sample/riff_file.h"
#include "platform/file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kFileNameHelp =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
constexpr const char* kGateHelp = "Triggers wave file playback";
constexpr const char* kPitchHelp = "1 Volt per Octave, 5V = Original Pitch";
constexpr const char* kRestartMessage = "For change to take effect, Restart sound";
constexpr const char* kNotValid = "This is not a valid WAVE file format";
constexpr const char* kConvertToPcm16 =
    "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
constexpr const char* kConvertToPcmOrFloat = "This WAVE file format is not supported.  Convert it to PCM or Float.";
// The open flags of a data file: read, binary, deny none.
constexpr unsigned kDataFileFlags = 0x8040;

// The GUID tail of the extensible sub-formats.
constexpr uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters. The casts keep the top byte from being shifted into the sign bit of an int. The caller
// checks the length.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and plugs

ug_wave_in::ug_wave_in() = default;
ug_wave_in::~ug_wave_in() = default;

ug_base* ug_wave_in::CreateObject() { return new ug_wave_in(); }
ug_base* ug_wave_in::Create() { return new ug_wave_in(); }

void ug_wave_in::DescribePlayingPlugs(InterfaceObjectArray& plugs, const char* gateDefault) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_IN, DT_AUDIO, gateDefault, "", 1, kGateHelp,
                              &gate_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch Shift", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1,
                              kPitchHelp, &pitch_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left Out", DR_OUT, DT_AUDIO, "", "", 0, "", &left_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right Out", DR_OUT, DT_AUDIO, "", "", 0, "", &right_ptr));
    plugs.Add(InterfaceObject(&file_name, M::Text, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 16, kFileNameHelp,
                              nullptr));
}

void ug_wave_in::DescribePlugs(InterfaceObjectArray& plugs) {
    DescribePlayingPlugs(plugs, "1");
    // Added after the shared plugs, so those keep the same positions in both modules.
    plugs.Add(InterfaceObject(&mode, PlugMemberType::Short, "Mode", DR_IN, DT_ENUM, "1", "File,Soundcard In", 0,
                              "Selects either live audio or Wave file playback", nullptr));
}

// The level 1.0 corresponds to the plug default of "10", as pitch 0.5 does to "5".
ug_wave_player::ug_wave_player() { gate_default = 1.0f; }

ug_base* ug_wave_player::CreateObject() { return new ug_wave_player(); }
ug_base* ug_wave_player::Create() { return new ug_wave_player(); }

void ug_wave_player::DescribePlugs(InterfaceObjectArray& plugs) { DescribePlayingPlugs(plugs, "10"); }

// ---------------------------------------------------------------------------
// Open and the file

// The base, the interpolation table, the mode. In File mode the gate's
// first value is looked at once (a gate already high starts the file) and
// the file the module starts with is read.
int32_t ug_wave_in::Open() {
    const int32_t status = ug_base::Open();
    sinc_table = GetSincInterpolationTable();
    file_mode = mode == MODE_FILE;
    // At least one sample plus the spare ones, so the blocks below have a valid size even if the
    // block size is reported as 0.
    const size_t block = static_cast<size_t>(std::max(GetBlockSize(), 1)) + USampBlock::kSpareSamples;
    default_gate_.assign(block, gate_default);
    default_pitch_.assign(block, 0.5f);
    scratch_out_.assign(block, 0.0f);
    if (gate_ptr == nullptr) gate_ptr = default_gate_.data();
    if (pitch_ptr == nullptr) pitch_ptr = default_pitch_.data();
    // Both outputs may share one scratch block because it is only written. With every pointer set,
    // the playing code needs no null test per sample.
    if (left_ptr == nullptr) left_ptr = scratch_out_.data();
    if (right_ptr == nullptr) right_ptr = scratch_out_.data();
    if (!file_mode) {
        SetRoutine(&ug_base::DoNothing);
        return status;
    }
    gate_watch = 1;
    UPlug* pitch = GetPlug(PN_PITCH);
    // ST_RUN makes Render work out the step anew for each sample; otherwise the step from the
    // start or the last pitch change is kept.
    pitch_state = pitch != nullptr && pitch->GetState() == ST_RUN ? ST_RUN : ST_STATIC;
    opened_name = file_name;
    restart_announced = false;
    open_failure_reported = false;
    TakeFileResult(OpenFile());
    return status;
}

// On success the gate is watched with silence as the current sound, until a rising edge installs a
// renderer. An empty file name also counts as success, but StartPlayback then returns at once
// because file_open is false.
void ug_wave_in::TakeFileResult(int32_t result) {
    ResetStaticCountdown();
    if (result == 0) {
        playing = false;
        sound_routine = &ug_wave_in::SilenceCountdown;
        SetRoutine(&ug_wave_in::GateSplitter);
    } else {
        SetRoutine(&ug_wave_in::SilenceCountdown);
    }
}

void ug_wave_in::ForgetFile() {
    last_opened_name = "";
    samples.clear();
    // Clearing alone keeps the capacity, so this asks for the memory of a long file to be given
    // back.
    samples.shrink_to_fit();
    format = WavFormat{};
    file_open = false;
    data_size = 0;
    loop_start = 0;
    // An end beyond data_size means no loop: with data_size 0, the value 20 fails the loop test in
    // ReadBlock.
    loop_end = 20;
}

int32_t ug_wave_in::Refuse(const char* message) {
    ShowMessage(message);
    ForgetFile();
    return 1;
}

int32_t ug_wave_in::OpenFile() {
    // The name is remembered only after a complete load, so a file that failed is tried again
    // while a loaded one is kept.
    if (!last_opened_name.IsEmpty() && file_name == last_opened_name) return 0;
    ForgetFile();
    if (file_name.IsEmpty()) return 0;
    std::unique_ptr<CFile> file = master != nullptr ? master->OpenDataFile(file_name, "wav", kDataFileFlags) : nullptr;
    if (file == nullptr) {
        // The flag lives on the primary module, so several clones failing on the same file show
        // one message between them. Without a primary of this type the module uses its own flag.
        auto* primary = dynamic_cast<ug_wave_in*>(GetPrimaryUg());
        if (primary == nullptr) primary = this;
        if (!primary->open_failure_reported) {
            primary->open_failure_reported = true;
            ShowMessage(CString("Can't open: ") + file_name +
                        ". Check: filename is correct, check it's a WAVE file, check your directory settings "
                        "(Audio/Preferences)");
        }
        return 1;
    }

    CRiffFile riff;
    uint32_t form = 0;
    if (riff.Open(*file, form) || form != RiffFourCC("WAVE")) return Refuse(kNotValid);
    std::vector<uint8_t> fmt, smpl;
    int32_t fmt_size = -1, data_bytes = -1, smpl_size = -1;
    int64_t data_position = -1;
    riff.AddMatch(CRiffFile::riff_match("Format", "WAVE", "fmt ", &fmt, &fmt_size, 1));
    // Only the place and size of the data are requested here; the bytes are read further down,
    // once the format has been accepted.
    riff.AddMatch(CRiffFile::riff_match("Data", "WAVE", "data", nullptr, &data_bytes, 1, &data_position, true));
    riff.AddMatch(CRiffFile::riff_match("LoopInfo", "WAVE", "smpl", &smpl, &smpl_size, 1));
    // A file damaged after its chunks (a cut-off chunk at the end) still
    // plays what was found.
    (void)riff.Scan();
    // The fields read below reach up to byte 15 of the format chunk, hence the minimum of 16. A
    // size or position still at -1 means its chunk was not found.
    if (fmt.size() < 16 || data_position <= 0 || data_bytes < 0) return Refuse(kNotValid);

    uint16_t tag = Get16(fmt.data());
    const uint16_t channels = Get16(fmt.data() + 2);
    const uint32_t rate = Get32(fmt.data() + 4);
    uint16_t bits = Get16(fmt.data() + 14);
    // Zero channels would give a frame size of 0, by which the byte counts are divided later.
    if (channels == 0 || rate == 0 || rate > kWavMaxSampleRate) return Refuse(kNotValid);
    if (tag == kWavFormatExtensible) {
        // The 16-byte sub-format starts at byte 24: the real format tag, two zero bytes, then the
        // fixed tail. That takes 40 bytes in all.
        if (fmt.size() < 40 || Get16(fmt.data() + 26) != 0 || std::memcmp(fmt.data() + 28, kGuidTail, 12) != 0)
            return Refuse(kConvertToPcmOrFloat);
        tag = Get16(fmt.data() + 24);
    }
    if (tag != kWavFormatPcm && tag != kWavFormatFloat) return Refuse(kConvertToPcmOrFloat);
    // A float tag with a size floats do not have is read as integers.
    if (tag == kWavFormatFloat && bits != 32 && bits != 64) tag = kWavFormatPcm;
    // Tested after the float tag has been turned into PCM, so a float tag with 16 bits is accepted
    // here and one with 12 bits is refused.
    if (tag == kWavFormatPcm && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Refuse(kConvertToPcm16);
    format.formatTag = tag;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;

    // The sample bytes: what the data chunk holds, or as much of it as the
    // file has, in whole frames.
    const int64_t frame_bytes = format.BytesPerFrame();
    std::vector<uint8_t> bytes(static_cast<size_t>(data_bytes));
    int64_t got = 0;
    // If the seek fails, got stays 0 and the file opens with no frames instead of being refused.
    if (data_bytes > 0 && int64_t(file->Seek(data_position, CFile::begin)) == data_position)
        got = file->Read(bytes.data(), static_cast<unsigned>(data_bytes));
    // Drops a partial last frame: with 4-byte frames, 1003 bytes read become 1000. ReadBlock
    // relies on every byte position being a multiple of the frame size.
    data_size = got / frame_bytes * frame_bytes;
    bytes.resize(static_cast<size_t>(data_size));
    samples = std::move(bytes);
    play_channels = std::min<int32_t>(channels, kMaxPlayChannels);

    // The first sampler loop, its end frame played (inclusive). Without a
    // usable one the end lies past the data.
    loop_start = 0;
    loop_end = data_size + 20;
    // The chunk holds a 36-byte header, with the loop count at byte 28, followed by 24-byte loops,
    // so the first loop needs 60 bytes.
    if (smpl.size() >= 60 && Get32(smpl.data() + 28) > 0) {
        const int64_t start = int64_t(Get32(smpl.data() + 44)) * frame_bytes;
        // With 4-byte frames, a loop from frame 100 to 199 becomes bytes 400 to 800. The 64-bit
        // arithmetic keeps large frame numbers from wrapping before the range test.
        const int64_t end = (int64_t(Get32(smpl.data() + 48)) + 1) * frame_bytes;
        if (start < end && end <= data_size) {
            loop_start = start;
            loop_end = end;
        }
    }
    // Set last, so each earlier return leaves the module without an open file.
    file_open = true;
    last_opened_name = file_name;
    return 0;
}

// ---------------------------------------------------------------------------
// Plug changes

void ug_wave_in::OnPlugStateChange(int32_t, connector* c, state_type state) {
    if (c == nullptr || c->to == nullptr) return;
    const int32_t index = c->to->GetIndex();
    switch (index) {
        case PN_MODE:
            // Values arriving during the first samples and changes on clones show no message.
            if (clock >= 6 && (flags & UGF_CLONE) == 0) ShowMessage(kRestartMessage);
            break;
        case PN_FILE_NAME:
            // The name the module opened with arrives as its first value; a
            // new one is read at the next start.
            if (file_mode && file_name != opened_name && !restart_announced) {
                restart_announced = true;
                ShowMessage(kRestartMessage);
            }
            break;
        case PN_PITCH:
            // The channel count is 0 until a format has been accepted, and without a format there
            // is no rate to work out a step from.
            if (format.channels != 0) {
                pitch_state = state;
                step = StepFromPitch(ValueAt(pitch_ptr, GetBlockPosition()));
            }
            break;
        case PN_GATE:
            // Even a gate that has settled is looked at for one more call, so its new level is
            // noticed. A state value above 1 keeps the watch on.
            gate_watch = std::max<int32_t>(state, 1);
            if (file_mode) {
                // Setting the routine also brings the module back after SilenceCountdown has put
                // it to sleep.
                if (file_open)
                    SetRoutine(&ug_wave_in::GateSplitter);
                else
                    SetRoutine(&ug_wave_in::SilenceCountdown);
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Playing

int32_t ug_wave_in::TimeAt(int offset) const { return clock - GetBlockPosition() + offset; }

float ug_wave_in::ValueAt(const float* block, int offset) const {
    return block != nullptr && offset >= 0 ? block[offset] : 0.0f;
}

int32_t ug_wave_in::StepFromPitch(float p) const {
    const float engine_rate = SampleRate();
    if (!(p == p) || engine_rate <= 0.0f || format.sampleRate == 0) return 0;
    const double s = std::exp2((static_cast<double>(p) - 0.5) * 10.0) * format.sampleRate / engine_rate * 16777216.0;
    if (!(s >= 0.0) || s > 2147483647.0) return 0;
    return static_cast<int32_t>(s);
}

// A rise during playback restarts the file from its first frame. The time is for the output state
// changes, the offset for reading the gate and pitch blocks.
void ug_wave_in::StartPlayback(int32_t time, int offset) {
    if (!file_open) return;
    playing = true;
    SetRoutine(&ug_wave_in::GateSplitter);
    sound_routine = play_channels == 2 ? &ug_wave_in::RenderStereo : &ug_wave_in::RenderMono;
    phase = 0;
    bytes_read = 0;
    draining = false;
    // Clears the history too, so the taps before the first frame read silence and not the end of
    // the previous playback.
    std::fill(std::begin(buffer), std::end(buffer), 0.0f);
    const int32_t frames = kBufferFloats / play_channels;
    // Refilling starts while kEndMarkFrames frames are left, as the interpolation reads up to four
    // frames ahead. After a refill the position can be as low as kHistoryFrames - kEndMarkFrames
    // frames, and that must be at least 3 for the taps behind it.
    end_mark = (frames - kEndMarkFrames) * play_channels;
    read_pos = kBufferFloats;  // the refill moves it back to the first frame after the history
    // ReadBlock returns true only while draining, which was cleared above, so the first refill
    // continues past this line.
    if (ReadBlock(offset)) return;
    read_pos = kHistoryFrames * play_channels;
    GetPlug(PN_LEFT_OUT)->SetState(time, ST_RUN);
    GetPlug(PN_RIGHT_OUT)->SetState(time, ST_RUN);
    step = StepFromPitch(ValueAt(pitch_ptr, offset));
}

// Keeps the newest frames as history, fills the rest of the buffer from the file and moves
// read_pos back to match. Returns true when there was nothing left to fetch and the sound has been
// ended.
bool ug_wave_in::ReadBlock(int offset) {
    if (draining) {
        ReadBlockEnded();
        return true;
    }
    const int32_t pc = play_channels;
    const int32_t frames = kBufferFloats / pc;
    const int32_t history = kHistoryFrames * pc;
    // The interpolation window reaches back across the refill, so the last frames move to the
    // front. The two ranges may overlap, which memmove allows.
    std::memmove(buffer, buffer + (frames - kHistoryFrames) * pc, sizeof(float) * static_cast<size_t>(history));
    const int32_t wanted = frames - kHistoryFrames;
    float* out = buffer + history;
    const int64_t frame_bytes = format.BytesPerFrame();
    const int64_t sample_bytes = format.BytesPerSample();
    // The loop wraps while the gate is high, from a position not past its end.
    const bool looping = loop_end <= data_size && ValueAt(gate_ptr, offset) > 0.0f && bytes_read <= loop_end;
    int32_t filled = 0;
    while (filled < wanted) {
        const int64_t limit = looping ? loop_end : data_size;
        // With 100 frames wanted and 30 left before the loop end, the first pass converts 30, the
        // next jumps to loop_start and the following ones supply the other 70. An accepted loop
        // holds at least one frame, so the jump always leads to progress.
        const int64_t n = std::min<int64_t>(wanted - filled, (limit - bytes_read) / frame_bytes);
        if (n <= 0) {
            if (!looping) break;
            bytes_read = loop_start;
            continue;
        }
        const uint8_t* in = samples.data() + bytes_read;
        float* to = out + filled * pc;
        if (format.channels == pc) {
            ConvertWavSamples(format, in, static_cast<size_t>(n * pc), to);
        } else {
            // The file has more channels than are played, so the first pc samples of each frame
            // are converted singly and the others skipped.
            for (int64_t f = 0; f < n; ++f, in += frame_bytes, to += pc)
                for (int32_t ch = 0; ch < pc; ++ch) ConvertWavSamples(format, in + ch * sample_bytes, 1, to + ch);
        }
        bytes_read += n * frame_bytes;
        filled += static_cast<int32_t>(n);
    }
    // Silence after the last frame gives the taps beyond the end of the file something to read.
    std::fill(out + filled * pc, buffer + kBufferFloats, 0.0f);
    read_pos -= wanted * pc;
    if (!looping && bytes_read >= data_size) {
        // The last frames are in the buffer: the sound ends once the
        // interpolation window has passed them.
        draining = true;
        data_end_pos = history + (filled + kTailFrames) * pc;
    }
    return false;
}

// Switches only the routine and the countdown; Render itself silences the remainder of its range
// and stops the outputs.
void ug_wave_in::ReadBlockEnded() {
    sound_routine = &ug_wave_in::SilenceCountdown;
    ResetStaticCountdown();
}

void ug_wave_in::SilenceCountdown(int start, int count) {
    // Once enough zeros have been written the output blocks are left alone. Sleep must wait until
    // the gate is no longer watched, or an edge in this stretch would be missed.
    if (static_countdown >= 0) {
        std::fill(left_ptr + start, left_ptr + start + count, 0.0f);
        std::fill(right_ptr + start, right_ptr + start + count, 0.0f);
        static_countdown -= count;
    }
    if (gate_watch == 0 && static_countdown < 0) SetRoutine(&ug_base::SleepRoutine);
}

// Each sample is interpolated at the current position, then the position
// moves on by the step (so the gate's sample plays the file's first frame).
template <bool Stereo>
void ug_wave_in::Render(int start, int count) {
    const float* table = sinc_table->data.get();
    const int32_t pc = play_channels;
    for (int i = 0; i < count; ++i) {
        const int o = start + i;
        // The upper 5 bits of the phase choose one of 32 rows and the lower 19 weigh it against
        // the next one. The weights add up to 524288, which the final factor removes along with a
        // halving.
        const float* row0 = table + (phase >> 19) * 8;
        const float* row1 = row0 + 8;
        const float w = static_cast<float>(phase & 0x7FFFF);
        const float w0 = 524288.0f - w;
        // Starts three frames back, so tap 3 of the eight falls on the current frame.
        const float* x = buffer + read_pos - 3 * pc;
        float a0 = 0.0f, a1 = 0.0f, b0 = 0.0f, b1 = 0.0f;
        for (int t = 0; t < 8; ++t) {
            const float s = x[t * pc];
            a0 += s * row0[t];
            a1 += s * row1[t];
            if constexpr (Stereo) {
                const float r = x[t * pc + 1];
                b0 += r * row0[t];
                b1 += r * row1[t];
            }
        }
        const float left = (a0 * w0 + a1 * w) * (1.0f / 1048576.0f);
        left_ptr[o] = left;
        if constexpr (Stereo)
            right_ptr[o] = (b0 * w0 + b1 * w) * (1.0f / 1048576.0f);
        else
            right_ptr[o] = left;

        if (pitch_state == ST_RUN) step = StepFromPitch(pitch_ptr[o]);
        // Widened because a full phase plus a large step exceeds 32 bits signed. From phase 0.75 a
        // step of 1.5 gives 2.25: two frames forward, with 0.25 kept.
        int64_t ph = int64_t(phase) + step;
        if (ph > 0xFFFFFF) {
            read_pos += static_cast<int32_t>(ph >> 24) * pc;
            ph &= 0xFFFFFF;
        }
        phase = static_cast<int32_t>(ph);
        // A large step can pass more than one refill, and a refill can itself reveal that the end
        // has been passed, so both conditions are tested again each time.
        while (read_pos >= end_mark || (draining && read_pos >= data_end_pos)) {
            if (read_pos < end_mark) ReadBlockEnded();
            else if (!ReadBlock(o)) continue;
            // The file has ended: silence from the next sample on.
            const int next = o + 1;
            const int32_t t = TimeAt(next);
            GetPlug(PN_LEFT_OUT)->SetState(t, ST_STOP);
            GetPlug(PN_RIGHT_OUT)->SetState(t, ST_STOP);
            // The zeros written below count towards the silence that SilenceCountdown still has to
            // produce.
            static_countdown -= count - i - 1;
            std::fill(left_ptr + next, left_ptr + start + count, 0.0f);
            std::fill(right_ptr + next, right_ptr + start + count, 0.0f);
            playing = false;
            return;
        }
    }
}

void ug_wave_in::RenderMono(int start, int count) { Render<false>(start, count); }
void ug_wave_in::RenderStereo(int start, int count) { Render<true>(start, count); }

// With gate_high false and the gate rising at sample 20 of 64, the current routine gets 20
// samples, StartPlayback runs for sample 20, and the new routine gets the other 44. Because
// gate_high outlives the call, an edge between two blocks is found as well.
void ug_wave_in::GateSplitter(int start, int count) {
    if (gate_watch == 0) {
        (this->*sound_routine)(start, count);
        return;
    }
    int i = 0;
    while (i < count) {
        int j = i;
        while (j < count && (gate_ptr[start + j] > 0.0f) == gate_high) ++j;
        if (j > i) (this->*sound_routine)(start + i, j - i);
        if (j < count) {
            // A falling edge changes only the remembered level: the sound plays on, and ReadBlock
            // stops looping because it reads the gate itself.
            gate_high = !gate_high;
            if (gate_high) StartPlayback(TimeAt(start + j), start + j);
        }
        i = j;
    }
    // A single look ends here; a larger value stays, so a moving gate is scanned in each call.
    if (gate_watch == 1) gate_watch = 0;
}
