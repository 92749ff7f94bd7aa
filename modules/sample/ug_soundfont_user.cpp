/*
 * Turns a bank, channel, key and velocity into a range of 16-bit samples and reads that range at
 * fractional positions. SelectZone needs an attached bank and fills in the addresses; the caller
 * then sets step and calls StartPosition, after which Advance moves position and phase and
 * Interpolate reads around them. Zone and header pointers come from the bank, so a bank change
 * drops them.
 */
#include "modules/sample/ug_soundfont_user.h"

#include <algorithm>
#include <cmath>

ug_soundfont_user::~ug_soundfont_user() { AttachBank(nullptr); }

void ug_soundfont_user::AttachBank(SoundFontBank* new_bank) {
    // The new reference is taken before the old one is released, so attaching the bank already
    // held cannot drop its last reference in between.
    if (new_bank) new_bank->AddRef();
    if (bank) bank->Release();
    bank = new_bank;
    zone = nullptr;
    main = linked = nullptr;
}

void ug_soundfont_user::AttachPlayerBank(SoundFontBank* new_bank) {
    constexpr int32_t kDrumChannelIndex = 9;
    constexpr int32_t kPercussionBank = 128;
    AttachBank(new_bank);
    if (bank) bank->SetBank(kDrumChannelIndex, kPercussionBank);
}

uint32_t ug_soundfont_user::StepFromRatio(double ratio) {
    // Scales by 2^24, so a ratio of 1.5 gives 25165824. The negated test also catches NaN, which
    // becomes the smallest step.
    const double s = ratio * 16777216.0;
    if (!(s >= 1.0)) return 1;
    if (s >= double(kMaxStep)) return kMaxStep;
    return uint32_t(s);
}

void ug_soundfont_user::SelectZone(int32_t channel, int32_t key, int32_t velocity) {
    zone = nullptr;
    main = linked = nullptr;
    if (!bank) return;
    const Jzone* z = bank->FindZone(channel, key, velocity);
    if (!z) return;
    const int32_t index = uint16_t(z->Get(SFG_SAMPLE_ID));
    const sf_sample_header* m = bank->GetSampleHeader(index);
    if (!m) return;
    zone = z;
    main = m;
    if (m->IsRom()) return;

    const sf_sample_header* l = nullptr;
    if (!(m->type & sf_sample_header::kMono)) {
        // Trusted only when the other side links back: banks that store
        // link 0 in their pairs would otherwise play sample header 0.
        const sf_sample_header* other = bank->GetSampleHeader(m->link);
        const uint16_t side = m->type & (sf_sample_header::kRight | sf_sample_header::kLeft);
        const uint16_t other_side = other ? other->type & (sf_sample_header::kRight | sf_sample_header::kLeft) : 0;
        const bool pair = (side == sf_sample_header::kRight && other_side == sf_sample_header::kLeft) ||
                          (side == sf_sample_header::kLeft && other_side == sf_sample_header::kRight);
        if (pair && other->link == index && !other->IsRom()) {
            l = other;
            // After the swap main is the right side and linked the left, whichever of the two the
            // zone named.
            if (side == sf_sample_header::kLeft) std::swap(m, l);
        }
    }
    main = m;
    linked = l;

    const soundfont_file& file = bank->File();
    samples_ = file.Samples();
    sample_count_ = int64_t(file.SampleCount());
    const auto gen = [&](int g) { return int64_t(z->Get(g)); };
    const auto clamp = [&](int64_t v) { return std::clamp<int64_t>(v, 0, sample_count_); };
    // Coarse offsets count 32768 samples: offset 100 with coarse 1 moves the start by 32868.
    const int64_t start = clamp(int64_t(m->start) + gen(SFG_START_OFFSET) + gen(SFG_START_COARSE) * 32768);
    end = clamp(int64_t(m->end) + gen(SFG_END_OFFSET) + gen(SFG_END_COARSE) * 32768);
    loop_start = clamp(int64_t(m->loop_start) + gen(SFG_LOOP_START_OFFSET) + gen(SFG_LOOP_START_COARSE) * 32768);
    loop_end = clamp(int64_t(m->loop_end) + gen(SFG_LOOP_END_OFFSET) + gen(SFG_LOOP_END_COARSE) * 32768);
    if (end <= start || m->sample_rate == 0) {
        zone = nullptr;
        main = linked = nullptr;
        return;
    }
    position = start;
    // With right starting at 1000 and left at 5000 this is 4000, which Linked adds to position.
    link_offset = l ? int64_t(l->start) - int64_t(m->start) : 0;
    loop_mode = uint8_t(z->Get(SFG_SAMPLE_MODES) & 3);
    if (!(loop_mode & 1)) loop_end = end;
    loop_start = std::clamp(loop_start, start, end);
    loop_end = std::clamp(loop_end, start, end);
    // Advance takes a remainder by the loop length, so a loop of length zero must become mode 0.
    if (loop_end <= loop_start) {
        loop_mode = 0;
        loop_end = end;
    }
    current_end = std::min(loop_end, end);
}

float ug_soundfont_user::Interpolate(int64_t at, uint32_t ph) const {
    // The top 5 fraction bits pick a row and the low 19 blend it with the next: 0x840000 gives row
    // 16 and weight 0.5. Row 31 blends with row 32, so the table needs 33 rows.
    const uint32_t f = ph & 0xFFFFFFu;
    const uint32_t r = f >> 19;
    const float w = float(f & 0x7FFFFu) * (1.0f / 524288.0f);
    const float* row = table->data.get() + 8 * r;
    const float* next = row + 8;
    const int64_t first = at - 3;
    float sum = 0.0f;
    if (first >= 0 && first + 8 <= sample_count_) [[likely]] {
        const int16_t* s = samples_ + first;
        for (int t = 0; t < 8; ++t) sum += float(s[t]) * (row[t] + (next[t] - row[t]) * w);
    } else {
        for (int t = 0; t < 8; ++t) {
            const int64_t k = first + t;
            if (k >= 0 && k < sample_count_) sum += float(samples_[k]) * (row[t] + (next[t] - row[t]) * w);
        }
    }
    return sum * (1.0f / 131072.0f);
}
