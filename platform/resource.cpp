/*
 * Finds a section of an ELF image by name and copies out its bytes. One parser, FindSection,
 * serves both memory and files, because it reads only through the ByteSource interface. It goes
 * from the file header to the section header table, then to the name table and last to the
 * matching section, checking each range before using it. The resource functions at the end turn a
 * type and id into a section name and pass it down to that parser. A failed check or read gives
 * nullopt, just as a missing section does.
 */
#include "platform/resource.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the bytes come from: memory or a file, read by offset.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there.
    virtual bool Read(uint64_t offset, void* dest, size_t n) const = 0;
};

// Subtracts instead of adding, since offset + length could wrap around in 64 bits. With size 100,
// offset 90 and length 20 fail because 20 > 10; offset 100 with length 0 passes.
bool InRange(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Borrows the bytes, which must outlive it. A null pointer counts as an empty image whatever size
// is given.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* dest, size_t n) const override {
        if (!InRange(offset, n, size_)) return false;
        // memcpy must not get a null pointer even for zero bytes, and an empty destination vector
        // may supply one.
        if (n) std::memcpy(dest, data_ + offset, n);
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
};

// Owns the descriptor, so it cannot be copied: two copies would close it twice. The size is taken
// once, on opening, and later reads are checked against it.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat st;
        // Resetting fd_ after the close makes IsOpen report the refusal and keeps the destructor
        // from closing the same number again.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        size_ = uint64_t(st.st_size);
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* dest, size_t n) const override {
        if (fd_ < 0 || !InRange(offset, n, size_)) return false;
        auto* out = static_cast<uint8_t*>(dest);
        while (n > 0) {
            // pread may return fewer bytes than asked, hence the loop. It leaves the file position
            // alone, so reads do not depend on their order.
            const ssize_t got = ::pread(fd_, out, n, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;  // error, or the file shrank meanwhile
            out += got;
            offset += uint64_t(got);
            n -= size_t(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// These build values byte by byte, so neither the alignment of p nor the host's byte order
// matters: bytes 34 12 (hex) give 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32); }

// ELF64 file header and section header: the fields read here.
constexpr size_t kElfHeaderBytes = 64;
constexpr size_t kEhShoff = 0x28;      // u64 section header table offset
constexpr size_t kEhShentsize = 0x3A;  // u16 bytes per section header
constexpr size_t kEhShnum = 0x3C;      // u16 section count (0: in section 0's size)
constexpr size_t kEhShstrndx = 0x3E;   // u16 index of the name table (0xFFFF: in section 0's link)
constexpr size_t kSectionHeaderBytes = 64;
constexpr size_t kShName = 0;          // u32 offset into the name table
constexpr size_t kShType = 4;          // u32
constexpr size_t kShOffset = 24;       // u64
constexpr size_t kShSize = 32;         // u64
constexpr size_t kShLink = 40;         // u32
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kShtNobits = 8;     // occupies no bytes in the file
constexpr uint16_t kShnXindex = 0xFFFF;

std::optional<std::vector<uint8_t>> FindSection(const ByteSource& src, const std::string& wanted) {
    // An empty name would match unnamed sections, such as the reserved section 0.
    if (wanted.empty()) return std::nullopt;
    const uint64_t size = src.Size();

    uint8_t eh[kElfHeaderBytes];
    if (!src.Read(0, eh, sizeof eh)) return std::nullopt;
    // Magic, 64-bit class, little-endian data, current version.
    if (std::memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 2 || eh[5] != 1 || eh[6] != 1) return std::nullopt;

    const uint64_t shoff = Le64(eh + kEhShoff);
    const uint64_t shentsize = Le16(eh + kEhShentsize);
    uint64_t shnum = Le16(eh + kEhShnum);
    uint64_t shstrndx = Le16(eh + kEhShstrndx);
    // Headers may be larger than 64 bytes, and the table is stepped by their stated size; smaller
    // ones would put field reads outside the entry. At least one must fit, because section 0 is
    // read next.
    if (shoff == 0 || shentsize < kSectionHeaderBytes || !InRange(shoff, shentsize, size)) return std::nullopt;

    // Section 0 carries the real count and name-table index of files with
    // very many sections.
    uint8_t first[kSectionHeaderBytes];
    if (!src.Read(shoff, first, sizeof first)) return std::nullopt;
    if (shnum == 0) shnum = Le64(first + kShSize);
    if (shstrndx == kShnXindex) shstrndx = Le32(first + kShLink);
    // Dividing avoids overflow in shnum * shentsize, as a count from section 0 can be any 64-bit
    // value. With 200 bytes left after shoff and 64-byte headers, at most 3 sections pass. This
    // also bounds the table allocation below by the file's size.
    if (shnum == 0 || shnum > (size - shoff) / shentsize || shstrndx >= shnum) return std::nullopt;

    std::vector<uint8_t> table(static_cast<size_t>(shnum * shentsize));
    if (!src.Read(shoff, table.data(), table.size())) return std::nullopt;
    auto header = [&](uint64_t i) { return table.data() + i * shentsize; };

    const uint8_t* names = header(shstrndx);
    const uint64_t namesOffset = Le64(names + kShOffset);
    const uint64_t namesSize = Le64(names + kShSize);
    // The range is checked before the allocation, so a corrupt size cannot ask for more memory
    // than the image occupies.
    if (Le32(names + kShType) != kShtStrtab || !InRange(namesOffset, namesSize, size)) return std::nullopt;
    std::vector<char> nameTable(static_cast<size_t>(namesSize));
    if (!src.Read(namesOffset, nameTable.data(), nameTable.size())) return std::nullopt;

    for (uint64_t i = 0; i < shnum; ++i) {
        const uint8_t* h = header(i);
        const uint64_t nameAt = Le32(h + kShName);
        // A bad name offset rules out this section only; the search goes on with the others.
        if (nameAt >= nameTable.size()) continue;
        const size_t room = nameTable.size() - size_t(nameAt);
        // The search for the terminator stops at the table's end. In a 10-byte table, a name at 7
        // has room 3, and a length of 3 means that no terminator was found.
        const size_t length = ::strnlen(nameTable.data() + nameAt, room);
        if (length == room) continue;  // not terminated inside the table
        if (std::string_view(nameTable.data() + nameAt, length) != wanted) continue;

        // The first section of that name decides.
        const uint64_t offset = Le64(h + kShOffset);
        const uint64_t bytes = Le64(h + kShSize);
        // A NOBITS section states a size but has no stored bytes, so reading at its offset would
        // return unrelated data.
        if (Le32(h + kShType) == kShtNobits || !InRange(offset, bytes, size)) return std::nullopt;
        // A section of size zero yields an empty vector, not nullopt, so callers can tell it from
        // a missing one.
        std::vector<uint8_t> content(static_cast<size_t>(bytes));
        if (!src.Read(offset, content.data(), content.size())) return std::nullopt;
        return content;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> FindElfSection(const uint8_t* image, size_t size, const std::string& sectionName) {
    // The temporary source lasts until the call returns, and the result is a copy that does not
    // depend on the image.
    return FindSection(MemorySource(image, size), sectionName);
}

std::optional<std::vector<uint8_t>> ReadElfSection(const std::string& path, const std::string& sectionName) {
    FileSource file(path);
    if (!file.IsOpen()) return std::nullopt;
    return FindSection(file, sectionName);
}

std::optional<std::vector<uint8_t>> LoadModuleResource(const std::string& modulePath, const char* type, int32_t id) {
    if (modulePath.empty()) return std::nullopt;
    return ReadElfSection(modulePath, ResourceSectionName(type, id));
}

std::optional<std::vector<uint8_t>> LoadOwnResource(const char* type, int32_t id) {
    return LoadModuleResource(GetOwnModulePath(), type, id);
}
