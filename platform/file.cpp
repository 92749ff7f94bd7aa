/*
 * Gives one file interface two backings: a stdio stream on disk and a block of memory. The disk
 * form resolves the document path, opens the stream and turns failures into CFileException causes.
 * The memory form keeps a position, a size and a capacity over a caller's writable buffer, a
 * read-only one or its own vector, and moves to its own vector when a write outgrows the caller's
 * buffer. Reads in both return a short count at the end instead of throwing.
 */
#include "platform/file.h"

#include "platform/exceptions.h"
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

int CauseFromErrno(int e) {
    switch (e) {
        case ENOENT: return CFileException::fileNotFound;
        case ENOTDIR: case ENAMETOOLONG: return CFileException::badPath;
        case EMFILE: case ENFILE: return CFileException::tooManyOpenFiles;
        case EACCES: case EPERM: case EROFS: return CFileException::accessDenied;
        case ENOSPC: return CFileException::diskFull;
        default: return CFileException::genericException;
    }
}

}  // namespace

// Reports failure by throwing, where a direct call of Open returns false and fills in the error.
CFile::CFile(const char* path, unsigned flags) {
    CFileException error(CFileException::none, path);
    if (!Open(path, flags, &error)) throw error;
}

CFile::~CFile() {
    if (fp_) std::fclose(fp_);
}

// Any file already open is closed first, so after a failed call the object has no file at all.
bool CFile::Open(const char* path, unsigned flags, CFileException* error) {
    Close();
    std::string native = ResolveDocumentPath(path ? path : "");
    const char* mode;
    // The low two bits hold the access mode; the create and no-truncate flags are tested
    // separately.
    unsigned access = flags & 3;
    if (flags & modeCreate) {
        if (flags & modeNoTruncate) {
            // Append mode creates a missing file without cutting an existing one. No single stdio
            // mode does that and also allows writing at any position, hence the second open.
            FILE* probe = std::fopen(native.c_str(), "ab");
            if (probe) std::fclose(probe);
            mode = access == modeRead ? "rb" : "r+b";
        } else {
            mode = access == modeRead ? "w+b" : (access == modeWrite ? "wb" : "w+b");
        }
    } else {
        // "r+b" demands an existing file and keeps its content; "wb" would create or empty it.
        mode = access == modeRead ? "rb" : "r+b";
    }
    fp_ = std::fopen(native.c_str(), mode);
    if (!fp_) {
        if (error) *error = CFileException(CauseFromErrno(errno), path);
        return false;
    }
    path_ = path;
    return true;
}

void CFile::Close() {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
}

unsigned CFile::Read(void* buffer, unsigned count) {
    if (!fp_) AfxThrowFileException(CFileException::genericException, path_);
    return unsigned(std::fread(buffer, 1, count, fp_));
}

void CFile::Write(const void* buffer, unsigned count) {
    if (!fp_) AfxThrowFileException(CFileException::genericException, path_);
    // Any short write is reported as diskFull. As stdio buffers, a full disk may show only at
    // Flush.
    if (count && std::fwrite(buffer, 1, count, fp_) != count) AfxThrowFileException(CFileException::diskFull, path_);
}

uint64_t CFile::Seek(int64_t offset, int from) {
    if (!fp_) AfxThrowFileException(CFileException::genericException, path_);
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    if (fseeko(fp_, off_t(offset), whence) != 0) AfxThrowFileException(CFileException::badSeek, path_);
    return uint64_t(ftello(fp_));
}

uint64_t CFile::GetLength() const {
    if (!fp_) return 0;
    off_t here = ftello(fp_);
    fseeko(fp_, 0, SEEK_END);
    off_t len = ftello(fp_);
    // Measuring moves the stream to its end, so the caller's position is put back.
    fseeko(fp_, here, SEEK_SET);
    return len < 0 ? 0 : uint64_t(len);
}

uint64_t CFile::GetPosition() const {
    if (!fp_) return 0;
    off_t p = ftello(fp_);
    return p < 0 ? 0 : uint64_t(p);
}

void CFile::SetLength(uint64_t length) {
    if (!fp_) AfxThrowFileException(CFileException::genericException, path_);
    // ftruncate works on the descriptor beneath stdio, so buffered writes must reach the file
    // first or they could land after the cut.
    std::fflush(fp_);
    if (ftruncate(fileno(fp_), off_t(length)) != 0) AfxThrowFileException(CFileException::diskFull, path_);
}

void CFile::Flush() {
    if (fp_ && std::fflush(fp_) != 0) AfxThrowFileException(CFileException::diskFull, path_);
}

CMemFile::CMemFile(unsigned growBytes) : grow_(growBytes) {}

CMemFile::CMemFile(uint8_t* buffer, unsigned size, unsigned growBytes) { Attach(buffer, size, growBytes); }

CMemFile::CMemFile(const uint8_t* buffer, unsigned size)
    : readOnly_(buffer), size_(size), capacity_(size), grow_(0), owning_(false) {}

CMemFile::~CMemFile() = default;

// The buffer stays the caller's and must outlive its use here. Growth 0 means existing content of
// fixed size; any other growth treats the buffer as empty room to write into, so size 100 with
// growth 16 starts at length 0 and capacity 100.
void CMemFile::Attach(uint8_t* buffer, unsigned size, unsigned growBytes) {
    if (!buffer && size) throw CInvalidArgException("CMemFile::Attach");
    own_.clear();
    data_ = buffer;
    readOnly_ = nullptr;
    size_ = growBytes == 0 ? size : 0;
    capacity_ = size;
    pos_ = 0;
    grow_ = growBytes;
    owning_ = false;
}

// Returns a copy of the content and leaves an empty file that owns its storage; a caller's buffer
// is neither freed nor changed. grow_ is kept, so a growable file can be written again.
std::vector<uint8_t> CMemFile::Detach() {
    std::vector<uint8_t> out;
    const uint8_t* src = readOnly_ ? readOnly_ : data_;
    if (src) out.assign(src, src + size_);
    own_.clear();
    data_ = nullptr;
    readOnly_ = nullptr;
    size_ = capacity_ = pos_ = 0;
    owning_ = true;
    return out;
}

void CMemFile::Close() { Detach(); }

unsigned CMemFile::Read(void* buffer, unsigned count) {
    if (pos_ >= size_) return 0;
    uint64_t n = std::min<uint64_t>(count, size_ - pos_);
    const uint8_t* src = readOnly_ ? readOnly_ : data_;
    std::memcpy(buffer, src + pos_, size_t(n));
    pos_ += n;
    return unsigned(n);
}

// Ensures capacity without changing the size or position. data_ may move, so pointers into the old
// block must not be kept.
void CMemFile::Reserve(uint64_t needed) {
    if (needed <= capacity_) return;
    if (readOnly_ || grow_ == 0) throw CMemoryException();
    // Rounds up to a multiple of grow_: needing 1025 bytes with growth 1024 gives 2048.
    uint64_t cap = (needed + grow_ - 1) / grow_ * grow_;
    if (owning_) {
        own_.resize(size_t(cap));
    } else {
        std::vector<uint8_t> copy(static_cast<size_t>(cap));
        // The first growth past a caller's buffer copies the content over; later writes no longer
        // reach that buffer.
        if (data_ && size_) std::memcpy(copy.data(), data_, size_t(size_));
        own_.swap(copy);
        owning_ = true;
    }
    data_ = own_.data();
    capacity_ = cap;
}

void CMemFile::Write(const void* buffer, unsigned count) {
    if (count == 0) return;
    if (readOnly_) throw CNotSupportedException("write to a read-only memory file");
    Reserve(pos_ + count);
    std::memcpy(data_ + pos_, buffer, count);
    pos_ += count;
    // Overwriting inside the file leaves its size alone; only passing the old end extends it.
    if (pos_ > size_) size_ = pos_;
}

uint64_t CMemFile::Seek(int64_t offset, int from) {
    int64_t base = from == begin ? 0 : (from == current ? int64_t(pos_) : int64_t(size_));
    int64_t target = base + offset;
    if (target < 0) AfxThrowFileException(CFileException::badSeek);
    // The end itself is a valid target but nothing beyond it, so a write cannot leave a gap of
    // unset bytes.
    if (uint64_t(target) > size_) AfxThrowFileException(CFileException::badSeek);
    pos_ = uint64_t(target);
    return pos_;
}

void CMemFile::SetLength(uint64_t length) {
    if (length > capacity_) Reserve(length);
    // Bytes left over from before an earlier shrink may lie here, and must read as zero once the
    // file grows over them again.
    if (length > size_ && data_) std::memset(data_ + size_, 0, size_t(length - size_));
    size_ = length;
    // Keeps the position within the file after a shrink.
    if (pos_ > size_) pos_ = size_;
}
