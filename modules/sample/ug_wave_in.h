// "Audio In" (ug_wave_in) and "Wave Player" (ug_wave_player): play a WAV
// file, started by a rising gate, at a pitch set by a 1 V per octave input
// (5 V plays the file at its own pitch), with 8-tap windowed-sinc
// interpolation, looping the file's first sampler ("smpl") loop while the
// gate is held. "Audio In" does this in its "File" mode only; its other mode
// ("Soundcard In", the default) stays silent inside the plug-in. The player
// is the same module without "Mode", always playing its file.
//
// Files: 8-bit unsigned, 16, 24 and 32-bit integer, 32 and 64-bit float,
// plain or WAVE_FORMAT_EXTENSIBLE, any number of channels (channels 1 and 2
// go to "Left Out" and "Right Out"; a mono file plays on both), with any
// chunks before "data"; a data chunk longer than the file plays what is
// there. Levels: full scale in the file gives 0.5 (5 V) on the outputs, for
// every sample size.
//
// Threads: the file is found (disk first, then the document's embedded
// files) and read when the module opens, while the engine is being built;
// its sample bytes are kept in memory and streamed from there through a
// 4096-float buffer on the audio thread, which opens and reads no files. A
// file name that changes while the engine runs takes effect at the next
// start (the module says so).
#pragma once

#include "modules/sample/ug_soundcard.h"
#include "modules/sample/wav_file.h"
#include "platform/cstring.h"

#include <cstdint>
#include <vector>

class ULookup;

class ug_wave_in : public ug_soundcard_in_base {
public:
    enum : int32_t {
        PN_GATE = 0,
        PN_PITCH = 1,
        PN_LEFT_OUT = 2,
        PN_RIGHT_OUT = 3,
        PN_FILE_NAME = 4,
        PN_MODE = 5,
    };
    // "Mode" values.
    enum : int16_t {
        MODE_FILE = 0,
        MODE_SOUNDCARD_IN = 1,
    };
    static constexpr int32_t kBufferFloats = 4096;
    static constexpr int32_t kHistoryFrames = 8;
    // The end mark: this many frames before the buffer's end.
    static constexpr int32_t kEndMarkFrames = 4;
    // Frames the sound rings on past the file's last one (the interpolation
    // window's reach).
    static constexpr int32_t kTailFrames = 3;
    // Frames of the file that reach the outputs.
    static constexpr int32_t kMaxPlayChannels = 2;

    ug_wave_in();
    ~ug_wave_in() override;

    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Takes the interpolation table and, in File mode, opens the file the
    // module starts with (see the .cpp).
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void StartInput() override {}

    // Reads the file of "File Name" when it differs from the last one:
    // 0 when the name is empty, the same, or the file was accepted; 1 when
    // it was refused (message shown). Not on the audio thread.
    int32_t OpenFile();
    bool HasPlayableFile() const { return file_open; }

    // Routines (start offset in the sub-block buffers, count).
    void GateSplitter(int start, int count);
    void SilenceCountdown(int start, int count);
    void RenderMono(int start, int count);
    void RenderStereo(int start, int count);

    // The step (8.24 file frames per output sample) for a pitch value p
    // (1.0 = 10 V): 2^((p - 0.5) x 10) x file rate / engine rate x 2^24,
    // truncated; 0 when it does not fit or is not a number.
    int32_t StepFromPitch(float p) const;

    // ---- fields ----
    CString file_name;
    int16_t mode = MODE_FILE;
    float* gate_ptr = nullptr;
    float* pitch_ptr = nullptr;
    float* left_ptr = nullptr;
    float* right_ptr = nullptr;
    // The gate state the splitter last saw.
    bool gate_high = false;
    // "Mode" was File when the module opened.
    bool file_mode = false;
    bool playing = false;
    // Position in the sample bytes, and their length (whole frames).
    int64_t bytes_read = 0;
    int64_t data_size = 0;
    WavFormat format;
    // The data chunk's sample bytes (whole frames only).
    std::vector<uint8_t> samples;
    // A file was read and accepted.
    bool file_open = false;
    // 8.24 step and the 24-bit phase.
    int32_t step = 0;
    int32_t phase = 0;
    // Index of the read pointer's frame in the buffer, in floats.
    int32_t read_pos = 0;
    const ULookup* sinc_table = nullptr;
    float buffer[kBufferFloats] = {};
    // Index (in floats) at which the next block is read.
    int32_t end_mark = 0;
    // The data has all been read into the buffer; the sound ends when the
    // read pointer reaches data_end_pos.
    bool draining = false;
    int32_t data_end_pos = 0;
    void (ug_wave_in::*sound_routine)(int, int) = &ug_wave_in::SilenceCountdown;
    // 0 off, 1 check once, 2 streaming gate.
    int32_t gate_watch = 0;
    state_type pitch_state = ST_STOP;
    // The first loop in bytes from the data's start; without one the end
    // lies past the data (never reached).
    int64_t loop_start = 0;
    int64_t loop_end = 0;
    CString last_opened_name;
    // The name this engine start read (or tried to read).
    CString opened_name;
    // A later name was told to wait for the restart (once per start).
    bool restart_announced = false;
    // The gate's value without a source (its plug's default).
    float gate_default = 0.1f;
    // The "Can't open" message was shown (on the primary instance).
    bool open_failure_reported = false;
    // Outputs written per sample: 1 or 2 channels of the buffer.
    int32_t play_channels = 1;

protected:
    // "Gate" (with its default), "Pitch Shift", "Left Out", "Right Out",
    // "File Name": the plugs of both players.
    void DescribePlayingPlugs(InterfaceObjectArray& plugs, const char* gateDefault);

private:
    // Stereo: interpolates the buffer's channels 0 and 1; mono: channel 0
    // to both outputs.
    template <bool Stereo>
    void Render(int start, int count);
    void StartPlayback(int32_t time, int offset);
    // True when the file has ended.
    bool ReadBlock(int offset);
    // The end of the sound: the silence countdown takes over.
    void ReadBlockEnded();
    // Applies the answer of OpenFile as a "File Name" change does.
    void TakeFileResult(int32_t result);
    // The sample time of an offset in the current sub-block buffers.
    int32_t TimeAt(int offset) const;
    float ValueAt(const float* block, int offset) const;
    void ForgetFile();
    int32_t Refuse(const char* message);

    // Stand-ins for inputs without a source: the defaults' samples.
    std::vector<float> default_gate_;
    std::vector<float> default_pitch_;
    std::vector<float> scratch_out_;
};

class ug_wave_player : public ug_wave_in {
public:
    ug_wave_player();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
};
