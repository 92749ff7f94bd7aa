// The DSP container: processing order and loop refusal, module collection,
// boundary removal, modules made on demand, program changes, voices.
#include "docmodel/utilities.h"
#include "tests/engine/support/test_graph.h"
#include "engine/ug_container.h"
#include "engine/ug_io_mod.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Length in samples of one engine sub-block, which Graph hands to the engine. Tests process whole
// multiples of it, so 3 * kBlock means three sub-blocks, and times such as kBlock itself mark a
// sub-block boundary.
constexpr int32_t kBlock = 32;

// A module with two audio inputs (plugs 0, 1) and two audio outputs (2, 3):
// out = in0 + in1 + offset + ramp x (sample time). It logs every processing
// step and every state change and program change it handles.
class Stage : public ug_base {
public:
    // Plug indices, fixed by the order of the Add calls in DescribePlugs. The wiring tables below
    // write them as bare numbers, so reordering the plugs there would silently rewire those cases.
    enum : int32_t { kIn0 = 0, kIn1 = 1, kOut0 = 2, kOut1 = 3 };
    struct Handled {
        int32_t time;
        int32_t type;
        int32_t value;
    };

    // Makes Run the processing routine. run_log may be null, in which case steps are not logged.
    // The reserve keeps the first 64 entries of handled from allocating while the engine is
    // processing.
    Stage(std::string name, std::vector<Stage*>* run_log) : name(std::move(name)), run_log(run_log) {
        SetRoutine(&Stage::Run);
        handled.reserve(64);
    }
    // A new instance shares the name and the log, but offset and ramp start at 0 again, because
    // they are set from outside after construction.
    ug_base* Create() override { return new Stage(name, run_log); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In0", DR_IN, DT_AUDIO, "0", "", 0, "",
                              nullptr));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In1", DR_IN, DT_AUDIO, "0", "", 0, "",
                              nullptr));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out0", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out1", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
    }
    // A ramp changes the output on each sample, so Out0 is announced as running from the current
    // clock. This comes after the base Open. With ramp 0 the state is left as the base set it.
    int32_t Open() override {
        const int32_t status = ug_base::Open();
        if (ramp != 0.0f) GetPlug(kOut0)->SetState(clock, ST_RUN);
        return status;
    }
    // The entry is made before the base does the work, so the log shows the order in which modules
    // were entered, with one entry per Process call.
    void Process(int n) override {
        if (run_log) run_log->push_back(this);
        ug_base::Process(n);
    }
    // Program changes are noted with their time and program number before the base acts on them.
    // The base still gets each event, whatever its type.
    void HandleEvent(ug_event* e) override {
        if (e->type == UET_PROG_CHANGE) handled.push_back({e->time, e->type, e->parm1});
        ug_base::HandleEvent(e);
    }
    // State changes go into the same list as program changes, with the new state as the value, so
    // tests that want one kind must filter by type.
    void OnPlugStateChange(int32_t time, connector*, state_type s) override {
        handled.push_back({time, UET_STAT_CHANGE, s});
    }
    // start is the position in the sample buffers, while clock + i is absolute sample time. Using
    // the clock keeps the ramp rising across sub-blocks instead of restarting with the buffer. An
    // input whose sample pointer is null adds nothing. Out1 is not written here.
    void Run(int start, int count) {
        const float* a = GetPlug(kIn0)->GetSamplePointer();
        const float* b = GetPlug(kIn1)->GetSamplePointer();
        float* out = GetPlug(kOut0)->GetSamplePointer();
        for (int i = 0; i < count; ++i) {
            float v = offset + ramp * static_cast<float>(clock + i);
            if (a) v += a[start + i];
            if (b) v += b[start + i];
            out[start + i] = v;
        }
    }

    std::string name;
    // Shared with the other stages of the graph and not owned, so it has to outlive processing.
    std::vector<Stage*>* run_log;
    // offset and ramp are set by the tests before the engine starts. Open looks at ramp once, so a
    // later change from 0 would not announce the output as running.
    float offset = 0.0f;
    float ramp = 0.0f;
    std::vector<Handled> handled;
};

// A DSP tree built directly on one engine: a root container, modules
// adopted into it or into sub-containers, wires between plugs.
class Graph : public TestGraph {
public:
    // Room for 1024 steps, so that logging does not reallocate during the short runs made here.
    Graph() : TestGraph(kBlock, WqAudioMaster::kDefaultSampleRate) { run_log.reserve(1024); }

    // The flags are set before adoption because the container inspects them at that moment, as the
    // note source test relies on. If adoption throws, the name never reaches the stages map. A
    // repeated name would replace the earlier map entry, though both modules stay in the tree.
    Stage* Add(const std::string& name, uint32_t flags = 0, ug_container* into = nullptr) {
        auto* s = new Stage(name, &run_log);
        s->flags |= flags;
        TestGraph::Add(s, into);
        stages[name] = s;
        return s;
    }
    ug_container* AddContainer(ug_container* into = nullptr) { return TestGraph::Add(new ug_container(), into); }
    // A boundary plug pair of a container: the container's own plug of the
    // direction (as seen from outside) and the IO module's plug inside,
    // linked to each other as the graph build links them.
    struct Boundary {
        UPlug* outer;
        UPlug* inner;
    };
    // The two plugs have opposite directions. For DR_IN the outer plug receives from outside and
    // the inner one is an output that feeds modules inside; for DR_OUT the inner plug receives and
    // the outer one sends. Asking for the IO module creates it on first use. The proxy pointers
    // are set both ways so that either side leads to the other.
    static Boundary AddBoundary(ug_container* c, int32_t direction) {
        ug_base* io = c->GetIoModule();
        auto* outer = new UPlug(c, direction, DT_AUDIO);
        auto* inner = new UPlug(io, direction == DR_IN ? DR_OUT : DR_IN, DT_AUDIO);
        c->AppendPlug(outer);
        io->AppendPlug(inner);
        outer->AllocateStorage();
        inner->AllocateStorage();
        outer->proxy = inner;
        inner->proxy = outer;
        return {outer, inner};
    }
    // The order matters. Boundaries go first so that sorting sees direct wires between the real
    // modules, and sorting comes before PrepareVoices because the voice lists are arranged by the
    // sort orders it assigns.
    void Build() {
        root->DisconnectIo();
        root->SortModules();
        root->PrepareVoices();
    }
    // Call after Build. Attaching the root also opens the tree, which the program change test
    // checks.
    void Start() { master.Attach(root.get()); }
    // Collects names until the first one turns up again, which marks the next sub-block. A log of
    // A B C A B C gives A, B, C. An empty log gives an empty list. The first module's name must be
    // unique, or the list is cut short.
    std::vector<std::string> RunOrderOfFirstStep() const {
        std::vector<std::string> names;
        for (Stage* s : run_log) {
            if (!names.empty() && names.front() == s->name) break;  // next sub-block
            names.push_back(s->name);
        }
        return names;
    }

    // Lookup by name for the tables, without ownership. Indexing with an unknown name would insert
    // a null pointer, so each edge must name a stage already added.
    std::map<std::string, Stage*> stages;
    std::vector<Stage*> run_log;
};

// One wire of a test table: output plug index of the source, then input plug index of the
// receiver. For a Stage the outputs are 2 and 3 and the inputs 0 and 1.
struct Edge {
    const char* from;
    int out;
    const char* to;
    int in;
};

struct StageSpec {
    const char* name;
    uint32_t flags;
};

// ---------------------------------------------------------------- order

struct SortCase {
    const char* title;
    std::vector<StageSpec> stages;
    std::vector<Edge> edges;
    // Sort order each named stage must have after Build. A larger number means the module runs
    // earlier.
    std::map<std::string, int32_t> expected;
};

// A module with no receivers gets 0, and each other one gets the largest order among its receivers
// plus 4. An early module adds 200 on top. In the early chain, C is 0, N is 0 + 4 + 200 = 204 and
// A is 204 + 4 = 208. In the diamond, A could get 4 through D directly, but B at 4 raises it to 8.
const SortCase kSortCases[] = {
    {"chain", {{"A", 0}, {"B", 0}, {"C", 0}}, {{"A", 2, "B", 0}, {"B", 2, "C", 0}}, {{"A", 8}, {"B", 4}, {"C", 0}}},
    {"isolated", {{"A", 0}}, {}, {{"A", 0}}},
    {"isolated early module", {{"A", UGF_PROCESS_EARLY}}, {}, {{"A", 200}}},
    {"note source feeding a module", {{"N", UGF_PROCESS_EARLY}, {"O", 0}}, {{"N", 2, "O", 0}}, {{"N", 204}, {"O", 0}}},
    {"early module in the middle of a chain",
     {{"A", 0}, {"N", UGF_PROCESS_EARLY}, {"C", 0}},
     {{"A", 2, "N", 0}, {"N", 2, "C", 0}},
     {{"A", 208}, {"N", 204}, {"C", 0}}},
    {"fan-out", {{"A", 0}, {"B", 0}, {"C", 0}}, {{"A", 2, "B", 0}, {"A", 2, "C", 0}}, {{"A", 4}, {"B", 0}, {"C", 0}}},
    {"diamond takes the longer path",
     {{"A", 0}, {"B", 0}, {"D", 0}},
     {{"A", 2, "B", 0}, {"B", 2, "D", 0}, {"A", 3, "D", 1}},
     {{"A", 8}, {"B", 4}, {"D", 0}}},
    {"two separate chains",
     {{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}},
     {{"A", 2, "B", 0}, {"C", 2, "D", 0}},
     {{"A", 4}, {"B", 0}, {"C", 4}, {"D", 0}}},
};

TEST(ContainerSort, SortOrdersFollowTheWiresWhateverTheAdoptionOrder) {
    for (const SortCase& c : kSortCases) {
        // Each case runs on a fresh graph in both adoption orders, so an order that came from
        // adoption instead of the wires would fail one of the two.
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (reversed ? " (adopted in reverse)" : ""));
            Graph g;
            std::vector<StageSpec> specs = c.stages;
            if (reversed) std::reverse(specs.begin(), specs.end());
            for (const StageSpec& s : specs) g.Add(s.name, s.flags);
            for (const Edge& e : c.edges)
                ASSERT_NE(Graph::Wire(g.stages[e.from], e.out, g.stages[e.to], e.in), nullptr);
            g.Build();
            for (const auto& [name, order] : c.expected) EXPECT_EQ(g.stages[name]->sort_order, order) << name;
        }
    }
}

TEST(ContainerSort, ChainRunsSourceFirstWithinEachSubBlock) {
    Graph g;
    // Adopted downstream first, so that voice order alone would run them
    // the wrong way round.
    Stage* c = g.Add("C");
    Stage* b = g.Add("B");
    Stage* a = g.Add("A");
    a->ramp = 1.0f;
    b->offset = 0.5f;
    // Holds four sub-blocks although three are processed. It is not a Stage, so it does not show
    // up in the run log.
    auto* rec = new core_test::Recorder(4 * kBlock);
    g.Prepare(rec);
    g.root->AdoptModule(rec);
    Graph::Wire(a, Stage::kOut0, b, Stage::kIn0);
    Graph::Wire(b, Stage::kOut0, c, Stage::kIn0);
    Graph::Wire(c, Stage::kOut0, rec, 0);
    g.Build();
    // The recorder at the end is 0, so C is 4, B is 8 and A is 12.
    EXPECT_EQ(a->sort_order, 12);
    EXPECT_EQ(c->sort_order, 4);
    EXPECT_EQ(rec->sort_order, 0);

    g.Start();
    g.master.ProcessBlock(3 * kBlock);
    EXPECT_EQ(g.RunOrderOfFirstStep(), (std::vector<std::string>{"A", "B", "C"}));
    // Every sample reaches the end of the chain in the sub-block it was made.
    for (int t = 0; t < 3 * kBlock; ++t)
        ASSERT_EQ(rec->samples[static_cast<size_t>(t)], static_cast<float>(t) + 0.5f) << t;
}

// ------------------------------------------------------------- feedback

struct FeedbackCase {
    const char* title;
    std::vector<const char*> adoption;
    std::vector<Edge> edges;
    // The module at which the search meets the loop again, that is, the receiver of the wire that
    // closes it.
    const char* first;
    // The source of the closing wire, equal to first for a self-connection.
    const char* second;
};

// Which wire counts as closing depends on where the search enters the loop. With A adopted first,
// A leads to B and the wire from B back to A is refused, giving A and B. Adopting B first gives B
// and A for the same wires. In the three-module loop, C to A closes it, giving A and C.
const FeedbackCase kFeedbackCases[] = {
    {"two modules feeding each other", {"A", "B"}, {{"A", 2, "B", 0}, {"B", 2, "A", 0}}, "A", "B"},
    {"the same loop listed the other way", {"B", "A"}, {{"A", 2, "B", 0}, {"B", 2, "A", 0}}, "B", "A"},
    {"self-connection", {"A"}, {{"A", 2, "A", 0}}, "A", "A"},
    {"self-connection of a fed module", {"S", "A"}, {{"S", 2, "A", 0}, {"A", 2, "A", 1}}, "A", "A"},
    {"loop behind a source", {"S", "A", "B"}, {{"S", 2, "A", 0}, {"A", 2, "B", 0}, {"B", 2, "A", 1}}, "A", "B"},
    {"three-module loop", {"A", "B", "C"}, {{"A", 2, "B", 0}, {"B", 2, "C", 0}, {"C", 2, "A", 0}}, "A", "C"},
};

TEST(ContainerSort, WireLoopsAreRefusedNamingTheOffendingConnection) {
    for (const FeedbackCase& c : kFeedbackCases) {
        SCOPED_TRACE(c.title);
        Graph g;
        for (const char* name : c.adoption) g.Add(name);
        // Making the wires must succeed even when they form a loop, since the refusal is expected
        // later, from SortModules.
        for (const Edge& e : c.edges) ASSERT_NE(Graph::Wire(g.stages[e.from], e.out, g.stages[e.to], e.in), nullptr);
        // Same first step as Build, kept outside the try block so that just the sort is tested for
        // the exception.
        g.root->DisconnectIo();
        try {
            g.root->SortModules();
            ADD_FAILURE() << "no exception";
        } catch (const WqException& ex) {
            EXPECT_EQ(ex.code, WqException::kFeedbackPath);
            EXPECT_EQ(ex.first, static_cast<ug_base*>(g.stages[c.first]));
            EXPECT_EQ(ex.second, static_cast<ug_base*>(g.stages[c.second]));
        }
    }
}

// ----------------------------------------------------------- collection

TEST(ContainerCollect, SubContainerModulesComeBeforeTheSubContainer) {
    Graph g;
    Stage* a = g.Add("A");
    ug_container* x = g.AddContainer();
    Stage* p = g.Add("P", 0, x);
    ug_container* y = g.AddContainer(x);
    Stage* r = g.Add("R", 0, y);
    Stage* q = g.Add("Q", 0, x);
    Stage* b = g.Add("B");

    std::vector<ug_base*> list;
    g.root->GetVoice(0)->CollectModules(list);
    // Adoption order, with a container's contents placed ahead of the container. Inside x that
    // gives p, then r before y, then q; x follows them, and b comes last.
    const std::vector<ug_base*> expected{a, p, r, y, q, x, b};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(p->GetContainer(), x);
    EXPECT_EQ(r->GetContainer(), y);
}

TEST(ContainerTeardown, DeletingATreeKeepsTheConnectionsOfModulesOutsideIt) {
    Graph g;
    Stage* a = g.Add("A");
    Stage* b = g.Add("B");
    ug_container* x = g.AddContainer();
    g.Add("P", 0, x);
    g.Add("Q", 0, x);
    g.Add("R", 0, g.AddContainer(x));
    // The wires cover each relation to the subtree: into it, out of it, within it, down into the
    // nested container and back, and one from A to B that bypasses it.
    for (const Edge& e : {Edge{"A", Stage::kOut0, "P", Stage::kIn0}, Edge{"P", Stage::kOut0, "Q", Stage::kIn0},
                          Edge{"P", Stage::kOut0, "R", Stage::kIn0}, Edge{"R", Stage::kOut0, "Q", Stage::kIn1},
                          Edge{"Q", Stage::kOut0, "B", Stage::kIn0}, Edge{"A", Stage::kOut0, "B", Stage::kIn1}})
        ug_base::ConnectPlugs(g.stages[e.from]->GetPlug(e.out), g.stages[e.to]->GetPlug(e.in));
    // x must leave the voice before it is deleted, otherwise the tree would still hold it and
    // delete it again at teardown.
    g.root->GetVoice(0)->Release(x);
    delete x;
    // Only the wire between the two modules left is still there.
    ASSERT_EQ(a->GetPlug(Stage::kOut0)->connections.GetCount(), 1);
    EXPECT_EQ(a->GetPlug(Stage::kOut0)->connections.GetHead()->to, b->GetPlug(Stage::kIn1));
    EXPECT_TRUE(b->GetPlug(Stage::kIn0)->connections.IsEmpty());
    EXPECT_EQ(b->GetPlug(Stage::kIn1)->connections.GetCount(), 1);
}

TEST(ContainerCollect, PrepareVoicesSortsEveryVoiceByAscendingOrder) {
    Graph g;
    ug_container* x = g.AddContainer();
    Stage* a = g.Add("A");
    Stage* b = g.Add("B");
    Stage* p = g.Add("P", 0, x);
    Stage* q = g.Add("Q", 0, x);
    Graph::Wire(a, Stage::kOut0, b, Stage::kIn0);
    Graph::Wire(p, Stage::kOut0, q, Stage::kIn0);
    g.Build();
    // x and b share order 0: a module goes before the first one of equal or
    // greater order, so b (adopted after x) ends up in front of it.
    EXPECT_EQ(g.root->GetVoice(0)->GetModules(), (std::vector<ug_base*>{b, x, a}));
    // The sub-container's voice is sorted by the same rule: q receives and has order 0, p feeds it
    // and has 4.
    EXPECT_EQ(x->GetVoice(0)->GetModules(), (std::vector<ug_base*>{q, p}));
}

// ------------------------------------------------------ boundary removal

TEST(ContainerBoundary, DisconnectIoWiresSourcesStraightToReceiversAcrossNestedBoundaries) {
    Graph g;
    // S (root) -> X.in -> Y.in -> I (in Y) -> Y.out -> X.out -> T (root),
    // and X.in also feeds J inside X.
    Stage* s = g.Add("S");
    ug_container* x = g.AddContainer();
    ug_container* y = g.AddContainer(x);
    Stage* i = g.Add("I", 0, y);
    Stage* j = g.Add("J", 0, x);
    Stage* t = g.Add("T");
    s->ramp = 1.0f;
    i->offset = 1.0f;
    j->offset = 2.0f;
    const Graph::Boundary x_in = Graph::AddBoundary(x, DR_IN);
    const Graph::Boundary x_out = Graph::AddBoundary(x, DR_OUT);
    const Graph::Boundary y_in = Graph::AddBoundary(y, DR_IN);
    const Graph::Boundary y_out = Graph::AddBoundary(y, DR_OUT);
    // ConnectPlugs takes the source first. On the way in, a wire ends at an outer plug and the
    // next starts from its inner partner; on the way out, it ends at an inner plug and the next
    // starts from the outer one.
    ug_base::ConnectPlugs(s->GetPlug(Stage::kOut0), x_in.outer);
    ug_base::ConnectPlugs(x_in.inner, y_in.outer);
    ug_base::ConnectPlugs(x_in.inner, j->GetPlug(Stage::kIn0));
    ug_base::ConnectPlugs(y_in.inner, i->GetPlug(Stage::kIn0));
    ug_base::ConnectPlugs(i->GetPlug(Stage::kOut0), y_out.inner);
    ug_base::ConnectPlugs(y_out.outer, x_out.inner);
    ug_base::ConnectPlugs(x_out.outer, t->GetPlug(Stage::kIn0));
    auto* rec_t = new core_test::Recorder(4 * kBlock);
    auto* rec_j = new core_test::Recorder(4 * kBlock);
    g.Prepare(rec_t);
    g.Prepare(rec_j);
    // Each recorder sits in the same container as the stage it listens to, so these wires need no
    // boundary.
    g.root->AdoptModule(rec_t);
    x->AdoptModule(rec_j);
    Graph::Wire(t, Stage::kOut0, rec_t, 0);
    Graph::Wire(j, Stage::kOut0, rec_j, 0);

    g.Build();

    // All eight boundary plugs end up bare, because their wires have been replaced by direct ones.
    for (const Graph::Boundary& b : {x_in, x_out, y_in, y_out}) {
        EXPECT_FALSE(b.outer->IsConnected());
        EXPECT_FALSE(b.inner->IsConnected());
    }
    UPlug* s_out = s->GetPlug(Stage::kOut0);
    ASSERT_EQ(s_out->connections.GetCount(), 2);
    ASSERT_EQ(i->GetPlug(Stage::kIn0)->connections.GetCount(), 1);
    EXPECT_EQ(i->GetPlug(Stage::kIn0)->connections.GetHead()->from, s_out);
    ASSERT_EQ(j->GetPlug(Stage::kIn0)->connections.GetCount(), 1);
    EXPECT_EQ(j->GetPlug(Stage::kIn0)->connections.GetHead()->from, s_out);
    ASSERT_EQ(t->GetPlug(Stage::kIn0)->connections.GetCount(), 1);
    EXPECT_EQ(t->GetPlug(Stage::kIn0)->connections.GetHead()->from, i->GetPlug(Stage::kOut0));
    // The whole path is ordered as one chain across both boundaries.
    EXPECT_GT(s->sort_order, i->sort_order);
    EXPECT_GT(i->sort_order, t->sort_order);
    EXPECT_GT(s->sort_order, j->sort_order);

    g.Start();
    g.master.ProcessBlock(3 * kBlock);
    for (int n = 0; n < 3 * kBlock; ++n) {
        ASSERT_EQ(rec_t->samples[static_cast<size_t>(n)], static_cast<float>(n) + 1.0f) << n;
        ASSERT_EQ(rec_j->samples[static_cast<size_t>(n)], static_cast<float>(n) + 2.0f) << n;
    }
}

TEST(ContainerBoundary, UnwiredBoundaryPlugsAreLeftAlone) {
    Graph g;
    ug_container* x = g.AddContainer();
    Stage* inner = g.Add("I", 0, x);
    const Graph::Boundary in = Graph::AddBoundary(x, DR_IN);    // nothing outside
    const Graph::Boundary out = Graph::AddBoundary(x, DR_OUT);  // nothing inside
    ug_base::ConnectPlugs(in.inner, inner->GetPlug(Stage::kIn0));
    Stage* t = g.Add("T");
    ug_base::ConnectPlugs(out.outer, t->GetPlug(Stage::kIn0));
    g.Build();
    // With one side of the boundary unwired there is no source and receiver to join, so the
    // existing half of the path stays as it was.
    EXPECT_EQ(inner->GetPlug(Stage::kIn0)->connections.GetCount(), 1);
    EXPECT_EQ(t->GetPlug(Stage::kIn0)->connections.GetCount(), 1);
    EXPECT_EQ(out.outer->linked, nullptr);
    EXPECT_EQ(in.inner->linked, nullptr);
}

// ------------------------------------------------- modules made on demand

TEST(ContainerModules, IoModuleIsMadeOnceAndCarriesDefaultsOfUnwiredInputs) {
    Graph g;
    ug_container* x = g.AddContainer();
    Stage* m = g.Add("M", 0, x);
    // FindIoModule just looks, while GetIoModule creates when nothing is found. Hence null here,
    // and the same pointer from both further down.
    EXPECT_EQ(x->GetVoice(0)->FindIoModule(), nullptr);

    ug_base* io = x->GetIoModule();
    ASSERT_NE(io, nullptr);
    EXPECT_NE(dynamic_cast<ug_io_mod*>(io), nullptr);
    EXPECT_EQ(io->flags & (UGF_IO_MODULE | UGF_NO_POLY_MARKING), UGF_IO_MODULE | UGF_NO_POLY_MARKING);
    EXPECT_EQ(io->GetContainer(), x);
    EXPECT_EQ(io->master, &g.master);
    EXPECT_EQ(x->GetIoModule(), io);
    EXPECT_EQ(x->GetVoice(0)->FindIoModule(), io);

    // A default on an unwired audio input becomes a hidden source on the IO
    // module: "5" volts is 0.5 in samples.
    m->GetPlug(Stage::kIn0)->SetDefaultFromText("5");
    ASSERT_EQ(io->GetPlugCount(), 1);
    auto* rec = new core_test::Recorder(2 * kBlock);
    g.Prepare(rec);
    x->AdoptModule(rec);
    Graph::Wire(m, Stage::kOut0, rec, 0);
    g.Build();
    g.Start();
    g.master.ProcessBlock(kBlock);
    // M has no offset or ramp of its own, so its output is the default value alone.
    for (int n = 0; n < kBlock; ++n) ASSERT_EQ(rec->samples[static_cast<size_t>(n)], 0.5f) << n;
    // A constant source must announce itself as static from sample 0, before anything else M
    // records.
    ASSERT_FALSE(m->handled.empty());
    EXPECT_EQ(m->handled.front().time, 0);
    EXPECT_EQ(m->handled.front().value, ST_STATIC);
}

TEST(ContainerModules, SecondMidiSourceIsRefusedWithoutMidiAdder) {
    // This binary registers no "MIDI Adder2" factory.
    Graph g;
    auto* a = new core_test::FloatSource;
    auto* b = new core_test::FloatSource;
    auto* probe = new core_test::Probe;
    for (ug_base* m : std::initializer_list<ug_base*>{a, b, probe}) {
        g.Prepare(m);
        g.root->AdoptModule(m);
    }
    UPlug* in = probe->GetPlug(2);
    ASSERT_EQ(in->datatype, DT_MIDI);
    connector* first = ug_base::ConnectPlugs(a->GetPlug(2), in);
    ASSERT_NE(first, nullptr);
    // A second MIDI wire into one input needs an adder to merge the two. As none can be made, the
    // connection returns null, and the first wire must survive untouched.
    EXPECT_EQ(g.root->CreateAutoAdder(DT_MIDI), nullptr);
    EXPECT_EQ(ug_base::ConnectPlugs(b->GetPlug(2), in), nullptr);
    ASSERT_EQ(in->connections.GetCount(), 1);
    EXPECT_EQ(in->connections.GetHead(), first);
    EXPECT_EQ(in->linked, nullptr);
    // Still just the two sources and the probe, so the failed attempts left no half-made adder in
    // the voice.
    EXPECT_EQ(g.root->GetVoice(0)->GetModuleCount(), 3);
    EXPECT_EQ(g.root->CreateAutoAdder(DT_FLOAT), nullptr);
}

TEST(ContainerModules, PatchParameterModulesAreFoundInVoiceZeroOrMadeThere) {
    Graph g;
    Stage* setter = g.Add("setter", UGF_PATCH_PARAM_SETTER);
    Stage* watcher = g.Add("watcher", UGF_PATCH_PARAM_WATCHER);
    // Existing modules are recognised by their flags, so an ordinary Stage serves as well as a
    // real parameter module.
    EXPECT_EQ(g.root->GetPatchParamSetter(), setter);
    EXPECT_EQ(g.root->GetPatchParamWatcher(), watcher);

    // A container without them makes one of each, once, in its voice 0.
    Graph empty;
    ug_base* made = empty.root->GetPatchParamSetter();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->flags & UGF_PATCH_PARAM_SETTER);
    EXPECT_EQ(made->container, empty.root.get());
    EXPECT_EQ(empty.root->GetPatchParamSetter(), made);
    ug_base* madeWatcher = empty.root->GetPatchParamWatcher();
    ASSERT_NE(madeWatcher, nullptr);
    EXPECT_TRUE(madeWatcher->flags & UGF_PATCH_PARAM_WATCHER);
    EXPECT_EQ(empty.root->GetPatchParamWatcher(), madeWatcher);
}

// ------------------------------------------------- events, voices, plugs

TEST(ContainerEvents, ProgramChangeReachesFollowersAtTheSubBlockEnd) {
    Graph g;
    ug_container* x = g.AddContainer();
    Stage* follower = g.Add("F", 0, x);
    Stage* other = g.Add("O", 0, x);
    // The follower sits inside x but follows the root's program, as x itself does. The other stage
    // follows x, so it must not hear of a change that belongs to the root.
    follower->program_container = g.root.get();
    x->program_container = g.root.get();
    other->program_container = x;
    g.Build();
    g.Start();
    EXPECT_TRUE(g.root->flags & UGF_OPEN);
    EXPECT_TRUE(x->GetVoice(0)->active);
    EXPECT_TRUE(follower->flags & UGF_OPEN);

    // A program change handled by x at sample 5.
    x->PostEvent(5, UET_PROG_CHANGE, 7, 0, nullptr, true);
    // The second sub-block is needed because the event passed on is due at its first sample.
    g.master.ProcessBlock(2 * kBlock);
    // Drops the state changes that share the list, leaving pairs of time and program number.
    auto changes = [](const Stage* s) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (const auto& h : s->handled)
            if (h.type == UET_PROG_CHANGE) v.emplace_back(h.time, h.value);
        return v;
    };
    // x passes it to the modules that follow the same program container.
    EXPECT_EQ(changes(follower), (std::vector<std::pair<int32_t, int32_t>>{{kBlock, 7}}));
    EXPECT_TRUE(changes(other).empty());

    // Closing the root must reach down through x to its voice and the modules in it.
    g.root->Close();
    EXPECT_FALSE(g.root->flags & UGF_OPEN);
    EXPECT_FALSE(x->GetVoice(0)->active);
    EXPECT_FALSE(follower->flags & UGF_OPEN);
}

TEST(ContainerVoices, SecondNoteSourceInOneVoiceStopsTheBuild) {
    Graph g;
    Stage* first = g.Add("N1", UGF_NOTE_SOURCE);
    // The voice takes note of its note source during adoption, before any Build.
    EXPECT_EQ(g.root->GetVoice(0)->note_source, first);
    try {
        // Throws while N2 is being adopted, so the failure shows as soon as the tree is put
        // together.
        g.Add("N2", UGF_NOTE_SOURCE);
        ADD_FAILURE() << "no exception";
    } catch (const WqException& ex) {
        EXPECT_EQ(ex.code, WqException::kForbiddenNesting);
        EXPECT_EQ(ex.second, nullptr);
    }
    // Besides throwing, the refusal asks the engine to halt, and the voice keeps the first note
    // source.
    EXPECT_TRUE(g.master.IsHaltRequested());
    EXPECT_EQ(g.root->GetVoice(0)->note_source, first);
    // The refused module stays in the tree, which deletes it.
    EXPECT_EQ(g.root->GetVoice(0)->GetModuleCount(), 2);
}

TEST(ContainerVoices, VoiceZeroExistsFromConstructionAndLookupsStayInRange) {
    // Built without an engine or a graph, so voice 0 has to come from the constructor itself.
    ug_container c;
    EXPECT_EQ(c.GetVoiceCount(), 1);
    ASSERT_NE(c.GetVoice(0), nullptr);
    EXPECT_EQ(c.GetVoice(0)->index, 0);
    // An index past the end or below zero gives null instead of reading outside the voice list.
    EXPECT_EQ(c.GetVoice(1), nullptr);
    EXPECT_EQ(c.GetVoice(-1), nullptr);
    EXPECT_EQ(c.GetLastVoice(), c.GetVoice(0));
    EXPECT_EQ(c.max_voices, 8);
}

TEST(ContainerVoices, PolyphonyParameterSetsTheVoiceLimit) {
    Graph g;
    UPlug* polyphony = g.root->FindPlugByName("Polyphony");
    ASSERT_NE(polyphony, nullptr);
    EXPECT_EQ(polyphony->datatype, DT_ENUM);
    // Parsing the text is enough to change the limit from its default of 8; neither Build nor
    // Start is needed first.
    polyphony->ParseValue("200");
    EXPECT_EQ(g.root->max_voices, 200);
    // The boundary spare is not a DSP plug of its own.
    EXPECT_EQ(g.root->FindPlugByName("Spare"), nullptr);
}

}  // namespace
