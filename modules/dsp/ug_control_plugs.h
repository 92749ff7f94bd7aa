// "Control Plugs" (ug_control_plugs): the engine twin of a module whose
// plugs the user adds one by one. It carries the values that arrive on those
// plugs back to the document side: each audio input as a running average
// (a one-pole average of coefficient 1/1000) reported ten times a second
// while it moves, each text input as an "updt" message per change, every
// other input as a refresh request. Once a change leaves every audio input
// static, two more reports follow and the module sleeps.
//
// The document side (CControlPlugs) reads the report entries when it is
// refreshed, through the services InstallControlPlugsTwinServices installs.
// Entries carry document plug indexes (the plug list the document side
// knows), found when the module opens.
//
// Audio thread, except construction, plug description, Open (graph build)
// and the report readers (user-interface thread: the shared entry fields
// are atomic).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/input_silence.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ug_control_plugs : public ug_base {
public:
    // One audio input's report.
    struct entry {
        const float* samples = nullptr;
        // The running average (float units) and the last one reported.
        std::atomic<float> average{0.0f};
        float reported = 0.0f;
        // Set by a report when the average moved; cleared by the document
        // side when it takes the value.
        std::atomic<bool> changed{false};
        // The input's index among the module's (DSP) plugs, and the
        // document plug it stands for.
        int32_t plug_index = 0;
        int32_t document_plug_index = 0;
    };
    // Reports per second.
    static constexpr int16_t kUpdateRate = 10;
    // The least change of an average that is reported.
    static constexpr float kReportThreshold = 0.00001f;
    // The longest run the average takes in one step.
    static constexpr int kAverageStep = 1000;

    ug_control_plugs();
    ~ug_control_plugs() override;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Storage for every plug, whatever its datatype.
    void PrepareAudioPlugs() override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void AverageRoutine(int start, int count);
    void Report();

    // The document plug index of a DSP plug (itself without a document).
    // User-interface thread (it walks the document's plugs).
    int32_t DocumentPlugIndex(int32_t dsp_index) const;

    int16_t update_rate = kUpdateRate;
    bool all_static = true;
    bool finishing = false;
    bool reporting = false;
    int32_t report_interval = 4410;
    std::vector<std::unique_ptr<entry>> entries;
    // Per DSP plug, the document plug index (found at Open).
    std::vector<int32_t> document_indexes;

private:
    void SendText(int32_t plug_index);
    input_silence silence_;
};

// Installs what the document side reads of the twin (ControlPlugsTwinServices).
void InstallControlPlugsTwinServices();

void LookUpControlPlugsFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
