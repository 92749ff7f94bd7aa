// The plug lists of the math, logic, small filter, pan, clipper and wave
// shaper modules: documents address plugs by their number, so each number
// must carry its name, direction, datatype, default text and flags.
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One expected plug. Its number is its position in the vector, so moving a row changes which real
// plug it is compared with, even when its own values stay the same.
struct Plug {
    // Null marks a numbered output whose name the test loop builds as B0, B1 and so on; a given
    // name must match character for character, including its capitals.
    const char* name;
    int32_t direction;
    int32_t datatype;
    const char* default_text;
    int32_t flags;
};

constexpr int32_t I = DR_IN, O = DR_OUT, P = DR_PARAMETER;
constexpr int32_t A = DT_AUDIO, E = DT_ENUM, B = DT_BOOL, T = DT_TEXT;

struct TypePlugs {
    const char* id;
    std::vector<Plug> plugs;
};

// A function rather than a constant: the arithmetic types share names, defaults and order and
// differ only in the flags of their two inputs. Divide passes 0x200 and 0x1, Subtract passes 0x1
// twice. The output keeps flags 0.
const std::vector<Plug> kArithmetic(int32_t in1_flags, int32_t in2_flags) {
    return {{"Input 1", I, A, "8", in1_flags}, {"Input 2", I, A, "8", in2_flags}, {"Output", O, A, "0", 0}};
}
const std::vector<Plug> kOneInput = {{"Signal in", I, A, "0", 0x1}, {"Signal Out", O, A, "", 0}};
// The output comes first here, so these gates have Output as plug 0 and Input as plug 1, the
// reverse of kOneInput. NOT Gate has the kOneInput layout instead.
const std::vector<Plug> kGate = {{"Output", O, A, "", 0}, {"Input", I, A, "", 0x49}};
// Takes the leading plugs by value, so the caller's list stays as it was, and appends n unnamed
// audio outputs. Shift Register has 3 leading plugs and n = 10, hence 13 plugs with the first bit
// at number 3.
std::vector<Plug> Bits(std::vector<Plug> head, int n) {
    for (int k = 0; k < n; ++k) head.push_back({nullptr, O, A, "", 0});
    return head;
}

TEST(SignalModulePlugs, EachTypeDescribesItsPlugsInOrder) {
    const TypePlugs types[] = {
        {"Divide", kArithmetic(0x200, 0x1)},
        {"Multiply", kArithmetic(0x200, 0x1)},
        {"Subtract", kArithmetic(0x1, 0x1)},
        {"Ring Modulator", kArithmetic(0x200, 0x200)},
        {"Level Adj", kArithmetic(0x200, 0x200)},
        {"Quantiser", {{"Signal In", I, A, "0", 0x1}, {"Step Size", I, A, "1", 0x1}, {"Signal Out", O, A, "", 0}}},
        {"Ceil", kOneInput},
        {"Floor", kOneInput},
        {"Inverter", kOneInput},
        {"Rectifier", kOneInput},
        {"NOT Gate", kOneInput},
        {"AND Gate", kGate},
        {"NAND Gate", kGate},
        {"NOR Gate", kGate},
        {"OR Gate", kGate},
        {"XOR Gate", kGate},
        {"Binary Counter", Bits({{"Clock", I, A, "", 0x1}, {"Reset", I, A, "", 0x1}}, 8)},
        {"Step Counter", {{"Clock", I, A, "", 0x1}, {"Reset", I, A, "", 0x1}, {"Out", O, A, "", 0x8}}},
        {"Step Counter2", {{"Clock", I, A, "", 0x1}, {"Reset", I, A, "", 0x1}, {"Out", O, A, "", 0x8}}},
        {"Decade Counter", Bits({{"Clock", I, A, "", 0x1}, {"Reset", I, A, "", 0x1}}, 10)},
        {"Shift Register", Bits({{"Clock", I, A, "", 0x1}, {"Input", I, A, "", 0x1}, {"Reset", I, A, "", 0x1}}, 10)},
        {"1 Pole LP",
         {{"Signal", I, A, "0", 0x200}, {"Pitch", I, A, "5", 0x1}, {"Output", O, A, "0", 0},
          {"Freq Scale", P, E, "0", 0x1}}},
        {"1 Pole HP",
         {{"Signal", I, A, "0", 0x200}, {"Pitch", I, A, "5", 0x1}, {"Output", O, A, "0", 0},
          {"Freq Scale", P, E, "0", 0x1}}},
        {"All Pass",
         {{"Signal", I, A, "0", 0x200}, {"Pitch", I, A, "5", 0x1}, {"Resonance", I, A, "5", 0x1},
          {"Output", O, A, "0", 0}, {"Freq Scale", P, E, "0", 0}}},
        {"Parametric EQ",
         {{"Signal", I, A, "0", 0x200}, {"Pitch", I, A, "5", 0x1}, {"Resonance", I, A, "5", 0x1},
          {"Output", O, A, "0", 0}, {"Mode", I, E, "0", 0}, {"Boost/Cut", I, A, "0", 0x1},
          {"Freq Scale", P, E, "0", 0}}},
        {"Pan",
         {{"Input", I, A, "0", 0x200}, {"Pan", I, A, "0", 0x1}, {"Left Out", O, A, "5", 0}, {"Right Out", O, A, "5", 0},
          {"Volume", I, A, "8", 0x1}, {"Fade Law", P, E, "1", 0}}},
        {"X-Mix",
         {{"Input A", I, A, "0", 0x200}, {"Input B", I, A, "0", 0x200}, {"Mix", I, A, "0", 0x1},
          {"Signal Out", O, A, "5", 0}, {"Fade Law", P, E, "1", 0}}},
        {"Clipper",
         {{"Signal In", I, A, "0", 0x1}, {"Hi Limit", I, A, "5", 0x1}, {"Lo Limit", I, A, "-2", 0x1},
          {"Signal Out", O, A, "", 0}}},
        {"Peak Follower",
         {{"Signal in", I, A, "0", 0x1}, {"Attack", I, A, "8", 0x1}, {"Decay", I, A, "7", 0x1},
          {"Signal Out", O, A, "0", 0}}},
        {"Sample and Hold", {{"Audio", I, A, "8", 0x200}, {"Hold", I, A, "8", 0x1}, {"Output", O, A, "0", 0}}},
        {"WaveShaper",
         {{"Signal In", I, A, "0", 0x1}, {"Signal Out", O, A, "", 0}, {"Ignore Program Change", P, B, "0", 0x100},
          {"shape", I, T, "", 0x8500}}},
        {"WaveShaper2",
         {{"Signal In", I, A, "0", 0x1}, {"Signal Out", O, A, "", 0}, {"Ignore Program Change", P, B, "0", 0x100},
          {"shape", I, T, "", 0x8500}}},
    };
    for (const TypePlugs& type : types) {
        SCOPED_TRACE(type.id);
        const Module_Info* info = GetModuleDatabase().FindModule(type.id);
        // Fatal, since info is dereferenced next; the types after a missing one then go unchecked
        // in that run.
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->GetDspFactory(), nullptr);
        const InterfaceObjectArray& plugs = info->GetPlugList();
        // The sizes must agree before the loop indexes both lists. This also catches a surplus
        // plug at the end, which a loop over the expected rows would not reach.
        ASSERT_EQ(plugs.GetSize(), static_cast<int32_t>(type.plugs.size()));
        // Counts only the unnamed plugs and restarts for each type. In Binary Counter plug 2 is
        // therefore B0 and plug 9 is B7.
        int bit = 0;
        for (size_t i = 0; i < type.plugs.size(); ++i) {
            const Plug& want = type.plugs[i];
            const InterfaceObject& got = plugs[static_cast<int32_t>(i)];
            // bit advances only when the null branch is taken, so named plugs ahead of the bits do
            // not shift their numbering.
            const std::string name = want.name != nullptr ? want.name : "B" + std::to_string(bit++);
            SCOPED_TRACE(name);
            // Wrapped in std::string to compare the text; two char pointers would be compared by
            // address.
            EXPECT_EQ(std::string(got.GetName().GetString()), name);
            EXPECT_EQ(got.GetDirection(), want.direction);
            EXPECT_EQ(got.GetDatatype(), want.datatype);
            EXPECT_EQ(std::string(got.GetDefaultValue().GetString()), want.default_text);
            EXPECT_EQ(got.GetFlags(), want.flags);
        }
    }
}

}  // namespace
