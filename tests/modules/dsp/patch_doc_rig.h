// Patches written with the test-side document writer, loaded, built into an
// engine and played: a root container holding the modules a test adds (each
// plug stored with its descriptor index and value text, wires between
// them), probes that record audio outputs sample by sample, and scripted
// sources joined to inputs after the build (they sum with what the document
// feeds there). Messages go through the engine's own queues.
#pragma once

#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_info.h"
#include "docmodel/patch_document.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "platform/message_box.h"
#include "tests/engine/support/doc_patch_rig.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace patch_doc_rig {

// A root container under construction.
class PatchWriter {
public:
    PatchWriter() : sketch_(arena_, "Root") {}

    docwriter::WModule* Add(const char* typeId, const std::string& title, const char* className = nullptr) {
        return sketch_.AddModule(typeId, title, className);
    }
    docwriter::WPlug* Plug(docwriter::WModule* module, int16_t index, const std::string& valueText) {
        return sketch_.AddPlug(module, index, valueText);
    }
    void Wire(docwriter::WPlug* from, docwriter::WPlug* to) { sketch_.Wire(from, to); }

    std::vector<uint8_t> Write() {
        sketch_.Finish();
        docwriter::DocumentFields d;
        d.root = sketch_.container;
        return docwriter::WriteDocument(d);
    }

private:
    docwriter::WriterArena arena_;
    docwriter::ContainerSketch sketch_;
};

// Records an audio input by sample time.
class audio_probe : public ug_base {
public:
    audio_probe() { SetRoutine(&audio_probe::Copy); }
    ug_base* Create() override { return new audio_probe; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type state) override {
        if (announcements.size() < announcements.capacity()) announcements.push_back({time, state});
    }
    void Copy(int start, int count) {
        for (int k = 0; k < count; ++k) {
            const auto t = static_cast<size_t>(static_cast<uint32_t>(clock)) + static_cast<size_t>(k);
            if (t < samples.size()) samples[t] = in != nullptr ? in[start + k] : 0.0f;
        }
    }
    struct Announcement {
        int32_t time;
        state_type state;
    };
    float* in = nullptr;
    std::vector<float> samples;
    std::vector<Announcement> announcements;
};

// A loaded patch, built and played.
class PlayedPatch {
public:
    explicit PlayedPatch(const std::vector<uint8_t>& bytes, int32_t block = 64, float rate = 44100.0f)
        : patch(block) {
        // The document hooks are installed by the binary's environment,
        // before the module database is first used.
        DefaultMessageBoxSink().SetEcho(false);
        patch.master.SetSampleRate(rate);
        LoadedPatchDocument document;
        const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
        loaded = result.ok();
        EXPECT_TRUE(loaded) << result.failureText.GetString();
        if (!loaded) return;
        patch.root = std::move(document.root);
        patch.Build();
    }

    // The document module of that title (or, failing that, of that type)
    // among the root's children.
    CUG* Module(const std::string& title) {
        for (POSITION p = patch.root->GetFirstUGPosition(); p;) {
            CUG* m = patch.root->GetNextUG(p);
            if (std::string(m->GetTitle().GetString()) == title) return m;
        }
        for (POSITION p = patch.root->GetFirstUGPosition(); p;) {
            CUG* m = patch.root->GetNextUG(p);
            if (m->GetType() != nullptr && std::string(m->GetType()->GetId().GetString()) == title) return m;
        }
        std::string titles;
        for (POSITION p = patch.root->GetFirstUGPosition(); p;) titles += std::string(" '") + patch.root->GetNextUG(p)->GetTitle().GetString() + "'";
        ADD_FAILURE() << "no module " << title << " among" << titles;
        return nullptr;
    }
    ug_base* Twin(const std::string& title) {
        CUG* m = Module(title);
        return m != nullptr ? m->GetUg() : nullptr;
    }

    // A probe on the twin's output plug (by DSP plug index), recording
    // `samples` samples.
    audio_probe* Probe(const std::string& title, int32_t plug, size_t samples) {
        auto* probe = new audio_probe;
        probe->master = &patch.master;
        probe->CreateDescribedPlugs();
        probe->AllocatePlugStorage();
        probe->PrepareAudioPlugs();
        probe->samples.assign(samples, 0.0f);
        probe->announcements.reserve(1024);
        patch.twin->AdoptModule(probe);
        ug_base* twin = Twin(title);
        EXPECT_NE(twin, nullptr);
        if (twin != nullptr) {
            EXPECT_NE(ug_base::ConnectPlugs(twin->GetPlug(plug), probe->GetPlug(0)), nullptr);
        }
        return probe;
    }

    // A scripted source (one output per call) joined to the twin's input
    // plug; its settings are those of module_rig::ScriptedSource.
    // Returns the source output's number (module_rig::Change::output).
    int Drive(const std::string& title, int32_t plug, int32_t datatype = DT_AUDIO, float value = 0.0f) {
        if (source == nullptr) source = new module_rig::ScriptedSource;
        driven.push_back({title, plug});
        return source->AddOutput(datatype, value);
    }
    module_rig::Setting& SettingOf(int output) { return source->SettingOf(output); }
    void ChangeAt(int32_t time, int output, module_rig::Setting setting) {
        source->changes.push_back({time, output, std::move(setting)});
    }

    // Joins the scripted source (if any) and opens the engine.
    void Start() {
        if (source != nullptr) {
            source->master = &patch.master;
            source->sort_order = 1000;
            source->CreateDescribedPlugs();
            source->AllocatePlugStorage();
            source->PrepareAudioPlugs();
            source->LoadVariables();
            patch.twin->AdoptModule(source);
            for (size_t i = 0; i < driven.size(); ++i) {
                ug_base* twin = Twin(driven[i].first);
                if (twin == nullptr) continue;
                UPlug* input = twin->GetPlug(driven[i].second);
                ug_base::ConnectPlugs(source->GetPlug(static_cast<int32_t>(i)), input);
                // An input the document feeds already gets an adder: it runs
                // before the module it feeds.
                if (input != nullptr && input->linked != nullptr && input->linked->owner != nullptr &&
                    input->linked->owner->sort_order <= twin->sort_order)
                    input->linked->owner->sort_order = twin->sort_order + 2;
            }
        }
        patch.Start();
    }
    void Run(int32_t samples) {
        for (int32_t done = 0; done < samples; done += patch.block_size) patch.master.ProcessBlock(patch.block_size);
    }

    doc_patch_rig::DocPatch patch;
    bool loaded = false;
    module_rig::ScriptedSource* source = nullptr;
    std::vector<std::pair<std::string, int32_t>> driven;
};

}  // namespace patch_doc_rig
