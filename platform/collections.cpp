/*
 * Stores and loads the collection classes through CArchive as a count followed by the elements in
 * order. The arrays load through ReadElements, which checks the count against the data left;
 * CObList makes the same check itself because it has no vector to fill. The numeric arrays share
 * SerializeNumbers.
 */
#include "platform/collections.h"

IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)

namespace {

// Every element needs at least this many bytes in the stream, so a count
// that cannot be backed by the data left is refused before allocating.
template <class T, class ReadOne>
void ReadElements(CArchive& ar, std::vector<T>& out, uint64_t minBytesEach, ReadOne read) {
    uint64_t n = ar.ReadCount();
    ar.EnsureRemaining(n, minBytesEach);
    // Cleared only once the count has passed, so a refused count leaves the old elements in place.
    out.clear();
    out.reserve(size_t(n));
    for (uint64_t i = 0; i < n; ++i) out.push_back(read());
}

template <class T>
void SerializeNumbers(CArchive& ar, std::vector<T>& v) {
    if (ar.IsStoring()) {
        ar.WriteCount(v.size());
        for (T x : v) ar << x;
    } else {
        // The element size is the minimum: with a 4-byte T, a count of 1000 needs 4000 bytes left.
        ReadElements(ar, v, sizeof(T), [&] {
            T x;
            ar >> x;
            return x;
        });
    }
}

}  // namespace

void CObList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint64_t(GetCount()));
        // GetNext answers the element and moves p on; p turns null after the tail, which ends the
        // loop.
        for (POSITION p = GetHeadPosition(); p;) ar.WriteObject(GetNext(p));
    } else {
        uint64_t n = ar.ReadCount();
        ar.EnsureRemaining(n, 2);  // each element is at least a tag
        for (uint64_t i = 0; i < n; ++i) AddTail(ar.ReadObject(nullptr));
    }
}

void CObArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(v_.size());
        for (CObject* o : v_) ar.WriteObject(o);
    } else {
        ReadElements(ar, v_, 2, [&] { return ar.ReadObject(nullptr); });
    }
}

void CStringArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(v_.size());
        for (const CString& s : v_) ar << s;
    } else {
        // One byte is the least a string can take, so the check also admits a run of empty
        // strings.
        ReadElements(ar, v_, 1, [&] {
            CString s;
            ar >> s;
            return s;
        });
    }
}

void CByteArray::Serialize(CArchive& ar) { SerializeNumbers(ar, v_); }
void CWordArray::Serialize(CArchive& ar) { SerializeNumbers(ar, v_); }
void CDWordArray::Serialize(CArchive& ar) { SerializeNumbers(ar, v_); }

// Names the same classes as the IMPLEMENT_SERIAL lines above; a new collection class needs an
// entry in both.
void RegisterCollectionClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CObList));
    AfxRegisterClass(RUNTIME_CLASS(CObArray));
    AfxRegisterClass(RUNTIME_CLASS(CStringArray));
    AfxRegisterClass(RUNTIME_CLASS(CByteArray));
    AfxRegisterClass(RUNTIME_CLASS(CWordArray));
    AfxRegisterClass(RUNTIME_CLASS(CDWordArray));
}
