/*
 * Reads and writes a tagged binary object stream, and keeps the registry that turns a class name
 * found in the stream back into a runtime class. Storing calls end in WriteRaw, which goes
 * straight to the file; loading calls take their bytes from a read-ahead buffer that Fill tops up.
 * Classes and objects draw their numbers from one shared sequence that starts at 1, so loading
 * must meet them in the order in which storing wrote them. A class has to be registered before an
 * archive that names it is loaded.
 */
#include "platform/archive.h"

#include "platform/file.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Tags of the object stream.
constexpr uint16_t kNullTag = 0x0000;
// Announces a class record: schema, name length, name. Read as a class reference it would mean
// index 0x7FFF, which WriteTagIndex sends in the long form, so the two cannot be confused.
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
// Escape for an index that does not fit the short form; the full 32-bit tag follows. The short
// form stops at 0x7FFE, so index 0x7FFF already needs it.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
// Highest index that storing or loading gives out. It stays below bit 31, so an index cannot run
// into kBigClassTag.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFEu;
// Class names of 64 characters or more are refused.
constexpr uint16_t kMaxClassNameLength = 64;

// Only pointers are kept, so a registered CRuntimeClass must outlive its entry. The mutex covers
// lookups as well as changes.
struct ClassRegistry {
    std::mutex mutex;
    std::map<std::string, const CRuntimeClass*> byName;
};

// Built on first use, so it exists whenever the first registration comes, even one made during
// static initialisation.
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

}  // namespace

// Root of the class chain: its null base ends the walk in IsDerivedFrom, and its schema makes
// archives refuse a plain CObject.
const CRuntimeClass CObject::classCObject = {"CObject", NOT_SERIALIZABLE_SCHEMA, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// The mask drops VERSIONABLE_SCHEMA, so that only the 16-bit schema number is compared.
bool CObject::IsSerializable() const { return (GetRuntimeClass()->m_wSchema & 0xFFFF) != NOT_SERIALIZABLE_SCHEMA; }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares descriptor addresses, not names, so two descriptors with equal names are different
// classes. A null base matches every class, which lets a null `requested` stand for "any class".
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (!base) return true;
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name) return nullptr;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

// The first registration of a name wins: emplace leaves an existing entry alone, so a second
// descriptor with the same name is ignored.
void AfxRegisterClass(const CRuntimeClass* cls) {
    if (!cls || !cls->m_lpszClassName) return;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byName.emplace(cls->m_lpszClassName, cls);
}

// Erases the entry only if the name still leads to this very descriptor, so a class whose
// registration was ignored cannot remove the one that won.
void AfxUnregisterClass(const CRuntimeClass* cls) {
    if (!cls || !cls->m_lpszClassName) return;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(cls->m_lpszClassName);
    if (it != r.byName.end() && it->second == cls) r.byName.erase(it);
}

namespace {

// The loading archive's read-ahead.
constexpr size_t kReadBufferBytes = 64 * 1024;

}  // namespace

CArchive::CArchive(CFile* file, unsigned mode, int, void*) : file_(file), loading_((mode & load) != 0) {
    if (!file_) throw CInvalidArgException("CArchive without a file");
    if (loading_) {
        loadTable_.push_back(LoadEntry{});  // index 0: NULL
        position_ = file_->GetPosition();
        // A file positioned past its end counts as having nothing left. Without the maximum,
        // length_ - position_ would wrap around to a huge unsigned number.
        length_ = std::max(file_->GetLength(), position_);
    }
}

CArchive::~CArchive() {
    try {
        Close();
    } catch (...) {
        // The file cannot be set back: the archive has done its reading.
    }
}

void CArchive::Close() {
    CFile* file = file_;
    // Cleared before the seek, so that if Seek throws the archive still counts as closed and the
    // destructor's own Close finds no file.
    file_ = nullptr;
    // Whatever was read ahead goes back to the file.
    if (loading_ && file != nullptr && bufEnd_ > bufPos_) file->Seek(int64_t(position_), CFile::begin);
    bufPos_ = bufEnd_ = 0;
}

// Moves the unread bytes to the front of the buffer and reads more behind them, so that the result
// is one contiguous run. It fetches what the buffer holds, not just `want`: a request for 4 bytes
// with an empty buffer and 1 MiB left brings in 64 KiB. Near the end of the data the result can be
// below `want`, and otherwise above it, so callers take the minimum of the two.
size_t CArchive::Fill(size_t want) {
    size_t ready = bufEnd_ - bufPos_;
    if (ready >= want) return ready;
    const uint64_t left = length_ - position_;
    if (ready == left) return ready;
    if (buf_.size() < std::max(want, kReadBufferBytes)) buf_.resize(std::max(want, kReadBufferBytes));
    if (bufPos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + bufPos_, ready);
        bufPos_ = 0;
        bufEnd_ = ready;
    }
    const size_t room = size_t(std::min<uint64_t>(buf_.size() - bufEnd_, left - ready));
    size_t got = 0;
    // Read may deliver less than asked, so the loop runs until the room is filled or a read
    // returns 0. Each request is capped at 1 GiB to fit the unsigned count.
    while (got < room) {
        const unsigned n = file_->Read(buf_.data() + bufEnd_ + got, unsigned(std::min<size_t>(room - got, 1u << 30)));
        if (n == 0) break;
        got += n;
    }
    bufEnd_ += got;
    // A file that ends early ends the data there.
    if (got < room) length_ = position_ + (bufEnd_ - bufPos_);
    return bufEnd_ - bufPos_;
}

size_t CArchive::TakeBuffered(void* buffer, size_t count) {
    const size_t n = std::min(count, Fill(count));
    if (n) std::memcpy(buffer, buf_.data() + bufPos_, n);
    // bufPos_ and position_ must advance together, here and in ReadExact: Close seeks to position_
    // on the understanding that it is the file offset of buf_[bufPos_].
    bufPos_ += n;
    position_ += n;
    return n;
}

// Uses Fill like the real reads but leaves bufPos_ and position_ alone, so the next read delivers
// the same bytes again.
size_t CArchive::PeekBytes(void* buffer, size_t count) {
    CheckLoading();
    const size_t n = std::min(count, Fill(count));
    if (n) std::memcpy(buffer, buf_.data() + bufPos_, n);
    return n;
}

void CArchive::Fail(int cause, const char* detail) const {
    AfxThrowArchiveException(cause, m_strFileName, file_ ? GetPosition() : 0, detail);
}

void CArchive::CheckLoading() const {
    if (!loading_) Fail(CArchiveException::writeOnly);
    if (!file_) Fail(CArchiveException::genericException, "archive closed");
}

void CArchive::CheckStoring() const {
    if (loading_) Fail(CArchiveException::readOnly);
    if (!file_) Fail(CArchiveException::genericException, "archive closed");
}

uint64_t CArchive::GetPosition() const {
    if (!file_) return 0;
    return loading_ ? position_ : file_->GetPosition();
}

uint64_t CArchive::BytesRemaining() const {
    if (!file_) return 0;
    if (loading_) return length_ - position_;
    uint64_t len = file_->GetLength(), pos = file_->GetPosition();
    return len > pos ? len - pos : 0;
}

void CArchive::EnsureRemaining(uint64_t count, uint64_t itemSize) const {
    uint64_t left = BytesRemaining();
    if (itemSize == 0) return;
    // Divides rather than multiplying count by itemSize, since the product of a damaged count
    // could overflow and pass. With 10 bytes left and items of 4, 10 / 4 = 2, so a count of 3
    // throws.
    if (count > left / itemSize) Fail(CArchiveException::endOfFile, "count exceeds the data left");
}

unsigned CArchive::Read(void* buffer, unsigned count) {
    CheckLoading();
    return count ? unsigned(TakeBuffered(buffer, count)) : 0;
}

void CArchive::ReadExact(void* buffer, size_t count) {
    CheckLoading();
    if (count == 0) return;
    // Throws before a byte is taken when the known length is already too short, so the read
    // position stays where it was.
    EnsureRemaining(count);
    // The common case, a field inside the bytes read ahead.
    if (bufEnd_ - bufPos_ >= count) {
        std::memcpy(buffer, buf_.data() + bufPos_, count);
        bufPos_ += count;
        position_ += count;
        return;
    }
    // The bytes must be fetched first. A shortfall is still possible, because the file can end
    // before the length taken at construction; Fill then lowers length_.
    if (TakeBuffered(buffer, count) != count) Fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, unsigned count) { WriteRaw(buffer, count); }

CArchive& CArchive::WriteRaw(const void* p, unsigned n) {
    CheckStoring();
    if (n) file_->Write(p, n);
    return *this;
}

CArchive& CArchive::operator<<(bool v) {
    uint8_t b = v ? 1 : 0;
    return WriteRaw(&b, 1);
}

CArchive& CArchive::operator>>(bool& v) {
    uint8_t b;
    ReadExact(&b, 1);
    // Any nonzero byte loads as true, although storing writes only 0 or 1.
    v = b != 0;
    return *this;
}

// The bit pattern travels as an integer of the same size, so the value is kept exactly and the
// little-endian code serves floating point too.
CArchive& CArchive::operator<<(float v) { return WriteLE(std::bit_cast<uint32_t>(v)); }
CArchive& CArchive::operator<<(double v) { return WriteLE(std::bit_cast<uint64_t>(v)); }

CArchive& CArchive::operator>>(float& v) {
    v = std::bit_cast<float>(ReadLE<uint32_t>());
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    v = std::bit_cast<double>(ReadLE<uint64_t>());
    return *this;
}

// The order of the fields is the file layout; the reading operators below must keep to the same
// order.
CArchive& CArchive::operator<<(const RECT& r) { return *this << r.left << r.top << r.right << r.bottom; }
CArchive& CArchive::operator<<(const POINT& p) { return *this << p.x << p.y; }
CArchive& CArchive::operator<<(const SIZE& s) { return *this << s.cx << s.cy; }
CArchive& CArchive::operator>>(RECT& r) { return *this >> r.left >> r.top >> r.right >> r.bottom; }
CArchive& CArchive::operator>>(POINT& p) { return *this >> p.x >> p.y; }
CArchive& CArchive::operator>>(SIZE& s) { return *this >> s.cx >> s.cy; }

// An all-ones field means that the next wider field holds the count.
uint64_t CArchive::ReadCount() {
    uint16_t w = ReadLE<uint16_t>();
    if (w != 0xFFFF) return w;
    uint32_t d = ReadLE<uint32_t>();
    if (d != 0xFFFFFFFFu) return d;
    return ReadLE<uint64_t>();
}

// A value equal to an escape moves to the wider form: 65535 is written as FF FF, then FF FF 00 00.
// A count of 70000 becomes FF FF, then 70 11 01 00.
void CArchive::WriteCount(uint64_t count) {
    if (count < 0xFFFF) {
        WriteLE(uint16_t(count));
    } else if (count < 0xFFFFFFFFull) {
        WriteLE(uint16_t(0xFFFF));
        WriteLE(uint32_t(count));
    } else {
        WriteLE(uint16_t(0xFFFF));
        WriteLE(uint32_t(0xFFFFFFFFu));
        WriteLE(uint64_t(count));
    }
}

void CArchive::ReadString(CString& s) {
    // Length prefix: BYTE, or 0xFF WORD, or 0xFF 0xFFFF DWORD, or ... QWORD.
    // 0xFF 0xFFFE marks UTF-16 characters; a complete prefix follows it.
    bool wide = false;
    uint64_t length;
    uint8_t b = ReadLE<uint8_t>();
    if (b < 0xFF) {
        length = b;
    } else {
        uint16_t w = ReadLE<uint16_t>();
        if (w == 0xFFFE) {
            wide = true;
            // After the marker the prefix starts again at its BYTE form: FF, FE FF, 03 announces
            // three UTF-16 units.
            b = ReadLE<uint8_t>();
            if (b < 0xFF) {
                length = b;
                goto have_length;
            }
            w = ReadLE<uint16_t>();
        }
        if (w < 0xFFFF) {
            length = w;
        } else {
            uint32_t d = ReadLE<uint32_t>();
            length = d < 0xFFFFFFFFu ? d : ReadLE<uint64_t>();
        }
    }
have_length:
    // Checked before anything is allocated for the length. Wide text counts 16-bit units, hence
    // two bytes each.
    EnsureRemaining(length, wide ? 2 : 1);
    if (!wide) {
        std::string bytes(size_t(length), '\0');
        ReadExact(bytes.data(), bytes.size());
        s = CString(std::move(bytes));
        return;
    }
    std::vector<uint8_t> raw(size_t(length) * 2);
    ReadExact(raw.data(), raw.size());
    std::u16string units(size_t(length), u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    s = CString(Utf16ToCp1252(units));
}

// Picks the shortest prefix. The WORD form stops at 0xFFFD, because 0xFFFE there would read back
// as the UTF-16 marker: 300 bytes begin with FF 2C 01, but 65534 bytes with FF, FF FF, FE FF 00
// 00.
void CArchive::WriteStringBytes(std::string_view bytes) {
    uint64_t n = bytes.size();
    if (n < 0xFF) {
        WriteLE(uint8_t(n));
    } else if (n < 0xFFFE) {
        WriteLE(uint8_t(0xFF));
        WriteLE(uint16_t(n));
    } else if (n < 0xFFFFFFFFull) {
        WriteLE(uint8_t(0xFF));
        WriteLE(uint16_t(0xFFFF));
        WriteLE(uint32_t(n));
    } else {
        WriteLE(uint8_t(0xFF));
        WriteLE(uint16_t(0xFFFF));
        WriteLE(uint32_t(0xFFFFFFFFu));
        WriteLE(uint64_t(n));
    }
    // A file write takes at most 4 GiB at a time.
    size_t done = 0;
    while (done < bytes.size()) {
        size_t chunk = std::min<size_t>(bytes.size() - done, 0x40000000);
        WriteRaw(bytes.data() + done, unsigned(chunk));
        done += chunk;
    }
}

void CArchive::WriteString(const CString& s) { WriteStringBytes(s.str()); }

void CArchive::AddLoadEntry(const LoadEntry& e) {
    if (loadTable_.size() > kMaxMapCount) Fail(CArchiveException::badIndex, "too many objects");
    loadTable_.push_back(e);
}

// Widens a short tag by moving the class bit from 15 to 31: 0x8005 becomes 0x80000005. The
// new-class tag widens to 0x80007FFF, which looks like a class reference, so callers must test
// newClass first.
uint32_t CArchive::ReadTag(bool& newClass) {
    uint16_t w = ReadLE<uint16_t>();
    newClass = w == kNewClassTag;
    if (w == kBigObjectTag) return ReadLE<uint32_t>();
    return (uint32_t(w) & 0x7FFF) | ((uint32_t(w) & 0x8000) << 16);
}

const CRuntimeClass* CArchive::LoadClassRecord(uint32_t& schema) {
    uint16_t fileSchema = ReadLE<uint16_t>();
    uint16_t nameLength = ReadLE<uint16_t>();
    if (nameLength >= kMaxClassNameLength || BytesRemaining() < nameLength)
        Fail(CArchiveException::badClass, "class name too long or cut short");
    // Zero-filled with room to spare, because the stream holds the name without a terminator.
    char name[kMaxClassNameLength + 1] = {};
    ReadExact(name, nameLength);
    const CRuntimeClass* cls = CRuntimeClass::FromName(name);
    if (!cls) Fail(CArchiveException::badClass, FormatC("unknown class '%s'", name).c_str());
    if ((cls->m_wSchema & 0xFFFF) == NOT_SERIALIZABLE_SCHEMA) throw CNotSupportedException(name);
    // A class without VERSIONABLE_SCHEMA takes only its own number: at schema 3 it refuses a
    // file's schema 2. A versionable class gets the 2 passed on, for its Serialize to act on.
    if (!(cls->m_wSchema & VERSIONABLE_SCHEMA) && fileSchema != (cls->m_wSchema & 0xFFFF))
        Fail(CArchiveException::badSchema,
             FormatC("class '%s' schema %u, expected %u", name, unsigned(fileSchema), unsigned(cls->m_wSchema & 0xFFFF))
                 .c_str());
    schema = fileSchema;
    return cls;
}

const CRuntimeClass* CArchive::ResolveClass(uint32_t tag, bool newClass, const CRuntimeClass* requested,
                                            uint32_t& schema) {
    const CRuntimeClass* cls;
    if (newClass) {
        cls = LoadClassRecord(schema);
        // The file's schema is kept with the class because the record appears only once; later
        // objects of the class take it from this entry.
        AddLoadEntry(LoadEntry{cls, nullptr, schema, true});
    } else {
        if (!(tag & kBigClassTag)) Fail(CArchiveException::badIndex, "object tag where a class was expected");
        uint32_t index = tag & ~kBigClassTag;
        if (index == 0 || index >= loadTable_.size() || !loadTable_[index].isClass)
            Fail(CArchiveException::badIndex, "class tag names no class");
        cls = loadTable_[index].cls;
        schema = loadTable_[index].schema;
    }
    if (requested && !cls->IsDerivedFrom(requested)) Fail(CArchiveException::badClass, "object of the wrong class");
    return cls;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, uint32_t* schemaOut) {
    CheckLoading();
    bool newClass = false;
    uint32_t tag = ReadTag(newClass);
    uint32_t schema = 0;
    const CRuntimeClass* cls = ResolveClass(tag, newClass, requested, schema);
    if (schemaOut) *schemaOut = schema;
    return cls;
}

// Gives null, an object loaded earlier, or a new one. The archive does not delete what it hands
// out, and a back reference yields the same pointer again, so a caller that deletes what it read
// must do so once per object, not once per reference.
CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
    CheckLoading();
    bool newClass = false;
    uint32_t tag = ReadTag(newClass);
    if (!newClass && !(tag & kBigClassTag)) {
        if (tag == kNullTag) return nullptr;
        if (tag >= loadTable_.size() || loadTable_[tag].isClass)
            Fail(CArchiveException::badIndex, "reference to no object");
        CObject* object = loadTable_[tag].object;
        if (!object) Fail(CArchiveException::badIndex, "reference to an object that failed to load");
        if (requested && !object->IsKindOf(requested)) Fail(CArchiveException::badClass, "object of the wrong class");
        return object;
    }
    uint32_t schema = 0;
    const CRuntimeClass* cls = ResolveClass(tag, newClass, requested, schema);
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!object) Fail(CArchiveException::badClass, "class cannot be created");
    size_t index = loadTable_.size();
    // Entered before Serialize, so that a child pointing back to its parent finds it, though only
    // partly read. The catch block goes by index because nested reads can make the table move.
    AddLoadEntry(LoadEntry{nullptr, object.get(), 0, false});
    // Serialize may read further objects, each with a schema of its own; saving this one gives the
    // outer object its state back.
    uint32_t savedSchema = objectSchema_;
    objectSchema_ = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // The half-read object goes; references to it fail from now on.
        loadTable_[index].object = nullptr;
        objectSchema_ = savedSchema;
        throw;
    }
    objectSchema_ = savedSchema;
    return object.release();
}

// Same limit as in AddLoadEntry, so an index that can be stored can also be loaded.
uint32_t CArchive::NextStoreIndex() {
    if (storeCount_ > kMaxMapCount) Fail(CArchiveException::badIndex, "too many objects");
    return storeCount_++;
}

void CArchive::WriteTagIndex(uint32_t index, bool classTag) {
    if (index < kBigObjectTag) {
        WriteLE(uint16_t(classTag ? (kClassTag | index) : index));
    } else {
        WriteLE(kBigObjectTag);
        WriteLE(uint32_t(classTag ? (kBigClassTag | index) : index));
    }
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
    CheckStoring();
    if (!cls) Fail(CArchiveException::badClass, "null class");
    if ((cls->m_wSchema & 0xFFFF) == NOT_SERIALIZABLE_SCHEMA) throw CNotSupportedException(cls->m_lpszClassName);
    auto it = storeClasses_.find(cls);
    if (it != storeClasses_.end()) {
        WriteTagIndex(it->second, true);
        return;
    }
    size_t nameLength = std::strlen(cls->m_lpszClassName);
    if (nameLength >= kMaxClassNameLength) Fail(CArchiveException::badClass, "class name too long");
    // Taken only after the checks above, so a refused class uses up no number and leaves no bytes.
    // A five-letter name with schema 1 is written as FF FF, 01 00, 05 00 and the letters.
    uint32_t index = NextStoreIndex();
    storeClasses_.emplace(cls, index);
    WriteLE(kNewClassTag);
    WriteLE(uint16_t(cls->m_wSchema & 0xFFFF));
    WriteLE(uint16_t(nameLength));
    WriteRaw(cls->m_lpszClassName, unsigned(nameLength));
}

// Reading still requires the class found to be `cls` or derived from it, and a new record still
// takes an index.
void CArchive::SerializeClass(const CRuntimeClass* cls) {
    if (IsStoring()) WriteClass(cls);
    else ReadClass(cls);
}

// In a fresh archive the first object gets class index 1 and object index 2. A second object of
// that class is written behind tag 0x8001 and becomes 3; a later pointer to the first is just
// 0x0002.
void CArchive::WriteObject(const CObject* object) {
    CheckStoring();
    if (!object) {
        WriteLE(kNullTag);
        return;
    }
    auto it = storeObjects_.find(object);
    if (it != storeObjects_.end()) {
        WriteTagIndex(it->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Numbered after its class and before its contents, as ReadObject does. Objects are told apart
    // by address, so each must stay alive until storing ends; a new one at a reused address would
    // be written as a reference to the old.
    storeObjects_.emplace(object, NextStoreIndex());
    const_cast<CObject*>(object)->Serialize(*this);
}

// The index comes from the same sequence as those of WriteObject and ReadObject, so storing and
// loading must make this call at the same point of the stream, or later references would shift.
void CArchive::MapObject(const CObject* object) {
    if (loading_) {
        AddLoadEntry(LoadEntry{nullptr, const_cast<CObject*>(object), 0, false});
    } else if (object && !storeObjects_.count(object)) {
        storeObjects_.emplace(object, NextStoreIndex());
    }
}

uint32_t CArchive::GetObjectSchema() {
    uint32_t s = objectSchema_;
    objectSchema_ = 0xFFFFFFFFu;
    return s;
}
