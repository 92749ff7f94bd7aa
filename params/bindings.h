// The typed half of the binding framework: class templates over a value type
// T and a metadata type MD that hold a value (variable), call an owner back
// (variable_addin, control_addin), stand in while nothing is bound
// (variable_dummy), drive a bound value (control_std), pass a value through
// a container boundary (control_relay) or convert between two value types
// (the control_converter_* classes).
//
// Five pairs are in use; every template works for each of them:
//     bool     MetaData_none      datatype 4
//     short    MetaData_enum      datatype 0
//     int      MetaData_none      datatype 8
//     float    MetaData_float     datatype 6
//     CString  MetaData_filename  datatype 1
//
// A typed control is always bound: to a real variable after a successful
// Attach, to the shared dummy of its pair before and after, so that reading
// an unattached control gives the pair's default and writing is lost.
//
// User-interface thread only.
#pragma once

#include "params/features.h"
#include "platform/cstring.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

class generic_parameter;

// ---------------------------------------------------------------------------
// Metadata: the description of a value. A variable derives from its MD, and
// a change of the MD part reaches the variable's controls.

struct MetaData_none {};

class MetaData_enum {
public:
    virtual ~MetaData_enum() = default;
    // The enum-list text (enum_list.h).
    virtual CString GetList() const { return list_; }
    // Replaces the list and announces it when the text differs (byte
    // compare): 1; an equal text changes nothing: 0.
    virtual int SetList(const CString& list);
    virtual void OnMetaDataChanged() {}

    // The value of the entry at index min(trunc(count x x), count - 1).
    int32_t FromNormalised(float x) const;
    // The entry's position / (count - 1); 0 with fewer than two entries or
    // for a value no entry has.
    float ToNormalised(int32_t value) const;

private:
    CString list_;
};

class MetaData_float {
public:
    virtual ~MetaData_float() = default;
    virtual void OnMetaDataChanged() {}

    // Stores both bounds and announces the change. Both start at 0.
    void SetRange(float lower, float upper);
    float GetUpper() const { return upper_; }
    float GetLower() const { return lower_; }

    // lower + (upper - lower) x
    float Denormalise(float x) const;
    // (v - lower) / (upper - lower) limited to 0..1; a result that is not a
    // number gives 0 (so with equal bounds a value above them gives 1 and a
    // value at or below them 0).
    float Normalise(float v) const;

private:
    float upper_ = 0.0f;
    float lower_ = 0.0f;
};

class MetaData_filename {
public:
    virtual ~MetaData_filename() = default;
    virtual void OnMetaDataChanged() {}

    // Always stores the extension list and announces it.
    void SetFileExtension(const CString& extensions);
    CString GetFileExtension() const { return file_type_; }

private:
    CString file_type_;
};

// The comparison a variable makes before it announces a new value. Floats
// that are both not a number count as equal: a relay hands its variable the
// value it just read, and a NaN that never equalled itself would bounce
// between them for ever.
template <class T>
bool BindingValuesEqual(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}

// ---------------------------------------------------------------------------
// Variables

class generic_variable : public generic_feature {};

template <class T, class MD>
class variable_base : public generic_variable {
public:
    using value_type = T;
    using metadata_type = MD;

    // Tells every attached control that the value changed, in list order.
    virtual void NotifyControls() { NotifyEachControl(); }
    virtual void SetValue(const T& value) = 0;
    virtual void SetValueQuiet(const T& value) = 0;
    virtual T GetValue() = 0;
    virtual MD* GetMetaData() = 0;
    // For each attached control in order: OnMetaDataChanged, then
    // OnValueChanged.
    virtual void NotifyMetaDataChanged() {
        ForEachControl([this](generic_control* c) {
            c->OnMetaDataChanged();
            if (HoldsControl(c)) c->OnValueChanged();
        });
    }

protected:
    // The control walk of NotifyControls; false when this variable was
    // destroyed by one of the controls (then nothing more may be done).
    bool NotifyEachControl() {
        return ForEachControl([](generic_control* c) { c->OnValueChanged(); });
    }
};

namespace binding_detail {

// Joins the typed interface with the MD part and routes the MD part's change
// hook to the controls. MetaData_none has no hook.
template <class T, class MD>
class variable_with_md : public variable_base<T, MD>, public MD {
public:
    void OnMetaDataChanged() override { this->NotifyMetaDataChanged(); }
};

template <class T>
class variable_with_md<T, MetaData_none> : public variable_base<T, MetaData_none>, public MetaData_none {};

}  // namespace binding_detail

// A value with its metadata. SetValue stores and notifies only when the
// value differs; SetValueQuiet stores without notifying. Starts at false,
// 0, 0, 0.0 or the empty text.
template <class T, class MD>
class variable : public binding_detail::variable_with_md<T, MD> {
public:
    variable() = default;
    explicit variable(const T& value) : value_(value) {}

    void SetValue(const T& value) override {
        if (BindingValuesEqual(value_, value)) return;
        value_ = value;
        this->NotifyControls();
    }
    void SetValueQuiet(const T& value) override { value_ = value; }
    T GetValue() override { return value_; }
    MD* GetMetaData() override { return this; }

protected:
    T value_{};
};

// A variable whose owner hears of every value change, after the controls.
template <class T, class MD>
class variable_addin : public variable<T, MD> {
public:
    explicit variable_addin(has_features* owner = nullptr) : owner_(owner) {}
    variable_addin(has_features* owner, const T& value) : variable<T, MD>(value), owner_(owner) {}

    void NotifyControls() override {
        if (this->NotifyEachControl() && owner_) owner_->OnFeatureChanged(this);
    }
    void SetOwner(has_features* owner) { owner_ = owner; }
    has_features* GetOwner() const { return owner_; }

private:
    has_features* owner_;
};

// The stand-in of an unattached control: one shared instance per pair,
// living for the whole process. It is fully inert (writes, quiet ones too,
// are lost), so every unattached control of a pair reads the same default
// whatever was written through another one, in any plug-in instance.
template <class T, class MD>
class variable_dummy final : public variable<T, MD> {
public:
    static variable_dummy& Instance() {
        // Never destroyed, so that controls destroyed late at process exit
        // can still leave it; made in static storage rather than on the heap,
        // so that unloading the plug-in leaves nothing behind.
        alignas(variable_dummy) static unsigned char storage[sizeof(variable_dummy)];
        static variable_dummy* const dummy = ::new (static_cast<void*>(storage)) variable_dummy;
        return *dummy;
    }
    void SetValue(const T&) override {}
    void SetValueQuiet(const T&) override {}

private:
    variable_dummy() = default;
};

// ---------------------------------------------------------------------------
// Controls

template <class T>
class control : public generic_control {};

// Drives one variable of its pair.
template <class T, class MD>
class control_std : public control<T> {
public:
    using variable_type = variable_base<T, MD>;

    control_std() : bound_(Dummy()) {}
    ~control_std() override { this->Detach(); }

    // Binds to the feature when it is a variable of the same pair (not the
    // dummy, not a relay chain leading back to this control): leaves the
    // variable bound before, joins the new one's list and takes over its
    // state at once (OnMetaDataChanged, then OnValueChanged); true. A
    // failed attach changes nothing and answers false. Attaching again to
    // the bound variable keeps one entry and delivers the state again.
    bool Attach(generic_feature* feature) override;
    // The variable went away or dropped this control: back on the dummy.
    void OnDetached() override { bound_ = Dummy(); }
    generic_feature* GetFeature() override { return bound_; }
    bool IsAttached() override { return bound_ != Dummy(); }

    // The bound variable (the dummy while unattached); never null.
    variable_type* GetVariable() const { return bound_; }

protected:
    static variable_type* Dummy() { return &variable_dummy<T, MD>::Instance(); }

    variable_type* bound_;

private:
    // True when binding to `target` would make a relay chain lead back here.
    bool WouldLoopThrough(variable_type* target);
};

// A control whose owner hears of its variable's value and metadata changes.
template <class T, class MD>
class control_addin : public control_std<T, MD> {
public:
    explicit control_addin(has_features* owner = nullptr) : owner_(owner) {}

    void OnValueChanged() override {
        if (owner_) owner_->OnControlValueChanged(this);
    }
    void OnMetaDataChanged() override {
        if (owner_) owner_->OnControlMetaDataChanged(this);
    }
    void SetOwner(has_features* owner) { owner_ = owner; }
    has_features* GetOwner() const { return owner_; }

private:
    has_features* owner_;
};

// Both a variable (first) and a control of its pair: it holds no value of its
// own but shows the variable it is attached to under its own list of
// controls. Unattached, it forwards to the dummy.
template <class T, class MD>
class control_relay : public variable_base<T, MD>, public control_std<T, MD> {
public:
    void SetValue(const T& value) override { this->bound_->SetValue(value); }
    void SetValueQuiet(const T& value) override { this->bound_->SetValueQuiet(value); }
    T GetValue() override { return this->bound_->GetValue(); }
    MD* GetMetaData() override { return this->bound_->GetMetaData(); }

    // Notifies the relay's controls, then hands the attached variable its
    // own value again (being equal, it notifies nobody).
    void NotifyControls() override {
        if (!this->NotifyEachControl()) return;
        variable_base<T, MD>* target = this->bound_;
        target->SetValue(target->GetValue());
    }
    // Control face: the attached variable's value changed. A metadata
    // change is not passed on (its controls read the metadata through
    // GetMetaData).
    void OnValueChanged() override { NotifyControls(); }
};

template <class T, class MD>
bool control_std<T, MD>::WouldLoopThrough(variable_type* target) {
    for (int depth = 0; target && depth < 1000; ++depth) {
        auto* relay = dynamic_cast<control_relay<T, MD>*>(target);
        if (!relay) return false;
        if (static_cast<control_std<T, MD>*>(relay) == this) return true;
        target = relay->GetVariable();
    }
    return target != nullptr;  // a chain that long is treated as a loop
}

template <class T, class MD>
bool control_std<T, MD>::Attach(generic_feature* feature) {
    auto* target = dynamic_cast<variable_type*>(feature);
    if (!target || target == Dummy() || WouldLoopThrough(target)) return false;
    if (target != bound_) {
        // Leaving the old variable first keeps its list free of this
        // control, which may be destroyed long before that variable.
        this->Detach();
        bound_ = target;
        target->AttachControl(this);
    }
    this->OnMetaDataChanged();
    this->OnValueChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Converters: one object with two faces. The control face (pair T, MD) is
// attached to a real variable; the variable face (pair U, UMD) is what one
// display control attaches to. They are made with new for one display
// control and delete themselves when the last display control leaves
// (DetachControl), which detaches the control face from the real variable.

template <class T, class MD, class U, class UMD>
class control_converter : public control_std<T, MD>, public variable_base<U, UMD> {
public:
    // The real variable changed: the display controls refresh.
    void OnValueChanged() override { this->NotifyControls(); }
    void SetValueQuiet(const U&) override {}
    UMD* GetMetaData() override { return &metadata_; }

    void DetachControl(generic_control* control) override {
        const bool held = this->HoldsControl(control);
        generic_feature::DetachControl(control);
        if (held && this->controls_.empty()) delete this;
    }
    // Deletes the converter when no display control is attached (one whose
    // display never attached); true when it did. Nothing may use the
    // converter afterwards.
    bool ReleaseIfUnused() {
        if (!this->controls_.empty()) return false;
        delete this;
        return true;
    }

protected:
    ~control_converter() override = default;
    UMD metadata_;
};

// A bool variable shown as a two-entry enum "false,true".
class control_converter_enum_bool : public control_converter<bool, MetaData_none, short, MetaData_enum> {
public:
    control_converter_enum_bool();
    // Non-zero is true.
    void SetValue(const short& value) override;
    short GetValue() override;

protected:
    ~control_converter_enum_bool() override = default;
};

// A float variable shown as text (automatic decimals); text is read as a
// decimal number, whatever the process locale.
class control_converter_text_float : public control_converter<float, MetaData_float, CString, MetaData_filename> {
public:
    void SetValue(const CString& text) override;
    CString GetValue() override;

protected:
    ~control_converter_text_float() override = default;
};

// An int variable shown as "%d"; text is read in base 10.
class control_converter_text_int : public control_converter<int, MetaData_none, CString, MetaData_filename> {
public:
    void SetValue(const CString& text) override;
    CString GetValue() override;

protected:
    ~control_converter_text_int() override = default;
};

// The float variable of a document plug: after notifying its controls it
// writes value x 0.1 into the plug as the plug's normalised value.
class variable_float_normalised_plug : public variable<float, MetaData_float> {
public:
    explicit variable_float_normalised_plug(generic_parameter* plug) : plug_(plug) {}
    void NotifyControls() override;

private:
    generic_parameter* plug_;
};

// The root of the feature mappers.
class control_mapper_base {
public:
    virtual ~control_mapper_base() = default;
};

// A variable joined with a control in one object, as the panel's buttons
// that fire an event from a float value use it
// (control_mapper2<variable<float,MetaData_float>,event_trigger_control>).
template <class V, class C>
class control_mapper2 : public control_mapper_base, public V, public C {};
