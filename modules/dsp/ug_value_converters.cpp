/*
 * Holds two small modules: one whose outputs need no processing, and one that maps a voltage to an
 * entry of a list. For the second, Open reads the list into entry_values and sets the first band.
 * After that ScanRoutine tests a running input against the band and calls Choose only outside it,
 * while a static input goes straight to Choose. Choose stores and announces a new value, then
 * moves the band through SetBounds.
 */
#include "modules/dsp/ug_value_converters.h"

#include "docmodel/enum_list.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/uplug.h"

#include <cmath>
#include <cstring>
#include <vector>

void LookUpValueConverterFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Fixed Values") == 0) *dsp = &ug_fixed_values::CreateObject;
    if (std::strcmp(id, "Voltage To List") == 0) *dsp = &ug_voltage_to_enum::CreateObject;
}

// ===========================================================================
// ug_fixed_values

ug_base* ug_fixed_values::CreateObject() { return new ug_fixed_values; }

ug_base* ug_fixed_values::Create() { return new ug_fixed_values; }

void ug_fixed_values::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Spare Value", DR_OUT, DT_AUDIO, "0", "",
                              0x6c, "Pre-Set Voltage", nullptr));
}

int32_t ug_fixed_values::Open() {
    const int32_t status = ug_base::Open();
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

// ===========================================================================
// ug_voltage_to_enum

ug_voltage_to_enum::ug_voltage_to_enum() { SetRoutine(&ug_voltage_to_enum::ScanRoutine); }

ug_voltage_to_enum::~ug_voltage_to_enum() = default;

ug_base* ug_voltage_to_enum::CreateObject() { return new ug_voltage_to_enum; }

ug_base* ug_voltage_to_enum::Create() {
    // The list text goes along because the new module may have to walk it in its own Open.
    auto* copy = new ug_voltage_to_enum;
    copy->list_text = list_text;
    return copy;
}

void ug_voltage_to_enum::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Input signal", &input));
    plugs.Add(InterfaceObject(&list_value, M::Short, "List Out", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
}

int32_t ug_voltage_to_enum::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.Cover(input);

    CString list = list_text;
    // The list of the document plug wins; list_text also serves when the document module has no
    // enum output.
    if (document_object != nullptr) {
        if (CPlug2* out = document_object->FindPlug(DR_OUT, DT_ENUM, 0)) list = out->GetEnumList();
    }
    // These are the values the entries carry, not their positions, so a list may well hold 1, 2,
    // 3, 0.
    std::vector<int16_t> values;
    it_enum_list it(list);
    for (it.First(); !it.IsDone(); it.Next()) values.push_back(static_cast<int16_t>(it.Current()->value));
    entry_count = static_cast<float>(values.size());
    entry_values = std::make_unique<int16_t[]>(values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) entry_values[i] = values[i];
    SetBounds(0);
    return status;
}

// Example with 4 entries and k = 1: w is 0.25 and t about 0.083, so the band runs from 0.167 to
// 0.583. An input rising to 0.55 keeps entry 1, although Choose would pick entry 2 there.
void ug_voltage_to_enum::SetBounds(int32_t k) {
    const auto n = static_cast<int32_t>(entry_count);
    if (n <= 0) {
        // Nothing to choose: no input leaves the band.
        lower_bound = -kOuterBound;
        upper_bound = kOuterBound;
        return;
    }
    const float w = 1.0f / entry_count;
    const float t = w * 0.33333334f;
    lower_bound = static_cast<float>(k) * w - t;
    upper_bound = static_cast<float>(k + 1) * w + t;
    // The end bands are open outwards, so an input beyond the list's range does not call Choose on
    // each sample. A single entry gets both open ends.
    if (k == 0) lower_bound = -kOuterBound;
    if (k >= n - 1) upper_bound = kOuterBound;
}

// With 4 entries, x = 0.6 gives floor(3 * 0.6 + 0.5) = 2, the third entry. Not-a-number keeps the
// current choice.
void ug_voltage_to_enum::Choose(int32_t time, float x) {
    const auto n = static_cast<int32_t>(entry_count);
    if (n <= 0 || std::isnan(x)) return;
    // floor((N - 1) x + 0.5), limited to the entries before it becomes an
    // integer (an input far out of range stays at either end).
    float k = std::floor((entry_count - 1.0f) * x + 0.5f);
    if (!(k > 0.0f)) k = 0.0f;
    if (k > static_cast<float>(n - 1)) k = static_cast<float>(n - 1);
    const auto index = static_cast<int32_t>(k);
    const int16_t v = entry_values[static_cast<size_t>(index)];
    if (v == list_value) return;
    list_value = v;
    if (UPlug* out = GetPlug(PN_LIST_OUT)) out->SetState(time, ST_STATIC);
    SetBounds(index);
}

void ug_voltage_to_enum::ScanRoutine(int start, int count) {
    const float* in = input + start;
    for (int k = 0; k < count; ++k) {
        const float x = in[k];
        if (x < lower_bound || x > upper_bound) {
            // The sum is unsigned because a sample clock near its limit would otherwise overflow a
            // signed integer. Later samples are tested against the band that Choose leaves behind.
            Choose(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(k)), x);
        }
    }
}

void ug_voltage_to_enum::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    if (c == nullptr || c->to != GetPlug(PN_SIGNAL_IN)) return;
    if (state == ST_RUN) {
        SetRoutine(&ug_voltage_to_enum::ScanRoutine);
        return;
    }
    // This skips the band, so a static input gets the nearest entry without hysteresis. It cannot
    // change before the next state change, hence the sleep.
    Choose(time, input[GetBlockPosition()]);
    SetRoutine(&ug_base::SleepRoutine);
}
