// CRiffFile: a one-pass reader of RIFF files (SoundFont banks, WAV files).
//
// A caller registers the chunks it wants (riff_match: the form or list type
// the chunk must sit in directly, its id, and where to put its data, record
// count and position), opens a file and runs one Scan. "LIST" chunks are
// entered; every other chunk is either delivered to the last matching entry
// or skipped. Four-character codes compare as little-endian 32-bit words.
//
// The reader trusts no size in the file. Every chunk must fit in the bytes
// its parent has left (the outer "RIFF" chunk is cut to the file's length,
// since writers that stream often leave its size wrong); a pad byte follows
// each odd-sized chunk and is skipped when its parent holds it. A chunk that
// claims more than its parent holds, a header cut short, a "LIST" too small
// for its type or nesting deeper than kMaxDepth makes the file damaged: the
// scan stops and reports it. Only an entry that accepts a short chunk
// (accept_short, a WAV file's "data") gets the bytes that are there instead,
// and the scan ends after it. Buffers are never larger than the bytes read.
//
// The file may be a disk file or a memory file (CMemFile, a file embedded
// in a patch); both are read through CFile from their current position and
// yield the same data, counts and positions relative to the form's start.
// The file stays owned by the caller.
//
// No exceptions; any thread that owns the file (files are opened on the
// user-interface thread).
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <vector>

// A four-character code as stored: the first byte in the low 8 bits.
constexpr uint32_t RiffFourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

class CRiffFile {
public:
    // Deepest nesting of "LIST" chunks inside the "RIFF" chunk.
    static constexpr int kMaxDepth = 16;

    // One wanted chunk. The out pointers may be null.
    struct riff_match {
        riff_match(const char* name, const char* parent, const char* id, std::vector<uint8_t>* data_out,
                   int32_t* count_out, int32_t record_size, int64_t* position_out = nullptr,
                   bool accept_short = false);

        const char* name;  // a label ("Sample Data"); not used in matching
        uint32_t parent;   // form or list type the chunk sits in directly
        uint32_t id;
        // Receives the chunk's bytes (exactly its size).
        std::vector<uint8_t>* data_out;
        // Receives size / record size (0 for a record size of 0 or less).
        int32_t* count_out;
        int32_t record_size;
        // Receives the position of the chunk's data in the file.
        int64_t* position_out;
        // A chunk longer than what its parent holds is delivered cut to the
        // bytes that are there (and ends the scan) instead of being damage.
        bool accept_short;
    };

    // Why a scan stopped early.
    enum class damage {
        none,
        short_header,   // a chunk header cut off by its parent's end
        chunk_too_long, // a chunk size past its parent's end
        list_too_small, // a "LIST" without room for its type
        too_deep,       // "LIST" nesting beyond kMaxDepth
        read_failed,    // the file gave fewer bytes than its length promised
    };

    CRiffFile() = default;
    ~CRiffFile();
    CRiffFile(const CRiffFile&) = delete;
    CRiffFile& operator=(const CRiffFile&) = delete;

    void AddMatch(const riff_match& match);

    // Reads the outer header from the file's current position. Returns true
    // (failed) when it is not "RIFF" or the header is cut short; otherwise
    // form_type receives the form type ("sfbk", "WAVE").
    bool Open(CFile& file, uint32_t& form_type);
    // The same on a file it opens itself (read only); true when it cannot.
    bool OpenPath(const char* path, uint32_t& form_type);

    // One pass over the file, delivering the wanted chunks; then the reader
    // is closed. Returns true (failed) when the file is damaged; entries met
    // before the damage keep what they received, the others keep their
    // previous values. A wanted chunk that occurs twice is delivered twice:
    // the caller finds the later one.
    bool Scan();
    damage GetDamage() const { return damage_; }

private:
    struct header {
        uint32_t id = 0;
        uint32_t type = 0;      // form or list type
        int64_t data_start = 0; // file position of the data (after the type for RIFF and LIST)
        int64_t data_end = 0;   // one past the data, never past the parent
    };

    bool ReadBytes(void* buffer, int64_t count);
    bool SeekTo(int64_t position);
    const riff_match* FindMatch(uint32_t parent, uint32_t id) const;
    void Close();

    std::vector<riff_match> matches_;
    CFile* file_ = nullptr;
    std::unique_ptr<CFile> own_file_;
    header stack_[kMaxDepth + 1];
    int depth_ = 0;
    damage damage_ = damage::none;
};
