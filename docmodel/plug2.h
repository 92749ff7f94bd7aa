// The plugs of modules in the document: CPlug2, the point where wires meet
// a module, and its kinds:
//     CPlugNameable   a plug whose name the user gives
//     CPlugIO2        a plug on a container boundary, linked to its twin on
//                     the other side
//     CPlugControled  a plug added by the user to a "Control Plugs" module
//     CPlugFeature    a plug bound to a feature of the module's panel side
//     CPlugFeature2   CPlugFeature under another class name (old documents)
//     CPlugFeature3   a feature plug that may carry a pass-through relay
//     CPlugFeature4   the plug of a description with flag 0x400; owns the
//                     variable or control through which the value passes
//     CPlugGui        a plug of the panel side of a Module_Info2 type
//
// A plug takes its name, direction, datatype and flags from the plug
// description its index names in its module's type, keeps its own value as
// text, lists its wires (not owned) and may own a bound variable. Every plug
// is also a generic_parameter, so that editors and host parameters treat it
// as a named value.
//
// Loading only (doc_ob.h). User-interface thread only.
#pragma once

#include "docmodel/doc_context.h"
#include "docmodel/interface_object.h"
#include "params/bindings.h"
#include "params/generic_parameter.h"
#include "params/patch_parameter_plug.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/win_types.h"

#include <cstdint>
#include <unordered_map>

class CLine2;
class CUG;
class CVisualOb;
class UPlug;

// Query codes of CPlug2::QueryProperty.
enum : int {
    PQ_REFRESH_ENUM_LIST = 27,  // ask upstream for a fresh enum list
    PQ_BIND_GUI = 53,           // bind a GUI connection
    PQ_UNBIND_GUI = 54,         // release it
};

// Bounds the depth of the walks that follow wires and boundary links from
// plug to plug (enum lists, queries, masters): a damaged document can join
// plugs in a ring, and a walk that meets the bound stops.
class PlugGuard {
public:
    static constexpr int kMaxDepth = 256;
    PlugGuard() : ok_(++depth_ <= kMaxDepth) {}
    ~PlugGuard() { --depth_; }
    PlugGuard(const PlugGuard&) = delete;
    PlugGuard& operator=(const PlugGuard&) = delete;
    explicit operator bool() const { return ok_; }

private:
    static inline thread_local int depth_ = 0;
    bool ok_;
};

class CPlug2 : public CObject, public generic_parameter, public DocLoadTracked, public PatchParameterPlug {
    DECLARE_SERIAL(CPlug2)

public:
    // Dynamic creation: no owner, index 0, empty value text.
    CPlug2();
    CPlug2(CUG* owner, int32_t descriptorIndex, const CString& valueText);
    // Deletes every wire, announces 8, deletes the bound variable. While the
    // plug belongs to an uncommitted load it only deletes the variable.
    ~CPlug2() override;

    // The CObject side, in slot order.
    // int16 descriptor index; value text; from version 36 the wire list.
    void Serialize(CArchive& ar) override;
    // GUI bind (from an archive) and the patch parameter of 0x8400 plugs
    // and 0x10000 inputs.
    virtual void Init(bool fromArchive);
    virtual bool IsGuiPlug();
    generic_feature* GetFeature() override;
    virtual generic_control* GetControl();
    // A new plug of the same kind for the same description.
    virtual CPlug2* Clone();
    virtual void SetControl(generic_control* control);
    virtual void SetFeature(generic_feature* feature);
    // The plug on the other side of a container boundary; null here.
    virtual CPlug2* GetLinkedPlug();
    virtual int32_t GetDirection();
    virtual PlugRange GetRange();
    // Also generic_parameter::GetDatatype.
    int GetDatatype() override;
    virtual CString GetHelpText();
    virtual void QueryProperty(CPlug2* asking, int code);
    virtual CPlug2* GetMaster();
    // A wire attaches itself (see the connection rules in plug2.cpp).
    virtual void AttachWire(CLine2* wire);
    virtual void SetUserName(const CString& name);
    virtual int32_t GetFlags();
    // The description of the index in the owner's type; the placeholder for
    // any index outside the list (negative ones included) or without owner
    // or type.
    virtual const InterfaceObject* GetDescriptor();

    // generic_parameter.
    CString GetUnitLabel() override;
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override;
    bool IsEditable() override;
    // generic_parameter::GetValueText: the feature's value as text when the
    // plug has a feature, else the value text. Not the plug's own value
    // text: that is GetPlugValueText.
    CString GetValueText() override;
    void SetValueText(const CString& text) override;
    CString GetName() override;
    void SetName(const CString& name) override { SetUserName(name); }
    CString GetEnumList() override;
    CString GetTitle() override { return GetHelpText(); }
    CString GetFileType() override;
    bool IsFilename() override;

    // PatchParameterPlug (GetValueText, GetDatatype and GetFeature above).
    CObject* GetPlugObject() override { return this; }
    CString GetModuleTitle() override;
    CDocOb* GetModuleObject() override;
    int32_t GetModuleParameterPlugIndex() override;

    // Connection rules: whether a wire may join this plug and the other;
    // the first failing rule gives the reason (empty for a plug joined to
    // itself).
    bool CanConnect(CPlug2* other, CString& reason);
    // CanConnect, then the new wire made by the owner's container; a refusal
    // with a reason is shown in a message box and gives null.
    CLine2* ConnectTo(CPlug2* other);
    // The plug's own value (what a patch parameter starts from, what goes
    // to the DSP plug, what a clone takes): the value text, or with a bound
    // variable its value by datatype (enum "%d", text, audio and float
    // "%.3f"). Named apart from generic_parameter::GetValueText, which
    // answers through the plug's feature.
    CString GetPlugValueText();
    // Stores a different text, pushes it into the bound variable, tells the
    // owner and marks the document modified; an equal text does nothing.
    void SetDefaultValueText(const CString& text);
    const CString& GetStoredValueText() const { return valueText_; }
    void PushValueToVariable();
    void ApplyValueToFeature(bool quiet);
    POINT GetPosition() const { return position_; }
    void SetPosition(int32_t x, int32_t y);
    void NotifyLines(int id, void* argument);
    CPlug2* GetConnectedPlug();
    bool IsConnectedTo(CPlug2* plug);
    int CountActiveWires();
    bool IsUnusedSpare();
    bool AcceptsAnotherWire();
    bool IsValueFromDocument();
    bool IsShownOnModule();
    bool HasAutoList();
    void BindGuiConnection();
    void UnbindControl();
    void DetachWire(CLine2* wire);
    void OwnerOnPlugDisconnected();
    void DisconnectAll();
    void CopyConnectionsFrom(CPlug2* other);
    UPlug* GetUPlug();
    CVisualOb* CreateStructureVisual(int viewKind);

    // The plug at the far end of a wire of this plug (null when the wire
    // does not hold this plug).
    CPlug2* FarEndOf(CLine2* wire);
    // Every wire of the list joins this plug to another one.
    bool CheckLoaded(CString& why) const override;

    // Wire and plug colour by datatype (0x00BBGGRR).
    static COLORREF GetDatatypeColour(int32_t datatype, bool highlighted);

    bool IsHidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    const CList<CLine2*>& GetWires() const { return wires_; }
    int GetWireCount() const { return wires_.GetCount(); }
    // Whether the wire stands in this plug's list (a plug lists a wire once).
    bool HasWire(const CLine2* wire) const { return FindWire(wire) != nullptr; }
    int16_t GetDescriptorIndex() const { return descriptorIndex_; }
    void SetDescriptorIndex(int16_t index) { descriptorIndex_ = index; }
    CUG* GetOwner() const { return owner_; }
    void SetOwner(CUG* owner) { owner_ = owner; }
    generic_variable* GetBoundVariable() const { return boundVariable_; }
    // Takes ownership; deletes the variable bound before.
    void SetBoundVariable(generic_variable* variable);

protected:
    POSITION FindWire(const CLine2* wire) const;
    void AddWireAtTail(CLine2* wire);
    void RemoveWireAt(POSITION pos);

    // Reads the CPlug2 layout (each kind reads its base first).
    void SerializePlug2(CArchive& ar);

    bool hidden_ = false;
    POINT position_;
    CString valueText_;
    CList<CLine2*> wires_;
    // Where each wire stands in wires_, once the list is long enough for a
    // search to cost more than the map (empty below that).
    mutable std::unordered_map<const CLine2*, POSITION> wireIndex_;
    int16_t descriptorIndex_ = 0;
    CUG* owner_ = nullptr;
    generic_variable* boundVariable_ = nullptr;
};

class CPlugNameable : public CPlug2 {
    DECLARE_SERIAL(CPlugNameable)

public:
    CPlugNameable() = default;
    CPlugNameable(CUG* owner, int32_t descriptorIndex, const CString& valueText, const CString& userName);

    // The CPlug2 layout, then the user name.
    void Serialize(CArchive& ar) override;
    // A different name is stored, announced (10), reported to the owner,
    // marks the document modified and is given to the linked plug.
    void SetUserName(const CString& name) override;
    CString GetName() override { return userName_; }

    const CString& GetUserName() const { return userName_; }
    void SetUserNameQuiet(const CString& name) { userName_ = name; }

protected:
    CString userName_;
};

class CPlugIO2 : public CPlugNameable {
    DECLARE_SERIAL(CPlugIO2)

public:
    // Dynamic creation: no linked plug, direction 0, datatype -1.
    CPlugIO2() = default;
    // From a description: empty value text, the name, no linked plug,
    // direction 2, datatype audio.
    CPlugIO2(CUG* owner, int32_t descriptorIndex, const CString& valueText, const CString& name);
    // Clears the twin's link to this plug.
    ~CPlugIO2() override;

    // The CPlugNameable layout, uint16 direction, the linked plug, and from
    // version 94962 a uint16 datatype.
    void Serialize(CArchive& ar) override;
    void Init(bool fromArchive) override;
    generic_feature* GetFeature() override;
    generic_control* GetControl() override;
    CPlug2* GetLinkedPlug() override { return linked_; }
    int32_t GetDirection() override { return direction_; }
    int GetDatatype() override { return datatype_; }
    void QueryProperty(CPlug2* asking, int code) override;
    CPlug2* GetMaster() override { return FollowChain(); }
    void AttachWire(CLine2* wire) override;
    int32_t GetFlags() override;
    CString GetEnumList() override;
    CString GetFileType() override;

    // A linked plug must be linked back.
    bool CheckLoaded(CString& why) const override;

    // The plug at the end of the boundary chain (see plug_kinds.cpp).
    CPlug2* FollowChain();
    // Finds the twin on the other side of the boundary and links both.
    void LinkToTwin();

    CPlugIO2* GetLinkedIo() const { return linked_; }
    void SetLinkedPlug(CPlugIO2* linked) { linked_ = linked; }
    void SetDirection(int32_t direction) { direction_ = direction; }
    void SetDatatype(int32_t datatype) { datatype_ = datatype; }

private:
    // The first boundary plug of the module across the boundary; null when
    // there is none.
    CPlugIO2* FindTwin();

    CPlugIO2* linked_ = nullptr;
    int32_t direction_ = DR_IN;
    int32_t datatype_ = -1;
};

class CPlugControled : public CPlugNameable {
    DECLARE_SERIAL(CPlugControled)

public:
    // Dynamic creation: no owner, index -1, input, audio, no file type.
    CPlugControled();
    CPlugControled(CUG* owner, int32_t descriptorIndex, const CString& valueText, const CString& userName,
                   int32_t direction, int32_t datatype, const CString& fileType);

    // The CPlugNameable layout, int32 direction, int32 datatype, the file
    // type; then BindRelay.
    void Serialize(CArchive& ar) override;
    void Init(bool fromArchive) override;
    int32_t GetDirection() override { return direction_; }
    int GetDatatype() override { return datatype_; }
    int32_t GetFlags() override;
    void SetValueNormalised(float x) override;
    CString GetFileType() override { return fileType_; }
    bool IsFilename() override { return !fileType_.IsEmpty(); }

    // Makes the bound variable (a variable for outputs, a relay for inputs)
    // of text, audio and float plugs.
    void BindRelay();

private:
    int32_t direction_ = DR_IN;
    int32_t datatype_ = DT_AUDIO;
    CString fileType_;
};

class CPlugFeature : public CPlug2 {
    DECLARE_SERIAL(CPlugFeature)

public:
    // Dynamic creation: no owner, feature index -1, descriptor index -1,
    // empty texts, input, float, extra flags 0.
    CPlugFeature();
    CPlugFeature(CUG* owner, int32_t featureIndex, int32_t descriptorIndex, const CString& defaultValue,
                 const CString& name, int32_t direction, int32_t datatype, const CString& metadata);

    // The CPlug2 layout, int32 direction, int32 datatype, int32 feature
    // index, the name, the metadata, and from version 95162 int32 extra
    // flags.
    void Serialize(CArchive& ar) override;
    void Init(bool fromArchive) override;
    generic_feature* GetFeature() override;
    generic_control* GetControl() override;
    CPlug2* Clone() override;
    int32_t GetDirection() override { return direction_; }
    int GetDatatype() override { return datatype_; }
    CString GetHelpText() override { return CString(); }
    void SetUserName(const CString& name) override;
    int32_t GetFlags() override;
    void SetValueText(const CString& text) override;
    CString GetName() override { return name_; }
    CString GetEnumList() override;
    CString GetFileType() override { return metadata_; }

    int32_t GetFeatureIndex() const { return featureIndex_; }
    void SetFeatureIndex(int32_t index) { featureIndex_ = index; }
    const CString& GetMetadata() const { return metadata_; }
    int32_t GetExtraFlags() const { return extraFlags_; }
    void SetExtraFlags(int32_t flags) { extraFlags_ = flags; }
    void SetNameQuiet(const CString& name) { name_ = name; }
    void SetMetadata(const CString& metadata) { metadata_ = metadata; }

protected:
    // Reads the CPlugFeature layout.
    void SerializeFeature(CArchive& ar);

    int32_t featureIndex_ = -1;
    CString name_;
    int32_t direction_ = DR_IN;
    int32_t datatype_ = DT_FLOAT;
    CString metadata_;
    int32_t extraFlags_ = 0;
};

class CPlugFeature2 : public CPlugFeature {
    DECLARE_SERIAL(CPlugFeature2)

public:
    CPlugFeature2() = default;
};

class CPlugFeature3 : public CPlugFeature {
    DECLARE_SERIAL(CPlugFeature3)

public:
    CPlugFeature3() = default;
    CPlugFeature3(CUG* owner, int32_t featureIndex, const CString& defaultValue, const CString& name,
                  int32_t direction, int32_t datatype, bool relay, const CString& metadata);

    // The CPlugFeature layout, one byte (relay), then BindFeature.
    void Serialize(CArchive& ar) override;

    // A relay (with the relay flag) or a plain variable of the datatype
    // becomes the bound variable.
    void BindFeature();
    bool HasRelay() const { return relay_; }

private:
    bool relay_ = false;
};

class CPlugFeature4 : public CPlugFeature {
    DECLARE_SERIAL(CPlugFeature4)

public:
    CPlugFeature4() = default;
    CPlugFeature4(CUG* owner, int32_t featureIndex, int32_t descriptorIndex, const CString& defaultValue,
                  const CString& name, int32_t direction, int32_t datatype, const CString& metadata);
    // Deletes the variable and the control when it made them.
    ~CPlugFeature4() override;

    void Init(bool fromArchive) override;
    generic_feature* GetFeature() override { return variable_; }
    generic_control* GetControl() override { return control_; }
    CPlug2* Clone() override;
    void SetControl(generic_control* control) override { control_ = control; }
    void SetFeature(generic_feature* feature) override { variable_ = feature; }

    // Asks the owner to connect the feature; failing that makes a control
    // (outputs) or a variable (other directions) of its own.
    void BindFeature();
    bool OwnsBindings() const { return ownsBindings_; }

private:
    bool ownsBindings_ = false;
    generic_feature* variable_ = nullptr;
    generic_control* control_ = nullptr;
};

class CPlugGui : public CPlug2 {
    DECLARE_SERIAL(CPlugGui)

public:
    CPlugGui() = default;
    // The description is the panel-side one of that index.
    CPlugGui(CUG* owner, int32_t index, const InterfaceObject& description);

    bool IsGuiPlug() override { return true; }
    // The panel-side description of the index in the owner's Module_Info2;
    // the placeholder past its end or without one.
    const InterfaceObject* GetDescriptor() override;
};
