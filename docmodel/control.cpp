/*
 * Holds a panel control's value for each program and passes changes between the stored arrays, the
 * parameter's listeners and the engine twin. A setter resolves the program, drops a value equal to
 * the stored one, and calls OnValueChanged(true) only when the program is the current one; that
 * notifies the listeners, then sends the value to the twin followed by a notification. Values
 * reported by the twin are stored without being sent back. The datatype decides which array exists
 * and how archived values are laid out, so SetDatatype has to run before values are set or loaded.
 */
#include "docmodel/control.h"

#include "docmodel/self_drawing.h"

#include "docmodel/container.h"
#include "docmodel/doc_context.h"
#include "docmodel/interface_object.h"
#include "docmodel/line.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/parameter_cug_xtra.h"
#include "params/patch_messages.h"
#include "platform/archive.h"

#include <cmath>
#include <cstring>

IMPLEMENT_SERIAL(CControl, CUG, 1)

void RegisterControlClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CControl));
    RegisterSelfDrawingClasses();
}

namespace {

constexpr int32_t kMsgNotifyValueAndMidi = 1;
constexpr int32_t kMsgNotifyInitialValue = 2;
constexpr int32_t kMsgNotifyProgramChanged = 5;

}  // namespace

CControl::CControl(Module_Info* type) : CUG(type) {
    AddParameterAtHead(new parameter_cug_xtra2(
        this, "Hint", [this](const CString& text) { SetHintText(text); }, [this] { return GetHintText(); }, false,
        CString()));
    // Gives the base 128 zeroed doubles. A subclass with another type calls SetDatatype again,
    // which drops them.
    SetDatatype(DT_CONTROL_FLOAT);
}

CControl::~CControl() { AnnounceDestruction(); }

// Discards all stored values, even when the type stays the same, because the arrays are freed
// before the new one is made.
void CControl::SetDatatype(int datatype) {
    datatype_ = datatype;
    floats_.reset();
    ints_.reset();
    texts_.clear();
    // With no program kept there is no array; Resolve then answers -1, which the getters turn into
    // 0 or an empty text.
    if (patchCount_ <= 0) return;
    const auto n = static_cast<size_t>(patchCount_);
    if (datatype == DT_CONTROL_INT) {
        ints_ = std::make_unique<int32_t[]>(n);
    } else if (datatype == DT_CONTROL_FLOAT) {
        floats_ = std::make_unique<double[]>(n);
    } else if (datatype == DT_CONTROL_TEXT) {
        texts_.assign(n, CString());
        SetAllPatchValuesText(CString());
    }
}

// ---------------------------------------------------------------- programs

int CControl::GetPatchCount() {
    // Answers how many programs the control tells apart, not how many slots it holds. A missing
    // "Ignore Program Change" plug counts like one set to "1": the answer is 1 while the arrays
    // keep patchCount_ entries.
    if (patchCount_ > 0) {
        CPlug2* ignore = FindPlugByName("Ignore Program Change");
        if (ignore == nullptr || ignore->GetPlugValueText() == "1") return 1;
    }
    return patchCount_;
}

// A control with one value, or without a parent, stays on program 0 whatever program the container
// has selected.
int CControl::GetCurrentPatch() {
    if (GetPatchCount() > 1 && GetParent() != nullptr) return GetParent()->GetCurrentProgram();
    return 0;
}

// The bound is patchCount_, not GetPatchCount, so a control that ignores program changes still
// reaches slot 5 when asked for program 5. With 128 slots, -1 gives the container's program and
// 200 gives 0.
int CControl::Resolve(int program) {
    if (patchCount_ <= 0) return -1;
    if (program < 0) program = GetCurrentPatch();
    // Programs beyond those kept (or a negative current one) read program 0.
    if (program < 0 || program >= patchCount_) return 0;
    return program;
}

// Callers pass an index that Resolve has already returned; a raw -1 would not match the current
// program.
bool CControl::IsCurrent(int program) { return program == Resolve(-1); }

int CControl::GetPatchIntValue(int program) {
    const int p = Resolve(program);
    return p >= 0 && ints_ ? ints_[static_cast<size_t>(p)] : 0;
}

double CControl::GetPatchFloatValue(int program) {
    const int p = Resolve(program);
    return p >= 0 && floats_ ? floats_[static_cast<size_t>(p)] : 0.0;
}

CString CControl::GetPatchValueText(int32_t program) {
    const int p = Resolve(program);
    if (p < 0) return CString();
    switch (datatype_) {
    case DT_CONTROL_INT: return CString(FormatC("%d", int(GetPatchIntValue(p))));
    case DT_CONTROL_TEXT: return static_cast<size_t>(p) < texts_.size() ? texts_[static_cast<size_t>(p)] : CString();
    case DT_CONTROL_FLOAT:
    case 6: {
        // Narrowed to float first, the same width SendProgramValue gives the twin.
        const double v = static_cast<double>(static_cast<float>(GetPatchFloatValue(p)));
        // Fewer decimals as the value grows: 0.5 gives "0.500", 12.5 gives "12.50", 440 gives
        // "440.0". Negative numbers are below 1 and so take three decimals whatever their size.
        if (v < 1.0) return CString(FormatC("%.3f", v));
        if (v < 100.0) return CString(FormatC("%.2f", v));
        return CString(FormatC("%.1f", v));
    }
    default: return CString("UnSupported Datatype");
    }
}

void CControl::SetPatchIntValue(int program, int value) {
    // Has to come before Resolve, which maps a program past the end to 0: setting program 200
    // would otherwise overwrite program 0.
    if (program >= patchCount_) return;  // a program the control does not keep
    const int p = Resolve(program);
    // An equal value ends here, with no notification, no message and no modified mark, which also
    // stops a listener that writes the same value back from looping.
    if (p < 0 || !ints_ || ints_[static_cast<size_t>(p)] == value) return;
    ints_[static_cast<size_t>(p)] = value;
    // The value is already stored at this point, because the listeners and the twin's message read
    // it back from the array. For another program the value is stored and nobody is notified.
    if (IsCurrent(p)) OnValueChanged(true);
    SetDocumentModified();
}

void CControl::SetPatchFloatValue(int program, double value) {
    if (program >= patchCount_) return;  // a program the control does not keep
    const int p = Resolve(program);
    // NaN compares unequal to itself, so setting it twice notifies twice.
    if (p < 0 || !floats_ || floats_[static_cast<size_t>(p)] == value) return;
    floats_[static_cast<size_t>(p)] = value;
    if (IsCurrent(p)) OnValueChanged(true);
    SetDocumentModified();
}

void CControl::SetPatchValueText(int32_t program, const CString& text) {
    if (program >= patchCount_) return;
    // Resolve turns a negative current program into 0. Reading that way is harmless, but a write
    // would change program 0, so it stops here.
    if (program < 0 && GetCurrentPatch() < 0) return;
    switch (datatype_) {
    // The number setters do their own range and equality checks; only the text case below has to
    // repeat them.
    case DT_CONTROL_INT: SetPatchIntValue(program, StringToLong(text.GetString(), 10)); break;
    case DT_CONTROL_TEXT: {
        const int p = Resolve(program);
        if (p < 0 || static_cast<size_t>(p) >= texts_.size() || texts_[static_cast<size_t>(p)] == text) return;
        texts_[static_cast<size_t>(p)] = text;
        if (IsCurrent(p)) OnValueChanged(true);
        SetDocumentModified();
        break;
    }
    case DT_CONTROL_FLOAT:
    case 6: SetPatchFloatValue(program, StringToDouble(text.GetString())); break;
    default: break;
    }
}

// The silent counterpart of SetPatchValueText: no equality test, no notification, no message to
// the twin and no modified mark. OnUiMessage does what is needed of these itself.
void CControl::StorePatchValueText(int program, const CString& text) {
    const int p = Resolve(program);
    if (p < 0) return;
    const auto i = static_cast<size_t>(p);
    if (datatype_ == DT_CONTROL_INT && ints_) ints_[i] = StringToLong(text.GetString(), 10);
    if (datatype_ == DT_CONTROL_TEXT && i < texts_.size()) texts_[i] = text;
    if (datatype_ == DT_CONTROL_FLOAT && floats_) floats_[i] = StringToDouble(text.GetString());
}

void CControl::CopyPatchValue(int source, int first, int last) {
    if (source < 0 || source >= patchCount_) return;
    // The range is clamped, so with 128 slots copying 0 to 1..500 fills 1..127. With a single
    // slot, first falls back to 0 and the value is copied onto itself. A last below first copies
    // nothing.
    first = std::max(0, std::min(first, patchCount_ - 1));
    last = std::min(last, patchCount_ - 1);
    for (int p = first; p <= last; ++p) {
        const auto i = static_cast<size_t>(p), s = static_cast<size_t>(source);
        if (datatype_ == DT_CONTROL_INT && ints_) ints_[i] = ints_[s];
        if (datatype_ == DT_CONTROL_TEXT && i < texts_.size() && s < texts_.size()) texts_[i] = texts_[s];
        if (datatype_ == DT_CONTROL_FLOAT && floats_) floats_[i] = floats_[s];
    }
    // Checked after the loop, so that listeners see the new value, and once for the whole range
    // instead of once per slot.
    const int current = Resolve(-1);
    if (current >= first && current <= last) OnValueChanged(true);
}

// Program 0 goes through the normal setter, which parses the text; the others copy its result. If
// the current program is not 0, the copy is what notifies and sends.
void CControl::SetAllPatchValuesText(const CString& text) {
    if (patchCount_ <= 0) return;
    SetPatchValueText(0, text);
    CopyPatchValue(0, 1, patchCount_ - 1);
}

// ------------------------------------------------------------- propagation

void CControl::NotifyParameter(int id, int argument) {
    // The argument travels as the pointer's own value and must not be dereferenced. The class also
    // inherits CDocOb's Notify, so the call names the one it wants.
    generic_parameter::Notify(id, reinterpret_cast<void*>(static_cast<intptr_t>(argument)));
}

// True is for a change made on this side, which the twin must hear of. False only tells the
// listeners, for program changes, redraws and other cases where sending would be wrong or
// needless.
void CControl::OnValueChanged(bool fromUser) {
    if (GetPatchCount() <= 0) return;
    if (fromUser) {
        generic_parameter::NotifyValueChanged();
        SendValueToUg();
    } else {
        generic_parameter::NotifyValueChangedFromDsp();
    }
}

void CControl::UpdateDisplay() { OnValueChanged(false); }

void CControl::SetRange(PlugRange) {}

// Returns false when there is no twin or no message service, so that callers can tell that nothing
// was sent.
bool CControl::SendProgramValue(int program) {
    const UgTwinServices& services = GetUgTwinServices();
    if (GetUg() == nullptr || services.sendMessage == nullptr) return false;
    PatchMessageWriter payload;
    payload.WriteInt(program);
    const int p = Resolve(program);  // -1 (every program) sends the current value
    switch (datatype_) {
    case DT_CONTROL_INT: payload.WriteInt(GetPatchIntValue(p)); break;
    case DT_CONTROL_TEXT: payload.WriteString(GetPatchValueText(p)); break;
    // Datatypes without a case of their own, 6 among them, are sent as a float like type 3.
    default: payload.WriteFloat(static_cast<float>(GetPatchFloatValue(p))); break;
    }
    const std::vector<uint8_t>& bytes = payload.Bytes();
    return services.sendMessage(GetUg(), kMsgControlValueId, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void CControl::SendValueToUg() {
    // The notification further down depends on the value having been sent; without it the twin
    // would be told to put out the value it already had.
    if (GetUg() == nullptr) return;
    // The twin keeps a copy of every program's value; the current one is
    // handed over first, then the twin is told to take it.
    // A control with one value gives it to every program of the twin.
    if (SendProgramValue(GetPatchCount() > 1 ? Resolve(-1) : -1)) SendToUgClones(kMsgNotifyValueAndMidi, 0);
}

void CControl::OnUgCreated() {
    if (GetUg() == nullptr || patchCount_ <= 0) return;
    const int kept = GetPatchCount();
    bool sent = true;
    // Stops at the first failed send, so later programs are not sent after a gap.
    for (int p = 0; p < kept && sent; ++p) sent = SendProgramValue(p);
    // A control with a single value gives it to every program of the twin.
    if (sent && kept == 1) sent = SendProgramValue(-1);
    // Goes out even if a value could not be sent, unlike the notification in SendValueToUg.
    SendToUgClones(kMsgNotifyInitialValue, 0);
}

void CControl::OnAppearanceChanged() {
    if (CContainer* parent = GetParent()) parent->Notify(kNotifyModuleChanged, this);
    UpdateDisplay();
}

// --------------------------------------------------------------- overrides

void CControl::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    CUG::Serialize(ar);
    const int32_t version = GetDocumentVersion(ar);
    if (version >= kValuesVersion) {
        if (version >= kParameterIdVersion) ar >> parameterId_;
        int32_t count = 0;
        ar >> count;
        // Caught before the cast below, which would turn -1 into a huge unsigned number.
        if (count < 0) ar.Fail(CArchiveException::badIndex, "negative value count");
        const auto n = static_cast<uint64_t>(count);
        if (datatype_ == DT_CONTROL_INT) {
            ar.EnsureRemaining(n, 4);
            for (int32_t i = 0; i < count; ++i) {
                int32_t v = 0;
                ar >> v;
                // Values beyond the kept programs are still read and then dropped, or the
                // rectangle after them would be read from the wrong place.
                if (i < patchCount_ && ints_) ints_[static_cast<size_t>(i)] = v;
            }
        } else if (datatype_ == DT_CONTROL_TEXT) {
            // Texts carry a second count of their own, and that one drives the loop.
            const uint64_t stored = ar.ReadCount();
            ar.EnsureRemaining(stored, 1);
            std::vector<CString> texts;
            for (uint64_t i = 0; i < stored; ++i) {
                CString t;
                ar >> t;
                if (i < static_cast<uint64_t>(patchCount_)) texts.push_back(t);
            }
            // Programs the archive has no text for get an empty one, so the vector keeps one entry
            // per program.
            texts.resize(static_cast<size_t>(std::max(patchCount_, 0)));
            texts_ = std::move(texts);
        } else if (datatype_ == DT_CONTROL_FLOAT) {
            ar.EnsureRemaining(n, 8);
            for (int32_t i = 0; i < count; ++i) {
                double v = 0.0;
                ar >> v;
                if (i < patchCount_ && floats_) floats_[static_cast<size_t>(i)] = v;
            }
        }
        // One archived value for a control of many programs has filled only slot 0 so far; Init
        // spreads it.
        singleValue_ = count == 1 && patchCount_ > 1;
    }
    ar >> panelRect_;
    if (version >= kHintVersion) ar >> hint_;
}

void CControl::Init(bool fromArchive) {
    CUG::Init(fromArchive);
    if (fromArchive && singleValue_) {
        if (datatype_ == DT_CONTROL_TEXT) texts_.resize(static_cast<size_t>(patchCount_));
        // CopyPatchValue looks up a plug and the parent to find the current program, so it runs
        // after the base's Init and not during loading.
        CopyPatchValue(0, 1, patchCount_ - 1);
    }
}

RECT CControl::GetRect(int viewKind) {
    if (viewKind == VIEW_PANEL) return panelRect_;
    return CUG::GetRect(viewKind);
}

void CControl::SetRect(int viewKind, const RECT& rect) {
    if (viewKind != VIEW_PANEL) {
        CUG::SetRect(viewKind, rect);
        return;
    }
    // An unchanged rectangle sends no notification.
    if (std::memcmp(&rect, &panelRect_, sizeof rect) == 0) return;
    panelRect_ = rect;
    CDocOb::Notify(kNotifyRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(VIEW_PANEL)));
}

// The base stores the title first, so whoever rebuilds the face on the notification finds the new
// one.
void CControl::SetTitle(const CString& title) {
    CUG::SetTitle(title);
    OnAppearanceChanged();
}

void CControl::OnPlugChanged(CPlug2* plug) {
    CUG::OnPlugChanged(plug);
    if (plug == nullptr) return;
    const CString name = plug->GetName();
    if (name == "Appearance" || name == "Show Readout" || name == "Show Title On Panel") {
        OnAppearanceChanged();
    } else if (name == "MIDI Controller ID") {
        NotifyParameter(kNotifyMidiControllerChanged, 0);
    } else if (name == "MIDI NRPN") {
        NotifyParameter(kNotifyMidiNrpnChanged, 0);
    }
}

// A control's output takes on what it is wired to: title, range, size text and value come from the
// target plug and its master.
void CControl::OnLineConnected(CLine2* wire) {
    if (wire == nullptr) return;
    CPlug2* source = wire->GetFrom();
    CPlug2* target = wire->GetTo();
    if (source == nullptr || target == nullptr || source->GetOwner() != this) return;
    // Only an output with exactly one wire adopts; a further wire must not replace the title and
    // values already taken.
    if (source->GetWires().GetCount() != 1 || source->GetDatatype() == 2) return;
    CPlug2* master = target->GetMaster();
    if (master == nullptr || master == source) return;
    SetTitle(target->GetName());
    SetHintText(CString());
    SetRange(master->GetRange());
    SetSizeText(master->GetFileType());
    UpdateDisplay();
    const CString value = target->GetPlugValueText();
    // Follows SetRange, so a subclass already knows its range when the value arrives. An empty
    // value leaves the programs as they were.
    if (!value.IsEmpty()) SetAllPatchValuesText(value);
    if (master->GetFlags() & 2) {
        if (CPlug2* ignore = FindPlugByName("Ignore Program Change")) ignore->SetDefaultValueText("1");
    }
}

void CControl::OnPlugDisconnected(CPlug2* plug) {
    if (plug == nullptr) return;
    // The base hears of it only when an output has lost its last wire.
    if (plug->GetDirection() != DR_IN && plug->GetWires().IsEmpty()) CUG::OnPlugDisconnected(plug);
}

void CControl::OnProgramChange(int program) {
    // With one value there is nothing to recall, so the twin is not told of the program either.
    if (GetPatchCount() <= 1) return;
    OnValueChanged(false);
    // The twin hears of programs the engine chose itself; one the host or
    // the panel chose is told to it (and its clones) here.
    if (GetUg() != nullptr) SendToUgClones(kMsgNotifyProgramChanged, program);
}

void CControl::OnUiMessage(uint32_t id, my_input_stream* stream) {
    if (id != kMsgControlValueId || stream == nullptr) {
        CUG::OnUiMessage(id, stream);
        return;
    }
    const UgTwinServices& services = GetUgTwinServices();
    int32_t program = -1;
    CString text;
    // A message that cannot be read changes nothing.
    if (services.readControlValue == nullptr || !services.readControlValue(stream, &program, &text)) return;
    // The twin reports the value of its current program, which is the
    // control's.
    StorePatchValueText(-1, text);
    SetDocumentModified();
    // Not OnValueChanged(true), which would send the value straight back to the twin it came from.
    NotifyParameter(kNotifyValueChanged, 1);
}

void CControl::Refresh() { NotifyParameter(kNotifyValueChanged, 1); }

// ------------------------------------------------------------- MIDI ids

int32_t CControl::ReadPlugNumber(const char* name) {
    generic_parameter* p = FindParameter(name, false);
    // A missing parameter reads as -1.
    return p != nullptr ? StringToLong(p->GetValueText().GetString(), 10) : -1;
}

void CControl::WritePlugNumber(const char* name, int32_t value, int id) {
    if (generic_parameter* p = FindParameter(name, false)) p->SetValueText(CString(FormatC("%d", int(value))));
    NotifyParameter(id, 0);
}

int32_t CControl::GetMidiControllerId() { return ReadPlugNumber("MIDI Controller ID"); }
int32_t CControl::GetMidiNrpn() { return ReadPlugNumber("MIDI NRPN"); }
void CControl::SetMidiControllerId(int32_t id) { WritePlugNumber("MIDI Controller ID", id, kNotifyMidiControllerChanged); }
void CControl::SetMidiNrpn(int32_t nrpn) { WritePlugNumber("MIDI NRPN", nrpn, kNotifyMidiNrpnChanged); }
