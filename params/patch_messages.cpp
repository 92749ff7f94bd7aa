/*
 * Payloads are built and read back here as plain memory images of their values, with no alignment
 * or padding between fields. A writer only appends to its byte vector, and a reader takes the
 * fields in the same order, since nothing in the bytes names or types them. A payload that ends
 * early therefore does not fail: the missing bytes read as zero.
 */
#include "params/patch_messages.h"

#include "platform/text_encoding.h"

#include <cstring>
#include <string>

namespace {

template <class T>
void AppendRaw(std::vector<uint8_t>& bytes, const T& value) {
    // Going through a byte array with memcpy lets a value start at any offset, for example a float
    // right after a one-byte bool.
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

}  // namespace

void PatchMessageWriter::WriteInt16(int16_t value) { AppendRaw(bytes_, value); }
void PatchMessageWriter::WriteInt(int32_t value) { AppendRaw(bytes_, value); }
void PatchMessageWriter::WriteFloat(float value) { AppendRaw(bytes_, value); }

void PatchMessageWriter::WriteString(const CString& text) {
    const std::u16string units = Cp1252ToUtf16(std::string_view(text.GetString(), size_t(text.GetLength())));
    // The count includes the terminator: "Hi" gives 3, then H, i and 0, which makes 4 + 6 = 10
    // bytes.
    WriteInt(int32_t(units.size() + 1));
    for (char16_t unit : units) AppendRaw(bytes_, uint16_t(unit));
    AppendRaw(bytes_, uint16_t(0));
}

bool PatchMessageReader::ReadBool() {
    uint8_t b = 0;
    ReadBytes(&b, 1);
    return b != 0;
}

int16_t PatchMessageReader::ReadInt16() {
    int16_t v = 0;
    ReadBytes(&v, sizeof v);
    return v;
}

int32_t PatchMessageReader::ReadInt() {
    int32_t v = 0;
    ReadBytes(&v, sizeof v);
    return v;
}

float PatchMessageReader::ReadFloat() {
    float v = 0;
    ReadBytes(&v, sizeof v);
    return v;
}

bool PatchMessageReader::ReadString(CString& text) {
    text.Empty();
    const int32_t count = ReadInt();
    if (count == 0) return true;
    // The product is taken in 64 bits, so a huge count cannot wrap round and pass the test.
    if (count < 0 || uint64_t(count) * 2 > Available()) {
        // Out of step: take what the source holds, allocate nothing.
        uint8_t sink[256];
        while (Available() > 0)
            if (ReadBytes(sink, sizeof sink) == 0) break;
        return false;
    }
    std::u16string units;
    units.reserve(size_t(count));
    bool ended = false;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t unit = 0;
        ReadBytes(&unit, sizeof unit);
        // Units after the first zero are still read, so that the next field starts in the right
        // place.
        if (unit == 0) ended = true;
        if (!ended) units.push_back(char16_t(unit));
    }
    const std::string bytes = Utf16ToCp1252(units);
    text = CString(bytes.data(), int(bytes.size()));
    return true;
}

size_t PatchMessageBufferReader::ReadBytes(void* out, size_t n) {
    // pos_ never passes size_, so the subtraction cannot wrap; testing pos_ + n instead could
    // overflow for a large n.
    const size_t take = n < size_ - pos_ ? n : size_ - pos_;
    if (take) std::memcpy(out, data_ + pos_, take);
    if (take < n) std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
    pos_ += take;
    return take;
}

void PatchMessageReceiver::OnPatchMessage(uint32_t id, PatchMessageReader& payload) { (void)id, (void)payload; }

void PatchEngineLink::CreateDspManager(int32_t managerHandle) { (void)managerHandle; }

int32_t PatchEngineLink::GetModuleHandle(const CDocOb* module) {
    (void)module;
    return 0;
}
