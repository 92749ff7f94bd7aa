// patch_engine_link: the engine side of patch memory as the user-interface
// side sees it (PatchEngineLink). Made for one engine: it gives patch
// managers and patch parameters their message handles in the plug-in
// instance's handle table (so that engine-to-user-interface messages find
// them), queues their messages on the engine master's user-interface queue,
// makes the dsp_patch_manager of a container with patch memory when the
// graph is built, and gives document modules the handle of their engine
// twin.
//
// The application's order of use:
//     link = new patch_engine_link(master, &handle_table)   after the master
//     GraphBuildOptions options; options.patch_link = link;
//     CreateContainerTwin(root, master, options) ...        the build
//     DestroyDspGraph(root, twin)                           the teardown
//     delete link                                           before the master
// The link owns the dsp_patch_managers it made and deletes them (and their
// twins) when it goes; the DSP tree may already be gone then, the master
// must not.
//
// User-interface thread only.
#pragma once

#include "params/patch_messages.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CUG;
class HandleTable;
class WqAudioMaster;
class dsp_patch_manager;

class patch_engine_link : public PatchEngineLink {
public:
    patch_engine_link(WqAudioMaster* master, HandleTable* table);
    ~patch_engine_link() override;
    patch_engine_link(const patch_engine_link&) = delete;
    patch_engine_link& operator=(const patch_engine_link&) = delete;

    int32_t RegisterReceiver(PatchMessageReceiver* receiver) override;
    void UnregisterReceiver(int32_t handle) override;
    // On the master's user-interface-to-engine queue; false when it did not fit.
    bool Send(int32_t handle, uint32_t id, const std::vector<uint8_t>& payload) override;
    // The patch manager registered under the handle serves a container whose
    // twin gets a new dsp_patch_manager (container twin's patch_manager).
    void CreateDspManager(int32_t managerHandle) override;
    // The handle of the module's twin with the master (given one when it has
    // none, which is possible only while the engine does not run); 0 without
    // a twin.
    int32_t GetModuleHandle(const CDocOb* module) override;

    // Gives the module's twin the handle of a receiver, in the handle table,
    // that hands engine-to-panel messages to the module (CDocOb::OnUiMessage),
    // so that "refr", "updt" and the rest sent by the twin or its clones
    // reach it. Nothing without a twin or when the twin has a handle.
    void AddressModule(CUG* module);

    // The receiver registered under the handle; null when none.
    PatchMessageReceiver* FindReceiver(int32_t handle) const;
    const std::vector<std::unique_ptr<dsp_patch_manager>>& GetDspManagers() const { return managers_; }

private:
    class receiver_target;
    class module_target;

    WqAudioMaster* master_;
    HandleTable* table_;
    std::map<int32_t, std::unique_ptr<receiver_target>> receivers_;
    std::vector<std::unique_ptr<dsp_patch_manager>> managers_;
    std::vector<std::unique_ptr<module_target>> modules_;
};
