/*
 * Implements the concrete kinds of plug a module can carry: nameable ones, pairs that join the two
 * sides of a container, ones standing for a module feature, and ones described by the module type.
 * Loading reads the stored fields, then picks a variable, relay or control by direction and
 * datatype, and only after that applies the stored value, so this order has to hold. Boundary
 * plugs keep mutual pointers and follow links and wires to an ordinary plug, which then answers
 * for flags, feature and lists. Name changes travel across the same links.
 */
#include "docmodel/container.h"
#include "docmodel/line.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "platform/exceptions.h"

IMPLEMENT_SERIAL(CPlugNameable, CPlug2, 1)
IMPLEMENT_SERIAL(CPlugIO2, CPlugNameable, 1)
IMPLEMENT_SERIAL(CPlugControled, CPlugNameable, 1)
IMPLEMENT_SERIAL(CPlugFeature, CPlug2, 1)
IMPLEMENT_SERIAL(CPlugFeature2, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugFeature3, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugFeature4, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugGui, CPlug2, 1)

// Versions of the plug kinds' layouts.
namespace {
// Both thresholds are inclusive. A document of version 95000, for example, holds the boundary
// plug's datatype but not the feature plug's extra flags, so the reader must skip the latter to
// stay aligned with the stream.
constexpr int32_t kIoDatatypeVersion = 94962;      // from here: the boundary plug's datatype
constexpr int32_t kFeatureFlagsVersion = 95162;    // from here: the feature plug's extra flags

// A new variable of a datatype's pair, owned by the caller; null for
// datatypes without one.
template <template <class, class> class V, class... Args>
generic_variable* MakeVariable(int32_t datatype, Args&&... args) {
    // The caller picks the family through V: variable needs no arguments, variable_addin takes the
    // has_features pointer. DT_AUDIO has no case and so yields null, which callers must check.
    switch (datatype) {
        case DT_ENUM: return new V<short, MetaData_enum>(args...);
        case DT_TEXT: return new V<CString, MetaData_filename>(args...);
        case DT_BOOL: return new V<bool, MetaData_none>(args...);
        case DT_FLOAT: return new V<float, MetaData_float>(args...);
        case DT_INT: return new V<int, MetaData_none>(args...);
        default: return nullptr;
    }
}

// The enum list or file type of a new variable, from the plug's metadata.
void DescribeVariable(generic_feature* variable, const CString& metadata) {
    // A null variable is fine here, since dynamic_cast of null gives null. Variables with neither
    // kind of metadata pass through unchanged.
    if (auto* list = dynamic_cast<MetaData_enum*>(variable)) list->SetList(metadata);
    if (auto* file = dynamic_cast<MetaData_filename*>(variable)) file->SetFileExtension(metadata);
}

}  // namespace

// ---------------------------------------------------------------------------
// CPlugNameable

CPlugNameable::CPlugNameable(CUG* owner, int32_t descriptorIndex, const CString& valueText, const CString& userName)
    : CPlug2(owner, descriptorIndex, valueText), userName_(userName) {}

void CPlugNameable::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    SerializePlug2(ar);
    ar >> userName_;
}

void CPlugNameable::SetUserName(const CString& name) {
    if (name == userName_) return;
    userName_ = name;
    // Listeners get a pointer to a copy, so writing through it cannot alter userName_.
    CString announced = userName_;
    Notify(kNotifyTitleChanged, &announced);
    if (owner_) {
        owner_->OnPlugFeatureChanged(this);
        owner_->SetDocumentModified();
    }
    // The new name is stored before it is passed on. When the linked plug calls back with the same
    // name, the equality test at the top returns, and the two plugs do not call each other
    // forever.
    if (CPlug2* linked = GetLinkedPlug(); linked && linked != this) linked->SetUserName(name);
}

// ---------------------------------------------------------------------------
// CPlugIO2

CPlugIO2::CPlugIO2(CUG* owner, int32_t descriptorIndex, const CString& valueText, const CString& name)
    : CPlugNameable(owner, descriptorIndex, valueText, name), direction_(DR_CONTAINER_IO), datatype_(DT_AUDIO) {}

CPlugIO2::~CPlugIO2() {
    // The twin's pointer is cleared only if it still points here, so a twin joined to another plug
    // keeps that link. During an uncommitted load linked_ is not followed at all.
    if (!IsInUncommittedLoad() && linked_ && linked_->linked_ == this) linked_->linked_ = nullptr;
    linked_ = nullptr;
}

void CPlugIO2::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    CPlugNameable::Serialize(ar);
    // The extraction operator takes its width from the variable, so the 16-bit local fixes how
    // many bytes are consumed. The same holds for the datatype below.
    uint16_t direction = 0;
    ar >> direction;
    direction_ = direction;
    CPlugIO2* linked = nullptr;
    ar >> linked;
    linked_ = linked;
    // Older documents have no such field, and datatype_ then keeps the value it had before
    // loading.
    if (GetDocumentVersion(ar) >= kIoDatatypeVersion) {
        uint16_t datatype = 0;
        ar >> datatype;
        datatype_ = datatype;
    }
}

bool CPlugIO2::CheckLoaded(CString& why) const {
    if (!CPlugNameable::CheckLoaded(why)) return false;
    // An unlinked plug passes. A linked one must have a partner other than itself that points
    // back, because renaming, wiring and destruction act on both ends of the pair.
    if (linked_ && (linked_ == this || linked_->linked_ != this)) {
        why = "The document is damaged: a boundary plug is linked to a plug that is not linked back.";
        return false;
    }
    return true;
}

void CPlugIO2::Init(bool fromArchive) {
    // Only an input GUI plug restored from a document gets a relay here, and it is bound before
    // the base Init runs. Datatypes outside the four cases leave the binding as it was.
    if (fromArchive && IsGuiPlug() && direction_ == DR_IN) {
        switch (datatype_) {
            case DT_ENUM: SetBoundVariable(new control_relay<short, MetaData_enum>); break;
            case DT_TEXT: SetBoundVariable(new control_relay<CString, MetaData_filename>); break;
            case DT_BOOL: SetBoundVariable(new control_relay<bool, MetaData_none>); break;
            case DT_FLOAT: SetBoundVariable(new control_relay<float, MetaData_float>); break;
            default: break;
        }
    }
    CPlug2::Init(fromArchive);
}

// Walks from this plug to the ordinary plug at the end of a chain of boundary plugs. The start
// does not tell which way to leave, so two passes are made: in each, plugs whose direction equals
// mode are left through their link and the others through their wire. The first pass that ends on
// something other than a CPlugIO2 wins; if neither does, the plug returns itself.
CPlug2* CPlugIO2::FollowChain() {
    // Bounds the walk even when links and wires form a loop that does not include this plug: after
    // 1000 steps in total no further step is taken.
    int budget = 1000;  // shared by both passes
    for (int32_t mode = 0; mode < 2; ++mode) {
        CPlug2* current = this;
        while (budget > 0) {
            CPlug2* next = current->GetDirection() == mode ? current->GetLinkedPlug() : current->GetConnectedPlug();
            // Coming back to the start ends the pass, as does a boundary plug that has not yet
            // been given a direction. The walk then stays on the last plug reached.
            if (next == this || (next && next->GetDirection() == DR_CONTAINER_IO)) next = nullptr;
            if (!next) break;
            --budget;
            current = next;
        }
        if (!dynamic_cast<CPlugIO2*>(current)) return current;
    }
    return this;
}

int32_t CPlugIO2::GetFlags() {
    CPlug2* master = GetMaster();
    // A master that is still a boundary plug means no ordinary plug was reached, so a fixed set of
    // flags is used. Otherwise the master's flags apply, with one bit removed and three added.
    if (!master || dynamic_cast<CPlugIO2*>(master)) return 0x404C;
    return (master->GetFlags() & ~PF_GUI_PATCH_PARAMETER) | PF_NAMEABLE | PF_AUTO_DUPLICATE | PF_UNBOUND;
}

generic_feature* CPlugIO2::GetFeature() {
    PlugGuard guard;
    if (!guard || !IsGuiPlug()) return nullptr;
    CPlug2* master = GetMaster();
    // Asking another boundary plug could lead the question back to this one, so an unresolved
    // chain answers null.
    if (!master || dynamic_cast<CPlugIO2*>(master)) return nullptr;
    return master->GetFeature();
}

generic_control* CPlugIO2::GetControl() {
    PlugGuard guard;
    if (!guard) return nullptr;
    // An output has its control on the twin's side and asks the twin's feature; the other
    // directions ask their own. The cast gives null when the feature is not a control.
    CPlug2* plug = direction_ == DR_OUT ? static_cast<CPlug2*>(linked_) : this;
    if (!plug) return nullptr;
    return dynamic_cast<generic_control*>(plug->GetFeature());
}

void CPlugIO2::QueryProperty(CPlug2* asking, int code) {
    if (direction_ == DR_IN) {
        CPlug2::QueryProperty(asking, code);
        return;
    }
    PlugGuard guard;
    // A plug that is not an input passes the query to its twin, where an input handles it in the
    // base class. Without a twin the query is dropped.
    if (guard && linked_) linked_->QueryProperty(asking, code);
}

CString CPlugIO2::GetEnumList() {
    PlugGuard guard;
    if (!guard) return CString();
    CPlug2* master = GetMaster();
    // A list is taken only from an input at the end of the chain. GetFileType below has no such
    // direction test.
    if (!master || dynamic_cast<CPlugIO2*>(master) || master->GetDirection() != DR_IN) return CString();
    return master->GetEnumList();
}

CString CPlugIO2::GetFileType() {
    PlugGuard guard;
    if (!guard) return CString();
    CPlug2* master = GetMaster();
    if (!master || dynamic_cast<CPlugIO2*>(master)) return CString();
    return master->GetFileType();
}

// Finds the free boundary plug on the other side of the container wall. A plug on the IO module
// looks in the parent, and a plug on the container looks in its IO module. Null means there is no
// other side, or that the search led back to this plug.
CPlugIO2* CPlugIO2::FindTwin() {
    if (!owner_) return nullptr;
    CUG* otherSide = nullptr;
    if (owner_->GetTypeFlags() & MF_IO_MODULE) {
        otherSide = owner_->GetParent();
    } else if (auto* container = dynamic_cast<CContainer*>(owner_)) {
        otherSide = container->EnsureIoModule();
    }
    if (!otherSide || otherSide == owner_) return nullptr;
    auto* twin = dynamic_cast<CPlugIO2*>(otherSide->FindContainerIoPlug());
    return twin == this ? nullptr : twin;
}

void CPlugIO2::LinkToTwin() {
    if (linked_) return;
    CPlugIO2* twin = FindTwin();
    // Both ends must be free. Both pointers are then set together, which keeps the mutual link
    // that CheckLoaded demands.
    if (!twin || twin->linked_) return;
    linked_ = twin;
    twin->linked_ = this;
}

// The first wire gives an unlinked boundary plug its twin, datatype, direction and name, all
// copied from the plug at the wire's far end. Once linked, later wires go straight to the base
// class and change none of these.
void CPlugIO2::AttachWire(CLine2* wire) {
    if (linked_) {
        CPlug2::AttachWire(wire);
        return;
    }
    CPlug2* far = FarEndOf(wire);
    LinkToTwin();
    if (far) {
        const int32_t datatype = far->GetDatatype();
        datatype_ = datatype;
        if (linked_) linked_->datatype_ = datatype;
        // The two sides get opposite directions. If the far plug is an output, this plug becomes
        // an input and its twin an output feeding the inner or outer side; if the far plug is an
        // input, the roles swap.
        if (far->GetDirection() != DR_IN) {
            direction_ = DR_IN;
            if (linked_) linked_->direction_ = DR_OUT;
        } else {
            direction_ = DR_OUT;
            if (linked_) {
                linked_->direction_ = DR_IN;
                // The twin now stands in for the far input, so it takes over that input's value as
                // its default.
                linked_->SetDefaultValueText(far->GetPlugValueText());
            }
        }
        SetUserName(far->GetName());
    }
    CPlug2::AttachWire(wire);
    // SetUserName returns early when the name is unchanged and then does not reach the twin. This
    // call brings the twin's name into line in that case too.
    if (linked_) linked_->SetUserName(GetName());
}

// ---------------------------------------------------------------------------
// CPlugControled

CPlugControled::CPlugControled() { descriptorIndex_ = -1; }

CPlugControled::CPlugControled(CUG* owner, int32_t descriptorIndex, const CString& valueText, const CString& userName,
                               int32_t direction, int32_t datatype, const CString& fileType)
    : CPlugNameable(owner, descriptorIndex, valueText, userName),
      direction_(direction),
      datatype_(datatype),
      fileType_(fileType) {}

void CPlugControled::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    CPlugNameable::Serialize(ar);
    ar >> direction_;
    ar >> datatype_;
    ar >> fileType_;
    // The choice of variable depends on direction_ and datatype_, so binding has to wait until
    // both are read. It also has to precede Init, which pushes the stored value into the variable.
    BindRelay();
}

void CPlugControled::Init(bool fromArchive) {
    CPlug2::Init(fromArchive);
    if (fromArchive) PushValueToVariable();
}

int32_t CPlugControled::GetFlags() {
    // Starts from the descriptor's flags but drops the one for hiding unwired plugs, then adds
    // flags that follow from this plug's own file type and direction.
    int32_t flags = GetDescriptor()->GetFlags() & ~PF_HIDE_UNWIRED;
    if (datatype_ == DT_TEXT && !fileType_.IsEmpty()) flags |= PF_FILE_NAME;
    if (direction_ == DR_OUT) flags |= PF_STORED_OUTPUT;
    return flags;
}

void CPlugControled::SetValueNormalised(float x) {
    // Audio values are stored at ten times the normalised position, so 0.5 is written as the text
    // for 5.0. Other datatypes use the base class's conversion.
    if (datatype_ == DT_AUDIO)
        SetValueText(FloatToText(double(x) * 10.0));
    else
        CPlug2::SetValueNormalised(x);
}

// Inputs get a relay and other directions a variable. Audio shares the float case, and its output
// variable is given this plug. Datatypes not listed keep their present binding.
void CPlugControled::BindRelay() {
    switch (datatype_) {
        case DT_TEXT:
            if (direction_ != DR_IN)
                SetBoundVariable(new variable<CString, MetaData_filename>);
            else
                SetBoundVariable(new control_relay<CString, MetaData_filename>);
            break;
        case DT_AUDIO:
        case DT_FLOAT:
            if (direction_ != DR_IN)
                SetBoundVariable(new variable_float_normalised_plug(this));
            else
                SetBoundVariable(new control_relay<float, MetaData_float>);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// CPlugFeature

CPlugFeature::CPlugFeature() { descriptorIndex_ = -1; }

CPlugFeature::CPlugFeature(CUG* owner, int32_t featureIndex, int32_t descriptorIndex, const CString& defaultValue,
                           const CString& name, int32_t direction, int32_t datatype, const CString& metadata)
    : CPlug2(owner, descriptorIndex, defaultValue),
      featureIndex_(featureIndex),
      name_(name),
      direction_(direction),
      datatype_(datatype),
      metadata_(metadata) {}

void CPlugFeature::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    SerializeFeature(ar);
}

// Reads the fields common to feature plugs without opening a load scope, so that CPlugFeature3 can
// call it inside its own scope and append its relay byte. The order of the reads is the document's
// layout.
void CPlugFeature::SerializeFeature(CArchive& ar) {
    SerializePlug2(ar);
    ar >> direction_;
    ar >> datatype_;
    ar >> featureIndex_;
    ar >> name_;
    ar >> metadata_;
    if (GetDocumentVersion(ar) >= kFeatureFlagsVersion) ar >> extraFlags_;
}

void CPlugFeature::Init(bool fromArchive) {
    CPlug2::Init(fromArchive);
    // Runs after the base Init, and only for loaded plugs, whose stored value has not yet reached
    // the feature.
    if (fromArchive) ApplyValueToFeature(false);
}

generic_feature* CPlugFeature::GetFeature() {
    // A negative index marks a plug with no feature on the module, such as a fresh spare. The
    // owner is asked on each call, so no pointer is kept that could go stale.
    if (featureIndex_ < 0 || !owner_) return nullptr;
    feature_info info;
    return owner_->GetFeatureInfo(featureIndex_, info) ? info.feature : nullptr;
}

generic_control* CPlugFeature::GetControl() {
    if (featureIndex_ < 0 || !owner_) return nullptr;
    feature_info info;
    return owner_->GetFeatureInfo(featureIndex_, info) ? info.control : nullptr;
}

CPlug2* CPlugFeature::Clone() {
    // The spare keeps direction, datatype and current value but gets -1 for both indexes. It
    // therefore has no descriptor to supply flags, which is why extraFlags_ is copied as well.
    auto* clone = new CPlugFeature(owner_, -1, -1, GetPlugValueText(), "Spare", direction_, datatype_, GetEnumList());
    clone->extraFlags_ = extraFlags_;
    return clone;
}

// Works as CPlugNameable::SetUserName does, including the early return that ends the exchange with
// a linked plug, but on name_, since this class does not derive from CPlugNameable.
void CPlugFeature::SetUserName(const CString& name) {
    if (name == name_) return;
    name_ = name;
    CString announced = name_;
    Notify(kNotifyTitleChanged, &announced);
    if (owner_) {
        owner_->OnPlugFeatureChanged(this);
        owner_->SetDocumentModified();
    }
    if (CPlug2* linked = GetLinkedPlug(); linked && linked != this) linked->SetUserName(name);
}

int32_t CPlugFeature::GetFlags() {
    // A descriptor, when there is one, decides alone and extraFlags_ is ignored. Without one the
    // plug counts as a GUI plug, and a text plug is marked as a file name only if its variable's
    // metadata has an extension.
    if (descriptorIndex_ >= 0) return GetDescriptor()->GetFlags();
    int32_t flags = extraFlags_ | PF_GUI;
    if (datatype_ == DT_TEXT)
        if (auto* text = dynamic_cast<variable_base<CString, MetaData_filename>*>(GetFeature()))
            if (!text->GetMetaData()->GetFileExtension().IsEmpty()) flags |= PF_FILE_NAME;
    return flags;
}

void CPlugFeature::SetValueText(const CString& text) { CPlug2::SetValueText(text); }

CString CPlugFeature::GetEnumList() {
    PlugGuard guard;
    if (!guard) return CString();
    // An output has no list of its own and reports that of the plug it is wired to, or an empty
    // one when unwired. For other directions the automatic list takes precedence over the one in
    // the feature's metadata.
    if (direction_ == DR_OUT) {
        CPlug2* far = GetConnectedPlug();
        return far ? far->GetEnumList() : CString();
    }
    if (GetFlags() & PF_GUI_AUTO_ENUM) return owner_ ? owner_->ExpandAutoText("{AUTO}") : CString();
    if (auto* list = dynamic_cast<variable_base<short, MetaData_enum>*>(GetFeature())) {
        const CString text = list->GetMetaData()->GetList();
        return owner_ ? owner_->ExpandAutoText(text) : text;
    }
    return CString();
}

// ---------------------------------------------------------------------------
// CPlugFeature3

CPlugFeature3::CPlugFeature3(CUG* owner, int32_t featureIndex, const CString& defaultValue, const CString& name,
                             int32_t direction, int32_t datatype, bool relay, const CString& metadata)
    : CPlugFeature(owner, featureIndex, -1, defaultValue, name, direction, datatype, metadata), relay_(relay) {}

void CPlugFeature3::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    SerializeFeature(ar);
    uint8_t relay = 0;
    ar >> relay;
    relay_ = relay != 0;
    // BindFeature reads relay_, datatype_ and metadata_, so it must come after the last field.
    BindFeature();
}

void CPlugFeature3::BindFeature() {
    generic_variable* made = nullptr;
    if (relay_) {
        switch (datatype_) {
            case DT_ENUM: made = new control_relay<short, MetaData_enum>; break;
            case DT_TEXT: made = new control_relay<CString, MetaData_filename>; break;
            case DT_FLOAT: made = new control_relay<float, MetaData_float>; break;
            case DT_INT: made = new control_relay<int, MetaData_none>; break;
            default: break;
        }
    } else {
        made = MakeVariable<variable>(datatype_);
        DescribeVariable(made, metadata_);
    }
    // A datatype without a matching class leaves made null, and the existing binding is then kept.
    if (made) SetBoundVariable(made);
}

// ---------------------------------------------------------------------------
// CPlugFeature4

CPlugFeature4::CPlugFeature4(CUG* owner, int32_t featureIndex, int32_t descriptorIndex, const CString& defaultValue,
                             const CString& name, int32_t direction, int32_t datatype, const CString& metadata)
    : CPlugFeature(owner, featureIndex, descriptorIndex, defaultValue, name, direction, datatype, metadata) {}

CPlugFeature4::~CPlugFeature4() {
    // Only objects made by BindFeature are deleted. Bindings supplied by the owner remain the
    // owner's, and the pointers are merely cleared.
    if (ownsBindings_) {
        delete control_;
        delete variable_;
    }
    control_ = nullptr;
    variable_ = nullptr;
}

void CPlugFeature4::Init(bool fromArchive) {
    // Binding comes first because the base Init applies the loaded value to the feature, which
    // must exist by then.
    BindFeature();
    CPlugFeature::Init(fromArchive);
}

void CPlugFeature4::BindFeature() {
    if (owner_) owner_->BindFeaturePlug(this, variable_);
    // The owner has first say; a plug that already has a variable or control is left alone. This
    // also makes repeated calls harmless, as when a clone bound in Clone later goes through Init.
    if (variable_ || control_) return;
    has_features* features = owner_;
    if (direction_ == DR_OUT) {
        generic_control* made = nullptr;
        switch (datatype_) {
            case DT_ENUM: made = new control_addin<short, MetaData_enum>(features); break;
            case DT_TEXT: made = new control_addin<CString, MetaData_filename>(features); break;
            case DT_BOOL: made = new control_addin<bool, MetaData_none>(features); break;
            case DT_FLOAT: made = new control_addin<float, MetaData_float>(features); break;
            case DT_INT: made = new control_addin<int, MetaData_none>(features); break;
            default: break;
        }
        if (made) {
            // From here on the destructor must delete the object. The flag stays false when
            // nothing was made.
            ownsBindings_ = true;
            control_ = made;
        }
    } else {
        generic_variable* made = MakeVariable<variable_addin>(datatype_, features);
        if (made) {
            DescribeVariable(made, metadata_);
            ownsBindings_ = true;
            variable_ = made;
        }
    }
}

CPlug2* CPlugFeature4::Clone() {
    // Unlike the base version, the copy keeps descriptorIndex_ and is bound at once, so it is
    // usable before any Init.
    auto* clone = new CPlugFeature4(owner_, -1, descriptorIndex_, GetPlugValueText(), "Spare", direction_, datatype_,
                                    GetEnumList());
    clone->SetExtraFlags(extraFlags_);
    clone->BindFeature();
    return clone;
}

// ---------------------------------------------------------------------------
// CPlugGui

CPlugGui::CPlugGui(CUG* owner, int32_t index, const InterfaceObject& description)
    : CPlug2(owner, index, description.GetDefaultValue()) {}

// Does not return null: a missing owner, a type that is not a Module_Info2 or an index outside the
// list yields the shared placeholder. With three entries, indexes 0 to 2 are valid. The result
// points into the type's list and must not be deleted.
const InterfaceObject* CPlugGui::GetDescriptor() {
    auto* type = owner_ ? dynamic_cast<Module_Info2*>(owner_->GetType()) : nullptr;
    if (!type) return &GetPlaceholderDescriptor();
    const InterfaceObjectArray& list = type->GetGuiPlugList();
    if (descriptorIndex_ < 0 || descriptorIndex_ >= list.GetSize()) return &GetPlaceholderDescriptor();
    return &list.GetAt(descriptorIndex_);
}
