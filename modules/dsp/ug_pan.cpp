// The pan and cross-fade modules.
#include "modules/dsp/ug_pan.h"

#include "engine/denormal.h"
#include "modules/dsp/ug_vca.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

using M = PlugMemberType;

// fade_law holds the position in this list, so the order has to match LAW_LINEAR, LAW_SINE and
// LAW_SQRT.
const char* const kLawList = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";

// Fills a shared table once, whichever module asks first. The lock is held for the whole fill, and
// the flag is stored with release order after the last value, so code that reads it as set with
// acquire order also sees the complete table. SetSize has to come before the first SetValue.
template <class Entry>
void FillShared(ug_base* module, const char* name, ULookup** table, Entry&& entry) {
    LookupFillLock lock = module->GetSharedLookup(name, table, false);
    if (lock.MustFill() && (*table)->filled.load(std::memory_order_acquire) == 0) {
        (*table)->SetSize(kLookupTableSize);
        for (int32_t i = 0; i < kLookupTableSize; ++i) (*table)->SetValue(i, static_cast<float>(entry(i)));
        (*table)->filled.store(1, std::memory_order_release);
    }
}

}  // namespace

void BuildFadeLawTables(ug_base* module, ULookup** sine_table, ULookup** sqrt_table) {
    // The factor is 1/512, so entry 512 is exactly 1 and entry 256 is sqrt(0.5) = 0.707. The
    // shared name "Equal Power Curve" belongs to this square root curve, although the "Equal
    // Power(+3dB)" entry of the law list selects the sine table.
    FillShared(module, "Equal Power Curve", sqrt_table, [](int32_t i) { return std::sqrt(i * 0.001953125); });
    // The factor is pi/1024: entry 256 gives sin(pi/4) = 0.707 and entry 512 gives sin(pi/2) = 1,
    // the same end points as the square root table.
    FillShared(module, "Sin Equal Power Curve", sine_table, [](int32_t i) { return std::sin(i * 0.0030679617); });
}

void LookUpPanFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Pan") == 0)
        *dsp = &ug_pan::CreateObject;
    else if (std::strcmp(id, "X-Mix") == 0)
        *dsp = &ug_cross_fade::CreateObject;
}

// ---------------------------------------------------------------------------
// Pan

void ug_pan::DescribePlugs(InterfaceObjectArray& plugs) {
    // The plugs are added in the order of the PN_ values, and GetPlug is called with those numbers
    // elsewhere; moving one of these calls without its PN_ value would make the state logic read
    // the wrong plug.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Audio signal input", &in_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pan", DR_IN, DT_AUDIO, "0", "5,-5,5,-5", 0x1,
                              "-5V = Left, +5V = Right", &pan_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &left_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right Out", DR_OUT, DT_AUDIO, "5", "", 0, "",
                              &right_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Volume", DR_IN, DT_AUDIO, "8", "", 0x1,
                              "Controls the Volume of the input signal. 10 V = original volume, 0 V = silence",
                              &volume_ptr));
    plugs.Add(InterfaceObject(&fade_law, M::Short, "Fade Law", DR_PARAMETER, DT_ENUM, "1", kLawList, 0,
                              "Chooses different cross fade laws", nullptr));
}

// ug_cross_fade inherits this test, and there plugs 0 and 1 are its two audio inputs.
bool ug_pan::HasPolyphonicInput() {
    auto poly = [this](int32_t i) {
        const UPlug* p = GetPlug(i);
        return p != nullptr && (p->plug_flags & UPF_POLY_MARK) != 0;
    };
    return poly(0) && (poly(1) || poly(4));
}

bool ug_pan::IsRunning(int32_t plug) const {
    const UPlug* p = GetPlug(plug);
    return p != nullptr && p->GetState() == ST_RUN;
}

float ug_pan::ValueAt(int32_t plug) const {
    const UPlug* p = GetPlug(plug);
    return p != nullptr ? p->GetValueAtPosition() : 0.0f;
}

// LAW_LINEAR also ends up with the square root table, but the linear paths never read law_table.
void ug_pan::SelectLawTable() { law_table = fade_law == LAW_SINE ? sine_table : sqrt_table; }

int32_t ug_pan::Open() {
    // The tables and law_table must be ready before SetPosition and VolumeGain run further down,
    // since both read them without a null check.
    BuildFadeLawTables(this, &sine_table, &sqrt_table);
    BuildDbCurveTable(this, &db_table);
    SelectLawTable();
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&in_ptr, &pan_ptr, &volume_ptr}, {&left_ptr, &right_ptr});
    // SetPosition overwrites both gains with the bare law values, so the Volume factor has to be
    // multiplied in after it. OnPlugStateChange repeats the same sequence.
    SetPosition(ValueAt(PN_PAN));
    const float g = VolumeGain(ValueAt(PN_VOLUME));
    gain1 *= g;
    gain2 *= g;
    return result;
}

// Works in float units, where 1.0 is 10 V: +2.5 V is x = 0.25 and gives a = 0.25, +5 V gives 0 and
// -5 V gives 1. The negated comparison also turns a NaN into 0, so the table index stays within
// 0..1.
float ug_pan::Share(float x) {
    float a = 0.5f - x;
    if (!(a > 0.0f)) a = 0.0f;
    if (a > 1.0f) a = 1.0f;
    return a;
}

void ug_pan::SetPosition(float x) {
    const float a = Share(x);
    if (fade_law == LAW_LINEAR) {
        gain1 = a;
        gain2 = 1.0f - a;
    } else {
        gain1 = law_table->GetInterpolated(a);
        gain2 = law_table->GetInterpolated(1.0f - a);
    }
}

float ug_pan::VolumeGain(float v) const {
    float g;
    if (v > 1.0f)
        g = static_cast<float>(std::pow(10.0, 3.8888888 * (static_cast<double>(v) - 1.0) / 2.0));
    else
        g = db_table->GetInterpolated(v);
    return FlushDenormal(g);
}

// Runs in two stages: first it refreshes the stored gains if a control has come to rest, then it
// picks the routine and the output state from the present state of all the inputs. The second
// stage also runs when c is null.
void ug_pan::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    const bool law = to != nullptr && to == GetPlug(PN_FADE_LAW);
    // The table is switched before SetPosition below, which would otherwise use the old law.
    if (law) SelectLawTable();
    // A running control needs no stored gains because its routine works them out per sample. When
    // it stops, this branch supplies the gains that FixedRoutine then uses.
    if (to != nullptr && (law || to == GetPlug(PN_VOLUME) || to == GetPlug(PN_PAN)) && state < ST_RUN) {
        SetPosition(ValueAt(PN_PAN));
        const float g = VolumeGain(ValueAt(PN_VOLUME));
        gain1 *= g;
        gain2 *= g;
    }
    bool to_static = false;
    if (IsRunning(PN_PAN) || IsRunning(PN_VOLUME)) {
        if (fade_law == LAW_LINEAR)
            SetRoutine(&ug_pan::LinearModulatedRoutine);
        else
            SetRoutine(&ug_pan::LawModulatedRoutine);
    } else if (IsRunning(PN_INPUT)) {
        SetRoutine(&ug_pan::FixedRoutine);
    } else {
        to_static = true;
    }
    state_type s = ST_STOP;
    for (int32_t p : {PN_INPUT, PN_PAN, PN_VOLUME})
        if (const UPlug* in = GetPlug(p)) s = std::max(s, in->GetState());
    // The value is tested only while the plug is not running, because a running signal can pass
    // through 0 for a single sample. With a silent Input or a closed Volume the outputs are
    // constant, even if another input still runs.
    if (!IsRunning(PN_INPUT) && ValueAt(PN_INPUT) == 0.0f) s = ST_STATIC;
    if (!IsRunning(PN_VOLUME) && ValueAt(PN_VOLUME) == 0.0f) s = ST_STATIC;
    // This catches the silent cases above, where a running control has already selected a
    // modulated routine; StaticRoutine replaces it.
    if (s < ST_RUN) to_static = true;
    if (to_static) {
        ResetStaticCountdown();
        SetRoutine(&ug_pan::StaticRoutine);
    }
    if (UPlug* out = GetPlug(PN_LEFT)) out->SetState(time, s);
    if (UPlug* out = GetPlug(PN_RIGHT)) out->SetState(time, s);
}

void ug_pan::FixedRoutine(int start, int count) {
    const float* in = in_ptr + start;
    float* l = left_ptr + start;
    float* r = right_ptr + start;
    const float g1 = gain1, g2 = gain2;
    for (int k = 0; k < count; ++k) {
        l[k] = g1 * in[k];
        r[k] = g2 * in[k];
    }
}

// Keeps writing the constant result until the countdown is used up, then goes to sleep. A block
// can carry the countdown below zero, hence the test for zero or less.
void ug_pan::StaticRoutine(int start, int count) {
    FixedRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

// Leaves the last sample's gains in gain1 and gain2, Volume included. For each sample above 10 V
// on Volume, VolumeGain computes a power instead of reading the table.
void ug_pan::LawModulatedRoutine(int start, int count) {
    const float* in = in_ptr + start;
    const float* pan = pan_ptr + start;
    const float* vol = volume_ptr + start;
    float* l = left_ptr + start;
    float* r = right_ptr + start;
    const ULookup* t = law_table;
    for (int k = 0; k < count; ++k) {
        const float g = VolumeGain(vol[k]);
        const float a = Share(pan[k]);
        gain1 = t->GetInterpolated(a) * g;
        gain2 = g * t->GetInterpolated(1.0f - a);
        l[k] = gain1 * in[k];
        r[k] = gain2 * in[k];
    }
}

// Needs no table for the position and does not touch gain1 or gain2, so going back to FixedRoutine
// relies on OnPlugStateChange to work them out again.
void ug_pan::LinearModulatedRoutine(int start, int count) {
    const float* in = in_ptr + start;
    const float* pan = pan_ptr + start;
    const float* vol = volume_ptr + start;
    float* l = left_ptr + start;
    float* r = right_ptr + start;
    for (int k = 0; k < count; ++k) {
        const float g = VolumeGain(vol[k]);
        const float a = Share(pan[k]);
        l[k] = g * (a * in[k]);
        r[k] = g * ((1.0f - a) * in[k]);
    }
}

// ---------------------------------------------------------------------------
// X-Mix

void ug_cross_fade::DescribePlugs(InterfaceObjectArray& plugs) {
    // Mix is bound to the inherited pan_ptr and the single output to left_ptr. right_ptr and
    // volume_ptr have no plug here, so the routines of ug_pan, which use right_ptr, must not be
    // installed on this class.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input A", DR_IN, DT_AUDIO, "0", "", 0x200, "", &in_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input B", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &in_b_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Mix", DR_IN, DT_AUDIO, "0", "5,-5,5,-5", 0x1,
                              "Varies the mix from +5V - Input A, to -5V - Input B", &pan_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "5", "", 0, "",
                              &left_ptr));
    plugs.Add(InterfaceObject(&fade_law, M::Short, "Fade Law", DR_PARAMETER, DT_ENUM, "1", kLawList, 0,
                              "Chooses different cross fade laws", nullptr));
}

int32_t ug_cross_fade::Open() {
    BuildFadeLawTables(this, &sine_table, &sqrt_table);
    BuildDbCurveTable(this, &db_table);
    SelectLawTable();
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&in_ptr, &in_b_ptr, &pan_ptr}, {&left_ptr});
    SetPosition(ValueAt(PN_MIX));
    return result;
}

// Differs from the pan in having no shortcut for silence: a running Mix keeps the output running
// even over two silent inputs.
void ug_cross_fade::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    const bool law = to != nullptr && to == GetPlug(PN_XFADE_LAW);
    if (law) SelectLawTable();
    if (to != nullptr && (law || to == GetPlug(PN_MIX)) && state < ST_RUN) SetPosition(ValueAt(PN_MIX));
    state_type s = ST_STOP;
    for (int32_t p : {PN_INPUT_A, PN_INPUT_B})
        if (const UPlug* in = GetPlug(p)) s = std::max(s, in->GetState());
    if (IsRunning(PN_MIX)) {
        if (fade_law == LAW_LINEAR)
            SetRoutine(&ug_cross_fade::LinearModulatedRoutine);
        else
            SetRoutine(&ug_cross_fade::LawModulatedRoutine);
        // s holds only the states of the two inputs so far. A moving Mix changes the output even
        // when both of them are static, so it is raised to running here.
        s = ST_RUN;
    } else if (s == ST_RUN) {
        SetRoutine(&ug_cross_fade::FixedRoutine);
    } else {
        ResetStaticCountdown();
        SetRoutine(&ug_cross_fade::StaticRoutine);
    }
    if (UPlug* out = GetPlug(PN_OUT)) out->SetState(time, s);
}

// gain1 belongs to Input B and gain2 to Input A. Mix at +5 V gives a share of 0, so under each law
// gain1 is 0 and gain2 is 1, and Input A passes alone.
void ug_cross_fade::FixedRoutine(int start, int count) {
    const float* a = in_ptr + start;
    const float* b = in_b_ptr + start;
    float* out = left_ptr + start;
    const float g1 = gain1, g2 = gain2;
    for (int k = 0; k < count; ++k) out[k] = b[k] * g1 + a[k] * g2;
}

// Repeats the body of the pan's routine on purpose: FixedRoutine is not virtual, so the inherited
// version would call the pan's own and write through right_ptr.
void ug_cross_fade::StaticRoutine(int start, int count) {
    FixedRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_cross_fade::LawModulatedRoutine(int start, int count) {
    const float* a = in_ptr + start;
    const float* b = in_b_ptr + start;
    const float* mix = pan_ptr + start;
    float* out = left_ptr + start;
    const ULookup* t = law_table;
    for (int k = 0; k < count; ++k) {
        const float share = Share(mix[k]);
        gain1 = t->GetInterpolated(share);
        gain2 = t->GetInterpolated(1.0f - share);
        out[k] = gain2 * a[k] + gain1 * b[k];
    }
}

// With Mix at +2.5 V the share is 0.25, and the output is 0.75 of Input A plus 0.25 of Input B.
void ug_cross_fade::LinearModulatedRoutine(int start, int count) {
    const float* a = in_ptr + start;
    const float* b = in_b_ptr + start;
    const float* mix = pan_ptr + start;
    float* out = left_ptr + start;
    for (int k = 0; k < count; ++k) {
        const float share = Share(mix[k]);
        out[k] = (1.0f - share) * a[k] + share * b[k];
    }
}
