// "Audio Out" (ug_wave_out) and "Wave Recorder" (ug_wave_recorder): render
// a patch's signal into a WAV file. One or two inputs ("Right" wired makes a
// stereo file) are collected into a 2048-byte buffer that goes to the file
// each time it is full; the header is written when the engine closes the
// module. After "Sample Time" ("Time Limit" on the recorder) seconds the
// module asks the engine to halt, which ends the recording.
//
// "Audio Out" has three modes: File writes the file; Speaker (the default)
// and No Audio do nothing inside the plug-in, since the host owns the
// audio device. The recorder always writes a file.
//
// Samples: 16-bit (clipped to -0.999 .. 0.999, times 32768, rounded; 1.0 is
// full scale and gives 32735) or 32-bit float as it is. The header and the
// sample layout are the shared WAV code's (modules/sample/wav_file.h), so the
// files are the ones wqhost writes: 16-bit with the canonical 44-byte
// header, float with the 18-byte format chunk and a "fact" chunk.
//
// The file name comes from the patch: it is completed for the file type
// "wav" by the application's file services, and a name that would lead
// outside the folder they give (one holding "..", an absolute path or a
// drive) is refused like a file that cannot be opened. A file stops growing
// before the 4 GB limit of the format (the engine is asked to halt then).
//
// Threads: Open and Close run where the engine is started and stopped
// (the file is opened and finished there); the routines and the flushes
// run on the audio thread, which writes each full buffer with one plain
// write of the open file: nothing is allocated and nothing is thrown there.
#pragma once

#include "modules/sample/ug_soundcard.h"
#include "modules/sample/wav_file.h"
#include "platform/cstring.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

class ug_wave_out : public ug_soundcard_out_base {
public:
    // Plug numbers shared by both modules.
    enum : int32_t {
        PN_LEFT = 0,
        PN_RIGHT = 1,
        PN_FILE_NAME = 2,
        // "Mode" on "Audio Out", "Format" on "Wave Recorder".
        PN_RESTART_WATCHED = 3,
    };
    // "Mode" values.
    enum : int16_t {
        MODE_FILE = 0,
        MODE_SPEAKER = 1,
        MODE_NO_AUDIO = 2,
    };
    // "Format" values.
    enum : int16_t {
        FORMAT_16_BIT = 0,
        FORMAT_FLOAT = 1,
    };
    static constexpr int32_t kBufferBytes = 2048;

    ug_wave_out();
    ~ug_wave_out() override;

    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Chooses mono or stereo, opens the file in File mode and schedules the
    // first flush and the halt (see the .cpp).
    int32_t Open() override;
    // Finishes the file (WriteHeaderAndClose), then reports the statistics
    // when asked to.
    int32_t Close() override;
    // The module's sample time in seconds.
    double GetTime() override;
    // Silences and asks the engine to halt.
    void StopOutput() override;
    void FlushDevice() override {}

    // Writing routines (start offset in the sub-block buffers, count).
    void Write16Mono(int start, int count);
    void Write16Stereo(int start, int count);
    void WriteFloatMono(int start, int count);
    void WriteFloatStereo(int start, int count);

    // Scheduled calls: the flush of a full buffer, and the end of the
    // recording.
    void OnFlushDue();
    void OnTimeUp();

    // Writes the buffered bytes to the file. Audio thread (or Close).
    void FlushBuffer();
    // The last buffer, the real header at the file's start, and the close.
    void WriteHeaderAndClose();
    bool IsFileOpen() const { return file != nullptr; }

    // Samples between flushes: 16384 / (channels x bits), one full buffer.
    int32_t FlushInterval() const;

    // ---- fields ----
    float* left_ptr = nullptr;
    float* right_ptr = nullptr;
    int16_t channels = 1;
    // Bytes in the buffer.
    int32_t write_pos = 0;
    bool report_stats = false;
    int16_t format = FORMAT_16_BIT;
    bool play_wavefile = false;
    // "Sample Time" or "Time Limit", seconds.
    double sample_time = 4.0;
    // Processor time when the module opened.
    std::clock_t clock_at_open = 0;
    int64_t frames_written = 0;
    // The recording, open from Open until WriteHeaderAndClose.
    std::FILE* file = nullptr;
    CString file_name;
    int16_t mode = MODE_FILE;
    uint8_t buffer[kBufferBytes] = {};
    // The format of the file being written and its bits per sample.
    int16_t file_format = FORMAT_16_BIT;
    int32_t bits = 16;
    // The engine's rate when the file was opened (the header's).
    uint32_t file_rate = 0;
    // A write failed or the file reached its size limit: nothing more is
    // written.
    bool write_stopped = false;

protected:
    // The plugs both wave-file writers have: "Left (Mono)", "Right" and
    // "File Name" first, "Play Wavefile" and "Report Stats" after the
    // writer's own.
    void DescribeInputPlugs(InterfaceObjectArray& plugs);
    void DescribeFinishingPlugs(InterfaceObjectArray& plugs);

private:
    // The routine of the current file format and channel count.
    void ChooseWritingRoutine();
    // Opens the file for the name; false (message shown, halt requested)
    // when it cannot be opened or the name leads outside the folder.
    bool OpenOutputFile();
    // Appends count frames of one or two inputs to the buffer, flushing
    // whenever it is full (the schedule keeps it from filling between two
    // flushes; this keeps any slip from running past its end).
    template <bool Float, bool Stereo>
    void Append(int start, int count);
    void Fail(const char* message);
    // The last buffer, the header and the close; with report false nothing
    // is shown or asked of the engine (the module is being deleted).
    void FinishFile(bool report);

    std::vector<float> silence_;
    WavSampleFormat SampleFormat() const;
};

// The recorder: the same module with its own plug list, always in File mode.
class ug_wave_recorder : public ug_wave_out {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
};

// Whether a recording may be written under this name: not empty, no drive,
// not absolute, no ".." component.
bool IsSafeRecordingName(const CString& name);
