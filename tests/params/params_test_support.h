// Test doubles shared by the params tests: a parameter whose answers are
// plain fields, and a panel factory that builds inert elements recording
// what they were asked for.
#pragma once

#include "docmodel/panel_services.h"
#include "params/bindings.h"
#include "params/generic_parameter.h"
#include "params/param_controls.h"
#include "params/param_msg_map.h"
#include "params/param_watcher.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace params_test {

// A parameter whose answers are its fields. SetValueText stores the text
// and, when it changed, notifies 31; the controller and NRPN setters store
// and notify 32 / 33.
class TestParameter : public generic_parameter {
public:
    // Name, title, flags and ids keep the initial values given below, so a test sets just the
    // fields its case is about.
    explicit TestParameter(int type, CString valueText = "", CString enumList = "")
        : datatype(type), value(std::move(valueText)), list(std::move(enumList)) {}

    CString GetUnitLabel() override { return unit; }
    bool IsPerPatch() override { return perPatch; }
    bool IsMidiControllable() override { return midiControllable; }
    bool IsEditable() override { return editable; }
    CString GetValueText() override { return value; }
    // Counts calls, not changes: with '5' stored, writing '5' again raises setValueTextCalls but
    // notifies nobody. The text is stored before the notification so that a listener reading back
    // gets the new one.
    void SetValueText(const CString& text) override {
        ++setValueTextCalls;
        if (text == value) return;
        value = text;
        NotifyValueChanged();
    }
    CString GetName() override { return name; }
    void SetName(const CString& n) override { name = n; }
    int GetDatatype() override { return datatype; }
    CString GetEnumList() override { return list; }
    CString GetTitle() override { return title; }
    CString GetFileType() override { return fileType; }
    bool IsFilename() override { return filename; }
    int32_t GetMidiControllerId() override { return controller; }
    int32_t GetMidiNrpn() override { return nrpn; }
    // Unlike SetValueText this notifies even when the id stays the same. The count is what shows
    // whether a row wrote back a value it had just received.
    void SetMidiControllerId(int32_t id) override {
        ++setControllerCalls;
        controller = id;
        Notify(kNotifyMidiControllerChanged);
    }
    void SetMidiNrpn(int32_t n) override {
        nrpn = n;
        Notify(kNotifyMidiNrpnChanged);
    }

    int datatype;
    CString value;
    CString list;
    CString name = "param";
    CString title = "hint";
    CString unit;
    CString fileType;
    bool perPatch = false;
    bool midiControllable = true;
    bool editable = true;
    bool filename = false;
    int32_t controller = -1;
    int32_t nrpn = -1;
    int setValueTextCalls = 0;
    int setControllerCalls = 0;
};

// An inert panel element. Window controls and labels follow their parameter
// through the ParamWatcher base; list entries and text labels carry the
// drivers the panel's ones have; groups own their children.
class FakeElement : public CVisualOb, public ParamWatcher, public has_features {
public:
    explicit FakeElement(std::string k, uint32_t initialFlags = 0) : kind(std::move(k)), flags(initialFlags) {}

    // Returns whether any bit changed: with flags 0x900, switching 0x100 on returns false, and
    // switching it off leaves 0x800 and returns true.
    bool SetFlags(uint32_t bits, bool on) override {
        const uint32_t before = flags;
        flags = on ? (flags | bits) : (flags & ~bits);
        return flags != before;
    }
    void OnValueChanged() override { ++valueChanges; }
    void OnListChanged() override { ++listChanges; }
    // Reached from the attached text and list drivers, which are created with the element; the
    // style driver is created without it, so its changes are not counted.
    void OnControlValueChanged(generic_control*) override { ++driverValueChanges; }

    struct Cell {
        CVisualOb* child;
        int row;
        int column;
    };

    std::string kind;
    uint32_t flags;
    // Here and in the next two fields -1 stands for never set, and Describe then leaves the
    // attribute out.
    int tab = -1;
    int rows = -1;
    int datatype = -1;
    std::string image;
    std::string text;
    // Not owned, and neither is buddy: the destructor deletes just the children held in cells and
    // extras.
    generic_parameter* mapped = nullptr;
    CVisualOb* buddy = nullptr;
    int valueChanges = 0;
    int listChanges = 0;
    int driverValueChanges = 0;

    std::unique_ptr<control_addin<CString, MetaData_filename>> textDriver;
    std::unique_ptr<control_addin<short, MetaData_enum>> listDriver;
    std::unique_ptr<control_std<short, MetaData_enum>> styleDriver;

    // Children: cells in placement order, then the other owned children.
    std::vector<Cell> cells;
    std::vector<CVisualOb*> extras;
    // Set before destruction to destroy the children last first.
    bool destroyChildrenBackwards = false;

    // Gathers cells before extras, then deletes in that order or in reverse: cells A and B with
    // extra C go as A, B, C or as C, B, A. A child must therefore hang on one parent only, and
    // only once.
    ~FakeElement() override {
        std::vector<CVisualOb*> all;
        for (const Cell& c : cells) all.push_back(c.child);
        for (CVisualOb* e : extras) all.push_back(e);
        if (destroyChildrenBackwards)
            for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
        else
            for (CVisualOb* c : all) delete c;
    }
};

// Builds FakeElements and logs each request.
class RecordingFactory : public ParamControlFactory {
public:
    // Returns a plain pointer that the caller owns, through a unique_ptr in a test or by adding it
    // to a parent. Watch calls OnValueChanged once, so a watching element starts with valueChanges
    // at 1.
    FakeElement* Make(const std::string& kind, generic_parameter* watched, uint32_t initialFlags = 0) {
        auto* e = new FakeElement(kind, initialFlags);
        log.push_back(kind);
        if (watched) e->Watch(watched);
        return e;
    }

    CVisualOb* CreateCombobox(generic_parameter* watched) override { return Make("Combobox", watched); }
    void SetListRows(CVisualOb* combobox, int rows) override { As(combobox)->rows = rows; }
    CVisualOb* CreateEdit(generic_parameter* watched, int datatype) override {
        FakeElement* e = Make("Edit", watched);
        e->datatype = datatype;
        return e;
    }
    CVisualOb* CreateSpinButton(generic_parameter* watched, CVisualOb* buddy) override {
        FakeElement* e = Make("Spin", watched);
        e->buddy = buddy;
        return e;
    }
    CVisualOb* CreateBrowseButton(generic_parameter* watched) override { return Make("Browse", watched); }
    CVisualOb* CreateTextLabel(generic_parameter* watched, const CString& text) override {
        FakeElement* e = Make("Label", watched);
        e->text = text.str();
        return e;
    }
    CVisualOb* CreateBmpCtrl(const CString& image, generic_parameter* mapped) override {
        // The mapper watches the parameter as the panel's does.
        FakeElement* e = Make("BmpCtrl", mapped);
        e->image = image.str();
        e->mapped = mapped;
        return e;
    }
    CVisualOb* CreateGroup() override { return Make("Group", nullptr); }
    // From here on the group deletes the child. The group must be an element of this factory,
    // while the child may be another visual, such as a ParamMsgMap row.
    void AddChildAt(CVisualOb* group, CVisualOb* child, int row, int column) override {
        As(group)->cells.push_back({child, row, column});
    }
    void AddOwnedChild(CVisualOb* parent, CVisualOb* child) override { As(parent)->extras.push_back(child); }
    void SetTabIndex(CVisualOb* element, int index) override { As(element)->tab = index; }
    // Watches no parameter: the element follows the list feature through its driver, which reports
    // value changes to OnControlValueChanged. Without a style feature styleDriver stays null.
    CVisualOb* CreateListEntry(generic_feature* list, generic_feature* style) override {
        FakeElement* e = Make("ListEntry", nullptr, kVisualNotInEditControl);
        e->listDriver = std::make_unique<control_addin<short, MetaData_enum>>(e);
        e->listDriver->Attach(list);
        if (style) {
            e->styleDriver = std::make_unique<control_std<short, MetaData_enum>>();
            e->styleDriver->Attach(style);
        }
        return e;
    }
    CVisualOb* CreateTextLabel2(generic_feature* text) override {
        FakeElement* e = Make("TextLabel2", nullptr, kVisualNotInEditControl);
        e->textDriver = std::make_unique<control_addin<CString, MetaData_filename>>(e);
        e->textDriver->Attach(text);
        return e;
    }

    // Gives null for a visual that is not a FakeElement, such as a ParamMsgMap row, so callers
    // that may meet one have to check.
    static FakeElement* As(CVisualOb* v) { return dynamic_cast<FakeElement*>(v); }

    std::vector<std::string> log;
};

// Installs a recording factory for the scope's lifetime.
class FactoryScope {
public:
    // Members are built in declaration order, so factory exists before its address is installed
    // here. Swapping the two members would install one not yet built.
    FactoryScope() : previous_(SetParamControlFactory(&factory)) {}
    // Puts back what was installed before, which lets scopes nest as long as they end in reverse
    // order; a copy would restore a second time, hence no copying.
    ~FactoryScope() { SetParamControlFactory(previous_); }
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;

    RecordingFactory factory;

private:
    ParamControlFactory* previous_;
};

// One line per element tree, for tables of expected layouts:
//   Kind[flags attrs](child@row,col ...)+{extra ...}
// `self` names the parameter under test in "watches=" and "maps=".
inline std::string Describe(CVisualOb* v, generic_parameter* self) {
    if (!v) return "null";
    // self is tested before the row type, so a row under test reads 'self' and other rows read
    // 'row'.
    auto who = [self](generic_parameter* p) -> std::string {
        if (!p) return "none";
        if (p == self) return "self";
        if (dynamic_cast<ParamMsgMap*>(p)) return "row";
        return "other";
    };
    // Comes before the FakeElement cast, which would give null for a row and turn it into
    // 'unknown'.
    if (auto* row = dynamic_cast<ParamMsgMap*>(v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ParamMsgMap[0x%x kind=%d]", unsigned(row->GetFlags()), row->GetKind());
        return buf;
    }
    auto* e = RecordingFactory::As(v);
    if (!e) return "unknown";
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%x", unsigned(e->flags));
    std::string s = e->kind + "[" + buf;
    if (e->tab >= 0) s += " tab=" + std::to_string(e->tab);
    if (e->rows >= 0) s += " rows=" + std::to_string(e->rows);
    if (e->datatype >= 0) s += " dt=" + std::to_string(e->datatype);
    if (!e->image.empty()) s += " image=" + e->image;
    if (e->kind == "Label") s += " text='" + e->text + "'";
    if (e->buddy) s += " buddy=" + RecordingFactory::As(e->buddy)->kind;
    // A bitmap control also watches the parameter it maps; the else keeps the same parameter from
    // being named twice.
    if (e->mapped) s += " maps=" + who(e->mapped);
    else if (e->GetWatchedParameter()) s += " watches=" + who(e->GetWatchedParameter());
    s += "]";
    if (!e->cells.empty()) {
        s += "(";
        for (size_t i = 0; i < e->cells.size(); ++i) {
            if (i) s += " ";
            // Each child is described in full and followed by its cell, giving for instance
            // '(Edit[...]@0,0 Spin[...]@0,1)' for a field with its spin button.
            s += Describe(e->cells[i].child, self) + "@" + std::to_string(e->cells[i].row) + "," +
                 std::to_string(e->cells[i].column);
        }
        s += ")";
    }
    for (CVisualOb* x : e->extras) s += "+{" + Describe(x, self) + "}";
    return s;
}

}  // namespace params_test
