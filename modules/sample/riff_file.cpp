/*
 * Walks the chunk tree of a RIFF file and hands the chunks a caller asked for to the caller's own
 * variables. Requests are registered with AddMatch, then Open or OpenPath checks the form header,
 * and Scan makes one pass that fills the outputs. Scan closes the file at its end, so another pass
 * needs a new Open, while the requests stay registered. Open, OpenPath and Scan return true on
 * failure; the helpers ReadBytes and SeekTo return true on success.
 */
#include "modules/sample/riff_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRiff = RiffFourCC("RIFF");
constexpr uint32_t kList = RiffFourCC("LIST");

// Packs the first character into the low byte, as Le32 does with file bytes, so the two compare
// directly. Short or null text is filled with zero bytes, not spaces: "fmt" does not match a chunk
// named "fmt ".
uint32_t FourCCOf(const char* text) {
    uint8_t b[4] = {};
    for (int i = 0; i < 4 && text && text[i]; ++i) b[i] = uint8_t(text[i]);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

// The output pointers are kept and written during Scan, so their targets must live until then. A
// null pointer skips that output.
CRiffFile::riff_match::riff_match(const char* name_, const char* parent_, const char* id_,
                                  std::vector<uint8_t>* data_out_, int32_t* count_out_, int32_t record_size_,
                                  int64_t* position_out_, bool accept_short_)
    : name(name_), parent(FourCCOf(parent_)), id(FourCCOf(id_)), data_out(data_out_), count_out(count_out_),
      record_size(record_size_), position_out(position_out_), accept_short(accept_short_) {}

CRiffFile::~CRiffFile() { Close(); }

void CRiffFile::AddMatch(const riff_match& match) { matches_.push_back(match); }

// A file passed to Open by reference is only forgotten; one from OpenPath is destroyed. damage_ is
// left alone, so Scan's result outlasts its own Close.
void CRiffFile::Close() {
    file_ = nullptr;
    own_file_.reset();
    depth_ = 0;
}

// Reads in parts of at most 2^30 bytes, since a part's size must fit an unsigned. A short read
// counts as failure.
bool CRiffFile::ReadBytes(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const unsigned part = unsigned(std::min<int64_t>(count, 1 << 30));
        const unsigned got = file_->Read(out, part);
        if (got != part) return false;
        out += got;
        count -= got;
    }
    return true;
}

bool CRiffFile::SeekTo(int64_t position) { return int64_t(file_->Seek(position, CFile::begin)) == position; }

bool CRiffFile::Open(CFile& file, uint32_t& form_type) {
    Close();
    damage_ = damage::none;
    file_ = &file;
    const int64_t start = int64_t(file.GetPosition());
    const int64_t length = int64_t(file.GetLength());
    uint8_t head[12];
    if (length - start < 12 || !ReadBytes(head, 12) || Le32(head) != kRiff) {
        Close();
        return true;
    }
    header& h = stack_[0];
    h.id = kRiff;
    h.type = Le32(head + 8);
    h.data_start = start + 12;
    // The form's size counts its type; writers that stream often leave it
    // too large (or 0), so the file's end bounds it too.
    const int64_t claimed = int64_t(Le32(head + 4));
    // The claimed size starts counting after the 8-byte header: with start 0 and a claim of 36 the
    // form ends at byte 44, or at the file's end if that comes first.
    h.data_end = std::min<int64_t>(start + 8 + std::max<int64_t>(claimed, 4), length);
    if (claimed == 0) h.data_end = length;
    depth_ = 0;
    form_type = h.type;
    return false;
}

bool CRiffFile::OpenPath(const char* path, uint32_t& form_type) {
    auto file = std::make_unique<CFile>();
    if (!file->Open(path, CFile::modeRead | CFile::typeBinary)) return true;
    CFile& f = *file;
    if (Open(f, form_type)) return true;
    // Ownership moves only after Open succeeds, because Open begins with Close, which would drop
    // own_file_. Moving the unique_ptr leaves the CFile at its address, so file_ stays valid.
    own_file_ = std::move(file);
    return false;
}

const CRiffFile::riff_match* CRiffFile::FindMatch(uint32_t parent, uint32_t id) const {
    // Searching backwards lets a later AddMatch override an earlier one for the same parent and
    // id.
    for (auto it = matches_.rbegin(); it != matches_.rend(); ++it)
        if (it->parent == parent && it->id == id) return &*it;
    return nullptr;
}

bool CRiffFile::Scan() {
    if (!file_) return true;
    damage_ = damage::none;
    int64_t at = stack_[0].data_start;
    bool done = false;
    while (!done && damage_ == damage::none) {
        header& parent = stack_[depth_];
        const int64_t left = parent.data_end - at;
        if (left <= 0) {
            // The enclosing chunk is exhausted: leave it (its pad byte was
            // counted when it was entered).
            if (depth_ == 0) break;
            at = parent.data_end;
            // data_start lies after the 4-byte list type, so the 4 restores the size from the
            // header. A list of size 27 spans 23 bytes here, and 23 + 4 is odd, so one pad byte
            // follows.
            const int64_t pad = (parent.data_end - parent.data_start + 4) & 1;
            --depth_;
            at = std::min(at + pad, stack_[depth_].data_end);
            continue;
        }
        if (left < 8) {
            damage_ = damage::short_header;
            break;
        }
        uint8_t head[8];
        // Seeks for every header, because the data of chunks nobody asked for is never read.
        if (!SeekTo(at) || !ReadBytes(head, 8)) {
            damage_ = damage::read_failed;
            break;
        }
        const uint32_t id = Le32(head);
        const int64_t size = int64_t(Le32(head + 4));
        const int64_t data = at + 8;
        const int64_t room = parent.data_end - data;
        if (id == kList) {
            if (size < 4 || room < 4) {
                damage_ = damage::list_too_small;
                break;
            }
            if (size > room) {
                damage_ = damage::chunk_too_long;
                break;
            }
            // depth_ can reach kMaxDepth itself, so stack_ must hold kMaxDepth + 1 headers.
            if (depth_ == kMaxDepth) {
                damage_ = damage::too_deep;
                break;
            }
            uint8_t type[4];
            if (!ReadBytes(type, 4)) {
                damage_ = damage::read_failed;
                break;
            }
            header& list = stack_[++depth_];
            list.id = id;
            list.type = Le32(type);
            list.data_start = data + 4;
            list.data_end = data + size;
            at = list.data_start;
            continue;
        }
        const riff_match* match = FindMatch(parent.type, id);
        int64_t deliver = size;
        if (size > room) {
            if (!match || !match->accept_short) {
                damage_ = damage::chunk_too_long;
                break;
            }
            // An overlong chunk whose match accepts it is cut to what the parent holds, and the
            // scan ends without damage, as no next chunk can be located.
            deliver = room;
            done = true;
        }
        if (match) {
            if (match->data_out) {
                // Reading into a local vector leaves the caller's data unchanged if the read
                // fails. Outputs of earlier chunks stay filled, and a repeated chunk overwrites
                // the previous one.
                std::vector<uint8_t> bytes(static_cast<size_t>(deliver));
                if (deliver > 0 && !ReadBytes(bytes.data(), deliver)) {
                    damage_ = damage::read_failed;
                    break;
                }
                *match->data_out = std::move(bytes);
            }
            // Counts whole records only: 100 bytes with a record size of 38 give 2. A record size
            // of 0 or less gives 0.
            if (match->count_out)
                *match->count_out = match->record_size > 0 ? int32_t(std::min<int64_t>(deliver / match->record_size, INT32_MAX)) : 0;
            if (match->position_out) *match->position_out = data;
        }
        // Past the data and its pad byte, when the parent holds the pad.
        at = std::min(data + deliver + (deliver & 1), parent.data_end);
    }
    Close();
    return damage_ != damage::none;
}
