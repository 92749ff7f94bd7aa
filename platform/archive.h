// CObject, CRuntimeClass and CArchive: the serialisable-object layer and the
// binary archive format of patch documents and state chunks.
//
// The byte layout is MFC's: little-endian primitives, length-prefixed
// strings, counts with escapes, and object references with class records,
// schema numbers and back references in one shared index space. A loading
// archive checks every length and count against the bytes that remain before
// it allocates, so damaged input ends in a CArchiveException, never in an
// out-of-bounds read or a huge allocation.
//
// User-interface thread only; an archive is used by one thread at a time.
#pragma once

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CArchive;
class CObject;

// Schema flag of a class whose Serialize reads older layouts itself.
constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// Schema of a class that is dynamic only (not serialisable).
constexpr uint32_t NOT_SERIALIZABLE_SCHEMA = 0xFFFFu;

struct CRuntimeClass {
    const char* m_lpszClassName;
    uint32_t m_wSchema;                 // with VERSIONABLE_SCHEMA where the class accepts other schemas
    CObject* (*m_pfnCreateObject)();    // null for abstract and dynamic-only classes
    const CRuntimeClass* m_pBaseClass;  // null for CObject

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(const char* name);
};

// Makes a class findable by name when an archive names it. Registration is
// explicit (each library registers its classes from one function), so that
// nothing depends on the order of static initialisers. Any thread; registering
// the same class again does nothing.
void AfxRegisterClass(const CRuntimeClass* cls);
// Removes a class again (tests).
void AfxUnregisterClass(const CRuntimeClass* cls);

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;
    bool IsSerializable() const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                              \
public:                                                                         \
    static const CRuntimeClass class##class_name;                               \
    static const CRuntimeClass* GetThisClass() { return &class##class_name; }   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, schema, create)                       \
    const CRuntimeClass class_name::class##class_name = {#class_name, (schema), (create),           \
                                                         RUNTIME_CLASS(base_class_name)};           \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, NOT_SERIALIZABLE_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                  \
    CObject* class_name::CreateObject() { return new class_name; }                        \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, NOT_SERIALIZABLE_SCHEMA, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                \
    CObject* class_name::CreateObject() { return new class_name; }           \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, schema, class_name::CreateObject)

class CFile;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // bufferSize and buffer are accepted for the callers' sake and change
    // nothing. A storing archive writes the file directly. A loading archive
    // takes the file's length once and reads it through its own buffer, so
    // that reading a field costs no call into the file; the file's position
    // runs ahead of the archive's until Close (or the destructor) sets it
    // back to the next byte the archive has not read. Nobody else reads or
    // moves the file while a loading archive is open (PeekBytes looks ahead).
    CArchive(CFile* file, unsigned mode, int bufferSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return loading_; }
    bool IsStoring() const { return !loading_; }
    CFile* GetFile() const { return file_; }
    void Flush() {}
    void Close();
    void Abort() { Close(); }

    // Raw bytes. Read returns the count actually read (short at the end);
    // Write throws readOnly on a loading archive.
    unsigned Read(void* buffer, unsigned count);
    void Write(const void* buffer, unsigned count);
    // Reads exactly count bytes or throws endOfFile.
    void ReadExact(void* buffer, size_t count);

    // Bytes left between the read position and the end of the data.
    uint64_t BytesRemaining() const;
    // Throws endOfFile unless count items of itemSize bytes can still follow.
    // Loaders call it before they allocate for a count read from the stream.
    void EnsureRemaining(uint64_t count, uint64_t itemSize = 1) const;
    // Offset of the next byte to be read or written.
    uint64_t GetPosition() const;
    // Copies up to count of the next bytes without reading them; the number
    // copied (fewer at the end of the data).
    size_t PeekBytes(void* buffer, size_t count);

    // Counts of collections: WORD, or 0xFFFF then DWORD, or both escapes then QWORD.
    uint64_t ReadCount();
    void WriteCount(uint64_t count);

    // Strings. Reading accepts the Unicode marker (UTF-16 characters, kept
    // as Windows-1252 text); writing always uses the 8-bit form.
    void ReadString(CString& s);
    void WriteString(const CString& s);
    void WriteStringBytes(std::string_view bytes);

    // Objects and classes.
    CObject* ReadObject(const CRuntimeClass* requested);
    void WriteObject(const CObject* object);
    const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, uint32_t* schema = nullptr);
    void WriteClass(const CRuntimeClass* cls);
    // Writes or reads a class tag alone (no object follows).
    void SerializeClass(const CRuntimeClass* cls);
    // Gives an object an index without writing or reading any bytes.
    void MapObject(const CObject* object);
    // The schema of the object being read, once per Serialize; later calls
    // in the same Serialize return 0xFFFFFFFF.
    uint32_t GetObjectSchema();
    void SetObjectSchema(uint32_t schema) { objectSchema_ = schema; }

    // Free for the application (the document being read, for example).
    void* m_pDocument = nullptr;
    // Name used in error messages.
    CString m_strFileName;

    // Primitives, little-endian.
    CArchive& operator<<(bool v);
    CArchive& operator<<(char v) { return WriteRaw(&v, 1); }
    CArchive& operator<<(int8_t v) { return WriteRaw(&v, 1); }
    CArchive& operator<<(uint8_t v) { return WriteRaw(&v, 1); }
    CArchive& operator<<(int16_t v) { return WriteLE(uint16_t(v)); }
    CArchive& operator<<(uint16_t v) { return WriteLE(v); }
    CArchive& operator<<(char16_t v) { return WriteLE(uint16_t(v)); }
    CArchive& operator<<(int32_t v) { return WriteLE(uint32_t(v)); }
    CArchive& operator<<(uint32_t v) { return WriteLE(v); }
    CArchive& operator<<(int64_t v) { return WriteLE(uint64_t(v)); }
    CArchive& operator<<(uint64_t v) { return WriteLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const CString& s) { WriteString(s); return *this; }
    CArchive& operator<<(const RECT& r);
    CArchive& operator<<(const POINT& p);
    CArchive& operator<<(const SIZE& s);
    CArchive& operator<<(const CObject* object) { WriteObject(object); return *this; }

    CArchive& operator>>(bool& v);
    CArchive& operator>>(char& v) { ReadExact(&v, 1); return *this; }
    CArchive& operator>>(int8_t& v) { ReadExact(&v, 1); return *this; }
    CArchive& operator>>(uint8_t& v) { ReadExact(&v, 1); return *this; }
    CArchive& operator>>(int16_t& v) { v = int16_t(ReadLE<uint16_t>()); return *this; }
    CArchive& operator>>(uint16_t& v) { v = ReadLE<uint16_t>(); return *this; }
    CArchive& operator>>(char16_t& v) { v = char16_t(ReadLE<uint16_t>()); return *this; }
    CArchive& operator>>(int32_t& v) { v = int32_t(ReadLE<uint32_t>()); return *this; }
    CArchive& operator>>(uint32_t& v) { v = ReadLE<uint32_t>(); return *this; }
    CArchive& operator>>(int64_t& v) { v = int64_t(ReadLE<uint64_t>()); return *this; }
    CArchive& operator>>(uint64_t& v) { v = ReadLE<uint64_t>(); return *this; }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(CString& s) { ReadString(s); return *this; }
    CArchive& operator>>(RECT& r);
    CArchive& operator>>(POINT& p);
    CArchive& operator>>(SIZE& s);
    // Reads an object of any class.
    CArchive& operator>>(CObject*& object) { object = ReadObject(nullptr); return *this; }

    // Throws the given cause with this archive's name and position.
    [[noreturn]] void Fail(int cause, const char* detail = nullptr) const;

private:
    struct LoadEntry {
        const CRuntimeClass* cls = nullptr;  // class entries
        CObject* object = nullptr;           // object entries
        uint32_t schema = 0;                 // file schema of a class entry
        bool isClass = false;
    };

    void CheckLoading() const;
    void CheckStoring() const;
    CArchive& WriteRaw(const void* p, unsigned n);
    template <class T>
    CArchive& WriteLE(T v) {
        uint8_t b[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
        return WriteRaw(b, sizeof(T));
    }
    template <class T>
    T ReadLE() {
        uint8_t b[sizeof(T)];
        ReadExact(b, sizeof(T));
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(b[i]) << (8 * i);
        return T(v);
    }
    // Reads a tag; returns the full 32-bit form and whether the WORD was 0xFFFF.
    uint32_t ReadTag(bool& newClass);
    const CRuntimeClass* LoadClassRecord(uint32_t& schema);
    const CRuntimeClass* ResolveClass(uint32_t tag, bool newClass, const CRuntimeClass* requested, uint32_t& schema);
    void AddLoadEntry(const LoadEntry& e);
    uint32_t NextStoreIndex();
    void WriteTagIndex(uint32_t index, bool classTag);

    // Loading: makes at least `want` bytes (at most what the data holds)
    // ready in the buffer; the number ready.
    size_t Fill(size_t want);
    size_t TakeBuffered(void* buffer, size_t count);

    CFile* file_;
    bool loading_;
    // Loading: the file's length and the offset of the next byte the
    // archive gives out; the bytes read ahead are buf_[bufPos_, bufEnd_).
    uint64_t length_ = 0;
    uint64_t position_ = 0;
    std::vector<uint8_t> buf_;
    size_t bufPos_ = 0;
    size_t bufEnd_ = 0;
    uint32_t objectSchema_ = 0xFFFFFFFFu;
    std::vector<LoadEntry> loadTable_;                            // index 0 is NULL
    std::unordered_map<const void*, uint32_t> storeObjects_;      // object -> index
    std::unordered_map<const void*, uint32_t> storeClasses_;      // class -> index
    uint32_t storeCount_ = 1;                                      // next index; 0 is NULL
};

#define RUNTIME_CLASS_OF(T) (T::GetThisClass())

// Typed object reads: the object must derive from T, else badClass.
template <class T>
CArchive& operator>>(CArchive& ar, T*& object) requires std::is_base_of_v<CObject, T> {
    object = static_cast<T*>(ar.ReadObject(RUNTIME_CLASS_OF(T)));
    return ar;
}
