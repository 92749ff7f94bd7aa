// Host parameters: the table's order, the texts handed to the host, the
// normalised values by datatype, where a host set goes (at once or queued as
// "ppca") and which changes are reported back to the host.

#include "params/host_parameters.h"

#include "docmodel/container.h"
#include "docmodel/doc_ob.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "tests/params/params_test_support.h"
#include "tests/params/patch_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using params_test::TestParameter;
using patch_test::FloatBytes;

// Drives a HostParameterList through a fake site and checks the table it builds, the normalised
// values and texts it hands out, and the route a host set takes. Each test builds the list over
// plain parameters, container children or patch parameters, then plays host, panel or engine. The
// site's flags choose the thread and the engine's presence, and its vectors log what the list sent
// out. With an engine, a set from a foreign thread is queued as a message for a patch parameter,
// but held by a plain one until ApplyPendingValues. Without an engine, or on the creating thread,
// it lands at once.
struct Automation {
    int32_t index;
    float value;
    bool operator==(const Automation& o) const { return index == o.index && value == o.value; }
};

struct Queued {
    int32_t handle;
    uint32_t id;
    std::vector<uint8_t> payload;
};

// The plug-in and engine as the table sees them; the thread is a flag.
class FakeSite : public HostParameterSite {
public:
    bool IsCreatingThread() override { return creatingThread; }
    bool HasEngine() override { return engine; }
    void AutomateHost(int32_t index, float value) override { automations.push_back({index, value}); }
    bool QueueAutomation(int32_t handle, uint32_t id, const void* payload, int32_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        // Copied byte by byte, length counting bytes, so the test can compare the payload after
        // the caller's buffer has gone.
        queued.push_back({handle, id, std::vector<uint8_t>(bytes, bytes + length)});
        // Accepting every message means a patch parameter never has an unsent value here, which is
        // why applyRequests can stay 0 for it.
        return true;
    }
    void RequestPendingApply() override { ++applyRequests; }
    // The attempt is logged even when it is refused, so applied counts calls, not successes. False
    // tells the adapter that no engine twin took the value, and the adapter then defers it to the
    // creating thread.
    bool ApplyToEngineTwin(generic_parameter* parameter, float value) override {
        applied.push_back({parameter, value});
        return !refuseTwin;
    }

    // By default a host set is applied directly; tests flip these flags after Build to reach the
    // other routes.
    bool creatingThread = true;
    bool engine = true;
    bool refuseTwin = false;
    std::vector<Automation> automations;
    std::vector<Queued> queued;
    int applyRequests = 0;
    std::vector<std::pair<generic_parameter*, float>> applied;
};

// A plain parameter with the read-only and automatable answers as fields.
class HostTestParameter : public TestParameter {
public:
    HostTestParameter(const char* n, int type, CString value = "", CString list = "", bool ro = false)
        : TestParameter(type, std::move(value), std::move(list)), readOnly(ro) {
        // name belongs to the base class, so it can only be assigned in the body, not in the
        // initialiser list.
        name = n;
    }
    bool IsReadOnly() override { return readOnly; }
    bool CanBeAutomated() override { return automatable; }
    // A value the engine reports (a meter, a float output).
    void SetFromEngine(const CString& text) {
        // Written straight into the field: SetValueText would count as a panel change, and the two
        // are reported to the host by different rules.
        value = text;
        NotifyValueChangedFromDsp();
    }
    bool readOnly;
    bool automatable = true;
};

// A panel control of a container: a document object that is a parameter.
class DocParameter : public CDocOb, public HostTestParameter {
public:
    DocParameter(const char* n, bool ro) : HostTestParameter(n, DT_DOUBLE, "0", "", ro) {}
};

std::vector<CString> Names(const HostParameterList& list) {
    std::vector<CString> names;
    // Asks the adapters, not list.GetName, so the names come back uncut.
    for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.At(i)->GetName());
    return names;
}

// ---------------------------------------------------------------------------
// The table

TEST(HostParameterTable, WritableFirstThenByNameAndIndicesInThatOrder) {
    CPatchManager manager;
    variable<float, MetaData_float> plugs[3];
    const char* patchNames[] = {"Gain", "attack", "Private"};
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<PatchParameterFloat>(0.0f);
        p->BindFeature(&plugs[i]);
        p->GetNameVariable().SetValue(patchNames[i]);
        if (i == 2) p->GetPrivateVariable().SetValue(true);
        // Binding, naming and the private flag all come before this line because the move leaves p
        // empty.
        manager.Register(std::move(p));
    }
    HostTestParameter meter("Level", DT_DOUBLE, "0", "", true);
    HostTestParameter cutoff("Cutoff", DT_DOUBLE, "0");
    HostTestParameter gain2("Gain", DT_DOUBLE, "0");  // equal key: after the patch parameter
    HostTestParameter aMeter("A meter", DT_DOUBLE, "0", "", true);
    FakeSite site;
    HostParameterList list;
    list.Build(&manager, {&meter, &cutoff, &gain2, &aMeter}, &site);

    // Byte order: capitals before small letters; private patch parameters
    // are not offered.
    EXPECT_EQ(Names(list), (std::vector<CString>{"Cutoff", "Gain", "Gain", "attack", "A meter", "Level"}));
    // Both rows are called "Gain", so only the adapter's class and its parameter can show that the
    // patch parameter kept its place before the plain one.
    EXPECT_NE(dynamic_cast<param_info_new*>(list.At(1)), nullptr);
    EXPECT_EQ(dynamic_cast<param_info*>(list.At(2))->GetParameter(), &gain2);
    for (int32_t i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.At(i)->GetIndex(), i);
    EXPECT_EQ(list.At(6), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);

    // Building again replaces the table.
    list.Build(nullptr, {&cutoff}, &site);
    EXPECT_EQ(Names(list), (std::vector<CString>{"Cutoff"}));
    // One listener after two builds shows that the first table's adapter let go of cutoff; a
    // leftover adapter would make it two and report changes twice.
    EXPECT_EQ(cutoff.GetListenerCount(), 1);
}

TEST(HostParameterTable, MainModuleParametersInHostOrder) {
    CContainer root;
    auto* meter = new DocParameter("Meter", true);
    auto* b = new DocParameter("b", false);
    auto* a = new DocParameter("A", false);
    root.AddChild(meter);
    root.AddChild(b);
    root.AddChild(a);
    std::vector<generic_parameter*> walked;
    root.CollectParameters(walked);
    // Shows that the container walk reaches all three children, so a row missing below would be
    // the table's doing.
    ASSERT_EQ(walked.size(), 3u);

    FakeSite site;
    HostParameterList list;
    list.Build(&root, &site);
    // 'M' (0x4D) sorts before 'b' (0x62), yet Meter is last because it is read-only.
    EXPECT_EQ(Names(list), (std::vector<CString>{"A", "b", "Meter"}));
    EXPECT_TRUE(list.At(2)->IsReadOnly());
    // Empties the table while the container and its parameters still exist.
    list.Clear();
}

TEST(HostParameterTable, TextsAreCutTo31CharactersAndOutOfRangeIsEmpty) {
    const CString longText = "abcdefghijklmnopqrstuvwxyz0123456789";
    struct Case {
        CString text;
        CString expected;
    };
    // Lengths 36, 31, 30 and 0: past the limit, exactly on it, one below it, and empty. The first
    // loses its last five characters, "56789".
    const Case cases[] = {
        {longText, longText.Left(31)},
        {longText.Left(31), longText.Left(31)},
        {longText.Left(30), longText.Left(30)},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The same text serves as value, name and unit, so one row tests all three texts the host
        // can ask for.
        HostTestParameter p("", DT_TEXT, c.text);
        p.name = c.text;
        p.unit = c.text;
        FakeSite site;
        HostParameterList list;
        list.Build(nullptr, {&p}, &site);
        EXPECT_EQ(list.GetName(0), c.expected) << c.text;
        EXPECT_EQ(list.GetLabel(0), c.expected) << c.text;
        EXPECT_EQ(list.GetDisplay(0), c.expected) << c.text;
        EXPECT_EQ(list.At(0)->GetName(), c.text);  // the adapter itself gives all
        // The table has one row, so 1 is the first index past its end and -1 the last before its
        // start.
        for (int32_t outside : {-1, 1}) {
            EXPECT_EQ(list.GetName(outside), "");
            EXPECT_EQ(list.GetLabel(outside), "");
            EXPECT_EQ(list.GetDisplay(outside), "");
            EXPECT_EQ(list.GetParameter(outside), 0.0f);
            list.SetParameter(outside, 0.5f);  // ignored
        }
    }
}

// ---------------------------------------------------------------------------
// Plain parameters

struct PlainCase {
    const char* name;
    int datatype;
    // Enum entries may carry their own value after '='; without one, entries count from 0.
    const char* list;
    const char* value;
    float normalised;  // what the host reads after attaching
    float x;           // what the host sets
    float readBack;    // what the host reads then: the value the parameter took
    const char* display;
    // The text held by the parameter after the set, which for an enum is the entry's value, not
    // its position or name.
    const char* afterSet;
};

// An enum is spread evenly over 0 to 1: with four entries, value 1 is 1/3, and 1.0 picks the last,
// 3. "Off=10,On=20" has two entries, so 0.7 snaps to the second: the parameter stores 20 and the
// host reads back 1.0, not 0.7. A bool is on only above one half, so exactly 0.5 is off. A double
// reads as its value over ten, 2.5 giving 0.25, but a host set of 0.3 leaves the 2.5 alone and
// changes only the cached number.
const PlainCase kPlainCases[] = {
    {"Enum", DT_ENUM, "A,B,C,D", "1", 1.0f / 3.0f, 1.0f, 1.0f, "D", "3"},
    {"EnumSnapsToItsEntry", DT_ENUM, "Off=10,On=20", "10", 0.0f, 0.7f, 1.0f, "On", "20"},
    {"Bool", DT_BOOL, "", "0", 0.0f, 0.8f, 1.0f, "true", "1"},
    {"BoolHalfIsOff", DT_BOOL, "", "1", 1.0f, 0.5f, 0.0f, "false", "0"},
    // Not set through the normalised form: the host keeps what it sent.
    {"DoubleIsTheValueOverTen", DT_DOUBLE, "", "2.5", 0.25f, 0.3f, 0.3f, "2.5", "2.5"},
    {"TextStaysAsItIs", DT_TEXT, "", "hi", 0.0f, 0.7f, 0.7f, "hi", "hi"},
    {"IntStaysAsItIs", DT_INT, "", "42", 0.0f, 1.0f, 1.0f, "42", "42"},
};

class HostPlainParameter : public ::testing::TestWithParam<PlainCase> {};

TEST_P(HostPlainParameter, NormalisedGetSetAndDisplay) {
    const PlainCase& c = GetParam();
    HostTestParameter p("p", c.datatype, c.value, c.list);
    p.unit = "Hz";
    FakeSite site;
    HostParameterList list;
    list.Build(nullptr, {&p}, &site);
    // Read before any set, so the adapter must have taken the parameter's value while attaching.
    EXPECT_FLOAT_EQ(list.GetParameter(0), c.normalised);
    EXPECT_EQ(list.GetLabel(0), "Hz");
    list.SetParameter(0, c.x);
    EXPECT_EQ(list.GetParameter(0), c.readBack);
    EXPECT_EQ(p.value, c.afterSet);
    EXPECT_EQ(list.GetDisplay(0), c.display);  // the text of the cached value
    EXPECT_TRUE(site.automations.empty()) << "the host's own change is not echoed";
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Datatypes, HostPlainParameter, ::testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostPlainParameterReports, WhichChangesReachTheHost) {
    struct Case {
        const char* what;
        bool readOnly;
        bool automatable;
        bool fromEngine;
        bool reported;
    };
    // A read-only parameter is reported whatever the other two flags say. A writable one is
    // reported only if it can be automated and the change did not come from the engine.
    const Case cases[] = {
        {"panel change", false, true, false, true},
        {"engine value of a writable parameter", false, true, true, false},
        {"not automatable", false, false, false, false},
        {"display-only, from the engine", true, true, true, true},
        {"display-only, not automatable", true, false, false, true},
    };
    for (const Case& c : cases) {
        HostTestParameter p("p", DT_DOUBLE, "1", "", c.readOnly);
        p.automatable = c.automatable;
        FakeSite site;
        HostParameterList list;
        list.Build(nullptr, {&p}, &site);
        if (c.fromEngine)
            p.SetFromEngine("4");
        else
            p.SetValueText("4");
        // The cache follows every change, 4 becoming 0.4, even in the rows where the host is told
        // nothing.
        EXPECT_FLOAT_EQ(list.GetParameter(0), 0.4f) << c.what;
        if (c.reported) {
            EXPECT_EQ(site.automations, (std::vector<Automation>{{0, 0.4f}})) << c.what;
        } else {
            EXPECT_TRUE(site.automations.empty()) << c.what;
        }
        // An unchanged value reports nothing.
        p.NotifyValueChanged();
        // At most one serves both kinds of row: reported ones stay at 1, silent ones at 0.
        EXPECT_LE(site.automations.size(), 1u) << c.what;
    }
}

TEST(HostPlainParameterReports, DisplayOnlyReportsEvenTheHostsOwnChange) {
    HostTestParameter meter("m", DT_BOOL, "0", "", true);
    FakeSite site;
    HostParameterList list;
    list.Build(nullptr, {&meter}, &site);
    list.SetParameter(0, 1.0f);
    // A writable parameter would stay silent here, since the host already knows the value it has
    // just sent.
    EXPECT_EQ(site.automations, (std::vector<Automation>{{0, 1.0f}}));
}

TEST(HostPlainParameterThreads, FromAnotherThreadIsPendingUntilTheAudioThreadApplies) {
    HostTestParameter p("p", DT_DOUBLE, "1");
    FakeSite site;
    HostParameterList list;
    list.Build(nullptr, {&p}, &site);
    // Flipped only after Build, so the table is made on the creating thread and just the sets come
    // from elsewhere.
    site.creatingThread = false;
    list.SetParameter(0, 0.6f);
    EXPECT_EQ(p.value, "1");  // the patch is not touched from this thread
    // The host reads the cached value at once, although the parameter itself still holds "1".
    EXPECT_EQ(list.GetParameter(0), 0.6f);
    EXPECT_EQ(site.applyRequests, 1);
    EXPECT_TRUE(site.queued.empty());
    auto* adapter = dynamic_cast<param_info*>(list.At(0));
    EXPECT_TRUE(adapter->IsPending());
    // Stands for the audio thread's call back: the pending value goes to ApplyToEngineTwin and the
    // pending mark is cleared.
    list.ApplyPendingValues();
    EXPECT_FALSE(adapter->IsPending());
    ASSERT_EQ(site.applied.size(), 1u);
    EXPECT_EQ(site.applied[0].first, &p);
    EXPECT_EQ(site.applied[0].second, 0.6f);
    list.ApplyPendingValues();  // nothing pending any more
    EXPECT_EQ(site.applied.size(), 1u);

    // The twin took the value, so nothing is left over for the creating thread.
    EXPECT_FALSE(adapter->IsDeferred());

    // A parameter without an engine twin takes the value on the creating
    // thread instead, so that the patch ends up with what the host reads.
    HostTestParameter choice("c", DT_ENUM, "0", "A,B,C");
    // This replaces the rows, so the adapter pointer fetched above is not used again and At(0) is
    // asked anew further down.
    list.Build(nullptr, {&choice}, &site);
    site.refuseTwin = true;
    list.SetParameter(0, 1.0f);
    list.ApplyPendingValues();
    EXPECT_EQ(choice.value, "0");
    auto* refused = dynamic_cast<param_info*>(list.At(0));
    // The refusal moves the value from pending to deferred; the parameter keeps "0" because this
    // is still not the creating thread.
    EXPECT_TRUE(refused->IsDeferred());
    site.creatingThread = true;
    list.ApplyDeferredValues();
    // 1.0 selects the last of three entries, whose value is 2.
    EXPECT_EQ(choice.value, "2");
    EXPECT_FALSE(refused->IsDeferred());
    EXPECT_FALSE(refused->IsPending());
    list.ApplyDeferredValues();
    // One call in all: the second ApplyDeferredValues found nothing to do and did not write the
    // value again.
    EXPECT_EQ(choice.setValueTextCalls, 1);
    site.creatingThread = false;

    // Without an engine the value is applied at once, whatever the thread.
    HostTestParameter flag("f", DT_BOOL, "0");
    list.Build(nullptr, {&flag}, &site);
    // With no engine there is no audio call back to wait for, so a pending value would never be
    // applied.
    site.engine = false;
    list.SetParameter(0, 1.0f);
    EXPECT_EQ(flag.value, "1");
}

TEST(HostPlainParameterLifetime, AParameterThatGoesAwayIsForgotten) {
    FakeSite site;
    HostParameterList list;
    auto p = std::make_unique<HostTestParameter>("p", DT_DOUBLE, "5");
    list.Build(nullptr, {p.get()}, &site);
    // The table still holds its adapter when the parameter is destroyed; from here on the adapter
    // must answer without it.
    p.reset();
    EXPECT_EQ(list.GetName(0), "");
    EXPECT_EQ(list.GetDisplay(0), "");
    EXPECT_FALSE(list.At(0)->CanBeAutomated());
    // The cached number outlives the parameter: 5 over ten, as read during Build.
    EXPECT_FLOAT_EQ(list.GetParameter(0), 0.5f);
    list.SetParameter(0, 0.1f);  // no parameter to set: only cached
    EXPECT_EQ(list.GetParameter(0), 0.1f);
}

// ---------------------------------------------------------------------------
// Patch parameters

class HostPatchParameter : public ::testing::Test {
protected:
    template <class P, class V>
    P* Add(const V& initial, const char* name = "pp") {
        auto owned = std::make_unique<P>(initial);
        owned->GetNameVariable().SetValue(name);
        // The pointer is taken before the move and stays good as long as the manager owns the
        // parameter.
        P* p = owned.get();
        manager.Register(std::move(owned));
        return p;
    }
    void Build() { list.Build(&manager, {}, &site); }

    // Members are destroyed in reverse order, so the list goes first, while the site and the
    // parameters it refers to still exist.
    CPatchManager manager;
    FakeSite site;
    HostParameterList list;
};

TEST_F(HostPatchParameter, NormalisedGetSetByDatatype) {
    variable<float, MetaData_float> floatPlug;
    floatPlug.SetRange(0.0f, 10.0f);
    // The digit at the front of each name fixes the sorting, so the indices in the cases below
    // match the order of creation.
    auto* f = Add<PatchParameterFloat>(5.0f, "1f");
    f->BindFeature(&floatPlug);
    variable<short, MetaData_enum> enumPlug;
    enumPlug.SetList("0,1,2,3");
    auto* e = Add<PatchParameterEnum>(short(1), "2e");
    e->BindFeature(&enumPlug);
    variable<bool, MetaData_none> boolPlug;
    auto* b = Add<PatchParameterBool>(false, "3b");
    b->BindFeature(&boolPlug);
    variable<int, MetaData_none> intPlug;
    auto* i = Add<PatchParameterInt>(7, "4i");
    i->BindFeature(&intPlug);
    Build();
    ASSERT_EQ(list.GetCount(), 4);

    struct Case {
        int32_t index;
        float before;
        float x;
        float after;
    };
    // The float runs from 0 to 10, so 5 reads 0.5 and 0.25 stores 2.5. The enum has four entries,
    // so 1 reads 1/3 and 1.0 stores 3. The bool turns 0.7 into true and reads back 1.0.
    const Case cases[] = {
        {0, 0.5f, 0.25f, 0.25f},
        {1, 1.0f / 3.0f, 1.0f, 1.0f},
        {2, 0.0f, 0.7f, 1.0f},
        {3, 0.0f, 0.9f, 0.9f},  // an int has no normalised form: only cached
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(list.GetParameter(c.index), c.before) << c.index;
        EXPECT_EQ(list.GetLabel(c.index), "") << c.index;
        list.SetParameter(c.index, c.x);
        EXPECT_FLOAT_EQ(list.GetParameter(c.index), c.after) << c.index;
    }
    EXPECT_FLOAT_EQ(f->GetSlot(0), 2.5f);
    EXPECT_EQ(e->GetSlot(0), 3);
    EXPECT_TRUE(b->GetSlot(0));
    // The parameter keeps 7 while the host reads back its own 0.9.
    EXPECT_EQ(i->GetSlot(0), 7);
    EXPECT_EQ(list.GetDisplay(2), b->GetValueText());
    EXPECT_TRUE(site.automations.empty()) << "the host's own change is not echoed";
}

TEST_F(HostPatchParameter, SetFromAnotherThreadQueuesPpcaWithTheFloat) {
    patch_test::RecordingLink link;
    variable<float, MetaData_float> plug;
    auto* f = Add<PatchParameterFloat>(0.0f);
    f->BindFeature(&plug);
    manager.SetEngineLink(&link);
    Build();
    // The queued message is addressed by this handle, so a zero here would make the checks below
    // meaningless.
    ASSERT_NE(f->GetMessageHandle(), 0);
    // Drops what was sent during setup, so the later check for an empty log covers the host's set
    // alone.
    link.sent.clear();

    site.creatingThread = false;
    list.SetParameter(0, 0.75f);
    ASSERT_EQ(site.queued.size(), 1u);
    EXPECT_EQ(site.queued[0].handle, f->GetMessageHandle());
    EXPECT_EQ(site.queued[0].id, PatchMessageId("ppca"));
    EXPECT_EQ(site.queued[0].payload, FloatBytes(0.75f));
    EXPECT_EQ(list.GetParameter(0), 0.75f);
    EXPECT_EQ(f->GetSlot(0), 0.0f);  // the patch takes it through the engine
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(site.applyRequests, 0);

    // The engine reports the value back ("ppc", flag 1): stored, shown, not
    // echoed to the host.
    PatchMessageWriter reply;
    // The flag is written before the float because the message is read in that order. The reply
    // carries the value as it is stored, 7.5, whereas the queued message carried the normalised
    // 0.75.
    reply.WriteBool(true);
    reply.WriteFloat(7.5f);
    link.Deliver(f->GetMessageHandle(), kPatchMsgValue, reply.Bytes());
    EXPECT_FLOAT_EQ(f->GetSlot(0), 7.5f);
    EXPECT_FLOAT_EQ(plug.GetValue(), 7.5f);
    EXPECT_TRUE(site.automations.empty());
    // link is local to this test and dies before the fixture's manager, so the manager must let go
    // of it first.
    manager.SetEngineLink(nullptr);
}

TEST_F(HostPatchParameter, PanelChangesAreReportedRecallsAreNot) {
    variable<float, MetaData_float> plug;
    plug.SetRange(0.0f, 10.0f);
    auto* f = Add<PatchParameterFloat>(0.0f);
    f->BindFeature(&plug);
    // Prepared before the table is built, so that the later recall has a value differing from slot
    // 0.
    f->SetSlot(3, 10.0f);
    Build();
    f->ApplyValue(5.0f);  // a panel change
    EXPECT_EQ(site.automations, (std::vector<Automation>{{0, 0.5f}}));
    EXPECT_FLOAT_EQ(list.GetParameter(0), 0.5f);
    f->ApplyValue(5.0f);  // unchanged: nothing
    EXPECT_EQ(site.automations.size(), 1u);

    // The recall loads slot 3, whose 10.0 on a range of 0 to 10 gives the cached 1.0, while the
    // automation count stays at the one panel change.
    manager.SetCurrentProgram(3);
    f->SetProgram(3);  // a program recall updates the cache quietly
    EXPECT_FLOAT_EQ(list.GetParameter(0), 1.0f);
    EXPECT_EQ(site.automations.size(), 1u);
}

}  // namespace
