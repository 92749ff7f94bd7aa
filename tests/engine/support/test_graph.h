// A small engine graph for tests: a master with a host block size (and
// sample rate, and the host it reports to), a root container, and modules prepared and adopted into it
// the way the graph build does. The tree is deleted before its engine.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"

#include <cstdint>
#include <memory>

class TestGraph {
public:
    explicit TestGraph(int32_t host_block, float rate = 44100.0f, AudioMasterHost* host = nullptr) : master(host) {
        master.UpdateBlockSize(host_block);
        master.SetSampleRate(rate);
        root = std::make_unique<ug_container>();
        Prepare(root.get());
    }
    ~TestGraph() { root.reset(); }

    // Plugs and storage of a module made outside the graph build.
    void Prepare(ug_base* m) {
        m->master = &master;
        m->CreateDescribedPlugs();
        m->AllocatePlugStorage();
        m->PrepareAudioPlugs();
    }
    // Prepares the module and adopts it into `into` (the root by default).
    template <class T>
    T* Add(T* m, ug_container* into = nullptr) {
        Prepare(m);
        (into ? into : root.get())->AdoptModule(m);
        return m;
    }
    static connector* Wire(ug_base* from, int out, ug_base* to, int in) {
        return ug_base::ConnectPlugs(from->GetPlug(out), to->GetPlug(in));
    }
    // Boundaries removed, sorted, voices prepared (may throw WqException).
    void Build() {
        root->DisconnectIo();
        root->SortModules();
        root->PrepareVoices();
    }
    // After Build: the first module of type T in the root's voice, or null.
    template <class T>
    T* Find(int32_t voice) const {
        for (ug_base* m : root->GetVoice(voice)->GetModules())
            if (auto* t = dynamic_cast<T*>(m)) return t;
        return nullptr;
    }

    WqAudioMaster master;
    std::unique_ptr<ug_container> root;
};
