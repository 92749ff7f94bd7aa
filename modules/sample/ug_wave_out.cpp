/*
 * Records the module's input signal into a WAV file, or does nothing in the modes without a file.
 * Open settles channel count and sample format, starts the file with a blank header, picks one of
 * four writing routines and schedules the periodic flush and the final halt. The routines encode
 * samples into one shared buffer through Append, and FlushBuffer moves it to the file and counts
 * the frames that arrived. Close, or else the destructor, ends in FinishFile, which goes back to
 * the start and writes the real header from that count. Channels and sample format must therefore
 * stay fixed between Open and FinishFile.
 */
#include "modules/sample/ug_wave_out.h"

#include "engine/wq_audio_master.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr const char* kFileNameHelp =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
constexpr const char* kRestartMessage = "For change to take effect, Restart sound";

// 16-bit samples: clipped to +-0.999 of full scale, so +1.0 gives 32735.
inline int16_t Pcm16Sample(float x) {
    // std::clamp lets a NaN through, and std::lround has no defined result for one, so it becomes
    // silence here.
    if (!(x == x)) return 0;  // not a number
    // The limit of 0.999 keeps the rounded value within +-32735, so the narrowing cast cannot
    // wrap; -1.0 gives -32735.
    return static_cast<int16_t>(std::lround(std::clamp(x, -0.999f, 0.999f) * 32768.0f));
}

// Low byte first whatever the machine's byte order, as WAV requires: 0x1234 is stored as 34 12.
// The return value is the place for the next sample, so calls can be chained.
inline uint8_t* PutSample(uint8_t* p, int16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    return p + 2;
}

// The float's bits are stored unchanged, low byte first, with no clipping: 1.0 (0x3F800000)
// becomes 00 00 80 3F, and values beyond full scale keep their size.
inline uint8_t* PutSample(uint8_t* p, float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
    return p + 4;
}

}  // namespace

// The name is cut at both kinds of slash and each part is compared as a whole: "a/../b" is refused
// at its second part, while "a..b" passes. A colon is refused anywhere in the name, not just after
// a drive letter.
bool IsSafeRecordingName(const CString& name) {
    const std::string n = name.GetString();
    if (n.empty() || n.find(':') != std::string::npos || n[0] == '\\' || n[0] == '/') return false;
    size_t begin = 0;
    // begin may equal the length after a trailing slash ("a/" gives begin 2); substr accepts that
    // position and returns an empty part, after which the loop ends.
    while (begin <= n.size()) {
        const size_t end = n.find_first_of("\\/", begin);
        const std::string part = n.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Construction and plugs

ug_wave_out::ug_wave_out() { flags |= UGF_NO_POLY_MARKING; }

// A module deleted without being closed still leaves a complete file.
ug_wave_out::~ug_wave_out() { FinishFile(false); }

ug_base* ug_wave_out::CreateObject() { return new ug_wave_out(); }
ug_base* ug_wave_out::Create() { return new ug_wave_out(); }

// Added in the order of PN_LEFT, PN_RIGHT and PN_FILE_NAME; both modules call this first so that
// those numbers hold for each of them.
void ug_wave_out::DescribeInputPlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left (Mono)", DR_IN, DT_AUDIO, "", "", 512, "",
                              &left_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right", DR_IN, DT_AUDIO, "", "", 512, "", &right_ptr));
    plugs.Add(InterfaceObject(&file_name, M::Text, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 16, kFileNameHelp,
                              nullptr));
}

void ug_wave_out::DescribeFinishingPlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&play_wavefile, M::Bool, "Play Wavefile", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "Plays sound once it is written to file", nullptr));
    plugs.Add(InterfaceObject(&report_stats, M::Bool, "Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "After writing to File, shows efficiency statistics", nullptr));
}

void ug_wave_out::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    DescribeInputPlugs(plugs);
    // Fourth in the list, to match PN_RESTART_WATCHED. The default "1" is Speaker, so a file is
    // written only after the user selects File.
    plugs.Add(InterfaceObject(&mode, M::Short, "Mode", DR_IN, DT_ENUM, "1", "File,Speaker,No Audio", 0,
                              "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device",
                              nullptr));
    plugs.Add(InterfaceObject(&sample_time, M::Double, "Sample Time", DR_PARAMETER, DT_DOUBLE, "4", "", 0,
                              "Sets length of WAV file, in seconds", nullptr));
    DescribeFinishingPlugs(plugs);
    plugs.Add(InterfaceObject(&format, M::Short, "Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0,
                              "Sets the file format", nullptr));
}

ug_base* ug_wave_recorder::CreateObject() { return new ug_wave_recorder(); }
ug_base* ug_wave_recorder::Create() { return new ug_wave_recorder(); }

// There is no "Mode" plug here, so mode keeps its initial MODE_FILE. "Format" takes the fourth
// place instead, which makes PN_RESTART_WATCHED point at it.
void ug_wave_recorder::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    DescribeInputPlugs(plugs);
    plugs.Add(InterfaceObject(&format, M::Short, "Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0,
                              "Sets the file format", nullptr));
    plugs.Add(InterfaceObject(&sample_time, M::Double, "Time Limit", DR_PARAMETER, DT_DOUBLE, "4", "", 0,
                              "Sets length of WAV file, in seconds", nullptr));
    DescribeFinishingPlugs(plugs);
}

void ug_wave_out::OnPlugStateChange(int32_t, connector* c, state_type) {
    // Changes that arrive while the clock is still below 6, right at the start, show no message.
    if (c == nullptr || c->to == nullptr || clock < 6) return;
    const int32_t index = c->to->GetIndex();
    // Only a message is shown: the name, mode and format are read in Open, and the recording in
    // progress goes on unchanged.
    if (index == PN_FILE_NAME || index == PN_RESTART_WATCHED) ShowMessage(kRestartMessage);
}

// ---------------------------------------------------------------------------
// Open and close

int32_t ug_wave_out::FlushInterval() const { return 16384 / (channels * bits); }

// Goes by file_format, the value settled in Open, and not by the "Format" plug, which may change
// while the file is being written.
WavSampleFormat ug_wave_out::SampleFormat() const {
    return file_format == FORMAT_FLOAT ? WavSampleFormat::Float32 : WavSampleFormat::Pcm16;
}

// Needs file_format and channels to be set already. A later failure to open the file replaces the
// routine chosen here with DoNothing.
void ug_wave_out::ChooseWritingRoutine() {
    if (file_format == FORMAT_FLOAT) {
        if (channels == 2)
            SetRoutine(&ug_wave_out::WriteFloatStereo);
        else
            SetRoutine(&ug_wave_out::WriteFloatMono);
    } else {
        if (channels == 2)
            SetRoutine(&ug_wave_out::Write16Stereo);
        else
            SetRoutine(&ug_wave_out::Write16Mono);
    }
}

// 1. The base; nothing written yet. 2. Stereo when "Right" has a real wire.
// 3. By mode (below). 4. The processor time. 5. The halt, (rate x seconds)
// - 1 samples on (never in the past).
int32_t ug_wave_out::Open() {
    const int32_t status = ug_base::Open();
    frames_written = 0;
    write_pos = 0;
    // One block of zeros plus the spare samples, so a routine can read it at the same offsets as a
    // real input block.
    write_stopped = false;
    // Inputs without a source record silence.
    silence_.assign(static_cast<size_t>(std::max(GetBlockSize(), 1)) + USampBlock::kSpareSamples, 0.0f);
    if (left_ptr == nullptr) left_ptr = silence_.data();
    if (right_ptr == nullptr) right_ptr = silence_.data();
    UPlug* right = GetPlug(PN_RIGHT);
    // Decided by the wire and not by right_ptr, which is non-null by now even for an unconnected
    // input.
    channels = right != nullptr && right->HasRealConnection() ? 2 : 1;
    switch (mode) {
        case MODE_SPEAKER:
            // Nothing is played inside the plug-in, and no time limit is set.
            channels = 2;
            right_ptr = left_ptr;
            SetRoutine(&ug_base::DoNothing);
            return status;
        case MODE_FILE:
            // Any value other than FORMAT_FLOAT falls back to 16 bit, so bits and the routine
            // always agree.
            file_format = format == FORMAT_FLOAT ? FORMAT_FLOAT : FORMAT_16_BIT;
            bits = file_format == FORMAT_FLOAT ? 32 : 16;
            ChooseWritingRoutine();
            if (!file_name.IsEmpty()) {
                // The interval depends on channels and bits, both set above: 16-bit stereo gives
                // 16384 / 32 = 512 samples, which fill 512 x 4 = 2048 bytes. If the file then
                // fails to open, the scheduled flushes find no file and return at once.
                ScheduleCall(clock + FlushInterval(), &ug_wave_out::OnFlushDue);
                if (!OpenOutputFile()) SetRoutine(&ug_base::DoNothing);
            } else {
                SetRoutine(&ug_base::DoNothing);
            }
            break;
        case MODE_NO_AUDIO:
            SetRoutine(&ug_base::DoNothing);
            break;
        default:
            return status;
    }
    clock_at_open = std::clock();
    const double samples = std::floor(static_cast<double>(SampleRate()) * sample_time) - 1.0;
    // At 44100 Hz and 4 seconds the delay is 176399 samples. A zero, negative or NaN time gives 0,
    // and a very long one is capped to what int32_t holds.
    const int32_t delay = samples > 0.0 ? static_cast<int32_t>(std::min(samples, 2147483647.0)) : 0;
    // Added as unsigned numbers, since signed overflow would be undefined when the clock is near
    // its upper limit.
    ScheduleCall(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(delay)),
                 &ug_wave_out::OnTimeUp);
    return status;
}

// A refused name never reaches fopen, so file stays null and both cases share the error branch
// below.
bool ug_wave_out::OpenOutputFile() {
    CString path;
    if (IsSafeRecordingName(file_name)) {
        AudioMasterHost* host = master != nullptr ? master->GetHost() : nullptr;
        path = host != nullptr ? host->ExpandFilePath(file_name, "wav") : file_name;
        // "wb" empties an existing file of the same name.
        file = std::fopen(ResolveDocumentPath(path.GetString()).c_str(), "wb");
    }
    if (file == nullptr) {
        ShowMessage(CString("File open error : ") + file_name);
        if (master != nullptr) master->RequestHalt();
        return false;
    }
    file_rate = static_cast<uint32_t>(SampleRate());
    // Each full buffer goes to the file in one write, straight from ours.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Zeros hold the header's place, because the frame count is unknown until the end. The size
    // must equal that of the final header (44 bytes for 16 bit, 58 for float), or the samples
    // would start at the wrong offset.
    uint8_t header[kWavHeaderMaxBytes] = {};
    const size_t size = WavHeaderSize(SampleFormat(), static_cast<uint16_t>(channels));
    // Still returns true after a failed write: the file is open and FinishFile has to close it,
    // while write_stopped makes FlushBuffer discard what follows.
    if (std::fwrite(header, 1, size, file) != size) Fail("Error writing file");
    return true;
}

int32_t ug_wave_out::Close() {
    WriteHeaderAndClose();
    // Limited to the two modes in which Open sets clock_at_open.
    if (report_stats && (mode == MODE_FILE || mode == MODE_NO_AUDIO)) {
        const double elapsed = static_cast<double>(std::clock() - clock_at_open) / CLOCKS_PER_SEC;
        const double rate = SampleRate() > 0.0f ? static_cast<double>(SampleRate()) : 1.0;
        const double rendered = static_cast<double>(static_cast<uint32_t>(clock)) / rate;
        // Sound time against processor time: 10 seconds rendered in 0.5 seconds gives 2000%.
        const double efficiency = elapsed > 0.0 ? rendered / elapsed * 100.0 : 0.0;
        CString text;
        text.Format("%.1f seconds of sound rendered in %.2f s.  Efficiency = %.2f%%\n", rendered, elapsed,
                    efficiency);
        ShowMessage(text);
    }
    return ug_base::Close();
}

void ug_wave_out::WriteHeaderAndClose() { FinishFile(true); }

void ug_wave_out::FinishFile(bool report) {
    // Makes a second call harmless: after Close has finished the file, the destructor finds a null
    // pointer and does nothing.
    if (file == nullptr) return;
    if (report) {
        // FlushBuffer may show a message and request a halt, so the silent path for deletion
        // writes the remaining bytes itself.
        FlushBuffer();
    } else if (write_pos > 0 && !write_stopped &&
               std::fwrite(buffer, 1, static_cast<size_t>(write_pos), file) == static_cast<size_t>(write_pos)) {
        frames_written += static_cast<int64_t>(write_pos) * 8 / (channels * bits);
    }
    write_pos = 0;
    uint8_t header[kWavHeaderMaxBytes];
    const size_t size = WriteWavHeader(SampleFormat(), static_cast<uint16_t>(channels), file_rate,
                                       static_cast<uint64_t>(frames_written), header);
    // Overwrites the zeros from OpenOutputFile byte for byte. frames_written holds only frames
    // that reached the file, so the header matches the data even when writing stopped early.
    bool ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, size, file) == size;
    // fclose stands first in the condition so that the file is closed even when the header could
    // not be written.
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok && report) {
        ShowMessage("Error writing file header");
        if (master != nullptr) master->RequestHalt();
    }
    // "Play Wavefile" would hand the file to the system's sound player; a
    // plug-in on Linux has none, so the finished file is left as it is.
}

// Reading the clock as unsigned keeps the time rising past 2^31 samples instead of turning
// negative.
double ug_wave_out::GetTime() {
    const float rate = SampleRate();
    return rate > 0.0f ? static_cast<double>(static_cast<uint32_t>(clock)) / rate : 0.0;
}

void ug_wave_out::StopOutput() {
    gain = 0.0f;
    if (master != nullptr) master->RequestHalt();
}

// ---------------------------------------------------------------------------
// Writing

void ug_wave_out::Fail(const char* message) {
    // Later failures stay quiet, so one bad disk gives one message and not one per flush.
    if (write_stopped) return;
    write_stopped = true;
    ShowMessage(message);
    if (master != nullptr) master->RequestHalt();
}

void ug_wave_out::FlushBuffer() {
    if (file == nullptr || write_pos == 0) return;
    const int32_t bytes = write_pos;
    // Emptied before the checks below, even if the bytes end up discarded: Append waits for room
    // in its loop and would never finish if the buffer stayed full after a stop.
    write_pos = 0;
    if (write_stopped) return;
    const int64_t data_bytes = frames_written * channels * (bits / 8);
    // Tested before the write, so a buffer is either written whole or dropped whole and the data
    // never exceeds the limit.
    if (static_cast<uint64_t>(data_bytes + bytes) > kWavMaxDataBytes) {
        // The format's size fields end here: the file keeps what it has.
        write_stopped = true;
        if (master != nullptr) master->RequestHalt();
        return;
    }
    if (std::fwrite(buffer, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) {
        Fail("Error writing file");
        return;
    }
    // Bytes back to frames, counted only after a complete write: 2048 x 8 / (2 x 16) = 512 for
    // 16-bit stereo.
    frames_written += static_cast<int64_t>(bytes) * 8 / (channels * bits);
}

// Each call schedules the next one, so the chain keeps going even when there was nothing to write.
void ug_wave_out::OnFlushDue() {
    FlushBuffer();
    ScheduleCall(clock + FlushInterval(), &ug_wave_out::OnFlushDue);
}

// Only asks for the halt; the buffered rest and the header are written later, in Close.
void ug_wave_out::OnTimeUp() {
    if (master != nullptr) master->RequestHalt();
}

template <bool Float, bool Stereo>
void ug_wave_out::Append(int start, int count) {
    // 2, 4 or 8 bytes. Each divides kBufferBytes evenly, so a full buffer ends on a frame boundary
    // and no frame is split between two writes.
    constexpr int32_t frame_bytes = (Float ? 4 : 2) * (Stereo ? 2 : 1);
    const float* left = left_ptr + start;
    const float* right = Stereo ? right_ptr + start : nullptr;
    while (count > 0) {
        // At least 1 on each pass, because the check at the loop's end flushes as soon as less
        // than one frame fits. That is what guarantees progress.
        const int32_t room = (kBufferBytes - write_pos) / frame_bytes;
        const int32_t n = std::min(count, room);
        uint8_t* p = buffer + write_pos;
        for (int32_t i = 0; i < n; ++i) {
            if constexpr (Float) {
                p = PutSample(p, left[i]);
                if constexpr (Stereo) p = PutSample(p, right[i]);
            } else {
                p = PutSample(p, Pcm16Sample(left[i]));
                if constexpr (Stereo) p = PutSample(p, Pcm16Sample(right[i]));
            }
        }
        write_pos += n * frame_bytes;
        left += n;
        if constexpr (Stereo) right += n;
        count -= n;
        // Samples collect here across calls, so a block larger than the remaining room is written
        // in pieces, with a flush between them.
        if (kBufferBytes - write_pos < frame_bytes) FlushBuffer();
    }
}

// These wrappers fix the template arguments, Float then Stereo, so that ChooseWritingRoutine has
// plain member functions to hand to SetRoutine.
void ug_wave_out::Write16Mono(int start, int count) { Append<false, false>(start, count); }
void ug_wave_out::Write16Stereo(int start, int count) { Append<false, true>(start, count); }
void ug_wave_out::WriteFloatMono(int start, int count) { Append<true, false>(start, count); }
void ug_wave_out::WriteFloatStereo(int start, int count) { Append<true, true>(start, count); }
