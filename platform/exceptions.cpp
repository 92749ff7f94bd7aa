/*
 * Builds the text of each exception once, in its constructor, so that what() only returns a stored
 * string. Optional parts are left out when null or empty, and the throw helpers pass their
 * arguments straight to the constructors.
 */
#include "platform/exceptions.h"

const char* CArchiveException::CauseName(int cause) {
    switch (cause) {
        case none: return "none";
        case genericException: return "generic";
        case readOnly: return "read-only";
        case endOfFile: return "end of file";
        case writeOnly: return "write-only";
        case badIndex: return "bad index";
        case badClass: return "bad class";
        case badSchema: return "bad schema";
        case bufferFull: return "buffer full";
        default: return "unknown";
    }
}

// Cause 3 at offset 120 with detail "tag" and file "a.dat" reads "archive error: end of file at
// byte 120 (tag) in a.dat".
CArchiveException::CArchiveException(int cause, const char* fileName, uint64_t offset, const char* detail)
    : m_cause(cause), m_strFileName(fileName), m_offset(offset) {
    message_ = FormatC("archive error: %s at byte %llu", CauseName(cause), (unsigned long long)offset);
    // The detail goes in as an argument, not as the format, so percent signs in it stay literal.
    if (detail && *detail) message_ += FormatC(" (%s)", detail);
    if (fileName && *fileName) message_ += FormatC(" in %s", fileName);
}

CFileException::CFileException(int cause, const char* fileName) : m_cause(cause), m_strFileName(fileName) {
    // The number is the Cause value, so fileNotFound gives "file error 2".
    message_ = FormatC("file error %d", cause);
    if (fileName && *fileName) message_ += FormatC(": %s", fileName);
}

CMemoryException::CMemoryException() { message_ = "out of memory"; }

CNotSupportedException::CNotSupportedException(const char* what) { message_ = FormatC("not supported: %s", what ? what : ""); }

CInvalidArgException::CInvalidArgException(const char* what) { message_ = FormatC("invalid argument: %s", what ? what : ""); }

void AfxThrowArchiveException(int cause, const char* fileName, uint64_t offset, const char* detail) {
    throw CArchiveException(cause, fileName, offset, detail);
}

void AfxThrowFileException(int cause, const char* fileName) { throw CFileException(cause, fileName); }
