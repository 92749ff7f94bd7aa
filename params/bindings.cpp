/*
 * Holds the value conversions of the bindings and the metadata setters, which store first and
 * announce afterwards. The converters keep no value of their own: a write goes to the bound
 * variable, and its notification comes back to refresh the display controls.
 */
#include "params/bindings.h"

#include "docmodel/enum_list.h"
#include "docmodel/utilities.h"
#include "params/generic_parameter.h"

#include <cmath>

int MetaData_enum::SetList(const CString& list) {
    if (list_ == list) return 0;
    list_ = list;
    OnMetaDataChanged();
    return 1;
}

int32_t MetaData_enum::FromNormalised(float x) const { return NormalizedToEnumValue(list_, x); }

float MetaData_enum::ToNormalised(int32_t value) const { return EnumValueToNormalized(list_, value); }

void MetaData_float::SetRange(float lower, float upper) {
    lower_ = lower;
    upper_ = upper;
    OnMetaDataChanged();
}

float MetaData_float::Denormalise(float x) const { return lower_ + (upper_ - lower_) * x; }

float MetaData_float::Normalise(float v) const {
    const float n = (v - lower_) / (upper_ - lower_);
    // NaN fails both comparisons below and would be returned as it is. Otherwise, with bounds 10
    // and 20, 15 gives 0.5 and 25 gives 1.5, cut to 1.
    if (std::isnan(n)) return 0.0f;
    if (n < 0.0f) return 0.0f;
    if (n > 1.0f) return 1.0f;
    return n;
}

void MetaData_filename::SetFileExtension(const CString& extensions) {
    file_type_ = extensions;
    OnMetaDataChanged();
}

control_converter_enum_bool::control_converter_enum_bool() { metadata_.SetList("false,true"); }

void control_converter_enum_bool::SetValue(const short& value) { GetVariable()->SetValue(value != 0); }

short control_converter_enum_bool::GetValue() { return GetVariable()->GetValue() ? 1 : 0; }

void control_converter_text_float::SetValue(const CString& text) {
    GetVariable()->SetValue(float(StringToDouble(text.GetString())));
}

CString control_converter_text_float::GetValue() { return FloatToTextAutoDecimals(GetVariable()->GetValue(), -1); }

void control_converter_text_int::SetValue(const CString& text) {
    GetVariable()->SetValue(int(StringToLong(text.GetString(), 10)));
}

CString control_converter_text_int::GetValue() { return IntToText(int32_t(GetVariable()->GetValue())); }

void variable_float_normalised_plug::NotifyControls() {
    // After a false answer this object is gone, so neither plug_ nor value_ may be read. Otherwise
    // a value of 5 reaches the plug as 0.5.
    if (!NotifyEachControl()) return;
    if (plug_) plug_->SetValueNormalised(value_ * 0.1f);
}
