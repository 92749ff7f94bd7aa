/*
 * Converts a parameter's value between its text form and the 0..1 form, display texts and list
 * limits, choosing the rule by datatype. Nothing is stored here: each query reads the text,
 * datatype and enum list afresh from the derived class. A normalised write ends in SetValueText
 * and sends no notification itself, so listeners hear of it only if the override calls
 * NotifyValueChanged.
 */
#include "params/generic_parameter.h"

#include "docmodel/enum_list.h"
#include "docmodel/utilities.h"
#include "params/gp_array.h"

#include <cmath>
#include <cstdint>

namespace {

void* ValueChangeOrigin(bool fromDsp) { return reinterpret_cast<void*>(intptr_t(fromDsp ? 1 : 0)); }

// min(trunc(count x x), count - 1), and 0 for x below 0 or not a number:
// the entry a host value stands for.
int32_t EntryIndexForNormalised(int32_t count, float x) {
    // With 4 entries, 0.5 gives 2.0 and entry 2, while 1.0 gives 4.0 and is held at entry 3.
    // Not-a-number fails both comparisons and falls through to 0.
    const float product = x * float(count);
    if (product >= float(count - 1)) return count - 1;
    if (product > 0.0f) return int32_t(product);
    return 0;
}

}  // namespace

// The derived part is already gone here, so a listener told at this point must not use the pure
// virtual operations.
generic_parameter::~generic_parameter() { AnnounceDestruction(); }

void generic_parameter::AnnounceDestruction() { NotifyUntilDetached(kNotifySubjectDestroyed); }

void generic_parameter::NotifyValueChanged() { Notify(kNotifyValueChanged, ValueChangeOrigin(false)); }

void generic_parameter::NotifyValueChangedFromDsp() { Notify(kNotifyValueChanged, ValueChangeOrigin(true)); }

void generic_parameter::NotifyListChanged() { Notify(kNotifyListChanged); }

void generic_parameter::NotifyEditableChanged() { Notify(kNotifyEditableChanged); }

float generic_parameter::GetValueNormalised() {
    switch (GetDatatype()) {
    case DT_ENUM: return EnumValueToNormalized(GetEnumList(), StringToLong(GetValueText().GetString(), 10));
    // The text "7.5" gives 0.75; the result is not limited, so "20" gives 2.0.
    case DT_DOUBLE: return float(StringToDouble(GetValueText().GetString()) * 0.1);
    case DT_BOOL: return GetValueText() == "1" ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

void generic_parameter::SetValueNormalised(float x) {
    switch (GetDatatype()) {
    case DT_ENUM: {
        it_enum_list entries(GetEnumList());
        const int32_t count = entries.Count();
        if (count <= 0) return;
        // The host's 1.0 must select the last entry, not one past it.
        const double scaled = std::floor((double(count) - 0.00001) * double(x));
        // The limits are tested on the double, before the cast, because converting an out-of-range
        // double to an integer is undefined. With 3 entries, 0.5 scales to 1.499995 and selects
        // entry 1; 1.0 scales to 2.99999 and selects entry 2.
        int32_t index = 0;
        if (scaled >= double(count - 1))
            index = count - 1;
        else if (scaled > 0.0)
            index = int32_t(scaled);
        if (entries.FindIndex(index)) SetValueText(IntToText(entries.Current()->value));
        break;
    }
    case DT_BOOL: SetValueText(x > 0.5f ? "1" : "0"); break;
    default: break;
    }
}

void generic_parameter::Randomise(gp_array& array) {
    // Both sides must be double, since SetDoubleElement ignores an array with other storage.
    if (GetDatatype() != DT_DOUBLE || array.GetDatatype() != DT_DOUBLE) return;
    Random15& random = GpRandom();
    for (int i = 0; i < array.GetCount(); ++i) array.SetDoubleElement(i, random.NextUnit() * 10.0);
}

std::unique_ptr<gp_array> generic_parameter::CreateGpArray(int count) {
    return std::make_unique<gp_array>(count, GetDatatype(), this);
}

CString generic_parameter::FormatNormalised(float x) {
    switch (GetDatatype()) {
    case DT_ENUM: {
        it_enum_list entries(GetEnumList());
        const int32_t count = entries.Count();
        if (count <= 0) return CString();
        return entries.FindIndex(EntryIndexForNormalised(count, x)) ? entries.Current()->text : CString();
    }
    case DT_BOOL: return x > 0.5f ? "true" : "false";
    default: return GetValueText();
    }
}

CString generic_parameter::GetDisplayText() {
    switch (GetDatatype()) {
    case DT_ENUM: return EnumValueToText(GetEnumList(), StringToLong(GetValueText().GetString(), 10));
    case DT_BOOL: return GetValueText() == "1" ? "true" : "false";
    default: return GetValueText();
    }
}

int32_t generic_parameter::GetMinValue() { return GetEnumListFirstValue(GetEnumList()); }

int32_t generic_parameter::GetMaxValue() { return GetEnumListLastValue(GetEnumList()); }

generic_parameter* HasParameters::FindParameter(const CString& name, bool perPatch) {
    std::unique_ptr<GenericIterator<generic_parameter>> it = CreateParameterIterator();
    if (!it) return nullptr;
    for (it->First(); !it->IsDone(); it->Next()) {
        generic_parameter* p = it->Current();
        // A matching name with the other per-patch flag does not end the search.
        if (p && p->GetName() == name && p->IsPerPatch() == perPatch) return p;
    }
    return nullptr;
}
