// What a container needs of its MIDI automator output to send control
// values out as MIDI controllers. The automator's output module implements
// it; ug_container::SendControlValue and SendAllControlValues use it when
// the container's midi_automator_out has it.
#pragma once

#include <cstdint>

class midi_controller_sender {
public:
    // Audio thread: one controller value (0..1) of a control with the given
    // controller id (0..127, 99 for an NRPN, 101 for an RPN) and NRPN/RPN
    // number.
    virtual void SendController(int32_t time, int32_t controller_id, int32_t number, float value) = 0;

protected:
    ~midi_controller_sender() = default;
};
