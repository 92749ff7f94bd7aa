/*
 * Turns a SoundFont file into zones that can be searched by channel, key and velocity. Loading
 * goes from a name to a key, to a shared, decoded soundfont_file, and then to a new bank whose
 * constructor reserves the zone list. Choosing a program or bank on a channel drops that channel's
 * zones and expands the chosen preset through its instruments into the list. Released banks wait
 * on the global list g_released until DeleteReleased frees them.
 */
#include "modules/sample/soundfont_bank.h"

#include "modules/sample/riff_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Banks whose last reference went, waiting for the user-interface thread.
std::atomic<SoundFontBank*> g_released{nullptr};

} // namespace

// ---- soundfont_file ----

std::shared_ptr<const soundfont_file> soundfont_file::Load(CFile& file) {
    auto f = std::make_shared<soundfont_file>();
    CRiffFile riff;
    struct entry {
        const char* name;
        const char* parent;
        const char* id;
        chunk* into;
        int32_t size;
    };
    // Each count is the chunk's size divided by the size given here, so a partial last record is
    // not counted. A chunk the file lacks stays an empty table.
    const entry entries[] = {
        {"Sample Data", "sdta", "smpl", &f->smpl, 2},
        {"Preset Headers", "pdta", "phdr", &f->phdr, kPhdrSize},
        {"Preset Bag Headers", "pdta", "pbag", &f->pbag, kBagSize},
        {"Preset Layer Modulators", "pdta", "pmod", &f->pmod, kModSize},
        {"Preset Layers", "pdta", "pgen", &f->pgen, kGenSize},
        {"Instruments", "pdta", "inst", &f->inst, kInstSize},
        {"Inst Splits", "pdta", "ibag", &f->ibag, kBagSize},
        {"Inst Split Modulators", "pdta", "imod", &f->imod, kModSize},
        {"Inst Split Split Gens", "pdta", "igen", &f->igen, kGenSize},
        {"Sample Headers", "pdta", "shdr", &f->shdr, kShdrSize},
    };
    for (const entry& e : entries)
        riff.AddMatch(CRiffFile::riff_match(e.name, e.parent, e.id, &e.into->data, &e.into->count, e.size));
    uint32_t form = 0;
    if (riff.Open(file, form) || form != RiffFourCC("sfbk")) return nullptr;
    if (riff.Scan()) return nullptr;
    f->Decode();
    return f;
}

std::shared_ptr<const soundfont_file> soundfont_file::LoadShared(const CString& key, CFile& file) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const soundfont_file>> loaded;
    // Held through the load as well, so two callers with one key cannot both read the file.
    std::lock_guard<std::mutex> hold(lock);
    const std::string name(key.GetString());
    auto found = loaded.find(name);
    if (found != loaded.end()) {
        if (auto shared = found->second.lock()) return shared;
    }
    auto f = Load(file);
    if (f) loaded[name] = f;
    // Forget the keys whose files are gone.
    for (auto it = loaded.begin(); it != loaded.end();) it = it->second.expired() ? loaded.erase(it) : std::next(it);
    return f;
}

// Decodes the little-endian bytes once, after the scan. An odd last byte of sample data is left
// out.
void soundfont_file::Decode() {
    samples_.resize(smpl.data.size() / 2);
    for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = int16_t(U16(&smpl.data[2 * i]));
    const int32_t n = shdr.count;
    headers_.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* r = &shdr.data[size_t(i) * kShdrSize];
        sf_sample_header& h = headers_[size_t(i)];
        // A stored name may fill all 20 bytes without a terminator, so the 21st byte supplies it.
        std::memcpy(h.name, r, 20);
        h.name[20] = 0;
        h.start = U32(r + 20);
        h.end = U32(r + 24);
        h.loop_start = U32(r + 28);
        h.loop_end = U32(r + 32);
        h.sample_rate = U32(r + 36);
        h.original_key = r[40];
        h.correction = int8_t(r[41]);
        h.link = U16(r + 42);
        h.type = U16(r + 44);
    }
}

bool soundfont_file::PresetAt(int32_t index, uint16_t& program, uint16_t& bank, uint16_t& first_bag) const {
    // Set before the check, so the outputs are defined even when the answer is false.
    program = bank = first_bag = 0xFFFF;
    if (index < 0 || index >= phdr.count) return false;
    const uint8_t* r = &phdr.data[size_t(index) * kPhdrSize];
    program = U16(r + 20);
    bank = U16(r + 22);
    first_bag = U16(r + 24);
    return true;
}

CString soundfont_file::PresetName(int32_t index) const {
    if (index < 0 || index >= phdr.count) return CString();
    const char* r = reinterpret_cast<const char*>(&phdr.data[size_t(index) * kPhdrSize]);
    return CString(std::string(r, strnlen(r, 20)).c_str());
}

namespace {

// The range [begin, end) of records that record i of a table of 16-bit
// start indexes (at offset within records of size) owns: from its index to
// the next record's, within limit; empty when record i + 1 is missing or
// the next index is below this one.
void IndexRange(const soundfont_file::chunk& table, int32_t size, int32_t offset, int32_t i, int32_t limit,
                int32_t& begin, int32_t& end) {
    begin = end = 0;
    if (i < 0 || i + 1 >= table.count) return;
    const int32_t b = U16(&table.data[size_t(i) * size_t(size) + size_t(offset)]);
    const int32_t e = U16(&table.data[size_t(i + 1) * size_t(size) + size_t(offset)]);
    if (e <= b) return;
    // With starts 5 and 9 and a limit of 7 the range is [5, 7); with 9 and 12 both ends become 7,
    // which is empty.
    begin = std::min(b, limit);
    end = std::min(e, limit);
}

} // namespace

void soundfont_file::PresetBags(int32_t preset, int32_t& begin, int32_t& end) const {
    IndexRange(phdr, kPhdrSize, 24, preset, pbag.count, begin, end);
}

void soundfont_file::InstrumentBags(int32_t instrument, int32_t& begin, int32_t& end) const {
    IndexRange(inst, kInstSize, 20, instrument, ibag.count, begin, end);
}

void soundfont_file::BagGenerators(bool preset, int32_t bag, int32_t& begin, int32_t& end) const {
    if (preset)
        IndexRange(pbag, kBagSize, 0, bag, pgen.count, begin, end);
    else
        IndexRange(ibag, kBagSize, 0, bag, igen.count, begin, end);
}

void soundfont_file::Generator(bool preset, int32_t index, uint16_t& number, uint16_t& amount) const {
    const chunk& g = preset ? pgen : igen;
    // These stay for an index out of range: 0xFFFF equals no generator number tested here, and
    // Jzone::Set ignores it.
    number = 0xFFFF;
    amount = 0;
    if (index < 0 || index >= g.count) return;
    const uint8_t* r = &g.data[size_t(index) * kGenSize];
    number = U16(r);
    amount = U16(r + 2);
}

// ---- SoundFontBank ----

Jzone SoundFontBank::DefaultZone() {
    Jzone z;
    z.Set(8, 13500);
    // The casts carry a negative amount through Set's unsigned parameter: -12000 travels as 53536
    // and is stored as -12000 again. Generators not set in this function stay 0.
    for (int g : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) z.Set(uint16_t(g), uint16_t(int16_t(-12000)));
    // The low byte is the lowest key and the high byte the highest, so this means keys 0 to 127.
    z.Set(SFG_KEY_RANGE, 127 << 8);
    z.Set(SFG_VEL_RANGE, 127 << 8);
    for (int g : {46, 47, 58}) z.Set(uint16_t(g), 0xFFFF);
    z.Set(56, 100);
    return z;
}

template <class F>
void SoundFontBank::ForEachPresetInstrument(int32_t preset, F&& f) const {
    int32_t bag0, bag1;
    file_->PresetBags(preset, bag0, bag1);
    for (int32_t b = bag0; b < bag1; ++b) {
        int32_t g0, g1;
        file_->BagGenerators(true, b, g0, g1);
        for (int32_t g = g0; g < g1; ++g) {
            uint16_t number, amount;
            file_->Generator(true, g, number, amount);
            if (number == SFG_INSTRUMENT && !f(int32_t(amount))) return;
        }
    }
}

// The count follows the same walk and the same test as BuildZones and AddInstrumentZones. If they
// disagreed, the reserve could be too small and zones would be dropped.
SoundFontBank::SoundFontBank(std::shared_ptr<const soundfont_file> file) : file_(std::move(file)) {
    // The largest preset decides the room each channel may need.
    int32_t largest = 0;
    for (int32_t p = 0; p < file_->PresetCount(); ++p) {
        int32_t zones = 0;
        ForEachPresetInstrument(p, [&](int32_t instrument) {
            zones += CountInstrumentZones(instrument);
            return zones < kMaxZonesPerChannel;
        });
        // An instrument is counted whole before the limit is tested, so the sum can overshoot:
        // 4000 plus 200 gives 4200 and is cut to 4096.
        largest = std::max(largest, std::min(zones, kMaxZonesPerChannel));
    }
    zones_.reserve(size_t(largest) * kChannels);
}

SoundFontBank::~SoundFontBank() = default;

void SoundFontBank::Release() {
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    SoundFontBank* head = g_released.load(std::memory_order_relaxed);
    // Pushes the bank without a lock. A failed exchange loads the current head into head, so the
    // link is set again on each try.
    do next_released_ = head;
    while (!g_released.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void SoundFontBank::DeleteReleased() {
    // Takes the whole list in one step; banks released from now on start a new one. The acquire
    // pairs with the release order in Release, which makes the links readable.
    SoundFontBank* b = g_released.exchange(nullptr, std::memory_order_acquire);
    while (b) {
        SoundFontBank* next = b->next_released_;
        delete b;
        b = next;
    }
}

int32_t SoundFontBank::CountInstrumentZones(int32_t instrument) const {
    int32_t zones = 0;
    int32_t b0, b1;
    file_->InstrumentBags(instrument, b0, b1);
    for (int32_t b = b0; b < b1; ++b) {
        int32_t g0, g1;
        file_->BagGenerators(false, b, g0, g1);
        if (g1 <= g0) continue;
        uint16_t number, amount;
        file_->Generator(false, g1 - 1, number, amount);
        if (number == SFG_SAMPLE_ID) ++zones;
    }
    return zones;
}

// Channels wrap, so 16 means channel 0. Choosing -1 empties the channel, because the record
// numbers are unsigned and none equals -1.
void SoundFontBank::SetProgram(int32_t channel, int32_t program) {
    channel_choice& c = channels_[channel & 15];
    if (c.program == program) return;
    c.program = int8_t(program);
    BuildZones(channel & 15, c.bank, program);
}

void SoundFontBank::SetBank(int32_t channel, int32_t bank) {
    channel_choice& c = channels_[channel & 15];
    if (c.bank == bank) return;
    c.bank = uint8_t(bank);
    // Without a program only the bank is remembered and SetProgram builds the zones later, so the
    // two may be set in either order.
    if (c.program >= 0) BuildZones(channel & 15, c.bank, c.program);
}

int32_t SoundFontBank::FindPreset(int32_t bank, int32_t program) const {
    for (int32_t p = 0; p < file_->PresetCount(); ++p) {
        uint16_t number, b, bag;
        file_->PresetAt(p, number, b, bag);
        if (number == int8_t(program) && b == bank) return p;
    }
    return -1;
}

void SoundFontBank::BuildZones(int32_t channel, int32_t bank, int32_t program) {
    // Runs before the lookup, so a choice with no preset leaves the channel without zones instead
    // of keeping the old ones. The other channels' zones keep their order, and the capacity stays.
    zones_.erase(std::remove_if(zones_.begin(), zones_.end(), [&](const Jzone& z) { return z.Channel() == channel; }),
                 zones_.end());
    const int32_t preset = FindPreset(bank, program);
    if (preset < 0) return;
    int32_t room = kMaxZonesPerChannel;
    int32_t bag0, bag1;
    file_->PresetBags(preset, bag0, bag1);
    for (int32_t b = bag0; b < bag1; ++b) {
        int32_t g0, g1;
        file_->BagGenerators(true, b, g0, g1);
        // Ranges met before any instrument of this bag narrow nothing.
        size_t first = zones_.size();
        // Walked backwards, so an instrument at the end of the bag is expanded first and the
        // ranges stored before it then narrow its zones. With two instruments in one bag, a range
        // narrows only the nearest one after it.
        for (int32_t g = g1 - 1; g >= g0; --g) {
            uint16_t number, amount;
            file_->Generator(true, g, number, amount);
            if (number == SFG_INSTRUMENT) {
                first = zones_.size();
                AddInstrumentZones(channel, amount, room);
            } else if (number == SFG_KEY_RANGE || number == SFG_VEL_RANGE) {
                const int lo = amount & 0xFF, hi = amount >> 8;
                for (size_t z = first; z < zones_.size(); ++z) {
                    Jzone& zone = zones_[z];
                    // Intersects the ranges: 36 to 60 with 48 to 127 gives 48 to 60, stored as
                    // 0x3C30. Ranges that do not meet, such as 0 to 40 and 60 to 72, leave 60 to
                    // 40, which FindZone never matches.
                    const int zlo = std::max<int>(zone.Low(number), lo);
                    const int zhi = std::min<int>(zone.High(number), hi);
                    zone.Set(number, uint16_t(zlo | zhi << 8));
                }
            }
        }
    }
}

void SoundFontBank::AddInstrumentZones(int32_t channel, int32_t instrument, int32_t& room) {
    Jzone defaults = DefaultZone();
    int32_t b0, b1;
    file_->InstrumentBags(instrument, b0, b1);
    for (int32_t b = b0; b < b1; ++b) {
        int32_t g0, g1;
        file_->BagGenerators(false, b, g0, g1);
        Jzone zone = defaults;
        uint16_t number = 0xFFFF, amount = 0;
        for (int32_t g = g0; g < g1; ++g) {
            file_->Generator(false, g, number, amount);
            zone.Set(number, amount);
        }
        // number still holds the last generator read, so a sample generator elsewhere in the bag
        // makes no zone.
        if (g1 > g0 && number == SFG_SAMPLE_ID) {
            // The reserve holds every channel's largest preset, so this
            // never grows the list.
            if (room <= 0 || zones_.size() == zones_.capacity()) continue;
            zone.values[0] = int16_t(channel);
            zones_.push_back(zone);
            --room;
        } else {
            // A bag without a closing sample sets the defaults for the bags after it. It started
            // from the earlier defaults, so several such bags add up.
            defaults = zone;
        }
    }
}

const Jzone* SoundFontBank::FindZone(int32_t channel, int32_t key, int32_t velocity) const {
    // The result points into zones_ and holds only until the next BuildZones, which shifts and
    // overwrites entries.
    for (size_t i = zones_.size(); i-- > 0;) {
        const Jzone& z = zones_[i];
        if (z.Channel() == channel && key >= z.Low(SFG_KEY_RANGE) && key <= z.High(SFG_KEY_RANGE) &&
            velocity >= z.Low(SFG_VEL_RANGE) && velocity <= z.High(SFG_VEL_RANGE))
            return &z;
    }
    return nullptr;
}

int32_t SoundFontBank::PresetInstrument(int32_t preset) const {
    int32_t last = 0;
    ForEachPresetInstrument(preset, [&](int32_t instrument) {
        last = instrument;
        return true;
    });
    return last;
}

bool SoundFontBank::IsBankEmpty(int32_t bank) const {
    for (int32_t p = 0; p < file_->PresetCount(); ++p) {
        uint16_t number, b, bag;
        file_->PresetAt(p, number, b, bag);
        if (b != bank) continue;
        bool playable = false;
        ForEachPresetInstrument(p, [&](int32_t instrument) {
            // Status 2 counts as not playable, so a bank with only read-only-memory samples is
            // reported empty.
            playable = InstrumentStatus(instrument) == 0;
            return !playable;
        });
        if (playable) return false;
    }
    return file_->PresetCount() > 0;
}

int32_t SoundFontBank::GetPresetStatus(int32_t bank, int32_t program) const {
    const int32_t preset = FindPreset(bank, program);
    // Judged by the preset's last instrument alone, whereas IsBankEmpty goes on until it finds a
    // playable one.
    return preset < 0 ? 1 : InstrumentStatus(PresetInstrument(preset));
}

int32_t SoundFontBank::InstrumentStatus(int32_t instrument) const {
    bool rom = false;
    int32_t ib0, ib1;
    file_->InstrumentBags(instrument, ib0, ib1);
    for (int32_t ib = ib0; ib < ib1; ++ib) {
        int32_t g0, g1;
        file_->BagGenerators(false, ib, g0, g1);
        for (int32_t g = g0; g < g1; ++g) {
            uint16_t n, sample;
            file_->Generator(false, g, n, sample);
            if (n != SFG_SAMPLE_ID) continue;
            const sf_sample_header* h = file_->GetSampleHeader(sample);
            if (!h) continue;
            // One sample held in the file settles the answer, so the search ends here.
            if (!h->IsRom()) return 0;
            rom = true;
        }
    }
    return rom ? 2 : 1;
}

CString SoundFontBank::GetPresetName(int32_t bank, int32_t program) const {
    const int32_t preset = FindPreset(bank, program);
    return preset < 0 ? CString() : file_->PresetName(preset);
}

// ---- loading by name ----

namespace {

// Names an embedded (memory) file by its name, length and the bytes at
// both ends, so that two documents' different files of one name differ.
std::string MemoryKey(const CString& name, CFile& file) {
    // Remembered because hashing moves the position, and Load reads from wherever the file stands.
    const uint64_t start = file.GetPosition();
    const uint64_t n = file.GetLength();
    uint64_t hash = 1469598103934665603ull;
    uint8_t buffer[4096];
    const auto mix = [&](uint64_t from) {
        file.Seek(int64_t(from), CFile::begin);
        const unsigned got = file.Read(buffer, sizeof buffer);
        for (unsigned i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    };
    mix(0);
    // A file of up to 4096 bytes is hashed once in full. One of 6000 adds bytes 1904 to 5999, so
    // the two blocks overlap.
    if (n > sizeof buffer) mix(n - sizeof buffer);
    file.Seek(int64_t(start), CFile::begin);
    std::string lower(name.GetString());
    const size_t cut = lower.find_last_of("\\/");
    if (cut != std::string::npos) lower.erase(0, cut + 1);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return "embedded:" + lower + ":" + std::to_string(n) + ":" + std::to_string(hash);
}

} // namespace

SoundFontBank* LoadSoundFontBank(const CString& name, const soundfont_file_opener& open) {
    // Done first so that queued banks give up their files before another is read.
    SoundFontBank::DeleteReleased();
    std::unique_ptr<CFile> file = open ? open(name) : nullptr;
    if (!file) return nullptr;
    std::string key;
    if (dynamic_cast<const CMemFile*>(file.get()))
        key = MemoryKey(name, *file);
    else
        key = "file:" + std::string(file->GetFilePath().GetString());
    auto loaded = soundfont_file::LoadShared(CString(key.c_str()), *file);
    // The bank starts with count 0, so the caller must AddRef first: a Release without it would
    // take the count to -1 and queue nothing.
    return loaded ? new SoundFontBank(std::move(loaded)) : nullptr;
}
