// Shared pieces of the container, wire, panel-object and whole-document
// tests: the module types they build documents of, writer shortcuts for
// those types, and loaders of one root object or of a whole document.
#pragma once

#include "docmodel/container.h"
#include "docmodel/doc_context.h"
#include "docmodel/document_classes.h"
#include "docmodel/line.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/panel_objects.h"
#include "docmodel/patch_document.h"
#include "docmodel/plug2.h"
#include "docmodel/small_modules.h"
#include "docmodel/ug.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3test {

using namespace docwriter;

// The documents of these tests name module types of the program's own
// catalogue (the process's module database, whose contents other tests
// check, gets no types of its own):
//   "VoltsToFloat"     In = plug 0 ("Volts In", audio input),
//                      Out = plug 3 ("Float Out", float output)
//   "PatchMemFloatIn"  Level = plug 1 ("Value", a GUI float input that is a
//                      patch parameter, 0x8400)
//   "1 Pole LP"        legacy number 58, for documents below version 79
//                      (its plugs have no descriptions in these tests)
inline constexpr const char* kModuleId = "VoltsToFloat";
inline constexpr const char* kParamModuleId = "PatchMemFloatIn";
inline constexpr const char* kOldModuleId = "1 Pole LP";
enum Pin : int16_t { kIn = 0, kOut = 3, kLevel = 1 };

class ContainerTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
    }
};

inline Module_Info* Type(const char* id) { return GetModuleDatabase().FindModule(id); }

// ---------------------------------------------------------------------------
// Writer shortcuts

inline DocObFields TypeFields(const std::string& id, int32_t version) {
    DocObFields f;
    f.typeId = id;
    // Versions 8 to 78 name the type by its legacy number.
    if (version < 79) {
        const Module_Info* type = Type(id.c_str());
        f.legacyNumber = type ? type->GetLegacyNumber() : -1;
    }
    return f;
}

// A module with the plugs In and Out, or (withLevel) a patch-parameter
// module with In, Out and Level.
struct ModuleRecordSet {
    WModule* module = nullptr;
    WPlug* in = nullptr;
    WPlug* out = nullptr;
    WPlug* level = nullptr;
};

inline ModuleRecordSet MakeModule(WriterArena& arena, const std::string& title, int32_t version,
                                  bool withLevel = false) {
    ModuleRecordSet s;
    s.module = arena.Make<WModule>();
    s.module->m.docOb = TypeFields(withLevel ? kParamModuleId : version < 79 ? kOldModuleId : kModuleId, version);
    s.module->m.title = title;
    s.in = arena.Make<WPlug>(PlugKind::Plug2);
    s.in->f.descriptorIndex = kIn;
    s.out = arena.Make<WPlug>(PlugKind::Plug2);
    s.out->f.descriptorIndex = kOut;
    s.out->f.valueText = "0";
    s.module->m.plugs = {s.in, s.out};
    if (withLevel) {
        s.level = arena.Make<WPlug>(PlugKind::Feature4);
        s.level->f.descriptorIndex = kLevel;
        s.level->f.valueText = "1";
        s.level->f.name = "Level";
        s.level->f.direction = DR_IN;
        s.level->f.datatype = DT_FLOAT;
        s.module->m.plugs.push_back(s.level);
    }
    return s;
}

// A wire from one plug record to another, listed by both plugs.
inline WLine* Wire(WriterArena& arena, WPlug* from, WPlug* to, int32_t version) {
    WLine* wire = arena.Make<WLine>();
    wire->l.docOb = TypeFields("Line", version);
    wire->l.from = from;
    wire->l.to = to;
    from->f.wires.push_back(wire);
    to->f.wires.push_back(wire);
    return wire;
}

inline WContainer* MakeContainer(WriterArena& arena, const std::string& title, int32_t version) {
    WContainer* c = arena.Make<WContainer>();
    c->c.m.docOb = TypeFields("Container", version);
    c->c.m.title = title;
    return c;
}

// ---------------------------------------------------------------------------
// Loading

// One root object read under a load context at the version; inspect sees it
// before the load commits.
struct RootLoad {
    std::unique_ptr<CObject> root;
    bool ok = false;
    int cause = -1;
    std::string error;
    CString failureText;
    uint64_t remaining = 0;
    std::vector<CLine2*> oldWires;
};

inline RootLoad LoadRoot(const std::vector<uint8_t>& bytes, int32_t version,
                         const std::function<void(CObject*)>& inspect = nullptr) {
    RootLoad result;
    ArchiveReader reader(bytes);
    DocumentLoadContext context(version);
    context.AttachTo(reader.ar());
    try {
        CObject* root = reader.ar().ReadObject(nullptr);
        result.remaining = reader.remaining();
        if (inspect) inspect(root);
        context.Commit(reader.ar(), dynamic_cast<DocLoadTracked*>(root));
        result.root.reset(root);
        result.oldWires = context.OldWires();
        result.ok = true;
    } catch (const CException& e) {
        if (auto* a = dynamic_cast<const CArchiveException*>(&e)) result.cause = a->m_cause;
        result.error = e.what();
    }
    result.failureText = context.GetFailureText();
    return result;
}

template <class T>
T* As(const RootLoad& load) {
    return dynamic_cast<T*>(load.root.get());
}

// The children of a container, in list order.
inline std::vector<CDocOb*> Children(CContainer* c) {
    std::vector<CDocOb*> out;
    it_doc_ob it(c);
    for (it.First(); !it.IsDone(); it.Next()) out.push_back(it.Current());
    return out;
}

inline CUG* ChildModule(CContainer* c, const char* title) {
    for (CDocOb* child : Children(c))
        if (auto* m = dynamic_cast<CUG*>(child); m && m->GetTitle() == title) return m;
    return nullptr;
}

inline std::vector<CLine2*> ChildWires(CContainer* c) {
    std::vector<CLine2*> out;
    for (CDocOb* child : Children(c))
        if (auto* w = dynamic_cast<CLine2*>(child)) out.push_back(w);
    return out;
}

inline CPlug2* PlugOf(CUG* module, int16_t index) {
    for (POSITION p = module->GetPlugList().GetHeadPosition(); p;) {
        CPlug2* plug = module->GetPlugList().GetNext(p);
        if (plug->GetDescriptorIndex() == index) return plug;
    }
    return nullptr;
}

// A document host that records what the tree asks of it.
class RecordingDocument : public DocumentHost, public DocumentIdentity {
public:
    void RequestView(CDocOb* object, int viewKind, const CString&, int) override {
        views.push_back({object, viewKind});
    }
    void SetModifiedFlag(bool modified) override { modified ? ++modifiedCalls : 0; }
    bool IsSoundRunning() override { return soundRunning; }
    void StopSound() override {
        ++stops;
        soundRunning = false;
    }
    void StartSound() override {
        ++starts;
        soundRunning = true;
    }
    CString GetUniqueIdText() override { return uniqueId; }

    std::vector<std::pair<CDocOb*, int>> views;
    int modifiedCalls = 0;
    int stops = 0, starts = 0;
    bool soundRunning = false;
    CString uniqueId = "WQab";
};

}  // namespace d3test
