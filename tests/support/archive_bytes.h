// Test-side helpers for archive bytes.
//
// Bytes assembles archive streams by hand, byte by byte, so that golden
// fixtures do not depend on the archive writer. ArchiveWriter is the storing
// side that document fixtures are written with: a memory file and a storing
// archive, with one writer function per document class added beside it as
// loaders arrive.
#pragma once

#include "platform/archive.h"
#include "platform/file.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Bytes {
public:
    Bytes() = default;
    Bytes(std::initializer_list<uint8_t> b) : b_(b) {}

    Bytes& u8(uint8_t v) { b_.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& f32(float v);
    Bytes& f64(double v);
    Bytes& raw(std::string_view s) { b_.insert(b_.end(), s.begin(), s.end()); return *this; }
    Bytes& raw(const Bytes& o) { b_.insert(b_.end(), o.b_.begin(), o.b_.end()); return *this; }
    Bytes& fill(size_t n, uint8_t v) { b_.insert(b_.end(), n, v); return *this; }
    // A new-class tag and its record.
    Bytes& classRecord(uint16_t schema, std::string_view name) {
        return u16(0xFFFF).u16(schema).u16(uint16_t(name.size())).raw(name);
    }

    const std::vector<uint8_t>& vec() const { return b_; }
    std::vector<uint8_t>& vec() { return b_; }
    size_t size() const { return b_.size(); }
    const uint8_t* data() const { return b_.data(); }
    Bytes prefix(size_t n) const { Bytes p; p.b_.assign(b_.begin(), b_.begin() + std::min(n, b_.size())); return p; }
    friend bool operator==(const Bytes& a, const Bytes& b) { return a.b_ == b.b_; }

private:
    std::vector<uint8_t> b_;
};

// Hex dump for failure messages.
std::string Hex(const std::vector<uint8_t>& bytes, size_t max = 64);

// A storing archive over a memory file.
class ArchiveWriter {
public:
    ArchiveWriter() : file_(std::make_unique<CMemFile>()), ar_(std::make_unique<CArchive>(file_.get(), CArchive::store)) {}
    CArchive& ar() { return *ar_; }
    std::vector<uint8_t> bytes() const {
        const CMemFile& f = *file_;
        return std::vector<uint8_t>(f.Data(), f.Data() + f.GetLength());
    }

private:
    std::unique_ptr<CMemFile> file_;
    std::unique_ptr<CArchive> ar_;
};

// A loading archive over a copy of some bytes.
class ArchiveReader {
public:
    explicit ArchiveReader(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)),
          file_(std::make_unique<CMemFile>(bytes_.data(), unsigned(bytes_.size()))),
          ar_(std::make_unique<CArchive>(file_.get(), CArchive::load)) {}
    explicit ArchiveReader(const Bytes& b) : ArchiveReader(b.vec()) {}
    CArchive& ar() { return *ar_; }
    uint64_t remaining() const { return ar_->BytesRemaining(); }

private:
    std::vector<uint8_t> bytes_;
    std::unique_ptr<CMemFile> file_;
    std::unique_ptr<CArchive> ar_;
};
