#include "engine/ug_midi_device.h"

int32_t ug_midi_device::Open() {
    SetRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
}

void ug_midi_device::HandleEvent(ug_event* e) {
    if (e->type == UET_MIDI) {
        OnMidiData(e->time, e->parm1);
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_midi_device::OnMidiData(int32_t, int32_t) {}
