/*
 * Turns typed values into queue bytes and back; the typed calls end in the virtual Write or Read,
 * so a concrete stream supplies little more than the byte transport. An output stream claims the
 * queue on construction, passes bytes on while it is open, and finishes through Send or, failing
 * that, through Abandon in the destructor. The input side counts the bytes it really took, and the
 * drain loops compare that count with their budget. Values carry no type tags, so a reader must
 * use the same types in the same order as the writer.
 */
#include "engine/message_streams.h"

#include "docmodel/utilities.h"
#include "platform/cstring.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <limits>

void my_output_stream::WriteBool(bool value) {
    const uint8_t b = value ? 1 : 0;
    Write(&b, 1);
}

void my_output_stream::WriteInt16(int16_t value) { Write(&value, 2); }

void my_output_stream::WriteString(const char* text) {
    WriteString(std::string_view(text ? text : ""));
}

void my_output_stream::WriteString(std::string_view text) {
    // Converted unit by unit straight into the stream: no temporary buffer,
    // so the audio thread can write texts too.
    const int32_t length = static_cast<int32_t>(
        std::min<size_t>(text.size(), size_t(std::numeric_limits<int32_t>::max() - 1)));
    // The cap above leaves room for this + 1. "abc" gives a count of 4 and then 8 bytes of units,
    // 12 bytes in all.
    WriteInt(int32_t(length + 1));
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = Cp1252ToUtf16(static_cast<unsigned char>(text[size_t(i)]));
        Write(&unit, 2);
    }
    const char16_t zero = 0;
    Write(&zero, 2);
}

int32_t my_input_stream::Available() const { return std::numeric_limits<int32_t>::max(); }

int32_t my_input_stream::ReadInt() {
    int32_t v = 0;
    ReadInt(v);
    return v;
}

float my_input_stream::ReadFloat() {
    float v = 0.0f;
    // Picks the template with T = float, so the four bytes are copied as a bit pattern and no
    // integer is converted.
    ReadInt(v);
    return v;
}

bool my_input_stream::ReadBool() {
    uint8_t b = 0;
    Read(&b, 1);
    return b != 0;
}

int16_t my_input_stream::ReadInt16() {
    int16_t v = 0;
    Read(&v, 2);
    return v;
}

bool my_input_stream::ReadString(std::string& text) { return ReadString(text, std::string::npos); }

bool my_input_stream::ReadString(std::string& text, size_t max_length) {
    text.clear();
    const int32_t n = ReadInt();
    if (n == 0) return true;
    const int32_t available = Available();
    const bool bounded = available != std::numeric_limits<int32_t>::max();
    // Available was asked after the count was read, so it covers the units alone: with 10 bytes
    // left, n = 5 passes and n = 6 (12 bytes) is refused.
    if (n < 0 || n > kMaxMessageStringUnits || int64_t(n) * 2 > int64_t(available)) {
        // The count is corrupt: the stream is out of step. Take what the
        // source holds (that is all that reading 2n bytes could give) in
        // small pieces, without allocating.
        if (bounded) {
            unsigned char sink[256];
            int32_t left = available;
            while (left > 0) {
                const int32_t chunk = std::min<int32_t>(left, int32_t(sizeof sink));
                if (Read(sink, chunk) == 0) break;
                left -= chunk;
            }
        }
        return false;
    }
    bool ended = false;
    char16_t units[64];
    int32_t left = n;
    // Runs through all n units even after a zero unit or a full text, so the next read starts just
    // behind this text. For n = 100 the chunks are 64 and 36 units.
    while (left > 0) {
        const int32_t chunk = std::min<int32_t>(left, 64);
        Read(units, chunk * 2);
        for (int32_t i = 0; i < chunk && !ended; ++i) {
            if (units[i] == 0) ended = true;
            else if (text.size() < max_length) text.push_back(static_cast<char>(Utf16ToCp1252(units[i])));
        }
        left -= chunk;
    }
    return true;
}

bool my_input_stream::ReadString(CString& text) { return ReadString(text.str()); }

my_msg_que_output_stream::my_msg_que_output_stream(lock_free_fifo* queue, int32_t handle,
                                                   const char* id)
    : queue_(queue) {
    Begin();
    if (id != nullptr) {
        WriteInt(handle);
        WriteInt(MakeFourCC(id));
    }
}

my_msg_que_output_stream::my_msg_que_output_stream(lock_free_fifo* queue, int32_t handle,
                                                   uint32_t id)
    : queue_(queue) {
    Begin();
    WriteInt(handle);
    WriteInt(id);
}

void my_msg_que_output_stream::Begin() {
    // When the queue is null or refuses the claim, open_ stays false: later writes do nothing and
    // Send returns false.
    claimed_ = queue_ != nullptr && queue_->TryBeginMessage();
    open_ = claimed_;
}

my_msg_que_output_stream::~my_msg_que_output_stream() {
    if (open_) queue_->Abandon();
}

void my_msg_que_output_stream::Write(const void* bytes, int32_t length) {
    if (open_) queue_->Write(bytes, length);
}

bool my_msg_que_output_stream::Send() {
    if (!open_) return false;
    // Cleared before the commit, so a second Send returns false and the destructor does not
    // abandon a committed message.
    open_ = false;
    const bool whole = !queue_->MessageDropped();
    queue_->Commit();
    return whole;
}

int32_t my_msg_que_input_stream::Read(void* bytes, int32_t length) {
    const int32_t taken = queue_->Read(bytes, length);
    consumed_ += taken;
    return taken;
}

int32_t my_msg_que_input_stream::Available() const { return queue_->BytesAvailable(); }
