/*
 * Turns rises of a trigger signal into requests to start a command. State changes of the trigger
 * and the per-sample scan both end in Execute, which keeps the gate level in trigger_level and
 * reads the signal at the module's clock. Open supplies request_sink when none was set, and
 * without a sink a rise posts nothing.
 */
#include "modules/dsp/ug_system_command.h"

#include "modules/dsp/gate.h"
#include "modules/dsp/sample_time.h"
#include "platform/process_spawn.h"

#include <cstring>

void LookUpSystemCommandFactory(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id != nullptr && dsp != nullptr && *dsp == nullptr && std::strcmp(id, "OS Command") == 0)
        *dsp = &ug_system_command::CreateObject;
}

ug_system_command::ug_system_command() = default;

ug_system_command::~ug_system_command() {
    // The launcher goes first: its thread uses the starter.
    launcher_.reset();
    starter_.reset();
}

ug_base* ug_system_command::CreateObject() { return new ug_system_command(); }
ug_base* ug_system_command::Create() { return new ug_system_command(); }

void ug_system_command::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Trigger in", DR_IN, DT_AUDIO, "0", "", 0x1,
                              "Whenever this input exceeds 3.33 Volts, the DOS command is executed.", &input_ptr));
    plugs.Add(InterfaceObject(&command, M::Text, "Command", DR_IN, DT_TEXT, "", "", 0,
                              "The DOS command to execute.", nullptr));
}

int32_t ug_system_command::Open() {
    if (request_sink == nullptr) {
        starter_ = std::make_unique<SpawnProcessStarter>();
        launcher_ = std::make_unique<command_launcher>(starter_.get(), GetOwnModuleFolder(), true);
        request_sink = launcher_.get();
    }
    SetRoutine(&ug_system_command::ProcessSamples);
    return ug_base::Open();
}

void ug_system_command::OnPlugStateChange(int32_t, connector* c, state_type state) {
    Resume();
    if (c == nullptr || c->to != GetPlug(PN_TRIGGER_IN)) return;  // a new text waits for the next rise
    input_state = state;
    if (state == ST_RUN) {
        SetRoutine(&ug_system_command::ProcessSamples);
        ResetStaticCountdown();
    } else {
        // A static input can step over a threshold without ever running, so its level is tested at
        // once.
        Execute();
    }
}

void ug_system_command::Execute() {
    const UPlug* in = GetPlug(PN_TRIGGER_IN);
    // A fall passes this test as well as a rise: it posts nothing but lowers trigger_level, which
    // arms the next rise.
    if (in == nullptr || !UpdateGateState(in->GetValueAtPosition(), trigger_level)) return;
    if (trigger_level && !command.IsEmpty() && request_sink != nullptr)
        request_sink->PostCommand(clock, command.GetString());
    SetRoutine(&ug_system_command::ProcessSamples);
    ResetStaticCountdown();
}

void ug_system_command::ProcessSamples(int start, int count) {
    if (input_ptr != nullptr) {
        const int32_t first = clock;
        const float* in = input_ptr + start;
        for (int i = 0; i < count; ++i) {
            const float v = in[i];
            // The threshold depends on the current level. Samples of 2, 4, 2, 1 and 4 V post
            // twice: the second 2 V lies between the thresholds and keeps the level high, while 1
            // V lowers it.
            const bool crosses = trigger_level ? (v < kGateLowThreshold) : (v > kGateHighThreshold);
            if (!crosses) continue;
            clock = AddSampleTime(first, i);
            Execute();
        }
        // Offsets count from the start of the sub-block, so the clock moved for Execute has to be
        // put back.
        clock = first;
    }
    if (input_state < ST_RUN) {
        static_countdown -= count;
        if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
    }
}
