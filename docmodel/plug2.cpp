/*
 * Connects a module's plug to the rest of the document: it loads the plug, decides which wires may
 * join it, and moves its value between stored text, bound variable and feature. Wires enter
 * through AttachWire, which also notifies the owner, keeps a spare plug available and binds panel
 * controls, and they leave through DetachWire or DisconnectAll. Requests such as enum refreshes
 * and GUI binding travel upstream through QueryProperty until a plug that is not an input hands
 * them to its owner. The wire list and its lookup index are shared state, so additions and
 * removals go through AddWireAtTail and RemoveWireAt to keep them in step.
 */
#include "docmodel/plug2.h"

#include "docmodel/container.h"
#include "docmodel/enum_list.h"
#include "docmodel/line.h"
#include "docmodel/module_info.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "params/patch_manager.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"

#include <vector>

IMPLEMENT_SERIAL(CPlug2, CObject, VERSIONABLE_SCHEMA | 2)

namespace {

// Copies the pointers so that a loop can call out to code that changes the list. A copied pointer
// may be stale by the time it is reached, so loops that call out check it with FindWire before
// they dereference it.
std::vector<CLine2*> WireSnapshot(const CList<CLine2*>& wires) {
    std::vector<CLine2*> out;
    for (POSITION pos = wires.GetHeadPosition(); pos;) out.push_back(wires.GetNext(pos));
    return out;
}

}  // namespace

CPlug2::CPlug2() = default;

// The index is narrowed to 16 bits, the width in which the archive holds it.
CPlug2::CPlug2(CUG* owner, int32_t descriptorIndex, const CString& valueText)
    : valueText_(valueText), descriptorIndex_(int16_t(descriptorIndex)), owner_(owner) {}

// Wires go before the announcement, so listeners find the plug already unwired. The derived part
// is gone by now, so a virtual call that comes back to this object during teardown gets the CPlug2
// version.
CPlug2::~CPlug2() {
    if (!IsInUncommittedLoad()) {
        DisconnectAll();
        AnnounceDestruction();
    }
    delete boundVariable_;
    boundVariable_ = nullptr;
}

// ---------------------------------------------------------------------------
// Loading

void CPlug2::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    SerializePlug2(ar);
}

void CPlug2::SerializePlug2(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    int16_t index = 0;
    ar >> index;
    descriptorIndex_ = index;
    ar >> valueText_;
    // Documents up to version 35 carry no wire list here, and the plug then starts with an empty
    // one.
    if (GetDocumentVersion(ar) > 35) {
        const uint64_t count = ar.ReadCount();
        // The count is checked against the bytes left before the loop runs: a count of 1000 needs
        // at least 2000 more bytes.
        ar.EnsureRemaining(count, 2);  // every reference takes at least a tag
        // Wires go straight into the list rather than through AttachWire, so loading does not
        // notify the owner, clone spares or copy values. Null references are dropped, which lets
        // later walks use each listed wire without a null check.
        for (uint64_t i = 0; i < count; ++i) {
            CLine2* wire = nullptr;
            ar >> wire;
            // A wire stands once in the list: the list is walked to delete
            // the wires.
            if (wire && !FindWire(wire)) AddWireAtTail(wire);
        }
    }
}

// The test from == to catches a wire with both ends on this plug, which the membership test before
// it lets through.
bool CPlug2::CheckLoaded(CString& why) const {
    for (POSITION pos = wires_.GetHeadPosition(); pos;) {
        CLine2* wire = wires_.GetNext(pos);
        CPlug2* from = wire->GetFrom();
        CPlug2* to = wire->GetTo();
        if ((from != this && to != this) || from == to) {
            why = "The document is damaged: a plug lists a wire that does not join it to another plug.";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Virtual operations

void CPlug2::Init(bool fromArchive) {
    // Loaded wires never passed through AttachWire, where a live connection gets its GUI binding,
    // so the binding is made here.
    if (fromArchive && IsGuiPlug()) BindGuiConnection();
    const int32_t flags = GetFlags();
    // Both bits must be set, so the result is compared with the whole mask; a plug with PF_GUI
    // alone does not qualify.
    const bool guiParameter = (flags & (PF_GUI | PF_GUI_PATCH_PARAMETER)) == (PF_GUI | PF_GUI_PATCH_PARAMETER);
    const bool inputParameter = GetDirection() == DR_IN && (flags & PF_PATCH_PARAMETER);
    if ((guiParameter || inputParameter) && owner_)
        if (CPatchManager* manager = owner_->GetPatchManager()) manager->GetOrCreateParameterForPlug(this);
}

bool CPlug2::IsGuiPlug() { return (GetFlags() & PF_GUI) != 0; }

generic_feature* CPlug2::GetFeature() { return nullptr; }

generic_control* CPlug2::GetControl() { return nullptr; }

// The clone is not yet in the owner's plug list; the caller passes it to AddPlug, as AttachWire
// does.
CPlug2* CPlug2::Clone() {
    if (!owner_) return nullptr;
    return owner_->CreatePlugFromDescriptor(descriptorIndex_, *GetDescriptor());
}

void CPlug2::SetControl(generic_control*) {}

void CPlug2::SetFeature(generic_feature*) {}

CPlug2* CPlug2::GetLinkedPlug() { return nullptr; }

int32_t CPlug2::GetDirection() { return GetDescriptor()->GetDirection(); }

// The range comes from the description of the master plug, which for a boundary plug is the end of
// its chain. At the depth bound, or without a master, the plug's own description is used, so there
// is always an answer.
PlugRange CPlug2::GetRange() {
    PlugGuard guard;
    CPlug2* master = guard ? GetMaster() : this;
    return (master ? master : this)->GetDescriptor()->GetRange();
}

int CPlug2::GetDatatype() { return GetDescriptor()->GetDatatype(); }

CString CPlug2::GetHelpText() { return GetDescriptor()->GetHelp(); }

// An input passes the query to the source of each incoming wire, and any other direction ends the
// walk at the owner. The asking plug is handed on unchanged, so the owner learns who started the
// query, not just the last plug on the way. Past the depth bound the query is dropped, which ends
// a walk round a ring.
void CPlug2::QueryProperty(CPlug2* asking, int code) {
    PlugGuard guard;
    if (!guard) return;
    if (GetDirection() != DR_IN) {
        if (owner_) owner_->QueryPlugProperty(this, asking, code);
        return;
    }
    for (CLine2* wire : WireSnapshot(wires_)) {
        // An earlier query in this loop may have removed the wire, so membership is tested before
        // the wire itself is touched.
        if (!FindWire(wire) || wire->GetTo() != this) continue;
        if (CPlug2* source = wire->GetFrom(); source && source != this) source->QueryProperty(asking, code);
    }
}

CPlug2* CPlug2::GetMaster() { return this; }

// Attaching the same wire twice does nothing. The wire is listed before the later steps because
// they read the list: a count of 1 means this is the first wire, and the enum query and GUI
// binding walk the wires.
void CPlug2::AttachWire(CLine2* wire) {
    if (!wire || FindWire(wire)) return;
    AddWireAtTail(wire);
    if (owner_) owner_->OnLineConnected(wire);
    const int32_t flags = GetFlags();
    // On its first wire, a stored output takes over the value of the plug it now feeds. Later
    // wires leave the value alone.
    if ((flags & PF_STORED_OUTPUT) && wires_.GetCount() == 1) {
        CPlug2* destination = wire->GetTo();
        if (destination && destination != this) SetDefaultValueText(destination->GetPlugValueText());
    }
    // The first wire uses up the spare, so a new one is cloned. With a boundary twin, the pair
    // counts as one spare: if the twin already has a wire, nothing is cloned; if it has none, both
    // sides get a clone, so the new spare is again a pair.
    if ((flags & PF_AUTO_DUPLICATE) && wires_.GetCount() == 1) {
        bool leaveSpare = true;
        if (CPlug2* linked = GetLinkedPlug()) {
            if (linked->GetWireCount() > 0) {
                leaveSpare = false;
            } else if (CUG* linkedOwner = linked->GetOwner()) {
                if (CPlug2* clone = linked->Clone()) linkedOwner->AddPlug(clone);
            }
        }
        if (leaveSpare) {
            // A nameable spare takes the name of the plug it was wired to.
            if (flags & PF_NAMEABLE)
                if (CPlug2* far = FarEndOf(wire)) SetUserName(far->GetName());
            if (owner_)
                if (CPlug2* clone = Clone()) owner_->AddPlug(clone);
        }
    }
    if (GetDatatype() == DT_ENUM) QueryProperty(this, PQ_REFRESH_ENUM_LIST);
    if (IsGuiPlug()) BindGuiConnection();
}

void CPlug2::SetUserName(const CString&) {}

int32_t CPlug2::GetFlags() { return GetDescriptor()->GetFlags(); }

// Never returns null, so callers use the result unchecked. An index of -1, or of 5 in a list of 5,
// gives the placeholder.
const InterfaceObject* CPlug2::GetDescriptor() {
    Module_Info* type = owner_ ? owner_->GetType() : nullptr;
    if (!type) return &GetPlaceholderDescriptor();
    const InterfaceObjectArray& list = type->GetPlugList();
    if (descriptorIndex_ < 0 || descriptorIndex_ >= list.GetSize()) return &GetPlaceholderDescriptor();
    return &list.GetAt(descriptorIndex_);
}

// ---------------------------------------------------------------------------
// generic_parameter

CString CPlug2::GetUnitLabel() { return GetDatatype() == DT_AUDIO ? CString("Volts") : CString(); }

// A spare that nobody has wired yet does not count as a real parameter, so it is left out here and
// in IsEditable.
bool CPlug2::IsMidiControllable() { return (GetFlags() & PF_NAMEABLE) && !IsUnusedSpare(); }

bool CPlug2::IsEditable() {
    if (hidden_) return false;
    // An output's value can be edited only when the document stores it.
    if (GetDirection() == DR_OUT && !(GetFlags() & PF_STORED_OUTPUT)) return false;
    if (IsUnusedSpare()) return false;
    return true;
}

// The feature's concrete type is found by trying each variable type in turn. Enums come out as
// their number and bools as 1 or 0; a feature of another type gives an empty text, not the stored
// one.
CString CPlug2::GetValueText() {
    generic_feature* feature = GetFeature();
    if (!feature) return valueText_;
    if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(feature)) return FloatToText(v->GetValue());
    if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(feature)) return v->GetValue();
    if (auto* v = dynamic_cast<variable_base<short, MetaData_enum>*>(feature)) return IntToText(v->GetValue());
    if (auto* v = dynamic_cast<variable_base<bool, MetaData_none>*>(feature)) return IntToText(v->GetValue() ? 1 : 0);
    if (auto* v = dynamic_cast<variable_base<int, MetaData_none>*>(feature)) return IntToText(v->GetValue());
    return CString();
}

void CPlug2::SetValueText(const CString& text) {
    SetDefaultValueText(text);
    // With a wire present the feature is left untouched and only the stored text changes.
    // Listeners are notified in either case, even when the text is the same as before.
    if (wires_.IsEmpty()) ApplyValueToFeature(false);
    NotifyValueChanged();
}

CString CPlug2::GetName() { return GetDescriptor()->GetName(); }

// An output has no list of its own: it reports that of the plug on its first wire, or an empty
// text when unwired. Other directions expand the metadata of their description. The guard ends the
// recursion if outputs lead back to each other.
CString CPlug2::GetEnumList() {
    PlugGuard guard;
    if (!guard) return CString();
    const int32_t direction = GetDirection();
    if (direction == DR_OUT) {
        CPlug2* far = GetConnectedPlug();
        return far ? far->GetEnumList() : CString();
    }
    const CString metadata = GetDescriptor()->GetMetadata();
    return owner_ ? owner_->ExpandAutoText(metadata) : metadata;
}

// For a file name plug the metadata holds the file type, so the enum list lookup serves for both,
// including the step from an output to its far plug.
CString CPlug2::GetFileType() { return (GetFlags() & PF_FILE_NAME) ? GetEnumList() : CString(); }

bool CPlug2::IsFilename() { return (GetFlags() & PF_FILE_NAME) != 0; }

CString CPlug2::GetModuleTitle() { return owner_ ? owner_->GetTitle() : CString(); }

CDocOb* CPlug2::GetModuleObject() { return owner_; }

int32_t CPlug2::GetModuleParameterPlugIndex() { return owner_ ? owner_->GetParameterPlugIndex(this) : -1; }

// ---------------------------------------------------------------------------
// Connection rules

bool CPlug2::CanConnect(CPlug2* other, CString& reason) {
    // The reason is cleared first so that a caller's old text cannot survive. A null or identical
    // plug is refused with the reason left empty, and ConnectTo then shows no message.
    reason = CString();
    if (!other || other == this) return false;
    // This also refuses two DR_CONTAINER_IO plugs, since their directions are equal.
    if (GetDirection() == other->GetDirection()) {
        reason = "Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
        return false;
    }
    // If either side is DR_CONTAINER_IO, both the datatype test and the GUI test are skipped.
    if (GetDirection() != DR_CONTAINER_IO && other->GetDirection() != DR_CONTAINER_IO) {
        if (!DatatypesMatch(GetDatatype(), other->GetDatatype())) {
            reason = "Can't connect different plug types (eg you can't connect a voltage p_to a filename)";
            return false;
        }
        if (IsGuiPlug() != other->IsGuiPlug()) {
            reason = "Can't connect different plug types";
            return false;
        }
    }
    if (!AcceptsAnotherWire()) {
        reason = "This type of plug accepts only one output";
        return false;
    }
    if (!other->AcceptsAnotherWire()) {
        reason = "This type of plug accepts only one input";
        return false;
    }
    // An enum output that is already wired reports the list of its first destination. A further
    // input must have the same values, because one output value is read against both lists;
    // PF_ENUM_ANY_LIST on the input lifts the rule. The next block is the same test with the roles
    // swapped.
    if (other->GetDatatype() == DT_ENUM && other->GetDirection() == DR_OUT && other->GetWireCount() > 0) {
        if (!EnumListsHaveSameValues(other->GetEnumList(), GetEnumList()) && !(GetFlags() & PF_ENUM_ANY_LIST)) {
            reason = "These plug's lists are not compatible";
            return false;
        }
    }
    if (GetDatatype() == DT_ENUM && GetDirection() == DR_OUT && GetWireCount() > 0) {
        CPlug2* far = GetConnectedPlug();
        const CString farList = far ? far->GetEnumList() : CString();
        if (!EnumListsHaveSameValues(farList, other->GetEnumList()) && !(other->GetFlags() & PF_ENUM_ANY_LIST)) {
            reason = "These plug's lists are not compatible";
            return false;
        }
    }
    // Reached only when both plugs accept another wire, for instance an audio input that this
    // output already feeds. A wired float input has been refused above with a different reason.
    if (IsConnectedTo(other)) {
        reason = "These two plugs are already connected";
        return false;
    }
    return true;
}

// For GUI plugs the receiving side is reversed: it is the one that is not DR_IN. A receiving plug
// takes one wire unless it is MIDI or audio, so a float input with one wire answers false and an
// audio input with three answers true.
bool CPlug2::AcceptsAnotherWire() {
    const bool gui = IsGuiPlug();
    const int32_t direction = GetDirection();
    const bool receiving = gui ? direction != DR_IN : direction == DR_IN;
    const int32_t datatype = GetDatatype();
    if (receiving && datatype != DT_MIDI && datatype != DT_AUDIO) return wires_.IsEmpty();
    return true;
}

// Null means either a refusal or that there was no container to make the wire. Refusals return
// before the sound is touched, so nothing has to be restarted.
CLine2* CPlug2::ConnectTo(CPlug2* other) {
    CString reason;
    if (!CanConnect(other, reason)) {
        if (!reason.IsEmpty()) AfxMessageBox(reason.GetString(), MB_OK);
        return nullptr;
    }
    if (owner_) owner_->SetDocumentModified();
    DocumentHost* document = owner_ ? owner_->GetDocument() : nullptr;
    // The running state is remembered so that sound is stopped around the change to the wiring and
    // restarted only if it was playing, whether or not a wire was made.
    const bool wasRunning = document && document->IsSoundRunning();
    if (wasRunning) document->StopSound();
    CContainer* container = owner_ ? owner_->GetParent() : nullptr;
    CLine2* wire = container ? container->CreateLine(this, other) : nullptr;
    if (wasRunning) document->StartSound();
    return wire;
}

// ---------------------------------------------------------------------------
// Values

CString CPlug2::GetPlugValueText() {
    // Once a variable is bound, its value replaces the stored text: a float of 0.5 reads "0.500".
    // If the variable's type does not fit the datatype, the result is empty rather than the stored
    // text.
    if (!boundVariable_) return valueText_;
    switch (GetDatatype()) {
        case DT_ENUM:
            if (auto* v = dynamic_cast<variable_base<short, MetaData_enum>*>(boundVariable_))
                return CString(FormatC("%d", int(v->GetValue())));
            break;
        case DT_TEXT:
            if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(boundVariable_)) return v->GetValue();
            break;
        case DT_AUDIO:
        case DT_FLOAT:
            if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(boundVariable_))
                return CString(FormatC("%.3f", double(v->GetValue())));
            break;
        default:
            break;
    }
    return CString();
}

// The variable is updated before the owner is told, so an owner that reads a text, audio or float
// value back in OnPlugChanged gets the new one.
void CPlug2::SetDefaultValueText(const CString& text) {
    if (text == valueText_) return;
    valueText_ = text;
    PushValueToVariable();
    if (owner_) {
        owner_->OnPlugChanged(this);
        owner_->SetDocumentModified();
    }
}

// Audio and float plugs share one variable type, so both parse the text as a number. A variable of
// a different type is left as it was.
void CPlug2::PushValueToVariable() {
    if (!boundVariable_) return;
    switch (GetDatatype()) {
        case DT_TEXT:
            if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(boundVariable_))
                v->SetValue(valueText_);
            break;
        case DT_AUDIO:
        case DT_FLOAT:
            if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(boundVariable_))
                v->SetValue(float(StringToDouble(valueText_.GetString())));
            break;
        default:
            break;
    }
}

void CPlug2::ApplyValueToFeature(bool quiet) {
    generic_feature* feature = GetFeature();
    if (!feature) return;
    const char* text = valueText_.GetString();
    // The lambda is generic because each variable type takes a different value type; quiet selects
    // SetValueQuiet for all of them.
    auto apply = [quiet](auto* variable, const auto& value) {
        if (quiet)
            variable->SetValueQuiet(value);
        else
            variable->SetValue(value);
    };
    // This is the reverse of GetValueText and tries the same types. Whole numbers are read in base
    // 10, and for a bool any number other than 0 counts as true.
    if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(feature))
        apply(v, float(StringToDouble(text)));
    else if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(feature))
        apply(v, valueText_);
    else if (auto* v = dynamic_cast<variable_base<short, MetaData_enum>*>(feature))
        apply(v, short(StringToLong(text, 10)));
    else if (auto* v = dynamic_cast<variable_base<bool, MetaData_none>*>(feature))
        apply(v, StringToLong(text, 10) != 0);
    else if (auto* v = dynamic_cast<variable_base<int, MetaData_none>*>(feature))
        apply(v, int(StringToLong(text, 10)));
}

// The identity test matters: without it, setting the same variable again would delete it and keep
// a dangling pointer. Passing null deletes the current variable and leaves the plug unbound.
void CPlug2::SetBoundVariable(generic_variable* variable) {
    if (variable == boundVariable_) return;
    delete boundVariable_;
    boundVariable_ = variable;
}

// ---------------------------------------------------------------------------
// Wires

void CPlug2::SetPosition(int32_t x, int32_t y) {
    position_ = POINT{x, y};
    NotifyLines(kNotifyRectChanged, nullptr);
}

void CPlug2::NotifyLines(int id, void* argument) {
    // Notify may cause wires to be removed, so each one is looked up again before it is called.
    for (CLine2* wire : WireSnapshot(wires_))
        if (FindWire(wire)) wire->Notify(id, argument);
}

// For a wire with both ends on this plug the result is this plug itself, which is why callers test
// for it where that matters.
CPlug2* CPlug2::FarEndOf(CLine2* wire) {
    if (!wire) return nullptr;
    if (wire->GetFrom() == this) return wire->GetTo();
    if (wire->GetTo() == this) return wire->GetFrom();
    return nullptr;
}

// Looks only at the first wire, so on a plug with several wires the others do not affect the
// answer.
CPlug2* CPlug2::GetConnectedPlug() { return wires_.IsEmpty() ? nullptr : FarEndOf(wires_.GetHead()); }

// Either end may match, so asking about this plug itself would give true as soon as it has a wire;
// CanConnect rules that case out first.
bool CPlug2::IsConnectedTo(CPlug2* plug) {
    for (POSITION pos = wires_.GetHeadPosition(); pos;) {
        CLine2* wire = wires_.GetNext(pos);
        if (wire->GetFrom() == plug || wire->GetTo() == plug) return true;
    }
    return false;
}

// A wire counts only if its far plug has an owner and that owner is not disabled.
int CPlug2::CountActiveWires() {
    int count = 0;
    for (POSITION pos = wires_.GetHeadPosition(); pos;) {
        CPlug2* far = FarEndOf(wires_.GetNext(pos));
        if (far && far->GetOwner() && !far->GetOwner()->IsDisabled()) ++count;
    }
    return count;
}

// Both sides of a container boundary must be unwired: a wire on the twin alone means the pair is
// in use.
bool CPlug2::IsUnusedSpare() {
    if (!(GetFlags() & PF_AUTO_DUPLICATE) || !wires_.IsEmpty()) return false;
    CPlug2* linked = GetLinkedPlug();
    return !linked || linked->GetWireCount() == 0;
}

bool CPlug2::IsValueFromDocument() {
    const int32_t direction = GetDirection();
    if (direction == DR_OUT) return (GetFlags() & PF_STORED_OUTPUT) != 0;
    if (direction == DR_CONTAINER_IO) return false;
    if ((GetFlags() & (PF_GUI | PF_GUI_PATCH_PARAMETER)) == (PF_GUI | PF_GUI_PATCH_PARAMETER)) return true;
    // An input whose only wire comes from a disabled module has no active wires, so it falls back
    // to the value in the document.
    return CountActiveWires() == 0;
}

// A wired plug is shown whatever its flags or hidden state say, so that its wires have a visible
// end.
bool CPlug2::IsShownOnModule() {
    if (!wires_.IsEmpty()) return true;
    const int32_t flags = GetFlags();
    if (flags & PF_CONTAINER_DISPLAY) {
        // Only a container keeps the flag that decides; on any other module
        // such a plug is shown.
        auto* container = dynamic_cast<CContainer*>(owner_);
        return !container || !container->GetSparePlugsHidden();
    }
    if (GetDirection() == DR_PARAMETER || hidden_) return false;
    if (flags & (PF_HIDE_UNWIRED | PF_HIDE_UNWIRED2)) return false;
    return true;
}

// Panel plugs mark an automatic list with a flag, while others need metadata that is exactly
// "{AUTO}".
bool CPlug2::HasAutoList() {
    if (GetDatatype() != DT_ENUM) return false;
    if (IsGuiPlug()) return (GetFlags() & PF_GUI_AUTO_ENUM) != 0;
    return GetDescriptor()->GetMetadata() == "{AUTO}";
}

// The output side does the binding, attaching its control to the feature of the plug on its first
// wire. Other directions send a request upstream instead. Because an attached control is skipped,
// repeated calls from Init, AttachWire or a query do no harm.
void CPlug2::BindGuiConnection() {
    if (GetDirection() != DR_OUT) {
        QueryProperty(this, PQ_BIND_GUI);
        return;
    }
    CPlug2* far = GetConnectedPlug();
    if (!far) return;
    generic_feature* feature = far->GetFeature();
    generic_control* control = GetControl();
    if (feature && control && !control->IsAttached()) control->Attach(feature);
}

void CPlug2::UnbindControl() {
    if (generic_control* control = GetControl()) control->Detach();
}

// The GUI binding is released while the wire is still listed. An input asks only this wire's
// source; going through its own QueryProperty would reach the sources of its other wires too. The
// owner is not told here, as OwnerOnPlugDisconnected is a separate call. A wire that is not in the
// list removes nothing.
void CPlug2::DetachWire(CLine2* wire) {
    if (IsGuiPlug()) {
        if (GetDirection() != DR_IN) {
            UnbindControl();
        } else if (CPlug2* source = wire ? wire->GetFrom() : nullptr; source && source != this) {
            source->QueryProperty(this, PQ_UNBIND_GUI);
        }
    }
    if (POSITION pos = FindWire(wire)) RemoveWireAt(pos);
}

namespace {

// Lists up to this long are searched; longer ones keep an index.
constexpr int kWireSearchLimit = 8;

}  // namespace

// An empty index means that none has been built. With 8 wires the list is searched directly; with
// 9 the first lookup builds the index, and later ones use it even if the list shrinks again, until
// the last entry is erased. The index is mutable because this const method fills it.
POSITION CPlug2::FindWire(const CLine2* wire) const {
    if (wireIndex_.empty()) {
        if (wires_.GetCount() <= kWireSearchLimit) return wires_.Find(const_cast<CLine2*>(wire));
        for (POSITION p = wires_.GetHeadPosition(); p;) {
            // GetNext moves p on to the next wire, so the position of the current one is saved
            // first.
            const POSITION at = p;
            wireIndex_.emplace(wires_.GetNext(p), at);
        }
    }
    auto it = wireIndex_.find(wire);
    return it != wireIndex_.end() ? it->second : nullptr;
}

// The caller makes sure that the wire is not listed yet. An existing index must receive the new
// wire, or FindWire would trust the index and miss it.
void CPlug2::AddWireAtTail(CLine2* wire) {
    const POSITION at = wires_.AddTail(wire);
    if (!wireIndex_.empty()) wireIndex_.emplace(wire, at);
}

// The index entry goes first, while pos can still be used to read the wire. Other entries stay
// valid because removing a node from a CList does not move the rest.
void CPlug2::RemoveWireAt(POSITION pos) {
    if (!wireIndex_.empty()) wireIndex_.erase(wires_.GetAt(pos));
    wires_.RemoveAt(pos);
}

void CPlug2::OwnerOnPlugDisconnected() {
    if (owner_) owner_->OnPlugDisconnected(this);
}

// The head is read afresh on each pass because Delete may change the list. Each wire is taken off
// the list before Delete, so the list gets shorter every time and the loop ends.
void CPlug2::DisconnectAll() {
    while (!wires_.IsEmpty()) {
        CLine2* wire = wires_.GetHead();
        wire->ForgetPlug(this);
        RemoveWireAt(wires_.GetHeadPosition());
        wire->Delete();
    }
}

// The far ends are collected before any line is made, since CreateLine can change wire lists. The
// wires of the other plug are kept, and a far end that is this plug is skipped so that it is not
// wired to itself.
void CPlug2::CopyConnectionsFrom(CPlug2* other) {
    if (!other || other == this || !owner_) return;
    CContainer* container = owner_->GetParent();
    if (!container) return;
    std::vector<CPlug2*> farEnds;
    for (CLine2* wire : WireSnapshot(other->wires_)) farEnds.push_back(other->FarEndOf(wire));
    for (CPlug2* far : farEnds)
        if (far && far != this) container->CreateLine(far, this);
}

UPlug* CPlug2::GetUPlug() { return owner_ ? owner_->GetUPlugOf(this) : nullptr; }

// Null is a normal result, both for view kinds other than 256 and when no plug window service is
// set.
CVisualOb* CPlug2::CreateStructureVisual(int viewKind) {
    if (viewKind != 256) return nullptr;
    const ModuleVisualServices& services = GetModuleVisualServices();
    return services.createPlugWindow ? services.createPlugWindow(this) : nullptr;
}

// The normal shade is mostly about half the highlighted one: for enums, green 100 against 200.
// Bool and unknown datatypes are black in both states.
COLORREF CPlug2::GetDatatypeColour(int32_t datatype, bool highlighted) {
    switch (datatype) {
        case DT_ENUM: return highlighted ? 0x00C800 : 0x006400;
        case DT_TEXT: return highlighted ? 0x0000C8 : 0x000064;
        case DT_MIDI: return highlighted ? 0x00C8C8 : 0x006464;
        case DT_DOUBLE: return highlighted ? 0xC8C800 : 0x646400;
        case DT_BOOL: return 0;
        case DT_AUDIO: return highlighted ? 0xFF3200 : 0x960032;
        // Highlighted float and int wires: the normal colour made brighter,
        // as for the others.
        case DT_FLOAT: return highlighted ? 0xFFA000 : 0x8C5000;
        case DT_INT: return highlighted ? 0x14C8C8 : 0x0A6464;
        default: return 0;
    }
}
