// A document patch built into an engine with the patch-memory link, for the
// tests of patch parameters and of the modules that drive them: a root
// container, modules added by type id, the build, probes on DSP outputs, and
// the engine-to-panel queue drained on request. Header-only, so that test
// binaries other than the engine's can use it.
#pragma once

#include "docmodel/container.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/graph_build.h"
#include "engine/handle_table.h"
#include "engine/lock_free_fifo.h"
#include "engine/msg_targets.h"
#include "engine/patch_engine_link.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace doc_patch_rig {

// A float input that records every value it is told of and the sample.
class float_probe : public ug_base {
public:
    float_probe() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new float_probe; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        plugs.Add(InterfaceObject(&value, PlugMemberType::Float, "In", DR_IN, DT_FLOAT, "", "", 0, "", nullptr));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type) override { seen.push_back({time, value}); }
    float value = 0.0f;
    std::vector<std::pair<int32_t, float>> seen;
};

// The engine's host with an engine-to-panel queue.
class ui_queue_host : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}
    dsp_to_ui_que queue{this};
};

struct DocPatch {
    explicit DocPatch(int32_t block = 64) : block_size(block) {
        master.UpdateBlockSize(block);
        master.SetSampleRate(44100.0f);
        root.reset(static_cast<CContainer*>(CDocOb::CreateByTypeId("Container")));
        root->Init(false);
    }
    ~DocPatch() {
        if (twin != nullptr) DestroyDspGraph(root.get(), twin);
        link.reset();
    }
    DocPatch(const DocPatch&) = delete;
    DocPatch& operator=(const DocPatch&) = delete;

    CUG* Add(const char* id) {
        auto* module = static_cast<CUG*>(CDocOb::CreateByTypeId(id));
        EXPECT_NE(module, nullptr) << id;
        if (module == nullptr) return nullptr;
        root->InsertChild(module);
        module->Init(false);
        return module;
    }
    CPatchManager* Memory() { return root->GetOwnPatchManager(); }
    PatchParameterFloat* ParameterOf(CUG* module, const char* plug) {
        return dynamic_cast<PatchParameterFloat*>(Memory()->FindParameterForPlug(module->FindPlugByName(plug)));
    }
    void Build() {
        link = std::make_unique<patch_engine_link>(&master, &table);
        GraphBuildOptions options;
        options.patch_link = link.get();
        twin = BuildDspGraph(root.get(), &master, options);
    }
    // A probe fed by a DSP output plug of a module (added after the build:
    // it sorts last).
    float_probe* Probe(CUG* module, const char* output) {
        auto* probe = new float_probe;
        probe->master = &master;
        probe->CreateDescribedPlugs();
        probe->AllocatePlugStorage();
        twin->AdoptModule(probe);
        ug_base::ConnectPlugs(module->GetUg()->FindPlugByName(output), probe->GetPlug(0));
        return probe;
    }
    void Start() { master.Attach(twin); }
    void Run(int blocks = 1) {
        for (int i = 0; i < blocks; ++i) master.ProcessBlock(block_size);
    }
    void ServiceUi() { DrainUiQueue(host.queue, table); }

    int32_t block_size;
    HandleTable table;
    ui_queue_host host;
    WqAudioMaster master{&host};
    std::unique_ptr<CContainer> root;
    std::unique_ptr<patch_engine_link> link;
    ug_container* twin = nullptr;
};

}  // namespace doc_patch_rig
