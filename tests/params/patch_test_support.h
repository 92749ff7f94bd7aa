// Test doubles of the patch memory tests: an engine link that records what
// is sent, parameters of a container tree (plain ones and panel controls
// with a value per program), and helpers that read a document form through
// a load context of a given version.
#pragma once

#include "docmodel/doc_context.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "tests/params/params_test_support.h"
#include "tests/support/archive_bytes.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace patch_test {

struct SentMessage {
    int32_t handle;
    uint32_t id;
    std::vector<uint8_t> payload;
};

class RecordingLink : public PatchEngineLink {
public:
    int32_t RegisterReceiver(PatchMessageReceiver* receiver) override {
        receivers[next] = receiver;
        return next++;
    }
    void UnregisterReceiver(int32_t handle) override { receivers.erase(handle); }
    bool Send(int32_t handle, uint32_t id, const std::vector<uint8_t>& payload) override {
        sent.push_back({handle, id, payload});
        return true;
    }
    void CreateDspManager(int32_t managerHandle) override { managers.push_back(managerHandle); }
    int32_t GetModuleHandle(const CDocOb*) override { return 777; }

    // Delivers an engine message to the receiver registered under the handle.
    void Deliver(int32_t handle, uint32_t id, const std::vector<uint8_t>& payload) {
        PatchMessageBufferReader reader(payload);
        receivers.at(handle)->OnPatchMessage(id, reader);
    }

    int32_t next = 100;
    std::map<int32_t, PatchMessageReceiver*> receivers;
    std::vector<SentMessage> sent;
    std::vector<int32_t> managers;
};

// A listed parameter of the container tree with a stable id.
class ListedParameter : public params_test::TestParameter {
public:
    ListedParameter(int32_t id, CString name, CString value)
        : TestParameter(8, std::move(value)), parameterId(id) {
        this->name = std::move(name);
    }
    int32_t GetParameterId() override { return parameterId; }
    int32_t parameterId;
};

// A panel control: one value text per program.
class PerProgramParameter : public ListedParameter, public HasPatchValueTexts {
public:
    PerProgramParameter(int32_t id, CString name, CString value) : ListedParameter(id, std::move(name), value) {
        texts.fill(value);
    }
    CString GetPatchValueText(int32_t program) override { return texts.at(size_t(program)); }
    void SetPatchValueText(int32_t program, const CString& text) override {
        ++setPatchTextCalls;
        texts.at(size_t(program)) = text;
    }
    std::array<CString, 128> texts;
    int setPatchTextCalls = 0;
};

// Little-endian bytes of a float, for payload checks.
inline std::vector<uint8_t> FloatBytes(float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return {b[0], b[1], b[2], b[3]};
}

// Reads something through a loading archive with a load context of that
// version attached; returns the bytes left unread.
template <class Fn>
uint64_t ReadAtVersion(const std::vector<uint8_t>& bytes, int32_t version, Fn&& read) {
    ArchiveReader reader(bytes);
    DocumentLoadContext context(version);
    context.AttachTo(reader.ar());
    read(reader.ar());
    DocumentLoadContext::DetachFrom(reader.ar());
    return reader.remaining();
}

}  // namespace patch_test
