// Messages between patch memory and its engine twin, on the user-interface
// side. Patch memory builds each payload in a PatchMessageWriter and hands it
// to the PatchEngineLink of its manager; replies from the engine arrive as a
// PatchMessageReader at the receiver's OnPatchMessage.
//
// The payload layout is the one of the inter-thread queues, values as they
// lie in memory (little-endian):
//     bool 1 byte, enum 16-bit, int32 / float32 4 bytes,
//     text: int32 n = characters + 1, then n UTF-16 units, the last one zero.
//
// The link is the one place where patch memory meets the engine: the engine
// side implements it over its user-interface-to-engine queue (framing each
// payload with the receiver's handle and the id) and over its handle table
// (through which engine-to-user-interface messages find their receiver).
// Without a link, no engine runs and nothing is sent.
//
// User-interface thread only.
#pragma once

#include "platform/cstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDocOb;

// A four-character message id, the first character in the most significant
// byte; a three-letter id has a zero last byte ("ppc" is 0x70706300).
constexpr uint32_t PatchMessageId(const char* text) {
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = ended ? 0 : static_cast<unsigned char>(text[i]);
        if (c == 0) ended = true;
        code = code * 256u + c;
    }
    return code;
}

inline constexpr uint32_t kPatchMsgInit = PatchMessageId("init");      // to the engine
inline constexpr uint32_t kPatchMsgValue = PatchMessageId("ppc");      // both ways
inline constexpr uint32_t kPatchMsgHostValue = PatchMessageId("ppca"); // host automation
inline constexpr uint32_t kPatchMsgMidiId = PatchMessageId("CCID");    // to the engine
inline constexpr uint32_t kPatchMsgMetaData = PatchMessageId("meta");  // to the engine
inline constexpr uint32_t kPatchMsgLearn = PatchMessageId("lern");     // from the engine
static_assert(kPatchMsgValue == 0x70706300u);
static_assert(kPatchMsgHostValue == 0x70706361u);

// Builds one payload.
class PatchMessageWriter {
public:
    void WriteBool(bool value) { bytes_.push_back(value ? 1 : 0); }
    void WriteInt16(int16_t value);
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    // int32 count (characters + 1), then the Windows-1252 text as UTF-16
    // units, terminator included.
    void WriteString(const CString& text);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads one payload. The engine side reads its queue through this
// interface; PatchMessageBufferReader reads bytes in memory. Bytes that the
// source does not hold read as zero, as the queue streams give them.
class PatchMessageReader {
public:
    virtual ~PatchMessageReader() = default;
    // Reads up to n bytes; returns how many came from the source (the rest
    // of out is zero-filled).
    virtual size_t ReadBytes(void* out, size_t n) = 0;
    // How many bytes the source can still give.
    virtual size_t Available() const = 0;

    bool ReadBool();
    int16_t ReadInt16();
    int32_t ReadInt();
    float ReadFloat();
    // The text up to the first zero unit. A negative count or one that
    // reaches past what the source holds gives the empty text and false; the
    // bytes the source holds are then consumed (the stream is out of step).
    bool ReadString(CString& text);
};

class PatchMessageBufferReader : public PatchMessageReader {
public:
    PatchMessageBufferReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit PatchMessageBufferReader(const std::vector<uint8_t>& bytes)
        : PatchMessageBufferReader(bytes.data(), bytes.size()) {}

    size_t ReadBytes(void* out, size_t n) override;
    size_t Available() const override { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Something on the user-interface side that engine messages are addressed
// to (a patch parameter, a patch manager).
class PatchMessageReceiver {
public:
    virtual ~PatchMessageReceiver() = default;
    // A message from the engine addressed to this receiver; the base
    // ignores every id.
    virtual void OnPatchMessage(uint32_t id, PatchMessageReader& payload);
};

// The engine side as patch memory sees it. User-interface thread only.
class PatchEngineLink {
public:
    virtual ~PatchEngineLink() = default;

    // Gives a receiver the handle under which both twins are addressed, so
    // that messages from the engine find it; 0 when none can be given.
    virtual int32_t RegisterReceiver(PatchMessageReceiver* receiver) = 0;
    virtual void UnregisterReceiver(int32_t handle) = 0;

    // Queues one message for the engine twin registered under the handle.
    // False when it could not be queued (dropped whole).
    virtual bool Send(int32_t handle, uint32_t id, const std::vector<uint8_t>& payload) = 0;

    // The engine is being built: make the engine twin of the patch manager
    // registered under the handle (its dsp_patch_manager); the manager's
    // "init" messages follow. The default makes nothing.
    virtual void CreateDspManager(int32_t managerHandle);

    // The message handle of a document module (the handle under which the
    // module's engine twin is registered); 0 when it has none.
    virtual int32_t GetModuleHandle(const CDocOb* module);
};
