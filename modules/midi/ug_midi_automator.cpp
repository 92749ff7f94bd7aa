/*
 * Converts incoming controllers to values from 0 to 1 for the container's voices and patch memory,
 * and parameter changes back to controller messages. The two directions live in two modules: the
 * automator receives, and its partner, made by CreatePartner, sends, taking its channel and the
 * send-all setting from the automator. Each holds a pointer to the other, and whichever is
 * destroyed first clears the other's. Opening or a program change schedules SendAll, which asks
 * the container to send its control values.
 */
#include "modules/midi/ug_midi_automator.h"

#include "docmodel/container.h"
#include "docmodel/midi_automator_doc.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "engine/dsp_patch_manager.h"
#include "engine/ug_container.h"
#include "modules/dsp/sample_time.h"
#include "platform/message_box.h"

namespace {

constexpr int32_t kNrpnLsb = 98;
constexpr int32_t kRpnLsb = 100;

}  // namespace

// A data entry message means the parameter selected earlier, so its id comes from the RPN or NRPN
// number, where -1 stands for none selected. RPN is tested first, which is why OnMidiData clears
// one when it sets the other.
int32_t MidiAutomationId(int32_t controller, int16_t rpn, int16_t nrpn) {
    if (controller == ug_midi_automator_out::kDataEntry) {
        if (rpn != -1) return kAutomationRpn + (rpn & 0x3FFF);
        if (nrpn != -1) return kAutomationNrpn + (nrpn & 0x3FFF);
        return kAutomationDataEntry;
    }
    return kAutomationController | controller;
}

// ------------------------------------------------------------- automator

ug_midi_automator::ug_midi_automator() { flags |= UGF_PROCESS_EARLY; }

ug_midi_automator::~ug_midi_automator() {
    if (partner == nullptr) return;
    // Must come before the delete: the partner's destructor would otherwise write back into this
    // object while it is being destroyed.
    partner->automator = nullptr;
    // An output module that no container adopted has no other owner.
    if (partner->container == nullptr) delete partner;
}

ug_base* ug_midi_automator::CreateObject() { return new ug_midi_automator(); }

ug_base* ug_midi_automator::Create() { return new ug_midi_automator(); }

void ug_midi_automator::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 3,
                              "MIDI Channel selection", nullptr));
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                              "Use this to automate the controls from a MIDI sequence", nullptr));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                              "Sends MIDI controller messages when control is changed", nullptr));
    plugs.Add(InterfaceObject(&hidden_out, M::MidiOutput, "Hidden Output", DR_OUT, DT_MIDI, "0", "", 0x100,
                              "Allows routing setup to position this ug correctly in sortorder", nullptr));
    plugs.Add(InterfaceObject(&send_all_on_patch_change, M::Bool, "Send All On Patch Change", DR_PARAMETER, DT_BOOL,
                              "0", "", 0,
                              "Sends all MIDI Controllers when patch changes, usefull when using WQ as a front-end "
                              "for imbedded VSTs",
                              nullptr));
}

bool ug_midi_automator::BuildPartner(CUG* document, ug_container* voices, ug_container* patch_container) {
    CContainer* parent = document != nullptr ? document->GetParent() : nullptr;
    auto* parent_twin = parent != nullptr ? dynamic_cast<ug_container*>(parent->GetUg()) : nullptr;
    // The voices passed in must be the engine object of the document's parent container; a missing
    // document or parent fails the same test. False is returned for this misplacement alone: if no
    // output module can be made, the result is still true and nothing is attached.
    if (voices == nullptr || voices != parent_twin) {
        AfxMessageBox(kMisplacedAutomatorMessage, MB_OK | MB_ICONWARNING);
        return false;
    }
    ug_midi_automator_out* out = CreatePartner();
    if (out == nullptr) return true;
    // Adoption hands over ownership; from then on the automator's destructor only unlinks the
    // partner.
    voices->AdoptModule(out);
    out->program_container = patch_container;
    voices->midi_automator = this;
    voices->midi_automator_out = out;
    if (auto* doc = dynamic_cast<CMidiAutomator*>(document)) doc->SetPairedOutput(out);
    return true;
}

ug_midi_automator_out* ug_midi_automator::CreatePartner() {
    // Repeated calls return the same partner, so a second output module is never made.
    if (partner != nullptr) return partner;
    Module_Info* type = GetModuleDatabase().FindModule("MIDI Automator Output");
    ug_base* made = type != nullptr ? type->CreateDspObject() : nullptr;
    auto* out = dynamic_cast<ug_midi_automator_out*>(made);
    if (out == nullptr) {
        // Reached with null or with an object of another type, which nobody else owns yet.
        delete made;
        return nullptr;
    }
    // The output module has no document object of its own: it never takes
    // the automator's message handle.
    out->master = master;
    out->CreateDescribedPlugs();
    out->AllocatePlugStorage();
    out->PrepareAudioPlugs();
    partner = out;
    out->automator = this;
    UPlug* mine = GetPlug(PN_MIDI_OUT);
    // Ties the automator's own MIDI output plug to the partner's, which is the one that sends. The
    // partner's plugs have to exist by now for the lookup to find it.
    if (mine != nullptr) mine->linked = out->GetPlug(ug_midi_automator_out::PN_MIDI_OUT);
    return out;
}

int32_t ug_midi_automator::Open() {
    const int32_t status = ug_midi_device::Open();
    ScheduleSendAll();
    return status;
}

void ug_midi_automator::HandleEvent(ug_event* e) {
    if (e->type == UET_PROG_CHANGE) {
        // The event stops here and is not passed on to the base class.
        ScheduleSendAll();
        return;
    }
    ug_midi_device::HandleEvent(e);
}

void ug_midi_automator::ScheduleSendAll() {
    if (!send_all_on_patch_change) return;
    // The call is put one block after the current clock instead of being made at once. The setting
    // is read now, so switching it off later does not cancel a call already scheduled.
    ScheduleCall(AddSampleTime(clock, GetBlockSize()), &ug_midi_automator::SendAll);
}

void ug_midi_automator::SendAll() {
    if (container != nullptr) container->SendAllControlValues(clock);
}

void ug_midi_automator::OnMidiData(int32_t time, int32_t message) {
    if ((message & 0xF0) != 0xB0) return;
    // Data bytes are taken as 7 bits whatever the sender left above them.
    int32_t c = (message >> 8) & 0x7F;
    const int32_t v = (message >> 16) & 0x7F;
    int32_t x;
    if (c < kPairedControllers) {
        SetMidi14BitMsb(values[c], v);
        x = values[c];
    } else if (c < 2 * kPairedControllers) {
        // The low half of a pair arrives under a higher number; it is folded back, so both halves
        // share one entry in values and are reported under the same controller.
        c -= kPairedControllers;
        SetMidi14BitLsb(values[c], v);
        x = values[c];
    } else {
        switch (c) {
            case kNrpnLsb:
                SetMidi14BitLsb(nrpn, v);
                // Selecting an NRPN drops the RPN, and the reverse below, so the next data entry
                // goes to the latest selection. The selection messages themselves return without
                // dispatching a value.
                rpn = -1;
                return;
            case ug_midi_automator_out::kNrpnMsb:
                SetMidi14BitMsb(nrpn, v);
                rpn = -1;
                return;
            case kRpnLsb:
                SetMidi14BitLsb(rpn, v);
                nrpn = -1;
                return;
            case ug_midi_automator_out::kRpnMsb:
                SetMidi14BitMsb(rpn, v);
                nrpn = -1;
                return;
            default:
                // A controller without a low half is moved up seven bits to the scale of the
                // pairs: 64 becomes 8192.
                x = v << 7;
                break;
        }
    }
    if (x > kFullScale) x = kFullScale;
    const float f = static_cast<float>(x) / static_cast<float>(kFullScale);
    // The casts turn an unselected number, -1, into 65535 for the container.
    if (container != nullptr)
        container->DispatchController(time, c, static_cast<uint16_t>(rpn), static_cast<uint16_t>(nrpn), f);
    if (dsp_patch_manager* memory = ForwardToContainer()) memory->OnMidiController(time, MidiAutomationId(c, rpn, nrpn), f);
}

// ---------------------------------------------------------- output module

ug_midi_automator_out::ug_midi_automator_out() { SetRoutine(&ug_base::SleepRoutine); }

ug_midi_automator_out::~ug_midi_automator_out() {
    if (automator != nullptr) automator->partner = nullptr;
}

ug_base* ug_midi_automator_out::CreateObject() { return new ug_midi_automator_out(); }

ug_base* ug_midi_automator_out::Create() { return new ug_midi_automator_out(); }

void ug_midi_automator_out::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&hidden_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelList, 3,
                              "MIDI Channel selection", nullptr));
    plugs.Add(InterfaceObject(&hidden_in, M::MidiInput, "Hidden Input", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
    plugs.Add(
        InterfaceObject(&hidden_out, M::MidiOutput, "Hidden Output", DR_OUT, DT_MIDI, "0", "", 0x100, "", nullptr));
}

void ug_midi_automator_out::SendController(int32_t time, int32_t controller_id, int32_t number, float value) {
    if (controller_id < 0) return;
    UPlug* out = GetPlug(PN_MIDI_OUT);
    if (out == nullptr || !out->IsConnected() || (flags & UGF_OPEN) == 0) return;
    Resume();
    const auto t = static_cast<uint32_t>(time);
    // Times are compared as unsigned. A message earlier than the last one sent or than the clock
    // is dropped, not reordered; an equal time passes, so several controllers can go out on the
    // same sample.
    if (t < last_time_sent || t < static_cast<uint32_t>(clock)) return;
    last_time_sent = t;
    int32_t controller = controller_id;
    if (controller == kNrpnMsb || controller == kRpnMsb) {
        // A receiver applies data entry to the parameter selected last, so the number pair goes
        // out first and the value follows as data entry. For other controllers number is unused.
        SendPair(time, controller, number);
        controller = kDataEntry;
    }
    // Outside 0..1 (or NaN) the value would wrap into the wrong 7-bit
    // bytes: it is held to the range.
    if (!(value > 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    SendPair(time, controller, static_cast<int32_t>(value * static_cast<float>(ug_midi_automator::kFullScale) + 0.5f));
    out->SetState(clock, ST_STATIC);
    out->WakeReceivers();
}

void ug_midi_automator_out::OnParameterChange(float normalised, int32_t automation_id, bool program_recall) {
    // Values set by recalling a program are sent only if the automator exists and has its send-all
    // setting on; other changes skip this test.
    if (program_recall && (automator == nullptr || !automator->SendsAllOnPatchChange())) return;
    int32_t controller = 0;
    int32_t number = 0;
    // The top byte is the kind of target and the rest its number: 0x02000007 is controller 7,
    // 0x03000001 is RPN 1. The signed shift makes an id of -1 come out as -1, meaning no
    // automation.
    switch (automation_id >> 24) {
        case -1:
            return;
        case 2:
            controller = automation_id & 0xFF;
            break;
        case 3:
            controller = kRpnMsb;
            number = automation_id & 0x3FFF;
            break;
        case 4:
            controller = kNrpnMsb;
            number = automation_id & 0x3FFF;
            break;
        default:
            // An id of no known kind names no controller: nothing is sent.
            return;
    }
    Resume();
    SendController(clock, controller, number, normalised);
}

// Splits a 14-bit value into two messages, high seven bits first: 1000 goes out as 7 and then 104.
// The low half comes last because receivers may clear it when a new high half arrives. Without an
// automator the channel bits are 0.
void ug_midi_automator_out::SendPair(int32_t time, int32_t controller, int32_t value14) {
    const int32_t channel = automator != nullptr ? automator->TransmitChannel() : 0;
    const int32_t status = 0xB0 | channel;
    midi_out.Send(time, status | (controller & 0x7F) << 8 | ((value14 >> 7) & 0x7F) << 16);
    // Stays -1 for a controller that has no partner number; its low seven bits are then not sent.
    int32_t second = -1;
    if (controller < ug_midi_automator::kPairedControllers)
        second = controller + ug_midi_automator::kPairedControllers;
    else if (controller == kNrpnMsb)
        second = kNrpnLsb;
    else if (controller == kRpnMsb)
        second = kRpnLsb;
    if (second >= 0) midi_out.Send(time, status | second << 8 | (value14 & 0x7F) << 16);
}
