#include "engine/graph_build.h"

#include "docmodel/container.h"
#include "docmodel/control.h"
#include "docmodel/interface_object.h"
#include "docmodel/line.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "engine/message_streams.h"
#include "engine/patch_engine_link.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_control.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "params/patch_manager.h"

#include <mutex>

namespace {

// The DSP plug of a document plug: position among the plugs with a DSP
// counterpart (CUG::GetDspPlugIndex).
UPlug* DspPlugOf(CUG* module, CPlug2* plug) { return module != nullptr ? module->GetUPlugOf(plug) : nullptr; }

// The twin's plugs, one per document plug with a counterpart, in document
// order. A plug takes the twin's own description at the document plug's
// descriptor index (so that it binds the twin's members); a boundary plug,
// whose direction and datatype are its own, and a plug without a
// description are made from direction and datatype.
void CreatePlugsFromDocument(ug_base* twin, CUG* module) {
    InterfaceObjectArray descriptions;
    twin->DescribePlugs(descriptions);
    std::vector<bool> used(static_cast<size_t>(descriptions.GetSize()), false);
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = module->GetPlugList().GetNext(pos);
        if (module->GetDspPlugIndex(plug) < 0) continue;
        const int32_t index = plug->GetDescriptorIndex();
        const int32_t direction = plug->GetDirection();
        const int32_t datatype = plug->GetDatatype();
        UPlug* made = nullptr;
        if (index >= 0 && index < descriptions.GetSize()) {
            const InterfaceObject& d = descriptions[index];
            if (d.GetDirection() == direction && d.GetDatatype() == datatype) {
                // A description's member binds one plug only: the repeats of
                // a spare get storage of their own.
                if (!used[static_cast<size_t>(index)]) {
                    made = new UPlug(twin, d);
                    used[static_cast<size_t>(index)] = true;
                } else {
                    made = new UPlug(twin, direction, datatype);
                    made->name = d.GetName();
                }
            }
        }
        if (made == nullptr) made = new UPlug(twin, direction, datatype);
        if (made->name.IsEmpty()) made->name = plug->GetName();
        twin->AppendPlug(made);
        // A module whose plugs come from its record's pin table binds them
        // to its members itself.
        twin->BindPlugVariable(index, made);
        if (made->datatype != DT_AUDIO) made->AllocateStorage();
    }
    twin->PrepareAudioPlugs();
}

ug_container* TwinAsContainer(CUG* module) {
    return module != nullptr ? dynamic_cast<ug_container*>(module->GetUg()) : nullptr;
}

// The wire's destination decides whether a DSP connection is made: a
// boundary plug only passes it on when its other side reaches an enabled
// module.
bool DestinationTakesWire(CPlug2* to) {
    CPlug2* linked = to->GetLinkedPlug();
    return linked == nullptr || linked->CountActiveWires() > 0;
}

void ConnectChildren(CContainer* container) {
    for (POSITION p = container->GetFirstUGPosition(); p;) {
        CUG* module = container->GetNextUG(p);
        if (module->GetUg() == nullptr) continue;
        for (POSITION q = module->GetPlugList().GetHeadPosition(); q;) {
            CPlug2* plug = module->GetPlugList().GetNext(q);
            if (plug->GetDirection() != DR_OUT || plug->IsGuiPlug()) continue;
            for (POSITION w = plug->GetWires().GetHeadPosition(); w;) {
                CLine2* wire = plug->GetWires().GetNext(w);
                if (wire->GetFrom() != plug) continue;
                CPlug2* to = wire->GetTo();
                CUG* destination = to != nullptr ? to->GetOwner() : nullptr;
                if (destination == nullptr || destination->GetUg() == nullptr) continue;
                if (!DestinationTakesWire(to)) continue;
                ug_base::ConnectPlugs(DspPlugOf(module, plug), DspPlugOf(destination, to));
            }
        }
    }
}

void ConnectByName(ug_base* from, const char* from_name, ug_base* to, const char* to_name) {
    if (from == nullptr || to == nullptr) return;
    UPlug* a = from->FindPlugByName(from_name);
    UPlug* b = to->FindPlugByName(to_name);
    if (a != nullptr && b != nullptr) ug_base::ConnectPlugs(a, b);
}

// The MIDI automator of the container (its source's "Hidden Output" and its
// sink's, the output module's, "Hidden Input") reaches the controls and the
// patch-parameter setter and watcher of the first voice. These wires only
// order the modules: the automator runs before what it drives, the output
// module after what it sends for.
void HookMidiAutomation(ug_container* twin, ug_container* voices) {
    ug_base* source = twin->midi_automator;
    ug_base* sink = twin->midi_automator_out;
    if (sink == nullptr || voices == nullptr) return;
    Voice* first = voices->GetVoice(0);
    if (first == nullptr) return;
    const std::vector<ug_base*> modules = first->GetModules();
    for (ug_base* m : modules) {
        if (m == sink || m == source) continue;
        if (auto* control = dynamic_cast<ug_control*>(m)) {
            if (control->document_object != nullptr && control->document_object->WantsMidiAutomation() &&
                control->GetControllerId() >= 0) {
                ConnectByName(source, "Hidden Output", control, "MIDI In");
                ConnectByName(control, "MIDI Out", sink, "Hidden Input");
            }
        }
        if (m->flags & UGF_PATCH_PARAM_SETTER) ConnectByName(source, "Hidden Output", m, "MIDI In");
        if (m->flags & UGF_PATCH_PARAM_WATCHER) ConnectByName(m, "MIDI Out", sink, "Hidden Input");
    }
}

// The nesting rule: no note-source container below another one.
void CheckNesting(CContainer* container, CContainer* child) {
    if (child->FindNonNestableChild() == nullptr) return;
    for (CContainer* c = container; c != nullptr; c = c->GetParent()) {
        if (c->FindNonNestableChild() != nullptr) throw WqException(WqException::kForbiddenNesting, container, nullptr);
    }
}

}  // namespace

void AddressModule(CUG* module, const GraphBuildOptions& options) {
    if (auto* link = dynamic_cast<patch_engine_link*>(options.patch_link)) link->AddressModule(module);
}

void AnnounceControlValues(CContainer* container) {
    if (container == nullptr) return;
    for (POSITION p = container->GetFirstUGPosition(); p;) {
        CUG* child = container->GetNextUG(p);
        if (auto* sub = dynamic_cast<CContainer*>(child)) {
            AnnounceControlValues(sub);
        } else if (auto* control = dynamic_cast<CControl*>(child)) {
            control->OnUgCreated();
        }
    }
}

ug_base* CreateModuleTwin(CUG* module, WqAudioMaster* master) {
    if (module == nullptr) return nullptr;
    module->SetRefreshPending(false);
    if (module->IsDisabled()) return nullptr;
    Module_Info* type = module->GetType();
    ug_base* twin = type != nullptr ? type->CreateDspObject() : nullptr;
    module->SetUg(twin);
    if (twin == nullptr) return nullptr;
    twin->master = master;
    twin->document_object = module;
    CreatePlugsFromDocument(twin, module);
    return twin;
}

void BuildModuleDsp(CUG* module, ug_container* voices, ug_container* patch_container) {
    ug_base* twin = module->CreateUg();
    if (twin == nullptr) twin = CreateModuleTwin(module, voices != nullptr ? voices->master : nullptr);
    if (twin == nullptr) return;
    // A document module with two DSP modules ("Feedback Delay", "MIDI
    // Automator") makes its second one, or is refused where it may not stand.
    if (!twin->BuildPartner(module, voices, patch_container)) {
        module->SetUg(nullptr);
        delete twin;
        return;
    }
    if (voices != nullptr) voices->AdoptModule(twin);
    if (module->GetTypeFlags() & MF_IO_MODULE) {
        for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;) {
            CPlug2* plug = module->GetPlugList().GetNext(pos);
            if (plug->IsGuiPlug()) continue;
            CPlug2* linked = plug->GetLinkedPlug();
            if (linked == nullptr) continue;
            UPlug* inner = DspPlugOf(module, plug);
            UPlug* outer = DspPlugOf(linked->GetOwner(), linked);
            if (inner == nullptr || outer == nullptr) continue;
            inner->proxy = outer;
            outer->proxy = inner;
        }
    }
    twin->program_container = patch_container;
    twin->ApplyDocumentDefaults();
}

ug_container* CreateContainerTwin(CContainer* container, WqAudioMaster* master, const GraphBuildOptions& options) {
    ug_base* made = CreateModuleTwin(container, master);
    auto* twin = dynamic_cast<ug_container*>(made);
    if (made != nullptr && twin == nullptr) {
        // A container type whose factory gives no container: no twin.
        delete made;
        container->SetUg(nullptr);
        return nullptr;
    }
    if (twin != nullptr) {
        AddressModule(container, options);
        BuildContainerChildren(container, twin, twin, options);
        twin->ApplyDocumentDefaults();
    }
    return twin;
}

void BuildContainerChildren(CContainer* container, ug_container* voices, ug_container* patch_container,
                            const GraphBuildOptions& options) {
    ug_container* own = TwinAsContainer(container);
    if (container->OwnsProgramChanges() && own != nullptr) {
        patch_container = own;
        own->program_container = own;
    }
    WqAudioMaster* master = voices != nullptr ? voices->master : nullptr;

    for (POSITION p = container->GetFirstUGPosition(); p;) {
        CUG* child = container->GetNextUG(p);
        auto* sub = dynamic_cast<CContainer*>(child);
        if (sub == nullptr) {
            BuildModuleDsp(child, voices, patch_container);
            AddressModule(child, options);
            continue;
        }
        ug_base* made = CreateModuleTwin(sub, master);
        auto* sub_twin = dynamic_cast<ug_container*>(made);
        if (sub_twin == nullptr) {
            delete made;
            sub->SetUg(nullptr);
            continue;
        }
        if (voices != nullptr) voices->AdoptModule(sub_twin);
        AddressModule(sub, options);
        sub_twin->program_container = patch_container;
        BuildContainerChildren(sub, sub->ShareParentVoices() ? voices : sub_twin, patch_container, options);
        sub_twin->ApplyDocumentDefaults();
        CheckNesting(container, sub);
    }

    ConnectChildren(container);
    if (own != nullptr) HookMidiAutomation(own, voices);

    if (CPatchManager* manager = container->GetOwnPatchManager()) {
        if (options.patch_link != nullptr) manager->CreateDspManager(options.patch_link);
    }
}

void FinaliseUgContainer(CContainer* container) {
    ug_container* twin = TwinAsContainer(container);
    if (twin == nullptr) return;
    twin->DisconnectIo();
    twin->SortModules();
    twin->PrepareVoices();
}

ug_container* BuildDspGraph(CContainer* root, WqAudioMaster* master, const GraphBuildOptions& options) {
    try {
        ug_container* twin = CreateContainerTwin(root, master, options);
        FinaliseUgContainer(root);
        return twin;
    } catch (...) {
        DestroyDspGraph(root, TwinAsContainer(root));
        throw;
    }
}

namespace {

// The engine side of patch memory goes with the engine: every patch manager
// of the tree forgets the link it was built with.
void ReleaseEngineLinks(CContainer* container) {
    if (CPatchManager* manager = container->GetOwnPatchManager()) {
        if (manager->GetEngineLink() != nullptr) manager->SetEngineLink(nullptr);
    }
    for (POSITION p = container->GetFirstUGPosition(); p;) {
        if (auto* sub = dynamic_cast<CContainer*>(container->GetNextUG(p))) ReleaseEngineLinks(sub);
    }
}

}  // namespace

void DestroyDspGraph(CContainer* root, ug_container* twin) {
    if (root != nullptr) {
        root->ClearUg();
        ReleaseEngineLinks(root);
    }
    delete twin;
}

int32_t CountAudioPlugs(CUG* module, int32_t direction) {
    int32_t count = 0;
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = module->GetPlugList().GetNext(pos);
        if (plug->GetDirection() == direction && plug->GetDatatype() == DT_AUDIO && !plug->IsUnusedSpare()) ++count;
    }
    return count;
}

namespace {

CPlug2* FindMidiPlug(CUG* module, int32_t direction) {
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = module->GetPlugList().GetNext(pos);
        if (plug->GetDirection() == direction && plug->GetDatatype() == DT_MIDI && !plug->IsUnusedSpare()) return plug;
    }
    return nullptr;
}

}  // namespace

CPlug2* FindMidiInputPlug(CUG* module) { return FindMidiPlug(module, DR_IN); }
CPlug2* FindMidiOutputPlug(CUG* module) { return FindMidiPlug(module, DR_OUT); }

static void InstallTwinServices() {
    UgTwinServices s;
    s.getPlug = [](ug_base* twin, int32_t index) { return twin->GetPlug(index); };
    s.setPlugDefaultFromText = [](UPlug* plug, const CString& text) { plug->SetDefaultFromText(text); };
    s.sendNotify = [](ug_base* twin, int32_t message, int32_t argument) { twin->SendNotify(message, argument); };
    // Clones share their primary's handle: one message reaches them all
    // (WqAudioMaster::OnNotifyMessage).
    s.sendNotifyToClones = [](ug_base* twin, int32_t message, int32_t argument) { twin->SendNotify(message, argument); };
    s.getTitleInfo = [](ug_base* twin, int32_t* sortOrder, int32_t* voice, uint32_t* flags) {
        if (sortOrder) *sortOrder = twin->sort_order;
        if (voice) *voice = twin->voice_id;
        if (flags) *flags = twin->flags;
    };
    s.clearModuleLink = [](ug_base* twin) { twin->document_object = nullptr; };
    s.sendMessage = [](ug_base* twin, uint32_t id, const void* payload, int32_t length) {
        WqAudioMaster* master = twin->master;
        if (master == nullptr) return false;
        master->EnsureHandle(twin);
        if (twin->handle == 0) return false;
        my_msg_que_output_stream out(&master->GetGuiQueue(), twin->handle, id);
        if (length > 0) out.Write(payload, length);
        return out.Send();
    };
    s.readControlValue = [](my_input_stream* stream, int32_t* program, CString* text) {
        *program = stream->ReadInt();
        std::string read;
        if (!stream->ReadString(read, static_cast<size_t>(kPlugTextCapacity))) return false;
        *text = CString(read);
        return true;
    };
    SetUgTwinServices(s);
}

void InstallGraphBuildHooks() {
    // Once per process: later calls (every instance's start-up) must not
    // rewrite hooks that another instance's engine is reading.
    static std::once_flag installed;
    std::call_once(installed, &InstallTwinServices);
}
