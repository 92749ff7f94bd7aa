/*
 * Holds one value per program for a slider, a list and a text control, and puts the current one on
 * an output plug. A control value message carries a program number and then a value; OnMessage
 * stores it for the module and its voice clones, but leaves the output alone until
 * SetValueFromPatch copies the stored value out. MIDI takes the other path: OnMidiController
 * changes the live value and the output at once, then reports it to the user interface. The list
 * and text controls process no audio and only announce a state change on their plug, while the
 * slider ramps its signal.
 */
#include "modules/dsp/ug_panel_controls.h"

#include "docmodel/enum_list.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"
#include "params/generic_parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void LookUpPanelControlFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Slider") == 0) *dsp = &ug_slider::CreateObject;
    if (std::strcmp(id, "List Entry") == 0) *dsp = &ug_combobox::CreateObject;
    if (std::strcmp(id, "Text Entry") == 0) *dsp = &ug_text_entry::CreateObject;
}

namespace {

// Decimal digits of a non-negative number into out, most significant first;
// the count written (never beyond size).
int32_t WriteDigits(uint64_t n, char* out, int32_t size) {
    // The largest 64-bit number has 20 digits, so 24 places are enough. The do loop runs at least
    // once, which makes 0 come out as "0". If size is too small the lowest digits are lost: 1234
    // with size 2 gives "12".
    char reversed[24];
    int32_t k = 0;
    do {
        reversed[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 && k < 24);
    int32_t written = 0;
    while (k > 0 && written < size) out[written++] = reversed[--k];
    return written;
}

// The number with `decimals` digits after the point (0: an integer), as
// printf's "%.*f" gives it for the magnitudes controls use. Allocation-free.
int32_t FormatFixed(double v, int32_t decimals, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return 0;
    int32_t n = 0;
    // One place is kept back for the terminating zero, so a text that is too long is cut but still
    // ends properly.
    const int32_t room = size - 1;
    if (!std::isfinite(v)) v = 0.0;
    double scale = 1.0;
    for (int32_t i = 0; i < decimals; ++i) scale *= 10.0;
    const double scaled = std::round(std::fabs(v) * scale);
    // The limit keeps the conversion within the range of a 64-bit integer, where a larger double
    // would be undefined.
    const auto whole = static_cast<uint64_t>(std::min(scaled, 1e18));
    // The sign depends on the rounded number, so -0.0004 with three decimals gives "0.000" without
    // a minus.
    if (v < 0.0 && whole != 0 && n < room) out[n++] = '-';
    const auto unit = static_cast<uint64_t>(scale);
    n += WriteDigits(whole / unit, out + n, room - n);
    if (decimals > 0 && n < room) {
        out[n++] = '.';
        char digits[24];
        // 12.05 with three decimals is 12050 here: 12050 / 1000 writes "12", and the remainder 50
        // + 1000 gives "1050", of which the first digit is skipped to leave "050".
        const int32_t d = WriteDigits(whole % unit + unit, digits, 24);  // leading 1 keeps the zeros
        for (int32_t i = 1; i < d && n < room; ++i) out[n++] = digits[i];
    }
    out[n] = 0;
    return n;
}

constexpr const char* kShowTitleHelp = "Leaves control's title blank on Control Panel";

void AddShowTitle(InterfaceObjectArray& plugs, bool* placeholder) {
    plugs.Add(InterfaceObject(placeholder, PlugMemberType::Bool, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "",
                              0, kShowTitleHelp, nullptr));
}

// The program a "pval" names, read from the stream: -1 (every program) or
// 0..127; false for anything else.
bool ReadProgram(my_input_stream* stream, int32_t& program) {
    program = stream->ReadInt();
    return program >= -1 && program < panel_control_values::kPrograms;
}

template <class Store>
void StoreForPrograms(int32_t program, Store store) {
    if (program < 0) {
        for (int32_t p = 0; p < panel_control_values::kPrograms; ++p) store(p);
    } else {
        store(program);
    }
}

// The module and, for a primary, each voice clone (clones share their
// primary's handle, so its messages are theirs).
template <class Module, class Store>
void ForEachClone(Module* module, Store store) {
    // A module that is itself a clone gets the store alone; only a primary walks the next_clone
    // chain.
    const bool primary = (module->flags & UGF_CLONE) == 0;
    for (ug_base* u = module; u != nullptr; u = primary ? u->next_clone : nullptr) {
        if (auto* same = dynamic_cast<Module*>(u)) store(same);
    }
}

// Sends the program number and then whatever `write` adds, which is the order in which the
// OnMessage methods read. Returns false without sending when the module has no audio master or
// gets no handle.
template <class Write>
bool SendValue(ug_base* twin, int32_t program, int32_t notify, Write write) {
    if (twin == nullptr || twin->master == nullptr) return false;
    WqAudioMaster* master = twin->master;
    // The handle is the address of the message, so it has to exist before the stream is built.
    master->EnsureHandle(twin);
    if (twin->handle == 0) return false;
    my_msg_que_output_stream s(&master->GetGuiQueue(), twin->handle, kMsgControlValue);
    s.WriteInt(program);
    write(s);
    const bool sent = s.Send();
    // The notification follows only a message that was really sent, and a notify of 0 asks for
    // none.
    if (sent && notify != 0) twin->SendNotify(notify, 0);
    return sent;
}

}  // namespace

bool SendControlValue(ug_base* twin, int32_t program, float volts, int32_t notify) {
    return SendValue(twin, program, notify, [volts](my_output_stream& s) { s.WriteInt(volts); });
}

bool SendControlValue(ug_base* twin, int32_t program, int32_t list_value, int32_t notify) {
    return SendValue(twin, program, notify, [list_value](my_output_stream& s) { s.WriteInt(list_value); });
}

bool SendControlValue(ug_base* twin, int32_t program, std::string_view text, int32_t notify) {
    return SendValue(twin, program, notify, [text](my_output_stream& s) { s.WriteString(text); });
}

// ===========================================================================
// ug_slider

ug_slider::ug_slider() {
    output.Init(SMART_LINEAR, 4);
    flags |= UGF_NEVER_SLEEPS;
}

ug_base* ug_slider::CreateObject() { return new ug_slider; }

ug_base* ug_slider::Create() { return new ug_slider; }

void ug_slider::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // The base adds its plugs first, so the plugs below are numbered after them.
    ug_control::DescribePlugs(plugs);
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&low_value, M::Float, "Lo Value", DR_PARAMETER, DT_FLOAT, "0", "", 0,
                              "Minimum output value", nullptr));
    plugs.Add(InterfaceObject(&high_value, M::Float, "Hi Value", DR_PARAMETER, DT_FLOAT, "10", "", 0,
                              "Maximum output value", nullptr));
    plugs.Add(InterfaceObject(&appearance, M::Short, "Appearance", DR_PARAMETER, DT_ENUM, "1",
                              "None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain "
                              "Button, Small Knob, Small Button, Small Button (Toggle)",
                              0, "Sets the appearance of the control", nullptr));
    plugs.Add(InterfaceObject(&show_readout_unused, M::Bool, "Show Readout", DR_PARAMETER, DT_BOOL, "1", "", 0,
                              "Adds text readout of value", nullptr));
    AddShowTitle(plugs, &show_title_unused);
}

int32_t ug_slider::Open() {
    const int32_t status = ug_control::Open();
    // The output needs its plug before it is given a value. The ramp length of 0 makes the slider
    // start at its value instead of gliding up to it.
    output.Attach(GetPlug(PN_SIGNAL_OUT));
    output.SetValueRamped(clock, value, 0);
    SetRoutine(&ug_slider::OutputRoutine);
    return status;
}

void ug_slider::Wake() {
    ug_base::Wake();
    output.ResetStaticCountdown();
}

void ug_slider::OnMessage(int32_t id, my_input_stream* stream) {
    if (static_cast<uint32_t>(id) != kMsgControlValue || stream == nullptr) {
        ug_control::OnMessage(id, stream);
        return;
    }
    int32_t program = 0;
    if (!ReadProgram(stream, program)) return;
    const float volts = stream->ReadFloat();
    // Values are stored in volts, for one program or for all 128, in each voice. The sounding
    // value stays as it is until SetValueFromPatch runs.
    ForEachClone(this, [&](ug_slider* u) {
        StoreForPrograms(program, [&](int32_t p) { u->patch_values[static_cast<size_t>(p)] = volts; });
    });
}

void ug_slider::OnProgramChange(int32_t ignored, int32_t program) {
    // The new number is stored before the base is called, so anything that call reads through
    // `programs` already sees the new program.
    programs.current_program = program;
    ug_control::OnProgramChange(ignored, program);
}

void ug_slider::SetValueFromPatch(int32_t program, bool ramp) {
    // Stored volts become float units here: 5 V is 0.5.
    value = patch_values[static_cast<size_t>(programs.Index(program))] * 0.1f;
    // Until the module is open only the value is kept, because the output has no plug yet; Open
    // passes the value on itself.
    if (flags & UGF_OPEN) ApplyValue(ramp);
}

// The button shapes named here switch within 4 samples. Everything else glides for 1/32 second,
// which is 44100 / 32 = 1378 samples at 44.1 kHz, so that a moved control makes no audible steps.
int32_t ug_slider::RampLength() const {
    if (appearance == AP_BUTTON || appearance == AP_BUTTON_TOGGLE || appearance == AP_PLAIN_BUTTON) return 4;
    const float fs = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    return static_cast<int32_t>(fs) / 32;
}

void ug_slider::ApplyValue(bool ramp) {
    output.SetValueRamped(clock, value, ramp ? RampLength() : 0);
    SetRoutine(&ug_slider::OutputRoutine);
}

bool ug_slider::OnMidiController(float x) {
    const float v = (low_value + (high_value - low_value) * x) * 0.1f;
    if (v == value) return false;
    value = v;
    Resume();
    output.SetValueRamped(clock, v, RampLength());
    SetRoutine(&ug_slider::OutputRoutine);
    SendValueToGui();
    return true;
}

CString ug_slider::GetValueText() {
    CString text;
    text.Format("%.3f", static_cast<double>(value) * 10.0);
    return text;
}

// Gives the same three decimals in volts as GetValueText, but into the caller's buffer and without
// allocating.
int32_t ug_slider::FormatValueText(char* out, int32_t size) {
    return FormatFixed(static_cast<double>(value) * 10.0, 3, out, size);
}

// The reverse of the mapping in OnMidiController: limits of -5 and 5 with a value of -0.25 give
// (-2.5 + 5) / 10 = 0.25. With Hi above Lo, a value below Lo reads as 0, while one above Hi reads
// as more than 1.
float ug_slider::GetValue() {
    const float v = (value * 10.0f - low_value) / (high_value - low_value);
    // Equal limits give no number: it reads as 0.
    return v > 0.0f ? v : 0.0f;
}

void ug_slider::OutputRoutine(int start, int count) {
    bool active = true;
    output.Process(start, count, active);
    // The flag goes in as true, and if Process leaves it true the module may stop, whatever its
    // name suggests. A later change of value therefore has to install OutputRoutine again, as
    // ApplyValue and OnMidiController do.
    if (active) SetRoutine(&ug_base::SleepRoutine);
}

// ===========================================================================
// ug_combobox

ug_combobox::ug_combobox() {
    flags |= UGF_NEVER_SLEEPS;
    SetRoutine(&ug_base::SleepRoutine);
}

ug_base* ug_combobox::CreateObject() { return new ug_combobox; }

ug_base* ug_combobox::Create() {
    auto* copy = new ug_combobox;
    // Open replaces this text only when there is a document object to ask; a copy opened without
    // one parses the text it receives here.
    copy->list_text = list_text;
    return copy;
}

void ug_combobox::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    ug_control::DescribePlugs(plugs);
    plugs.Add(InterfaceObject(&choice, M::Short, "Choice", DR_OUT, DT_ENUM, "", "", 0,
                              "Connect this to any input needing a list of values", nullptr));
    plugs.Add(InterfaceObject(&appearance_unused, M::Short, "Appearance", DR_PARAMETER, DT_ENUM, "0",
                              "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, "
                              "Rotary (No Text), Up/Down Select",
                              0, "Sets the appearance of the control", nullptr));
    AddShowTitle(plugs, &show_title_unused);
}

int32_t ug_combobox::Open() {
    const int32_t status = ug_control::Open();
    // The graph build opens the twin on the user-interface thread: the list
    // is taken here, once, from the control itself (its "<none>" while
    // unwired), and never read from the document afterwards.
    if (auto* control = dynamic_cast<generic_parameter*>(document_object)) {
        list_text = control->GetEnumList();
    } else if (document_object != nullptr) {
        if (CPlug2* out = document_object->FindPlug(DR_OUT, DT_ENUM, 0)) list_text = out->GetEnumList();
    }
    SetList(list_text);
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

// Parses the list once, so that the MIDI conversions below work from plain numbers and never touch
// the text. A range keeps just its two ends, and its low end may be the larger one; a list keeps
// its values in the order of the entries.
void ug_combobox::SetList(const CString& list) {
    it_enum_list it(list);
    entry_count_ = it.Count();
    range_ = it.IsRange();
    range_low_ = it.RangeLow();
    range_high_ = it.RangeHigh();
    entry_values_.clear();
    if (!range_) {
        for (it.First(); !it.IsDone(); it.Next()) entry_values_.push_back(it.Current()->value);
    }
}

int32_t ug_combobox::NormalizedToValue(float x) const {
    const int32_t n = entry_count_;
    if (n <= 0) return 0;
    int32_t i = 0;
    const float product = x * static_cast<float>(n);
    if (product >= static_cast<float>(n - 1)) {
        i = n - 1;
    } else if (product > 0.0f) {
        i = static_cast<int32_t>(product);
    }
    if (range_) return range_low_ <= range_high_ ? range_low_ + i : range_low_ - i;
    if (entry_values_.empty()) return 0;
    return entry_values_[static_cast<size_t>(std::min<int32_t>(i, static_cast<int32_t>(entry_values_.size()) - 1))];
}

// Spreads the entries over the full 0..1, so index 2 of 4 gives 0.667. NormalizedToValue turns
// that into 2.67 and back into index 2. A value that is not in the list reads as 0, and of
// duplicate values the first one counts.
float ug_combobox::ValueToNormalized(int32_t v) const {
    const int32_t n = entry_count_;
    // With fewer than two entries, n - 1 would be no usable divisor.
    if (n < 2) return 0.0f;
    int32_t index = -1;
    if (range_) {
        const int32_t d = range_low_ <= range_high_ ? v - range_low_ : range_low_ - v;
        if (d >= 0 && d < n) index = d;
    } else {
        for (size_t i = 0; i < entry_values_.size(); ++i) {
            if (entry_values_[i] == v) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    if (index < 0) return 0.0f;
    if (index >= n - 1) return 1.0f;
    return static_cast<float>(static_cast<double>(index) / static_cast<double>(n - 1));
}

void ug_combobox::OnMessage(int32_t id, my_input_stream* stream) {
    if (static_cast<uint32_t>(id) != kMsgControlValue || stream == nullptr) {
        ug_control::OnMessage(id, stream);
        return;
    }
    int32_t program = 0;
    if (!ReadProgram(stream, program)) return;
    const int32_t v = stream->ReadInt();
    ForEachClone(this, [&](ug_combobox* u) {
        StoreForPrograms(program, [&](int32_t p) { u->patch_values[static_cast<size_t>(p)] = v; });
    });
}

void ug_combobox::OnProgramChange(int32_t ignored, int32_t program) {
    programs.current_program = program;
    ug_control::OnProgramChange(ignored, program);
}

void ug_combobox::SetValueFromPatch(int32_t program, bool) {
    // The stored number goes out without a check against the list. The ramp flag has no meaning
    // for a choice and is ignored.
    choice = static_cast<int16_t>(patch_values[static_cast<size_t>(programs.Index(program))]);
    if (UPlug* out = GetPlug(PN_CHOICE)) out->SetState(clock, ST_STATIC);
}

bool ug_combobox::OnMidiController(float x) {
    // The value is narrowed to the type of `choice` before the comparison; otherwise one outside
    // 16 bits would never compare as equal and would be reported each time.
    const auto v = static_cast<int16_t>(NormalizedToValue(x));
    if (v == choice) return false;
    choice = v;
    Resume();
    if (UPlug* out = GetPlug(PN_CHOICE)) out->SetState(clock, ST_STATIC);
    SendValueToGui();
    return true;
}

CString ug_combobox::GetValueText() {
    CString text;
    text.Format("%d", static_cast<int>(choice));
    return text;
}

float ug_combobox::GetValue() { return ValueToNormalized(choice); }

int32_t ug_combobox::FormatValueText(char* out, int32_t size) { return FormatFixed(choice, 0, out, size); }

// ===========================================================================
// ug_text_entry

ug_text_entry::ug_text_entry() { SetRoutine(&ug_base::SleepRoutine); }

ug_base* ug_text_entry::CreateObject() { return new ug_text_entry; }

ug_base* ug_text_entry::Create() { return new ug_text_entry; }

void ug_text_entry::DescribePlugs(InterfaceObjectArray& plugs) {
    ug_control::DescribePlugs(plugs);
    plugs.Add(InterfaceObject(&text, PlugMemberType::Text, "Text Out", DR_OUT, DT_TEXT, "0", "", 0, "", nullptr));
    AddShowTitle(plugs, &show_title_unused);
}

int32_t ug_text_entry::Open() {
    // The room for all the texts is made before the base opens, so that texts can be copied in
    // from then on without allocating, as long as they fit the capacity.
    patch_texts.assign(static_cast<size_t>(panel_control_values::kPrograms), CString());
    for (CString& t : patch_texts) t.str().reserve(static_cast<size_t>(kPlugTextCapacity));
    text.str().reserve(static_cast<size_t>(kPlugTextCapacity));
    return ug_control::Open();
}

void ug_text_entry::OnMessage(int32_t id, my_input_stream* stream) {
    if (static_cast<uint32_t>(id) != kMsgControlValue || stream == nullptr) {
        ug_control::OnMessage(id, stream);
        return;
    }
    int32_t program = 0;
    // patch_texts is empty until Open has run, and a message that arrives before then is dropped.
    if (!ReadProgram(stream, program) || patch_texts.empty()) return;
    // Read into the first program's room, then copied where it belongs:
    // every text has room made at Open, so nothing allocates.
    const auto first = static_cast<size_t>(program < 0 ? 0 : program);
    std::string& room = patch_texts[first].str();
    // A text that cannot be read leaves the program with an empty one, not with a partly read one.
    if (!stream->ReadString(room, static_cast<size_t>(kPlugTextCapacity - 1))) room.clear();
    ForEachClone(this, [&](ug_text_entry* u) {
        // A clone that has not been opened has no texts yet and is passed over.
        if (u->patch_texts.size() != patch_texts.size()) return;
        StoreForPrograms(program, [&](int32_t p) {
            // The slot that was read into already holds the text, so it is not copied onto itself.
            if (u != this || static_cast<size_t>(p) != first) u->patch_texts[static_cast<size_t>(p)].str().assign(room);
        });
    });
}

void ug_text_entry::OnProgramChange(int32_t ignored, int32_t program) {
    programs.current_program = program;
    ug_control::OnProgramChange(ignored, program);
}

void ug_text_entry::SetValueFromPatch(int32_t program, bool) {
    if (patch_texts.empty()) return;
    // Copies the characters into the room reserved at Open; the state change then tells the
    // connected plugs about the new text.
    text.str().assign(patch_texts[static_cast<size_t>(programs.Index(program))].str());
    if (UPlug* out = GetPlug(PN_TEXT_OUT)) out->SetState(clock, ST_STATIC);
}

// Changes only the live text: the programs keep theirs, and no state change is sent from here.
void ug_text_entry::SetText(const CString& t) { text.str().assign(t.str()); }
