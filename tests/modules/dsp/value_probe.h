// A probe for value (non-audio) outputs: records every value it is told of
// with its sample time.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace value_probe {

template <class T, int32_t kDatatype, PlugMemberType kMember>
class probe : public ug_base {
public:
    // The probe computes nothing per block, so its routine sleeps from the start; values reach it
    // through OnPlugStateChange.
    probe() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new probe; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        // The plug is bound to the member value, which OnPlugStateChange reads; kMember has to
        // match T, as Short does for int16_t and Text for CString.
        plugs.Add(InterfaceObject(&value, kMember, "In", DR_IN, kDatatype, "", "", 0, "", nullptr));
    }
    // Appends without comparing with the previous entry, so a value announced twice is recorded
    // twice.
    void OnPlugStateChange(int32_t time, connector*, state_type) override { seen.push_back({time, value}); }
    // Made for the master, joined to `output` and adopted by `container`.
    static probe* Attach(WqAudioMaster& master, ug_container* container, UPlug* output);

    T value{};
    std::vector<std::pair<int32_t, T>> seen;
};

template <class T, int32_t kDatatype, PlugMemberType kMember>
probe<T, kDatatype, kMember>* probe<T, kDatatype, kMember>::Attach(WqAudioMaster& master, ug_container* container,
                                                                   UPlug* output) {
    auto* p = new probe;
    p->master = &master;
    p->CreateDescribedPlugs();
    p->AllocatePlugStorage();
    // Room for 256 entries up front, so the vector itself grows while rendering only from the
    // 257th on.
    p->seen.reserve(256);
    // With a null container nothing adopts the probe, and the caller must own the returned
    // pointer, as ListRig does with its unique_ptr.
    if (container != nullptr) container->AdoptModule(p);
    ug_base::ConnectPlugs(output, p->GetPlug(0));
    return p;
}

using enum_probe = probe<int16_t, DT_ENUM, PlugMemberType::Short>;
using text_probe = probe<CString, DT_TEXT, PlugMemberType::Text>;

}  // namespace value_probe
