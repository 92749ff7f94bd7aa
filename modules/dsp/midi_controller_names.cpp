/*
 * Builds a fixed table of 128 controller names once and serves pointers into it, so reading a name
 * takes no lock and no allocation.
 */
#include "modules/dsp/midi_controller_names.h"

#include "docmodel/enum_list.h"
#include "engine/ug_control.h"
#include "modules/dsp/fixed_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr int kNames = 128;
constexpr size_t kNameCapacity = 48;

char g_names[kNames][kNameCapacity] = {};
std::once_flag g_once;
std::atomic<bool> g_filled{false};

void Fill() {
    for (int n = 0; n < kNames; ++n) {
        fixed_text<kNameCapacity> t;
        // Every entry starts as its number padded to three places, such as "  7", so numbers
        // absent from the list still have a text.
        t.Int(n, 3);
        std::memcpy(g_names[n], t.c_str(), t.size() + 1);
    }
    it_enum_list list(ug_control::kControllerList);
    for (list.First(); !list.IsDone(); list.Next()) {
        const enum_entry* e = list.Current();
        if (e == nullptr || e->value < 0 || e->value >= kNames) continue;
        const char* text = e->text.GetString();
        // Longer names are cut to 47 bytes, leaving room for the terminator.
        const size_t n = std::min(std::strlen(text), kNameCapacity - 1);
        std::memcpy(g_names[e->value], text, n);
        g_names[e->value][n] = 0;
    }
    // Published last, so a reader that sees true also sees the finished names.
    g_filled.store(true, std::memory_order_release);
}

}  // namespace

void InitMidiControllerNames() { std::call_once(g_once, Fill); }

const char* GetMidiControllerName(int32_t n) {
    if (!g_filled.load(std::memory_order_acquire)) return "";
    return g_names[n & (kNames - 1)];
}
