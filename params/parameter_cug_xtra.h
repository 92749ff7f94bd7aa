// Two small parameters through which document objects show their own
// properties as parameters (to property editors, host parameters and patch
// memory):
//     parameter_cug_xtra    a container's skin, program and program name
//     parameter_cug_xtra2   any property reached through getter and setter
//                           operations of its owner ("Title", "Hint",
//                           "Group", "Scroll Bars", "Sub Panel")
// Both belong to the document object that made them and live as long as it.
//
// User-interface thread only.
#pragma once

#include "params/generic_parameter.h"
#include "platform/cstring.h"

#include <cstdint>
#include <functional>

class CDocOb;
class ProgramContainer;

// The common answers of both classes: normalised value 0, not automatable,
// not read-only, no MIDI controller or NRPN, editable, not per patch, not
// MIDI-controllable, no unit label, title or file type, not a file name,
// parameter id 0.
class parameter_cug_xtra_base : public generic_parameter {
public:
    float GetValueNormalised() override { return 0.0f; }
    bool CanBeAutomated() override { return false; }
    bool IsReadOnly() override { return false; }
    int32_t GetMidiControllerId() override { return -1; }
    int32_t GetMidiNrpn() override { return -1; }
    bool IsEditable() override { return true; }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    CString GetUnitLabel() override { return CString(); }
    CString GetTitle() override { return CString(); }
    CString GetFileType() override { return CString(); }
    bool IsFilename() override { return false; }
    int32_t GetParameterId() override { return 0; }
    // The name is fixed.
    void SetName(const CString&) override {}
};

// What parameter_cug_xtra needs of the skins (the panel keeps them). The
// panel installs it; without one there is no skin list: no names, and the
// skin index of any container is 0.
struct SkinListServices {
    // Number of skins.
    int32_t (*count)() = nullptr;
    // The name of skin n.
    CString (*name)(int32_t n) = nullptr;
    // The position of the container's skin in the list.
    int32_t (*indexOfContainerSkin)(ProgramContainer* container) = nullptr;
    // CContainer::SetSkin (SkinManager::GetSkinByIndex (n)).
    void (*setContainerSkinByIndex)(ProgramContainer* container, int32_t n) = nullptr;
};
void SetSkinListServices(const SkinListServices& services);
const SkinListServices& GetSkinListServices();

class parameter_cug_xtra : public parameter_cug_xtra_base {
public:
    enum Kind : int32_t { kSkin = 0, kProgram = 1, kProgramName = 2 };

    parameter_cug_xtra(ProgramContainer* container, int32_t kind) : container_(container), kind_(kind) {}

    // "Skin", "Program", "Program Name"; "error" for any other kind.
    CString GetName() override;
    // 0 (enum) for the skin, 1 otherwise.
    int GetDatatype() override;
    CString GetValueText() override;
    void SetValueText(const CString& text) override;
    CString GetEnumList() override;
    // Skin count - 1, 127 for the program kinds, 0 otherwise.
    int32_t GetMaxValue() override;

    ProgramContainer* GetContainer() const { return container_; }
    int32_t GetKind() const { return kind_; }

private:
    ProgramContainer* container_;
    int32_t kind_;
};

class parameter_cug_xtra2 : public parameter_cug_xtra_base {
public:
    using FloatSetter = std::function<void(float)>;
    using FloatGetter = std::function<float()>;
    using IntSetter = std::function<void(int32_t)>;
    using IntGetter = std::function<int32_t()>;
    using TextSetter = std::function<void(const CString&)>;
    using TextGetter = std::function<CString()>;
    using ListGetter = std::function<CString()>;

    // A float property.
    parameter_cug_xtra2(CDocOb* owner, const CString& name, FloatSetter set, FloatGetter get);
    // An integer property, or an enum one when the list text is not empty.
    parameter_cug_xtra2(CDocOb* owner, const CString& name, IntSetter set, IntGetter get, const CString& fixedList);
    // An enum property whose list the owner computes.
    parameter_cug_xtra2(CDocOb* owner, const CString& name, IntSetter set, IntGetter get, ListGetter list);
    // A text property.
    parameter_cug_xtra2(CDocOb* owner, const CString& name, TextSetter set, TextGetter get, bool isFileName,
                        const CString& fileType);

    CString GetName() override { return name_; }
    // Float getter: FloatToText; else the text getter's text; else IntToText
    // of the int getter (empty without getters).
    CString GetValueText() override;
    // Float setter with StringToDouble; else, when there is a text getter,
    // the text setter; else the int setter with StringToLong; then a value
    // notification.
    void SetValueText(const CString& text) override;
    // 0 (enum) with a non-empty fixed list or a list getter, else 1.
    int GetDatatype() override;
    CString GetEnumList() override;
    int32_t GetMaxValue() override { return 0; }
    bool IsFilename() override { return isFileName_; }
    CString GetFileType() override { return fileType_; }

    CDocOb* GetOwner() const { return owner_; }

private:
    FloatSetter floatSet_;
    FloatGetter floatGet_;
    IntSetter intSet_;
    IntGetter intGet_;
    TextSetter textSet_;
    TextGetter textGet_;
    ListGetter listGet_;
    CDocOb* owner_;
    CString name_;
    CString fixedList_;
    bool isFileName_ = false;
    CString fileType_;
};
