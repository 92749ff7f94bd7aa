/*
 * Hands MIDI events to a module as masked words, and keeps the controller name table and the
 * 14-bit value helpers. HandleEvent takes the UET_MIDI events for itself, masks their data bytes
 * and calls OnMidiData, an empty hook here that subclasses override. The names sit in one array
 * inside Names(); FillNames writes it a single time under names_filled, and MidiControllerName
 * triggers that before it reads.
 */
#include "engine/ug_midi_device.h"

#include "params/param_msg_map.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int32_t kControllerCount = 128;

// A function-local static is built on first use, so midi_controller_names and any early caller get
// a constructed array whatever the order of static initialisation.
std::array<std::string, kControllerCount>& Names() {
    static std::array<std::string, kControllerCount> names;
    return names;
}

std::once_flag names_filled;

std::string Trimmed(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    return std::string(begin, end);
}

void FillNames() {
    auto& names = Names();
    // Each entry starts as its own number, so a controller the list skips still has a text; 7
    // becomes "  7".
    for (int32_t i = 0; i < kControllerCount; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%3d", i);
        names[static_cast<size_t>(i)] = number;
    }
    int32_t index = 0;
    const char* item = midi_controller_list;
    while (item != nullptr && *item != 0) {
        const char* comma = std::strchr(item, ',');
        const char* end = comma != nullptr ? comma : item + std::strlen(item);
        const char* equals = nullptr;
        for (const char* p = item + 1; p < end; ++p) {
            if (*p == '=') {
                equals = p;
                break;
            }
        }
        std::string name;
        if (equals != nullptr) {
            // An explicit value also moves the counter: after "98/99 - NRPN=99" a plain entry gets
            // 100. A value of -1 is parsed but not stored, and the next plain entry is 0.
            index = static_cast<int32_t>(std::strtol(equals + 1, nullptr, 10));
            name = Trimmed(item, equals);
        } else {
            name = Trimmed(item, end);
        }
        // An index past the table would be a fault of the list itself.
        if (index >= 0 && index < kControllerCount) names[static_cast<size_t>(index)] = name;
        ++index;
        item = comma != nullptr ? comma + 1 : nullptr;
    }
}

}  // namespace

// lsb is added unmasked, so it must be 0..127 or it carries into the upper seven bits. With value
// 200 and lsb 5, 200 & 0x3F80 is 128 and the result is 133.
int16_t SetMidi14BitLsb(int16_t& value, int32_t lsb) {
    value = static_cast<int16_t>(lsb + (value & 0x3F80));
    return value;
}

int16_t SetMidi14BitMsb(int16_t& value, int32_t msb) {
    value = static_cast<int16_t>(msb << 7 | (value & 0x7F));
    return value;
}

float Midi14BitToFloat(int32_t value) { return static_cast<float>(static_cast<int16_t>(value)) * (1.0f / 16256.0f); }

const char* const midi_controller_list = GetMidiControllerEnumList();

const std::array<std::string, kControllerCount>& midi_controller_names = Names();

void InitMidiControllerNames() { std::call_once(names_filled, &FillNames); }

const std::string& MidiControllerName(int32_t controller) {
    // Static, so the reference returned for an out-of-range controller stays valid after the call.
    static const std::string none;
    InitMidiControllerNames();
    if (controller < 0 || controller >= kControllerCount) return none;
    return Names()[static_cast<size_t>(controller)];
}

// ------------------------------------------------------------- the device

ug_base* ug_midi_device::Create() { return new ug_midi_device(); }

void ug_midi_device::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // The order of the Add calls has to match PN_CHANNEL and PN_MIDI_IN.
    plugs.Add(InterfaceObject(&midi_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 3,
                              "MIDI Channel", nullptr));
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
}

int32_t ug_midi_device::Open() {
    SetRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
}

void ug_midi_device::HandleEvent(ug_event* e) {
    if (e->type == UET_MIDI) {
        OnMidiData(e->time, MaskMidiData(e->parm1));
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_midi_device::OnMidiData(int32_t, int32_t) {}
