// Three small module classes:
//     CUG2           module types that draw their own panel face (the
//                    default document class of Module_Info2 types); keeps a
//                    panel rectangle of its own
//     CSwitch        the two switch modules; nothing beyond CUG but its
//                    class name
//     CControlPlugs  "Control Plugs", whose plugs the user adds one by one
//                    and whose values come back from its DSP twin
//
// Loading only (doc_ob.h). User-interface thread only.
#pragma once

#include "docmodel/ug.h"
#include "platform/win_types.h"

#include <cstdint>

class CPlugControled;
class has_features;

// How a module's own panel face is added to the visual that shows it. The
// panel installs it; without one a face made by ExtendVisual is deleted
// again.
using ChildVisualAdder = void (*)(CVisualOb* parent, CVisualOb* child);
void SetChildVisualAdder(ChildVisualAdder adder);

// Sets feature `index` of the owner from a text: a text feature takes it
// unchanged; a bool feature becomes true when the text reads (base 10) as 0
// and false for any other number; a float feature takes the text read as a
// number; other features are left alone.
void SetFeatureFromText(has_features* owner, int index, const CString& text);

class CUG2 : public CUG {
    DECLARE_SERIAL(CUG2)

public:
    // The default document factory of Module_Info2 types.
    static CDocOb* Create(Module_Info* type);

    explicit CUG2(Module_Info* type = nullptr) : CUG(type) {}

    bool HasPanelVisual() override { return true; }
    // The CUG part, then 16 bytes: the panel rectangle (every version).
    void Serialize(CArchive& ar) override;
    // 128: the panel rectangle; others: CUG.
    RECT GetRect(int viewKind) override;
    // 128: a different rectangle is stored and 35 sent with 128; then, for
    // every kind, CUG::SetRect.
    void SetRect(int viewKind, const RECT& rect) override;
    // CUG::PopulateVisual unless the visual is a panel visual; then always
    // ExtendVisual.
    void PopulateVisual(CVisualOb* visual) override;
    // The type's own face, its features set from the values of the GUI
    // input plugs (by plug index), added to the visual.
    void ExtendVisual(CVisualOb* visual) override;

    // The panel visual's view kind is the panel's own concern; the panel
    // installs the test (null: no visual counts as a panel visual).
    static void SetPanelVisualTest(bool (*isPanelVisual)(CVisualOb* visual));

private:
    RECT panelRect_;
};

class CSwitch : public CUG {
    DECLARE_SERIAL(CSwitch)

public:
    static CDocOb* Create(Module_Info* type);
    explicit CSwitch(Module_Info* type = nullptr) : CUG(type) {}
};

// What "Control Plugs" reads of its DSP twin and its messages (the engine
// installs it): the twin's report list, one entry per plug whose value the
// engine measured, and the reading of an "updt" message.
struct ControlPlugsTwinServices {
    int32_t (*reportCount)(ug_base* twin) = nullptr;
    // Entry i: whether it changed, the plug index and the average value.
    bool (*report)(ug_base* twin, int32_t i, bool* changed, int32_t* plugIndex, float* average) = nullptr;
    void (*clearChanged)(ug_base* twin, int32_t i) = nullptr;
    // The payload of "updt": int32 plug index, then a text; false when the
    // stream does not hold it.
    bool (*readUpdate)(my_input_stream* stream, int32_t* plugIndex, CString* text) = nullptr;
};
void SetControlPlugsTwinServices(const ControlPlugsTwinServices& services);

class CControlPlugs : public CUG {
    DECLARE_SERIAL(CControlPlugs)

public:
    static CDocOb* Create(Module_Info* type);
    explicit CControlPlugs(Module_Info* type = nullptr) : CUG(type) {}

    // Command 34922 is ignored; the others go to CUG.
    void OnCommand(int viewKind, int commandId) override;
    // The twin's changed reports: each plug's float variable takes the
    // average when it differs.
    void Refresh() override;
    // "updt": int32 plug index and a text; the plug's text variable takes a
    // different text. Other ids: CUG.
    void OnUiMessage(uint32_t id, my_input_stream* stream) override;
    // Feature n is the n-th CPlugControled plug: its bound variable, under
    // the plug's name.
    bool GetFeatureInfo(int index, feature_info& info) override;

    // A user plug: direction d ("Input" 0, "Output" 1, "Parameter" 3),
    // datatype t, parameter name (file type) n, and beside it a feature plug
    // of direction f exposing it (feature index: the number of user plugs
    // before; datatype audio shown as float). The sound is stopped while
    // the plugs change.
    void AddUserPlug(int32_t direction, int32_t featureDirection, int32_t datatype, const CString& parameterName);

    int CountUserPlugs();
    CPlugControled* GetUserPlug(int n);
};

// Registers CUG2, CSwitch and CControlPlugs.
void RegisterSmallModuleClasses();
