// "OS Command" (ug_system_command): runs its "Command" text as a program each
// time "Trigger in" rises through 3.33 V (after having fallen below 1.67 V),
// at the exact sample of the crossing. It produces no signal and never waits
// for the program.
//
// The audio thread only posts the text (command_request_sink); by default
// the module's own command_launcher starts it off the audio thread, without
// a shell (see command_launcher.h), from the plug-in's folder. An empty text
// starts nothing.
//
// Audio thread, except Open and the destructor (graph build and teardown).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/command_launcher.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>

class SpawnProcessStarter;

class ug_system_command : public ug_base {
public:
    enum : int32_t { PN_TRIGGER_IN = 0, PN_COMMAND = 1 };

    ug_system_command();
    ~ug_system_command() override;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Without a request sink set beforehand, makes the module's launcher
    // (and its thread) for the plug-in's folder.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // At the module's clock: follows the trigger's level; a rise posts the
    // command.
    void Execute();
    void ProcessSamples(int start, int count);

    // ---- fields ----
    float* input_ptr = nullptr;
    bool trigger_level = false;
    int32_t input_state = ST_STOP;
    CString command;
    // Where requests go (not owned when set before Open; tests set it).
    command_request_sink* request_sink = nullptr;

private:
    std::unique_ptr<SpawnProcessStarter> starter_;
    std::unique_ptr<command_launcher> launcher_;
};

void LookUpSystemCommandFactory(const char* id, DocumentFactory* document, DspFactory* dsp);
