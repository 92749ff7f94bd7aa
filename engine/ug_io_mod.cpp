/*
 * Sets up a module that processes no samples of its own: it opens asleep and posts itself one
 * event for its first step.
 */
#include "engine/ug_io_mod.h"

ug_io_mod::ug_io_mod() { flags |= UGF_IO_MODULE | UGF_NO_POLY_MARKING; }

ug_base* ug_io_mod::CreateObject() { return new ug_io_mod(); }

ug_base* ug_io_mod::Create() { return new ug_io_mod(); }

void ug_io_mod::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::None, "Spare", DR_CONTAINER_IO, DT_AUDIO, "0", "", 0x4C,
                              "Connection to modules outside (at higher level of structure)", nullptr));
}

int32_t ug_io_mod::Open() {
    const int32_t status = ug_base::Open();
    // Comes after ug_base::Open, so that SleepRoutine is the routine in place whatever the base
    // set.
    SetRoutine(&ug_base::SleepRoutine);
    // At its first processing step OnNotify (1, 0) announces the defaults
    // that the hidden sources hold.
    PostEvent(clock, UET_UI_NOTIFY, 1, 0, nullptr, true);
    return status;
}
