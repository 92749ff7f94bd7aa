// Containers with many children and plugs with many wires: wires leave the
// lists of both plugs and of the container in any order, a deleted module
// takes exactly its own wires, and what stays keeps its order.
#include "tests/docmodel/container_test_util.h"

#include <algorithm>

namespace d3test {
namespace {

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ContainerTestEnvironment);

std::vector<CLine2*> WiresOf(const CPlug2* plug) {
    std::vector<CLine2*> out;
    for (POSITION p = plug->GetWires().GetHeadPosition(); p;) out.push_back(plug->GetWires().GetNext(p));
    return out;
}

// Every plug's wires, over every module of the container (the far end of a
// deleted wire may itself be gone: an unused duplicate plug is removed).
std::vector<CLine2*> WiresOfEveryPlug(CContainer* c) {
    std::vector<CLine2*> out;
    for (CDocOb* child : Children(c)) {
        auto* module = dynamic_cast<CUG*>(child);
        if (module == nullptr) continue;
        for (POSITION p = module->GetPlugList().GetHeadPosition(); p;) {
            const std::vector<CLine2*> wires = WiresOf(module->GetPlugList().GetNext(p));
            out.insert(out.end(), wires.begin(), wires.end());
        }
    }
    return out;
}

TEST(WideContainer, WiresLeaveEveryListInAnyOrderAndModulesTakeTheirOwn) {
    constexpr int kModules = 40;
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Root", 95710);
    std::vector<ModuleRecordSet> modules;
    for (int i = 0; i < kModules; ++i) modules.push_back(MakeModule(arena, "M" + std::to_string(i), 95710));
    // One source feeds every other module; each of those feeds the next.
    for (int i = 1; i < kModules; ++i)
        root->c.children.push_back(Wire(arena, modules[0].out, modules[size_t(i)].in, 95710));
    for (int i = 1; i + 1 < kModules; ++i)
        root->c.children.push_back(Wire(arena, modules[size_t(i)].out, modules[size_t(i + 1)].in, 95710));
    for (const ModuleRecordSet& m : modules) root->c.children.push_back(m.module);
    RootLoad load = LoadRoot(WriteRoot(*root), 95710);
    ASSERT_TRUE(load.ok) << load.error << load.failureText.GetString();
    auto* container = As<CContainer>(load);
    container->SetParentRecursive(nullptr);  // as the document does after a load
    CPlug2* source = PlugOf(ChildModule(container, "M0"), kOut);
    ASSERT_NE(source, nullptr);
    std::vector<CLine2*> fan = WiresOf(source);
    ASSERT_EQ(fan.size(), size_t(kModules - 1));
    for (CLine2* wire : fan) EXPECT_TRUE(source->HasWire(wire) && wire->GetTo()->HasWire(wire));

    // Every third wire of the fan, from the back, then one from the middle.
    std::vector<CLine2*> gone;
    for (size_t i = fan.size(); i-- > 0;)
        if (i % 3 == 1) gone.push_back(fan[i]);
    gone.push_back(fan[18]);  // 18 % 3 == 0: not yet gone
    std::vector<CLine2*> kept = fan;
    for (CLine2* wire : gone) {
        wire->Delete();
        kept.erase(std::find(kept.begin(), kept.end(), wire));
        const std::vector<CLine2*> listed = WiresOfEveryPlug(container);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), wire), listed.end());
        EXPECT_FALSE(source->HasWire(wire));
        const std::vector<CLine2*> left = ChildWires(container);
        EXPECT_EQ(std::find(left.begin(), left.end(), wire), left.end());
    }
    EXPECT_EQ(WiresOf(source), kept);

    // A module from the middle of the chain goes with its wires and no others.
    CUG* middle = ChildModule(container, "M20");
    ASSERT_NE(middle, nullptr);
    std::vector<CLine2*> own = WiresOf(PlugOf(middle, kIn));
    const std::vector<CLine2*> out_wires = WiresOf(PlugOf(middle, kOut));
    own.insert(own.end(), out_wires.begin(), out_wires.end());
    std::vector<CLine2*> others;
    for (CLine2* wire : ChildWires(container))
        if (std::find(own.begin(), own.end(), wire) == own.end()) others.push_back(wire);
    const size_t children = Children(container).size();
    middle->Delete();
    EXPECT_EQ(ChildModule(container, "M20"), nullptr);
    EXPECT_EQ(ChildWires(container), others);
    EXPECT_EQ(Children(container).size(), children - 1 - own.size());
    for (CLine2* wire : WiresOf(source)) EXPECT_NE(wire->GetTo()->GetOwner(), middle);
    // The rest goes with the root (the sanitizer build checks the lists).
}

}  // namespace
}  // namespace d3test
