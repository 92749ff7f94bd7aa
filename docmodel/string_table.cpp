/*
 * Looks up a module text by a linear search through a small constant table, comparing ids one by
 * one.
 */
#include "docmodel/string_table.h"

namespace {

struct StringEntry {
    int32_t id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    {494, "VST Input"},
    {495, "VST Output"},
    {32819, "Oscillator"},
    {32820, "Waveform"},
    {32821, "ADSR"},
    {32822, "Phase Dist Osc"},
    {32824, "Multistage Envelope"},
    {32825, "Soundfont Osc"},
};

// A lookup reads into a buffer of 100 characters, terminator included.
constexpr int kMaxLength = 99;

}  // namespace

CString LoadResourceString(int32_t id) {
    for (const StringEntry& e : kStrings) {
        // Left cuts a longer text to 99 characters, leaving room for the terminator in a buffer of
        // 100.
        if (e.id == id) return CString(e.text).Left(kMaxLength);
    }
    return CString();
}
