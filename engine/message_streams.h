// Typed byte streams over the inter-thread queues, and the message ids.
//
// A message in a queue is: int32 handle of the receiving twin pair, int32 id
// (four characters, the first in the most significant byte), then the payload
// that the id defines, written and read with the typed operations below. All
// values lie in the queue as they lie in memory (little-endian):
//   bool 1 byte, enum 16-bit, int32 / float32 / handle 4 bytes,
//   text: int32 n = characters + 1, then n UTF-16 units, the last one zero.
// Texts are Windows-1252 on both sides.
#pragma once

#include "engine/lock_free_fifo.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

static_assert(std::endian::native == std::endian::little,
              "queue messages are laid out little-endian");

// A four-character id usable in constant expressions and case labels; the
// same packing as MakeFourCC (docmodel/utilities.h): a three-letter id has a
// zero last byte.
constexpr uint32_t MessageId(const char* text) {
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = ended ? 0 : static_cast<unsigned char>(text[i]);
        if (c == 0) ended = true;
        code = code * 256u + c;
    }
    return code;
}

// The message ids exchanged between the user interface and the engine.
inline constexpr uint32_t kMsgNotify = MessageId("noti");         // UI -> E
inline constexpr uint32_t kMsgRefresh = MessageId("refr");        // E -> UI
inline constexpr uint32_t kMsgMessageBox = MessageId("mbox");     // E -> UI
inline constexpr uint32_t kMsgRestart = MessageId("rest");        // to UI
inline constexpr uint32_t kMsgUpdate = MessageId("updt");         // E -> UI
inline constexpr uint32_t kMsgPrint = MessageId("prnt");          // E -> UI
inline constexpr uint32_t kMsgInit = MessageId("init");           // UI -> E
inline constexpr uint32_t kMsgPatchParam = MessageId("ppc");      // UI <-> E
inline constexpr uint32_t kMsgPatchParamAuto = MessageId("ppca"); // automation -> E
inline constexpr uint32_t kMsgMidiId = MessageId("CCID");         // UI -> E
inline constexpr uint32_t kMsgMetaData = MessageId("meta");       // UI -> E
inline constexpr uint32_t kMsgLearn = MessageId("lern");          // E -> UI
static_assert(kMsgPatchParam == 0x70706300u);
static_assert(kMsgPatchParamAuto == 0x70706361u);
static_assert(kMsgMessageBox == 0x6D626F78u);
static_assert(kMsgUpdate == 0x75706474u);

// Longest text, in UTF-16 units with the terminator, that ReadString accepts
// from a stream that cannot tell how many bytes it holds. Queue streams are
// bounded by their committed bytes, which is far less.
inline constexpr int32_t kMaxMessageStringUnits = 1 << 16;

// Abstract byte sink. The typed writes allocate nothing.
class my_output_stream {
public:
    virtual ~my_output_stream() = default;
    virtual void Write(const void* bytes, int32_t length) = 0;

    // Four bytes as they lie in memory: an int32, a float32 or a handle.
    template <class T>
    void WriteInt(const T& value) {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>,
                      "WriteInt writes exactly four bytes");
        Write(&value, 4);
    }
    void WriteBool(bool value);      // one byte, 0 or 1
    void WriteInt16(int16_t value);  // an enum value
    // int32 n = length + 1, then n UTF-16 units converted from Windows-1252,
    // the last one zero. A null text is written as the empty text.
    void WriteString(const char* text);
    void WriteString(std::string_view text);
};

// Counts the bytes written to it and keeps none: how many bytes a message
// will take in a queue, found without allocating.
class my_counting_output_stream : public my_output_stream {
public:
    void Write(const void*, int32_t length) override { count_ += length > 0 ? length : 0; }
    int64_t Count() const { return count_; }

private:
    int64_t count_ = 0;
};

// Abstract byte source.
class my_input_stream {
public:
    virtual ~my_input_stream() = default;
    // Reads length bytes; bytes that the source does not hold read as 0.
    // Returns how many bytes came from the source.
    virtual int32_t Read(void* bytes, int32_t length) = 0;
    // How many bytes the source can still give; the base does not know
    // (INT32_MAX).
    virtual int32_t Available() const;

    template <class T>
    void ReadInt(T& value) {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>,
                      "ReadInt reads exactly four bytes");
        unsigned char bytes[4];
        Read(bytes, 4);
        std::memcpy(&value, bytes, 4);
    }
    int32_t ReadInt();
    float ReadFloat();
    bool ReadBool();
    int16_t ReadInt16();

    // Reads int32 n, then n UTF-16 units, and gives the Windows-1252 text up
    // to the first zero unit. A count that cannot be right (negative, more
    // units than the source holds, more than kMaxMessageStringUnits) yields
    // the empty text and false: the stream is then out of step, so the bytes
    // the source holds are consumed (as reading 2n bytes would) and nothing is
    // allocated or waited for. n = 0 reads nothing more and gives the empty
    // text. The std::string form keeps the string's capacity, so a reserved
    // string lets the audio thread read texts without allocating.
    bool ReadString(std::string& text);
    bool ReadString(CString& text);
    // The same, keeping at most max_length characters of the text (the rest
    // of its units is read and dropped): a string reserved to that length
    // takes any text without allocating.
    bool ReadString(std::string& text, size_t max_length);
};

// Builds one message in a queue. The constructor writes the header; Send
// commits the message, and nothing is visible to the reader before. A message
// that did not fit is dropped whole (Send then returns false); one that is
// never sent is thrown away when the stream is destroyed. One thread builds a
// message from header to Send; another thread that starts a message on the
// same queue meanwhile has its message dropped whole.
class my_msg_que_output_stream : public my_output_stream {
public:
    // id null: no header is written.
    my_msg_que_output_stream(lock_free_fifo* queue, int32_t handle, const char* id);
    my_msg_que_output_stream(lock_free_fifo* queue, int32_t handle, uint32_t id);
    ~my_msg_que_output_stream() override;
    my_msg_que_output_stream(const my_msg_que_output_stream&) = delete;
    my_msg_que_output_stream& operator=(const my_msg_que_output_stream&) = delete;

    void Write(const void* bytes, int32_t length) override;
    // Commits the message (with the queue's commit hook). True when the
    // message went in whole.
    bool Send();

private:
    void Begin();

    lock_free_fifo* queue_;
    bool claimed_ = false;
    bool open_ = false;  // claimed and not yet sent
};

// Reads messages from a queue, never past the committed position.
class my_msg_que_input_stream : public my_input_stream {
public:
    explicit my_msg_que_input_stream(lock_free_fifo* queue) : queue_(queue) {}
    int32_t Read(void* bytes, int32_t length) override;
    int32_t Available() const override;
    lock_free_fifo* Queue() const { return queue_; }
    // Bytes this stream has taken from the queue so far.
    int64_t Consumed() const { return consumed_; }

private:
    lock_free_fifo* queue_;
    int64_t consumed_ = 0;
};
