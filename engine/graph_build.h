// The graph build: a document tree (CContainer root) becomes its DSP twin.
// Every enabled module gets a ug_base made by its type's DSP factory, with
// DSP plugs made from its document plugs; each container places its
// children's twins in voice lists, wires them along the document's wires
// (the automatic adders come from ug_base::ConnectPlugs), hooks the MIDI
// automation and sets each twin's patch container. Finalising takes the
// boundaries out, sorts (feedback loops: WqException code 1) and prepares
// the voices. Two note-source containers nested one in the other stop the
// build with WqException code 2.
//
// The engine owns the DSP tree; the document keeps non-owning links. After
// a failed build (or when the engine stops) DestroyDspGraph deletes the
// tree and clears every link.
//
// User-interface thread only, engine stopped.
#pragma once

#include <cstdint>

class CContainer;
class CPlug2;
class CUG;
class PatchEngineLink;
class WqAudioMaster;
class ug_base;
class ug_container;

struct GraphBuildOptions {
    // The link through which containers with patch memory get their DSP
    // patch managers; null: none are made.
    PatchEngineLink* patch_link = nullptr;
};

// CUG::CreateUg: null for a disabled module or a type without DSP object;
// otherwise the twin, with the master, its plugs and the document links.
ug_base* CreateModuleTwin(CUG* module, WqAudioMaster* master);
// Engine-to-panel messages of the module's twin (and its clones) reach the
// module: the twin is registered with the master under the handle of a
// receiver for the module in the link's handle table. Nothing without a
// patch_engine_link or a twin, or when the twin has a handle already.
void AddressModule(CUG* module, const GraphBuildOptions& options);
// After the engine opened: every panel control (CControl) below the
// container hands its values to its twin (CControl::OnUgCreated).
void AnnounceControlValues(CContainer* container);
// CUG::BuildDsp for a module that is not a container.
void BuildModuleDsp(CUG* module, ug_container* voices, ug_container* patch_container);
// CContainer::CreateUg: the container's twin with its whole subtree built.
ug_container* CreateContainerTwin(CContainer* container, WqAudioMaster* master,
                                  const GraphBuildOptions& options = {});
// CContainer::BuildChildren.
void BuildContainerChildren(CContainer* container, ug_container* voices, ug_container* patch_container,
                            const GraphBuildOptions& options = {});
// CContainer::FinaliseUgContainer: DisconnectIo, SortModules, PrepareVoices
// on the container's twin (nothing without one).
void FinaliseUgContainer(CContainer* container);

// The application's calling order: CreateContainerTwin on the root, then
// FinaliseUgContainer. Throws WqException; on a throw the partly built tree
// has already been deleted and every link cleared, and nothing was opened.
ug_container* BuildDspGraph(CContainer* root, WqAudioMaster* master, const GraphBuildOptions& options = {});
// Deletes the tree (null: nothing), clears the document's links and the
// patch managers' engine links.
void DestroyDspGraph(CContainer* root, ug_container* twin);

// Host port queries of the main module.
// Plugs of the direction (DR_IN or DR_OUT) with datatype audio, not
// counting spare plugs without wires.
int32_t CountAudioPlugs(CUG* module, int32_t direction);
// The first MIDI input (output) plug in list order that is not a spare
// without wires; null when none.
CPlug2* FindMidiInputPlug(CUG* module);
CPlug2* FindMidiOutputPlug(CUG* module);

// Installs the document model's twin operations (UgTwinServices).
void InstallGraphBuildHooks();

