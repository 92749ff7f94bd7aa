// ug_io_mod ("IO Mod"): the point inside a container where wires cross to
// the outside. The container's boundary plugs relay to its plugs until the
// graph build takes the boundary out (ug_container::DisconnectIo), and it
// is the home of the hidden sources that carry the document defaults of
// unconnected inputs. Module flags 0x41: an IO module, excluded from
// polyphony marking.
#pragma once

#include "engine/ug_base.h"

#include <cstdint>

class ug_io_mod : public ug_base {
public:
    ug_io_mod();

    static ug_base* CreateObject();
    ug_base* Create() override;
    // One plug "Spare" (boundary, audio); the document repeats it as needed.
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // ug_base::Open, routine SleepRoutine, and a UET_UI_NOTIFY (1) at its
    // clock so that its first processing step announces the pending
    // defaults of its hidden sources as ST_STATIC. Audio thread or graph
    // start.
    int32_t Open() override;
};
