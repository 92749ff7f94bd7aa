// The exception classes of the archive and file layer. Only the document
// loaders, chunk readers and file-reading modules catch them; nothing on the
// audio thread throws.
#pragma once

#include "platform/cstring.h"

#include <cstdint>
#include <exception>
#include <string>

class CException : public std::exception {
public:
    const char* what() const noexcept override { return message_.c_str(); }

protected:
    std::string message_;
};

class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,    // a write on an archive opened for loading
        endOfFile = 3,   // a read past the end of the data
        writeOnly = 4,   // a read on an archive opened for storing
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
        bufferFull = 8,
    };
    CArchiveException(int cause, const char* fileName, uint64_t offset, const char* detail = nullptr);
    static const char* CauseName(int cause);

    int m_cause;
    CString m_strFileName;
    uint64_t m_offset;  // byte offset in the stream where the fault was seen
};

class CFileException : public CException {
public:
    enum Cause {
        none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
        removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull, endOfFile,
    };
    CFileException(int cause, const char* fileName);

    int m_cause;
    CString m_strFileName;
};

class CMemoryException : public CException {
public:
    CMemoryException();
};

class CNotSupportedException : public CException {
public:
    explicit CNotSupportedException(const char* what);
};

class CInvalidArgException : public CException {
public:
    explicit CInvalidArgException(const char* what);
};

[[noreturn]] void AfxThrowArchiveException(int cause, const char* fileName = nullptr, uint64_t offset = 0,
                                           const char* detail = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, const char* fileName = nullptr);
