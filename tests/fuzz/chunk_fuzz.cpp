// Feeds arbitrary bytes to the state-chunk restore of patch memory. The
// first byte chooses a bank or a single program; the rest is the chunk. A
// restore must never throw, and one that refuses or ignores the chunk must
// leave the patch memory exactly as it was.
#include "docmodel/document_classes.h"
#include "params/generic_parameter.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A plain parameter of the container tree with a stable id.
class FuzzParameter : public generic_parameter {
public:
    FuzzParameter(const char* name, int32_t id) : name_(name), id_(id) {}
    CString GetUnitLabel() override { return CString(); }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override { return true; }
    CString GetValueText() override { return value_; }
    void SetValueText(const CString& text) override { value_ = text; }
    CString GetName() override { return name_; }
    void SetName(const CString& name) override { name_ = name; }
    int GetDatatype() override { return 1; }
    CString GetEnumList() override { return CString(); }
    CString GetTitle() override { return name_; }
    CString GetFileType() override { return CString(); }
    bool IsFilename() override { return false; }
    int32_t GetParameterId() override { return id_; }

private:
    CString name_;
    CString value_;
    int32_t id_;
};

// A panel control: one value text per program.
class FuzzControl : public FuzzParameter, public HasPatchValueTexts {
public:
    using FuzzParameter::FuzzParameter;
    CString GetPatchValueText(int32_t program) override { return values_[size_t(program) % 128]; }
    void SetPatchValueText(int32_t program, const CString& text) override { values_[size_t(program) % 128] = text; }

private:
    CString values_[128];
};

struct Memory {
    Memory() {
        static SilentSink sink;
        SetMessageBoxSink(&sink);
        RegisterDocumentClasses();
        parameters.push_back(std::make_unique<FuzzParameter>("A", 11));
        parameters.push_back(std::make_unique<FuzzControl>("B", 12));
        parameters.push_back(std::make_unique<FuzzParameter>("C", 13));
        for (auto& p : parameters) list.push_back(p.get());
        manager.Register(std::make_unique<PatchParameterEnum>(short(1)));
        manager.Register(std::make_unique<PatchParameterText>(CString("t")));
        manager.Register(std::make_unique<PatchParameterBool>(true));
        manager.Register(std::make_unique<PatchParameterFloat>(0.5f));
        manager.Register(std::make_unique<PatchParameterInt>(7));
    }
    std::vector<std::unique_ptr<generic_parameter>> parameters;
    CPatchManager::ParameterList list;
    CPatchManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Memory memory;
    if (size == 0) return 0;
    const bool singleProgram = (data[0] & 1) != 0;
    memory.manager.SetCurrentProgram(data[0] >> 1 & 0x7F);
    const std::vector<uint8_t> before = memory.manager.GetChunk(memory.list, false);
    const ChunkRestoreResult result = memory.manager.SetChunk(memory.list, data + 1, size - 1, singleProgram);
    if (result != ChunkRestoreResult::kRestored && memory.manager.GetChunk(memory.list, false) != before) std::abort();
    return 0;
}
