/*
 * Gives both modules twelve audio plugs, each tied to the address of its own slot in the object's
 * pointer array, while the remaining methods are factories or do nothing.
 */
#include "modules/sample/ug_soundcard.h"

namespace {

// Both DescribePlugs loops index this table with i below kChannels, so it needs at least that many
// entries; slot 0 carries the name "1", slot 11 the name "12".
const char* const kChannelNames[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

}  // namespace

double ug_soundcard_out_base::GetTime() { return 0.0; }
void ug_soundcard_out_base::StopOutput() {}
void ug_soundcard_out_base::FlushDevice() {}

ug_base* ug_soundcard_in::CreateObject() { return new ug_soundcard_in(); }
ug_base* ug_soundcard_in::Create() { return new ug_soundcard_in(); }

void ug_soundcard_in::DescribePlugs(InterfaceObjectArray& plugs) {
    for (int32_t i = 0; i < kChannels; ++i)
        plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, kChannelNames[i], DR_OUT, DT_AUDIO, "",
                                  "", 0, "", &outputs[i]));
}

ug_soundcard_out::ug_soundcard_out() { flags |= UGF_NO_POLY_MARKING; }

ug_base* ug_soundcard_out::CreateObject() { return new ug_soundcard_out(); }
ug_base* ug_soundcard_out::Create() { return new ug_soundcard_out(); }

void ug_soundcard_out::DescribePlugs(InterfaceObjectArray& plugs) {
    for (int32_t i = 0; i < kChannels; ++i)
        plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, kChannelNames[i], DR_IN, DT_AUDIO, "",
                                  "", 512, "", &inputs[i]));
}
