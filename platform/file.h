// CFile and CMemFile: byte streams under the archive. CFile is a binary disk
// file; paths may use the documents' backslashes (see file_system.h).
// CMemFile is a growable memory block, or a view of a caller's buffer.
// User-interface thread only (the audio thread opens no files).
#pragma once

#include "platform/cstring.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const char* path, unsigned flags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns false (and fills *error when given) when the file cannot be opened.
    virtual bool Open(const char* path, unsigned flags, class CFileException* error = nullptr);
    virtual void Close();
    // Returns the number of bytes read; fewer than asked at the end of the file.
    virtual unsigned Read(void* buffer, unsigned count);
    virtual void Write(const void* buffer, unsigned count);
    virtual uint64_t Seek(int64_t offset, int from);
    virtual uint64_t GetLength() const;
    virtual uint64_t GetPosition() const;
    virtual void SetLength(uint64_t length);
    // Writes out what is buffered; throws CFileException when that fails.
    virtual void Flush();
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    const CString& GetFilePath() const { return path_; }
    bool IsOpen() const { return fp_ != nullptr; }

protected:
    CString path_;

private:
    std::FILE* fp_ = nullptr;
};

class CMemFile : public CFile {
public:
    // A growable block; it grows in steps of growBytes.
    explicit CMemFile(unsigned growBytes = 1024);
    // A view of the caller's buffer, which must outlive the file. With
    // growBytes 0 the file has a fixed size; writing past it throws
    // CMemoryException. Otherwise the first growth copies the buffer.
    CMemFile(uint8_t* buffer, unsigned size, unsigned growBytes = 0);
    // A read-only view of constant bytes (a resource, a host chunk).
    CMemFile(const uint8_t* buffer, unsigned size);
    ~CMemFile() override;

    void Attach(uint8_t* buffer, unsigned size, unsigned growBytes = 0);
    // Returns the file's bytes and leaves the file empty.
    std::vector<uint8_t> Detach();

    bool Open(const char*, unsigned, CFileException* = nullptr) override { return false; }
    void Close() override;
    unsigned Read(void* buffer, unsigned count) override;
    void Write(const void* buffer, unsigned count) override;
    uint64_t Seek(int64_t offset, int from) override;
    uint64_t GetLength() const override { return size_; }
    uint64_t GetPosition() const override { return pos_; }
    void SetLength(uint64_t length) override;
    void Flush() override {}

    const uint8_t* Data() const { return data_; }

private:
    void Reserve(uint64_t needed);

    std::vector<uint8_t> own_;
    uint8_t* data_ = nullptr;
    const uint8_t* readOnly_ = nullptr;
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
    uint64_t pos_ = 0;
    unsigned grow_ = 1024;
    bool owning_ = true;
};
