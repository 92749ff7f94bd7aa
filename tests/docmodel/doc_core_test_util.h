// Shared pieces of the document-core tests: the gtest environment that
// installs the document side's hooks and classes, the module types the tests
// build modules of, and a loader that reads one root object under a load
// context.
#pragma once

#include "docmodel/container.h"
#include "docmodel/doc_context.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "platform/exceptions.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace doccore {

// Plug indexes of the test module type.
enum TestPin : int {
    kAudioIn, kFloatIn, kEnumAB, kEnumABValues, kEnumABC, kEnumAny, kGuiFloat, kSpare,
    kAudioOut, kFloatOut, kEnumOut, kMidiIn, kAuto, kFile, kBoundary, kGuiFloatOut, kStoredOut, kTestPinCount
};

inline constexpr const char* kTestModuleId = "D1 Test Module";
inline constexpr const char* kTestIoId = "D1 Test IO";
inline constexpr const char* kTestContainerId = "D1 Test Container";
inline constexpr const char* kEmptyModuleId = "D1 Empty Module";

inline constexpr PinRecord kTestPins[] = {
    {u"Audio In", DR_IN, DT_AUDIO, u"0", nullptr, 0},
    {u"Float In", DR_IN, DT_FLOAT, u"2.5", nullptr, 0},
    {u"Enum AB", DR_IN, DT_ENUM, u"0", u"A,B", 0},
    {u"Enum AB Values", DR_IN, DT_ENUM, u"0", u"A=0,B=1", 0},
    {u"Enum ABC", DR_IN, DT_ENUM, u"0", u"A,B,C", 0},
    {u"Enum Any", DR_IN, DT_ENUM, u"0", u"A,B,C", PF_ENUM_ANY_LIST},
    {u"Gui Float", DR_IN, DT_FLOAT, u"1", nullptr, PF_GUI},
    {u"Spare", DR_IN, DT_AUDIO, u"0", nullptr, PF_AUTO_DUPLICATE | PF_NAMEABLE},
    {u"Audio Out", DR_OUT, DT_AUDIO, u"0", nullptr, 0},
    {u"Float Out", DR_OUT, DT_FLOAT, u"0", nullptr, 0},
    {u"Enum Out", DR_OUT, DT_ENUM, u"0", nullptr, 0},
    {u"Midi In", DR_IN, DT_MIDI, nullptr, nullptr, 0},
    {u"Auto", DR_IN, DT_ENUM, u"0", u"{AUTO}", 0},
    {u"File", DR_PARAMETER, DT_TEXT, u"a.wav", u"wav", PF_FILE_NAME},
    {u"Boundary", DR_CONTAINER_IO, DT_AUDIO, nullptr, nullptr, PF_AUTO_DUPLICATE},
    {u"Gui Float Out", DR_OUT, DT_FLOAT, u"0", nullptr, PF_GUI},
    {u"Stored Out", DR_OUT, DT_FLOAT, u"9", nullptr, PF_STORED_OUTPUT | PF_NAMEABLE},
};
static_assert(std::size(kTestPins) == kTestPinCount);

inline constexpr PinRecord kIoPins[] = {
    {u"Spare", DR_CONTAINER_IO, DT_AUDIO, nullptr, nullptr, PF_AUTO_DUPLICATE},
};

// The test types stay out of the process's module database (whose
// contents other tests check): modules of them are made directly.
inline Module_Info* TestModuleType() {
    static Module_Info type(ModuleRecord{0, kTestModuleId, 0, 0, &CUG::Create, nullptr,
                                         MF_PANEL_VIEW | MF_STRUCTURE_VIEW, kTestPins, kTestPinCount});
    return &type;
}
inline Module_Info* TestIoType() {
    static Module_Info type(
        ModuleRecord{0, kTestIoId, 0, 0, &CUG::Create, nullptr, MF_IO_MODULE | MF_STRUCTURE_VIEW, kIoPins, 1});
    return &type;
}
inline Module_Info* TestContainerType() {
    static Module_Info type(ModuleRecord{0, kTestContainerId, 0, 0, nullptr, nullptr, MF_STRUCTURE_VIEW, kIoPins, 1});
    return &type;
}
inline Module_Info* EmptyModuleType() {
    static Module_Info type(ModuleRecord{0, kEmptyModuleId, 0, 0, &CUG::Create, nullptr, 0, nullptr, 0});
    return &type;
}

class DocCoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
    }
};


// One root object read under a load context.
struct LoadResult {
    std::unique_ptr<CObject> root;  // set when the load was committed
    bool ok = false;
    int cause = -1;         // the archive error's cause when it failed
    std::string error;      // its text
    CString failureText;    // the context's failure text
    uint64_t remaining = 0; // bytes left after the root was read
};

// Reads one object of the class (any class when null) at the version, lets
// inspect look at it before the load commits, then commits.
inline LoadResult LoadRoot(const std::vector<uint8_t>& bytes, int32_t version,
                           const CRuntimeClass* requested = nullptr,
                           const std::function<void(CObject*)>& inspect = nullptr) {
    LoadResult result;
    ArchiveReader reader(bytes);
    DocumentLoadContext context(version);
    context.AttachTo(reader.ar());
    try {
        CObject* root = reader.ar().ReadObject(requested);
        result.remaining = reader.remaining();
        if (inspect) inspect(root);
        context.Commit(reader.ar(), dynamic_cast<DocLoadTracked*>(root));
        result.root.reset(root);
        result.ok = true;
    } catch (const CArchiveException& e) {
        result.cause = e.m_cause;
        result.error = e.what();
    }
    result.failureText = context.GetFailureText();
    return result;
}

// A container with a fake document that records what modules ask of it.
class FakeDocument : public DocumentHost {
public:
    void SetModifiedFlag(bool modified) override { modifiedCalls += modified ? 1 : 0; }
    bool IsSoundRunning() override { return soundRunning; }
    void StopSound() override { ++stops; soundRunning = false; }
    void StartSound() override { ++starts; soundRunning = true; }
    void ShowHelpFile(const CString& fileName, int) override { helpFiles.push_back(fileName.GetString()); }
    int modifiedCalls = 0;
    int stops = 0;
    int starts = 0;
    bool soundRunning = false;
    std::vector<std::string> helpFiles;
};

// Records the notifications of a subject.
class NotificationLog : public Notifiable {
public:
    explicit NotificationLog(Notifier* subject) : subject_(subject) { subject_->Attach(this); }
    ~NotificationLog() override {
        if (subject_) subject_->Detach(this);
    }
    void OnNotify(Notifier*, int id, void* arg) override {
        ids.push_back(id);
        args.push_back(arg);
        if (id == kNotifySubjectDestroyed) {
            subject_->Detach(this);
            subject_ = nullptr;
        }
    }
    int Count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
    std::vector<void*> args;

private:
    Notifier* subject_;
};

// A root container of the test container type with modules of the test type.
struct TestPatch {
    TestPatch() : root(new CContainer(TestContainerType())) { root->SetDocument(&document); }
    ~TestPatch() { delete root; }
    CUG* AddModule(Module_Info* type = TestModuleType(), CContainer* parent = nullptr) {
        auto* module = new CUG(type);
        (parent ? parent : root)->InsertChild(module);
        module->Init(false);
        return module;
    }
    CContainer* AddContainer(CContainer* parent = nullptr) {
        auto* container = new CContainer(TestContainerType());
        (parent ? parent : root)->InsertChild(container);
        return container;
    }
    FakeDocument document;
    CContainer* root;
};

inline int CountPlugsNamed(CUG* module, const char* name) {
    int n = 0;
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;)
        if (module->GetPlugList().GetNext(pos)->GetName() == name) ++n;
    return n;
}

}  // namespace doccore

namespace doccore {

// The first plug made for that description of the module's type.
inline CPlug2* PlugAt(CUG* module, int pin) {
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = module->GetPlugList().GetNext(pos);
        if (plug->GetDescriptorIndex() == pin) return plug;
    }
    return nullptr;
}

}  // namespace doccore
