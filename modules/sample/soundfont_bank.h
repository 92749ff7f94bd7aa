// SoundFont 2 banks.
//
// soundfont_file holds one SoundFont 2 file as read (RIFF form "sfbk"): the
// sample data and the raw preset, instrument and sample records. It never
// changes after loading and is shared by every bank made from the same file
// in the process (LoadShared: one copy per file, kept while a bank uses it).
//
// SoundFontBank is what a SoundFont player module owns and shares with its
// DSP twins by reference count: the file, a per-MIDI-channel choice of bank
// and program (with an on flag), and the zones (Jzone) that the chosen
// presets expand to. Zone lists are reserved when the bank is made, so a
// program change on the audio thread never allocates; every index read from
// the file (bags, generators, instruments, samples) is checked against its
// chunk's record count and an index out of range is a missing entry.
//
// Threads: the file is read and banks are made on the user-interface
// thread. Channel choices and the zone search run on the audio thread while
// an engine runs (on the user-interface thread otherwise); the names and
// statuses read only the file. AddRef and Release are wait-free on any
// thread; a bank whose last reference goes is not freed there but queued,
// and freed by the next DeleteReleased on the user-interface thread.
#pragma once

#include "platform/cstring.h"
#include "platform/file.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One playable zone: value 0 is the MIDI channel, value g + 1 generator g.
struct Jzone {
    static constexpr int kGenerators = 60;
    int16_t values[kGenerators + 1] = {};

    // Generators above 59 read generator 0.
    int16_t Get(int generator) const {
        return values[(generator >= 0 && generator < kGenerators ? generator : 0) + 1];
    }
    int16_t Channel() const { return values[0]; }
    uint8_t Low(int generator) const { return uint8_t(uint16_t(Get(generator)) & 0xFF); }
    uint8_t High(int generator) const { return uint8_t(uint16_t(Get(generator)) >> 8); }
    void Set(uint16_t generator, uint16_t amount) {
        if (generator < kGenerators) values[generator + 1] = int16_t(amount);
    }
};

// Generator numbers the bank and the players read.
enum sf_generator : int {
    SFG_START_OFFSET = 0,
    SFG_END_OFFSET = 1,
    SFG_LOOP_START_OFFSET = 2,
    SFG_LOOP_END_OFFSET = 3,
    SFG_START_COARSE = 4,
    SFG_END_COARSE = 12,
    SFG_VOL_ATTACK = 34,
    SFG_VOL_DECAY = 36,
    SFG_VOL_SUSTAIN = 37,
    SFG_VOL_RELEASE = 38,
    SFG_INSTRUMENT = 41,
    SFG_KEY_RANGE = 43,
    SFG_VEL_RANGE = 44,
    SFG_LOOP_START_COARSE = 45,
    SFG_LOOP_END_COARSE = 50,
    SFG_COARSE_TUNE = 51,
    SFG_FINE_TUNE = 52,
    SFG_SAMPLE_ID = 53,
    SFG_SAMPLE_MODES = 54,
    SFG_ROOT_KEY = 58,
};

// A sample header ("shdr" record) as stored.
struct sf_sample_header {
    char name[21] = {};
    uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0;
    uint32_t sample_rate = 0;
    uint8_t original_key = 0;
    int8_t correction = 0;
    uint16_t link = 0;
    uint16_t type = 0;

    static constexpr uint16_t kMono = 1, kRight = 2, kLeft = 4, kRom = 0x8000;
    bool IsRom() const { return (type & kRom) != 0; }
};

class soundfont_file {
public:
    // Record sizes of the chunks.
    static constexpr int kPhdrSize = 38, kBagSize = 4, kModSize = 10, kGenSize = 4, kInstSize = 22,
                         kShdrSize = 46;

    // Reads a bank from the file's current position. Null when the file is
    // not a RIFF "sfbk" form or is damaged (a chunk past its end).
    static std::shared_ptr<const soundfont_file> Load(CFile& file);
    // The same, but a file already loaded under the same key (its resolved
    // path, or the embedded file's name) in this process is shared. User-
    // interface thread.
    static std::shared_ptr<const soundfont_file> LoadShared(const CString& key, CFile& file);

    struct chunk {
        std::vector<uint8_t> data;
        int32_t count = 0;
    };
    chunk smpl, phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;

    // Number of 16-bit samples.
    uint32_t SampleCount() const { return uint32_t(smpl.data.size() / 2); }
    const int16_t* Samples() const { return samples_.data(); }
    // The decoded "shdr" record; null for an index out of range.
    const sf_sample_header* GetSampleHeader(int32_t index) const {
        return index >= 0 && index < int32_t(headers_.size()) ? &headers_[size_t(index)] : nullptr;
    }
    int32_t SampleHeaderCount() const { return int32_t(headers_.size()); }

    // Record fields, checked: false when the index is out of range.
    bool PresetAt(int32_t index, uint16_t& program, uint16_t& bank, uint16_t& first_bag) const;
    int32_t PresetCount() const { return phdr.count > 1 ? phdr.count - 1 : 0; }
    // The generator records of a bag (begin, end), empty when damaged.
    void BagGenerators(bool preset, int32_t bag, int32_t& begin, int32_t& end) const;
    // The bags of preset or instrument i (begin, end), empty when damaged.
    void PresetBags(int32_t preset, int32_t& begin, int32_t& end) const;
    void InstrumentBags(int32_t instrument, int32_t& begin, int32_t& end) const;
    void Generator(bool preset, int32_t index, uint16_t& number, uint16_t& amount) const;
    int32_t InstrumentCount() const { return inst.count > 1 ? inst.count - 1 : 0; }
    CString PresetName(int32_t index) const;

private:
    void Decode();

    std::vector<int16_t> samples_;
    std::vector<sf_sample_header> headers_;
};

class SoundFontBank {
public:
    static constexpr int kChannels = 16;
    // Zones one channel may hold; a preset that expands to more keeps the
    // first ones.
    static constexpr int32_t kMaxZonesPerChannel = 4096;

    struct channel_choice {
        int8_t program = -1;  // -1: none chosen
        uint8_t bank = 255;   // 255: none chosen
        std::atomic<uint8_t> on{1};
    };

    // A bank of the file; the zone list is reserved for the largest preset
    // on every channel. Reference count 0.
    explicit SoundFontBank(std::shared_ptr<const soundfont_file> file);
    ~SoundFontBank();
    SoundFontBank(const SoundFontBank&) = delete;
    SoundFontBank& operator=(const SoundFontBank&) = delete;

    const soundfont_file& File() const { return *file_; }

    // ---- reference count (any thread, wait-free) ----
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    // The holder that gives back the last reference queues the bank for
    // DeleteReleased; nothing is freed on the calling thread.
    void Release();
    int32_t RefCount() const { return refs_.load(std::memory_order_acquire); }
    // User-interface thread: frees the banks whose last reference went.
    static void DeleteReleased();

    // ---- channel choices (the thread that runs the engine) ----
    void SetProgram(int32_t channel, int32_t program);
    void SetBank(int32_t channel, int32_t bank);
    int32_t GetProgram(int32_t channel) const { return channels_[channel & 15].program; }
    int32_t GetBank(int32_t channel) const { return channels_[channel & 15].bank; }
    bool IsChannelOn(int32_t channel) const { return channels_[channel & 15].on.load(std::memory_order_relaxed) != 0; }
    void SetChannelOn(int32_t channel, bool on) { channels_[channel & 15].on.store(on ? 1 : 0, std::memory_order_relaxed); }

    // The zone for a channel, key and velocity: the last one added wins.
    const Jzone* FindZone(int32_t channel, int32_t key, int32_t velocity) const;
    const sf_sample_header* GetSampleHeader(int32_t index) const { return file_->GetSampleHeader(index); }
    const std::vector<Jzone>& Zones() const { return zones_; }
    size_t ZoneCapacity() const { return zones_.capacity(); }

    // ---- the file's presets (any thread; reads only the file) ----
    bool IsBankEmpty(int32_t bank) const;
    // 0 playable, 1 empty (or none), 2 read-only-memory samples only.
    int32_t GetPresetStatus(int32_t bank, int32_t program) const;
    CString GetPresetName(int32_t bank, int32_t program) const;

    // The generator defaults of a new zone.
    static Jzone DefaultZone();

private:
    void BuildZones(int32_t channel, int32_t bank, int32_t program);
    void AddInstrumentZones(int32_t channel, int32_t instrument, int32_t& room);
    int32_t CountInstrumentZones(int32_t instrument) const;
    int32_t FindPreset(int32_t bank, int32_t program) const;
    // Calls f(instrument) for each instrument generator of the preset's
    // bags in order, until f answers false.
    template <class F>
    void ForEachPresetInstrument(int32_t preset, F&& f) const;
    // The instrument named by the last preset bag with an instrument generator.
    int32_t PresetInstrument(int32_t preset) const;
    // As GetPresetStatus: 0 when a sample of the instrument is the file's
    // own, 2 when all are in read-only memory, 1 when it has none.
    int32_t InstrumentStatus(int32_t instrument) const;

    std::shared_ptr<const soundfont_file> file_;
    channel_choice channels_[kChannels];
    std::atomic<int32_t> refs_{0};
    std::vector<Jzone> zones_;
    SoundFontBank* next_released_ = nullptr;
};

// Opens a data file by name, the way the application finds them (on disk,
// else among the document's embedded files); null when there is none.
using soundfont_file_opener = std::function<std::unique_ptr<CFile>(const CString& name)>;

// A new bank (reference count 0) of the named SoundFont file, its contents
// shared with every other bank of the same file in the process (a disk file
// by its path, an embedded file by its name and contents). Null when the
// file cannot be found or is not a sound bank; the caller shows
// "<module>: Can't load file: <name>". User-interface thread.
SoundFontBank* LoadSoundFontBank(const CString& name, const soundfont_file_opener& open);
