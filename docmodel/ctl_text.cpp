/*
 * Holds a text per program and fits its face to what "Text Out" is wired to. The far plug is
 * looked up at each call, so IsFilename and GetFileType follow the wiring at once. fileType_ only
 * remembers the last type given to SetSizeText, which asks for a new face when the type differs;
 * PopulateVisual then decides through IsFilename whether a browse button belongs on it.
 */
#include "docmodel/ctl_text.h"

#include "docmodel/plug2.h"
#include "params/param_controls.h"

IMPLEMENT_SERIAL(Ctl_Text, CControl, 1)

void RegisterTextEntryClasses() { AfxRegisterClass(RUNTIME_CLASS(Ctl_Text)); }

namespace {

// Visual flags of the face's parts.
constexpr uint32_t kModuleVisualHoldsWindows = 0x20;
constexpr uint32_t kGroupFlags = kVisualOwnedByParent | 0x10;

}  // namespace

Ctl_Text::Ctl_Text(Module_Info* type) : CControl(type) { SetDatatype(DT_CONTROL_TEXT); }

CDocOb* Ctl_Text::Create(Module_Info* type) { return new Ctl_Text(type); }

void Ctl_Text::SetSizeText(const CString& text) {
    // Because the member starts as "xxx", even an empty first type counts as a change.
    if (text == fileType_) return;
    fileType_ = text;
    OnAppearanceChanged();
}

CPlug2* Ctl_Text::ConnectedPlug() {
    CPlug2* out = FindPlugByName("Text Out");
    return out != nullptr ? out->GetConnectedPlug() : nullptr;
}

bool Ctl_Text::IsFilename() {
    CPlug2* plug = ConnectedPlug();
    return plug != nullptr && plug->IsFilename();
}

CString Ctl_Text::GetFileType() {
    CPlug2* plug = ConnectedPlug();
    return plug != nullptr ? plug->GetFileType() : CString();
}

bool Ctl_Text::IsProgramNameList() { return CUG::GetTitle() == "Program Name"; }

CString Ctl_Text::GetEnumList() {
    if (!IsProgramNameList()) return CString();
    CString list("=0");
    const int count = GetPatchCount();
    // Two programs with the texts A and B give "=0,A,B", so the entries number from 0 like the
    // programs.
    for (int p = 0; p < count; ++p) list += "," + GetPatchValueText(p);
    return list;
}

int32_t Ctl_Text::GetMaxValue() {
    // Programs count from 0: with 128 of them the highest value is 127.
    if (IsProgramNameList()) return GetPatchCount() - 1;
    return generic_parameter::GetMaxValue();
}

void Ctl_Text::PopulateVisual(CVisualOb* visual) {
    CUG::PopulateVisual(visual);
    if (visual == nullptr) return;
    ParamControlFactory& factory = GetParamControlFactory();
    CVisualOb* edit = factory.CreateEdit(this, DT_CONTROL_TEXT);
    if (edit == nullptr) return;
    edit->SetFlags(kVisualOwnedByParent, true);
    visual->SetFlags(kModuleVisualHoldsWindows, true);
    if (!IsFilename()) {
        factory.AddOwnedChild(visual, edit);
        return;
    }
    CVisualOb* group = factory.CreateGroup();
    // Without a group the edit box goes straight onto the module, so the text can still be edited.
    if (group == nullptr) {
        factory.AddOwnedChild(visual, edit);
        return;
    }
    factory.SetGroupSpacing(group, 0, 0);
    factory.AddChildAt(group, edit, 0, 0);
    // If there is no browse button, the group is still added with the edit box alone.
    if (CVisualOb* browse = factory.CreateBrowseButton(this)) {
        browse->SetFlags(kVisualOwnedByParent, true);
        factory.AddChildAt(group, browse, 0, 1);
    }
    group->SetFlags(kGroupFlags, true);
    factory.AddOwnedChild(visual, group);
}
