// Containers, wires, panel-structure objects and the small module classes
// at work: children, programs, parameters, features, views, portals and
// the user plugs of "Control Plugs".
#include "docmodel/utilities.h"
#include "params/parameter_cug_xtra.h"
#include "tests/docmodel/container_test_util.h"

#include <cstring>

namespace d3test {
namespace {

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ContainerTestEnvironment);

// Records the notifications a subject sends.
class Log : public Notifiable {
public:
    // Attaches for the lifetime of the log. Logs in the tests are declared after the Patch that
    // holds their subject, so they are destroyed first and detach from an object that still
    // exists.
    explicit Log(Notifier* subject) : subject_(subject) { subject_->Attach(this); }
    // A null subject_ means the subject has already gone or left its container, and there is
    // nothing left to detach from.
    ~Log() override {
        if (subject_) subject_->Detach(this);
    }
    // Stores the id and its argument at the same position in the two vectors, then lets go when
    // the subject is destroyed or removed. Without that, the destructor would call Detach through
    // a pointer whose object may be gone by then.
    void OnNotify(Notifier*, int id, void* arg) override {
        ids.push_back(id);
        args.push_back(arg);
        if (id == kNotifySubjectDestroyed || id == kNotifyRemoved) {
            subject_->Detach(this);
            subject_ = nullptr;
        }
    }
    int Count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
    std::vector<void*> args;

private:
    // Not owned. It turns null once a destroyed or removed notification has arrived.
    Notifier* subject_;
};

// A root container made as the "Container" type makes it, linked to a
// recording document.
struct Patch {
    // Repeats the steps of Add for an object without a parent: create by type id, link, then Init.
    // The document is linked before Init, so whatever Init asks of the host already has a target.
    Patch() {
        root.reset(static_cast<CContainer*>(CDocOb::CreateByTypeId("Container")));
        root->SetDocument(&document);
        root->Init(false);
    }
    // Inserts the new module before Init, so Init runs with a parent in place. The container owns
    // the result; a test that takes it out again with RemoveChild has to delete it itself.
    CUG* Add(const char* id = kModuleId, CContainer* into = nullptr) {
        auto* module = static_cast<CUG*>(CDocOb::CreateByTypeId(id));
        (into ? into : root.get())->InsertChild(module);
        module->Init(false);
        return module;
    }
    // The cast relies on the "Container" type creating a CContainer, just as the constructor does
    // for the root.
    CContainer* AddContainer(CContainer* into = nullptr) { return static_cast<CContainer*>(Add("Container", into)); }
    // Declared before root on purpose: members are destroyed in reverse order, so the tree goes
    // first and can still reach its document while it is torn down.
    RecordingDocument document;
    std::unique_ptr<CContainer> root;
};

// A panel control of a test: a document object that is also a parameter
// and keeps a value per program.
class TestControl : public CDocOb, public generic_parameter, public HasPatchValueTexts {
public:
    // Borrows the catalogue type of kModuleId because CDocOb wants a type; the control has no type
    // of its own in the module database.
    TestControl(const char* name, bool readOnly) : CDocOb(Type(kModuleId)), name_(name), readOnly_(readOnly) {}
    bool IsReadOnly() override { return readOnly_; }
    CString GetUnitLabel() override { return CString(); }
    bool IsPerPatch() override { return true; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override { return true; }
    // The plain value text is slot 0, whatever program is current. Tests that care about a program
    // go through GetPatchValueText instead.
    CString GetValueText() override { return values_[0]; }
    void SetValueText(const CString& text) override { values_[0] = text; }
    CString GetName() override { return name_; }
    void SetName(const CString& name) override { name_ = name; }
    int GetDatatype() override { return DT_TEXT; }
    CString GetEnumList() override { return CString(); }
    CString GetTitle() override { return name_; }
    CString GetFileType() override { return CString(); }
    bool IsFilename() override { return false; }
    // The index is not checked, so program must lie in 0 to 127. CopyProgramRange has to clamp its
    // range before it gets here.
    CString GetPatchValueText(int32_t program) override { return values_[size_t(program)]; }
    void SetPatchValueText(int32_t program, const CString& text) override { values_[size_t(program)] = text; }

private:
    CString name_;
    bool readOnly_;
    // One text per program of the 128-program bank, empty until set.
    CString values_[128];
};

// ---------------------------------------------------------------------------
// Children

TEST(Container, TheContainerTypeComesWithAnIoModule) {
    Patch patch;
    ASSERT_EQ(patch.root->GetChildCount(), 1);
    // EnsureIoModule returns the module that is already there, which is why the child count is
    // still 1 afterwards.
    CUG* io = patch.root->EnsureIoModule();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->GetType()->GetId(), "IO Mod");
    EXPECT_EQ(io->GetParent(), patch.root.get());
    EXPECT_EQ(io->GetRect(VIEW_STRUCTURE), (RECT{20, 20, 40, 40}));
    EXPECT_EQ(patch.root->GetChildCount(), 1);  // the existing one is found
    // The root owns program changes and has its patch memory.
    EXPECT_NE(patch.root->GetOwnPatchManager(), nullptr);
    EXPECT_TRUE(patch.root->OwnsProgramChanges());
}

// Follows the child count through the whole test: IO module, a and b make 3, the wire 4, c 5.
// Taking c out gives 4 and deleting the wire gives 3.
TEST(Container, ChildrenAddedRemovedAndDeleted) {
    Patch patch;
    CContainer* root = patch.root.get();
    Log log(root);
    CUG* a = patch.Add();
    CUG* b = patch.Add();
    EXPECT_EQ(log.Count(kNotifyChildAdded), 2);
    EXPECT_EQ(Children(root)[0], b);  // modules go to the head
    CLine2* wire = root->CreateLine(PlugOf(a, kOut), PlugOf(b, kIn));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(Children(root).back(), wire);  // wires to the tail
    EXPECT_EQ(wire->GetParent(), root);
    EXPECT_EQ(PlugOf(a, kOut)->GetWireCount(), 1);
    EXPECT_EQ(PlugOf(b, kIn)->GetWireCount(), 1);
    // A module added after the wire must still go in front of it, so modules and wires stay in two
    // separate runs of the list.
    CUG* c = patch.Add();
    EXPECT_EQ(Children(root).back(), wire);

    {
        // The inner scope ends the log before c is deleted below. The removal notification has by
        // then already made it let go of c.
        Log childLog(c);
        root->RemoveChild(c);
        EXPECT_EQ(childLog.Count(kNotifyRemoved), 1);
    }
    EXPECT_EQ(root->GetChildCount(), 4);
    root->RemoveChild(c);  // no longer a child: nothing happens
    // Removal hands the object back to the caller, so the test frees it; root will not.
    delete c;

    wire->Delete();
    EXPECT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(PlugOf(a, kOut)->GetWireCount(), 0);
    EXPECT_EQ(PlugOf(b, kIn)->GetWireCount(), 0);

    // Wires a and b once more so that DeleteChildren meets a wire whose two plugs belong to
    // modules being deleted in the same call.
    root->CreateLine(PlugOf(a, kOut), PlugOf(b, kIn));
    root->DeleteChildren();
    EXPECT_EQ(root->GetChildCount(), 0);
}

// CreateLine sorts the two ends by direction and not by argument order. With two outputs there is
// no input to prefer, and the second argument becomes the source.
TEST(Line, TheSourceIsTheOutputSide) {
    Patch patch;
    CUG* a = patch.Add();
    CUG* b = patch.Add();
    struct Case {
        CPlug2* first;
        CPlug2* second;
        CPlug2* from;
    };
    const Case cases[] = {
        {PlugOf(a, kOut), PlugOf(b, kIn), PlugOf(a, kOut)},
        {PlugOf(b, kIn), PlugOf(a, kOut), PlugOf(a, kOut)},  // (input, output)
        {PlugOf(a, kOut), PlugOf(b, kOut), PlugOf(b, kOut)},  // two outputs: the second
    };
    for (const Case& k : cases) {
        CLine2* wire = patch.root->CreateLine(k.first, k.second);
        EXPECT_EQ(wire->GetFrom(), k.from);
        // The target is whichever of the two plugs is not the expected source. In the second case
        // from is the second argument, so GetTo must give the first, the input of b.
        EXPECT_EQ(wire->GetTo(), k.from == k.first ? k.second : k.first);
        EXPECT_EQ(wire->GetTitle(), "Line");
        // Takes the wire away again so that the next case starts from unconnected plugs.
        wire->Delete();
    }
}

TEST(Line, FeedbackMarksAndRectangles) {
    Patch patch;
    CUG* a = patch.Add();
    CUG* b = patch.Add();
    CLine2* wire = patch.root->CreateLine(PlugOf(a, kOut), PlugOf(b, kIn));
    Log log(wire);
    // Marking sends two notifications in a fixed order, the rectangle first and then the mark.
    // Clearing it with SetFeedback(0) adds one more rectangle change, which brings that count to
    // 2.
    wire->MarkFeedback();
    EXPECT_EQ(wire->GetFeedback(), 1);
    EXPECT_EQ(log.ids, (std::vector<int>{kNotifyRectChanged, kNotifyFeedbackMarked}));
    wire->SetFeedback(0);
    EXPECT_EQ(wire->GetFeedback(), 0);
    EXPECT_EQ(log.Count(kNotifyRectChanged), 2);
    // A wire has one rectangle, used in the structure view. Setting it under the panel kind still
    // stores it, but asking for the panel rectangle gives an empty one.
    wire->SetRect(VIEW_PANEL, RECT{1, 2, 3, 4});  // any kind, no notification
    EXPECT_EQ(wire->GetRect(VIEW_STRUCTURE), (RECT{1, 2, 3, 4}));
    EXPECT_EQ(wire->GetRect(VIEW_PANEL), RECT{});
    EXPECT_EQ(log.Count(kNotifyRectChanged), 2);
    // The search starts at a and returns true because a's output leads straight into b.
    EXPECT_TRUE(a->MarkFeedbackLinesTo(b));
}

// Traces the plug count of b: 2 from the pin records, 3 once the spare is wired and a fresh one
// has been added, and 2 again when the wire goes and takes its plug along.
TEST(Line, DeletingTheLastWireOfASpareDeletesTheSpare) {
    static constexpr PinRecord kPins[] = {
        {u"Out", DR_OUT, DT_AUDIO, u"0", nullptr, 0},
        {u"Spare", DR_IN, DT_AUDIO, u"0", nullptr, PF_AUTO_DUPLICATE | PF_NAMEABLE},
    };
    static Module_Info type(ModuleRecord{0, "D3 Spare Type", 0, 0, &CUG::Create, nullptr, 0, kPins, 2});
    Patch patch;
    // Built straight from the local type and not through CreateByTypeId, because that type is not
    // registered in the module database.
    auto* a = new CUG(&type);
    auto* b = new CUG(&type);
    patch.root->InsertChild(a);
    patch.root->InsertChild(b);
    ASSERT_EQ(b->GetPlugCount(), 2);
    CLine2* wire = patch.root->CreateLine(a->GetPlug(0), b->GetPlug(1));
    ASSERT_EQ(b->GetPlugCount(), 3);  // a fresh spare beside the wired one
    CPlug2* wired = wire->GetTo();
    // The wired spare has taken the name of the plug at the other end, "Out", in place of its own
    // "Spare".
    EXPECT_EQ(wired->GetName(), "Out");
    wire->Delete();
    EXPECT_EQ(b->GetPlugCount(), 2);
    // wired may point to a deleted plug here, so it is compared by address and not dereferenced.
    for (POSITION p = b->GetPlugList().GetHeadPosition(); p;) EXPECT_NE(b->GetPlugList().GetNext(p), wired);
}

// Compares two ways through the same tree. The recursive iterator goes down into open
// sub-containers and leaves out the root, while AcceptVisitor starts with the root and stops at
// its direct children.
TEST(Container, WalksVisitsAndSelections) {
    Patch patch;
    CContainer* root = patch.root.get();
    CUG* a = patch.Add();
    CContainer* sub = patch.AddContainer();
    CUG* inner = patch.Add(kModuleId, sub);
    CContainer* closed = patch.AddContainer();
    // Ignoring program changes is what closes a container to the recursive walk. The container
    // itself is still listed, its content is not.
    closed->SetIgnoreProgramChange(true);
    patch.Add(kModuleId, closed);

    std::vector<CDocOb*> walked;
    it_imbedded_doc_ob_recursive it(root);
    for (it.First(); !it.IsDone(); it.Next()) walked.push_back(it.Current());
    // closed, its sub's IO module is not entered; sub is entered.
    EXPECT_NE(std::find(walked.begin(), walked.end(), inner), walked.end());
    EXPECT_NE(std::find(walked.begin(), walked.end(), closed), walked.end());
    EXPECT_EQ(walked.size(), size_t(root->GetChildCount() + sub->GetChildCount()));

    struct Visitor : NodeVisitor {
        void Visit(CDocOb* object) override { seen.push_back(object); }
        std::vector<CDocOb*> seen;
    } visitor;
    root->AcceptVisitor(&visitor);
    // One visit for root plus one for each direct child. The module inside sub is not seen, or the
    // count would be higher.
    ASSERT_EQ(visitor.seen.size(), size_t(root->GetChildCount() + 1));
    EXPECT_EQ(visitor.seen[0], root);

    root->SelectAll();
    for (CDocOb* child : Children(root)) EXPECT_TRUE(child->IsSelected());
    a->SetSelected(true, true);  // exclusive: the others are deselected
    for (CDocOb* child : Children(root)) EXPECT_EQ(child->IsSelected(), child == a);
    // The snapshot copies the current selection of the children into their saved state, so both
    // agree right after the call.
    root->SnapshotSelection();
    for (CDocOb* child : Children(root)) EXPECT_EQ(child->GetSavedSelection(), child == a);
}

// ---------------------------------------------------------------------------
// Programs

TEST(ContainerPrograms, ProgramControlWalksUpTheContainers) {
    // HasProgramControl looks for a Patch Select module in the container and then upwards. A
    // container that ignores program changes ends the search, so what lies below it does not see
    // the module in the root.
    Patch patch;
    CContainer* root = patch.root.get();
    EXPECT_FALSE(root->HasProgramControl());
    CContainer* closed = patch.AddContainer();
    closed->SetIgnoreProgramChange(true);
    CContainer* below = patch.AddContainer(closed);
    EXPECT_FALSE(below->HasProgramControl());
    // At least one link between below and the root must be broken; here it is closed, which
    // ignores program changes.
    EXPECT_FALSE(below->IsEmbedded() && closed->IsEmbedded());
    patch.Add("Patch Select", root);
    EXPECT_TRUE(root->HasPatchSelectModule());
    EXPECT_TRUE(root->HasProgramControl());
    EXPECT_FALSE(below->HasProgramControl());  // stopped at the closed container
    // Added after the Patch Select module and not closed, so the upward search gets through to the
    // root and finds it.
    CContainer* open = patch.AddContainer();
    EXPECT_TRUE(open->HasProgramControl());
}

// One SetProgram on the root has to reach the patch manager, both program parameters and the
// embedded sub-containers, with a fixed number of notifications for each. A closed container has
// to stay where it was.
TEST(ContainerPrograms, SetProgramReachesManagerParametersAndSubContainers) {
    Patch patch;
    CContainer* root = patch.root.get();
    CContainer* sub = patch.AddContainer();
    CContainer* closed = patch.AddContainer();
    closed->SetIgnoreProgramChange(true);
    // Gives the closed container a current program of its own, 0, so that the test can tell it
    // apart from the root's program 3.
    closed->SetOwnPatchManager(std::make_unique<CPatchManager>());

    Log rootLog(root);
    generic_parameter* program = root->FindParameter("Program", false);
    generic_parameter* name = root->FindParameter("Program Name", false);
    ASSERT_TRUE(program && name);
    Log programLog(program), nameLog(name);
    Log subLog(sub);

    root->SetProgram(3);
    EXPECT_EQ(root->GetCurrentProgram(), 3);
    EXPECT_EQ(program->GetValueText(), "3");
    EXPECT_EQ(rootLog.Count(kNotifyRedraw), 2);
    EXPECT_EQ(programLog.Count(kNotifyValueChanged), 1);
    EXPECT_EQ(nameLog.Count(kNotifyValueChanged), 1);
    // An embedded sub-container follows through the shared manager; one
    // that ignores program changes keeps its own.
    EXPECT_EQ(sub->GetCurrentProgram(), 3);
    EXPECT_EQ(subLog.Count(kNotifyRedraw), 2);
    EXPECT_EQ(closed->GetCurrentProgram(), 0);

    // A program given as a wider number is taken as 16 bits.
    CContainer* own = patch.AddContainer();
    own->SetOwnPatchManager(std::make_unique<CPatchManager>());
    // 0x10005 is 65541; its low 16 bits are 5. This container does not ignore program changes but
    // has its own manager, so the change lands there and the root stays at 3.
    own->OnProgramChange(0x10005);
    EXPECT_EQ(own->GetCurrentProgram(), 5);
    EXPECT_EQ(root->GetCurrentProgram(), 3);
    // Here the ignore flag decides: even a change sent directly to the container is dropped, and
    // its program stays 0.
    closed->OnProgramChange(9);
    EXPECT_EQ(closed->GetCurrentProgram(), 0);
}

TEST(ContainerPrograms, NamesAndCopies) {
    Patch patch;
    CContainer* root = patch.root.get();
    root->SetProgram(2);
    generic_parameter* name = root->FindParameter("Program Name", false);
    Log nameLog(name);
    // Program 2 is the current one, so the "Program Name" parameter shows a new value and says so.
    // Renaming program 4 below changes nothing that is on show.
    root->SetProgramNameAt(2, "Bass");
    EXPECT_EQ(nameLog.Count(kNotifyValueChanged), 1);
    root->SetProgramNameAt(4, "Other");  // not the current one: quiet
    EXPECT_EQ(nameLog.Count(kNotifyValueChanged), 1);
    EXPECT_EQ(root->GetFxProgramName(), "Bass");
    EXPECT_EQ(name->GetValueText(), "Bass");

    auto* control = new TestControl("Knob", false);
    root->InsertChild(control);
    // The value goes into program 2 because the current program is the source of CopyProgramRange.
    control->SetPatchValueText(2, "7.5");
    // Both ends of the range are included and copies are numbered from 1 at its start: 5, 6 and 7
    // become copies 1, 2 and 3. Program 8 keeps its default name, which counts from 1 and so reads
    // 9.
    root->CopyProgramRange(5, 7);
    EXPECT_EQ(root->GetProgramName(5), "(Copy 1) Bass");
    EXPECT_EQ(root->GetProgramName(6), "(Copy 2) Bass");
    EXPECT_EQ(root->GetProgramName(7), "(Copy 3) Bass");
    EXPECT_EQ(root->GetProgramName(8), "Patch   9");
    EXPECT_EQ(control->GetPatchValueText(6), "7.5");
    EXPECT_EQ(control->GetPatchValueText(8), "");
    // The range shrinks to 126 and 127, so 127 is copy 2. Without the clamp the control would be
    // asked for programs beyond its 128 values.
    root->CopyProgramRange(126, 300);  // clamped to the bank
    EXPECT_EQ(root->GetProgramName(127), "(Copy 2) Bass");

    // Writes the name of the current program, which is still 2 after the copies.
    root->SetFxProgramName("Pad");
    EXPECT_EQ(root->GetProgramName(2), "Pad");
}

// Walk order depends on where children are inserted, so the expected order is built from the walk
// itself and not written down. The control in the closed container must be missing from both
// lists.
TEST(ContainerPrograms, SortedParametersOrderAndEmbeddedSubContainers) {
    Patch patch;
    CContainer* root = patch.root.get();
    // Inserts the control without Init and leaves it to the container.
    auto add = [&](CContainer* into, const char* n, bool readOnly) {
        auto* control = new TestControl(n, readOnly);
        into->InsertChild(control);
        return control;
    };
    TestControl* meter = add(root, "Meter", true);
    TestControl* b = add(root, "b", false);
    TestControl* a1 = add(root, "A", false);
    CContainer* sub = patch.AddContainer();
    TestControl* a2 = add(sub, "A", false);
    CContainer* closed = patch.AddContainer();
    closed->SetIgnoreProgramChange(true);
    add(closed, "Hidden", false);

    std::vector<generic_parameter*> walked;
    root->CollectParameters(walked);
    EXPECT_EQ(walked.size(), 4u);
    std::vector<generic_parameter*> sorted = root->GetSortedParameters();
    ASSERT_EQ(sorted.size(), 4u);
    // Not read-only first, then by name byte-wise ("A" < "b"), equal keys
    // in walk order.
    std::vector<generic_parameter*> expected;
    // Picks the two controls named "A" in the order the walk met them, which is what a stable sort
    // must keep for equal keys.
    for (generic_parameter* p : walked)
        if (p == a1 || p == a2) expected.push_back(p);
    expected.push_back(b);
    expected.push_back(meter);
    EXPECT_EQ(sorted, expected);

    // The container's own parameter walk: its plugs and parameters, then
    // the tree's.
    std::unique_ptr<GenericIterator<generic_parameter>> it = root->CreateParameterIterator();
    std::vector<CString> names;
    for (it->First(); !it->IsDone(); it->Next()) names.push_back(it->Current()->GetName());
    EXPECT_NE(std::find(names.begin(), names.end(), CString("Program Name")), names.end());
    // The tree's parameters come last, so the final name must be that of the last parameter
    // CollectParameters found.
    EXPECT_EQ(names.back(), walked.back()->GetName());
}

TEST(ContainerPrograms, ChunksOfTheOwnPatchMemory) {
    Patch patch;
    CContainer* root = patch.root.get();
    void* data = nullptr;
    // 1296 fits four 4-byte fields, 16 bytes, plus 128 names of 10 bytes: the nine characters of a
    // name such as "Patch   1" and one byte more.
    const int32_t size = root->GetChunk(&data, false);
    EXPECT_EQ(size, 1296);  // an empty bank: id, N, M, C, 128 names of "Patch %3d"
    ASSERT_NE(data, nullptr);
    // Copied out at once, so that the bank handed to SetChunk below does not depend on the buffer
    // behind data, whatever the calls in between do with it.
    const std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // Makes the bank differ from the saved one; otherwise the restored default name would prove
    // nothing.
    root->SetProgramNameAt(0, "Changed");
    EXPECT_EQ(root->SetChunk(bank.data(), int32_t(bank.size()), false), 0);
    EXPECT_EQ(root->GetProgramName(0), "Patch   1");

    CContainer* sub = patch.AddContainer();  // no patch memory of its own
    // A size of 0 means there is no chunk: the sub-container does not save the root's patch memory
    // as if it were its own.
    EXPECT_EQ(sub->GetChunk(&data, false), 0);
    EXPECT_EQ(root->GetUniqueId(), int32_t(MakeFourCC("WQab")));
    // The id text comes from the document, "WQab" in RecordingDocument, and a sub-container
    // reaches the same document as the root.
    EXPECT_EQ(sub->GetUniqueId(), int32_t(MakeFourCC("WQab")));
}

// ---------------------------------------------------------------------------
// Features and views

TEST(ContainerFeatures, PublishedFeaturesAndTheirChanges) {
    Patch patch;
    CContainer* sub = patch.AddContainer();
    feature_info info;
    const struct {
        int index;
        const char* name;
        int flags;
    } features[] = {{0, "Controls on Parent", 4096}, {1, "Controls on Module", 8192}, {2, "Ignore Program Change", 8192}};
    for (const auto& f : features) {
        ASSERT_TRUE(sub->GetFeatureInfo(f.index, info));
        EXPECT_EQ(info.name, f.name);
        EXPECT_EQ(info.flags, f.flags);
        EXPECT_EQ(info.datatype, DT_BOOL);
    }
    // Asking one index past the last feature returns false, which is how a caller that counts
    // upwards finds the end.
    EXPECT_FALSE(sub->GetFeatureInfo(3, info));

    Log rootLog(patch.root.get());
    sub->SetControlsOnParent(true);
    sub->SetControlsOnModule(true);
    // The two switches notify the parent and not just the container itself, one notification for
    // each change.
    EXPECT_EQ(rootLog.Count(kNotifyChildTitleChanged), 2);
    // The restart is seen just when sound is running beforehand, and RecordingDocument begins with
    // it off.
    patch.document.soundRunning = true;
    sub->SetIgnoreProgramChange(true);
    EXPECT_EQ(patch.document.starts, 1);
    EXPECT_FALSE(sub->IsEmbedded());
}

TEST(ContainerViews, RectanglesScrollPositionsAndDropPoints) {
    Patch patch;
    CContainer* root = patch.root.get();
    EXPECT_EQ(root->GetViewWindowRect(VIEW_PANEL), (RECT{30, 30, 530, 330}));
    EXPECT_EQ(root->GetViewWindowRect(VIEW_STRUCTURE), (RECT{0, 0, 500, 400}));
    // Reading an unknown kind gives an empty rectangle, while writing one below goes to the
    // structure window. The two directions do not mirror each other.
    EXPECT_EQ(root->GetViewWindowRect(512), RECT{});
    root->SetViewWindowRect(999, 1, 2, 101, 202);  // any other kind: the structure window
    EXPECT_EQ(root->GetViewWindowRect(VIEW_STRUCTURE), (RECT{1, 2, 101, 202}));
    EXPECT_GT(patch.document.modifiedCalls, 0);
    root->SetScrollPosition(VIEW_PANEL, 5, 6);
    root->SetScrollPosition(VIEW_STRUCTURE, 7, 8);
    EXPECT_EQ(root->GetScrollPosition(VIEW_PANEL), (POINT{5, 6}));
    EXPECT_EQ(root->GetScrollPosition(VIEW_STRUCTURE), (POINT{7, 8}));

    Log log(root);
    root->SetRect(VIEW_PANEL, RECT{0, 0, 10, 10});
    // Setting the same rectangle again must stay quiet, so the count remains 1 after two calls.
    root->SetRect(VIEW_PANEL, RECT{0, 0, 10, 10});
    EXPECT_EQ(log.Count(kNotifyRectChanged), 1);
    EXPECT_EQ(root->GetRect(VIEW_PANEL), (RECT{0, 0, 10, 10}));

    // Replaces the random source of the drop point so that the result can be computed: 0x25 is 37,
    // and 37 & 15 is 5. The nullptr call afterwards takes the replacement out again, since it is
    // shared by all containers.
    CContainer::SetDropPointRandom([] { return 0x25; });  // & 15 = 5
    // Works from the structure window {1, 2, 101, 202} and the scroll position {7, 8} set above.
    // Changing either of those changes the expected point.
    POINT p = root->GetDropPoint(VIEW_STRUCTURE);
    CContainer::SetDropPointRandom(nullptr);
    // (1 + 101) / 2 + 5 + 7 - 1 - 7 and (2 + 202) / 2 + 5 + 8 - 2 - 7
    EXPECT_EQ(p, (POINT{55, 106}));

    root->ToggleSparePlugsHidden();
    EXPECT_TRUE(root->GetSparePlugsHidden());
    EXPECT_EQ(log.Count(kNotifySparePlugsHidden), 1);

    root->SetViewFlags(CVF_PANEL_OPEN | CVF_STRUCTURE_OPEN);
    CContainer* sub = patch.AddContainer();
    sub->SetViewFlags(CVF_PANEL_OPEN);
    // Drops the views requested while the tree was being built, so that the list holds just what
    // RestoreOpenViews asks for.
    patch.document.views.clear();
    root->RestoreOpenViews();
    // The order matters too: the structure view comes before the panel of the same container, and
    // the root before its sub-container.
    const std::vector<std::pair<CDocOb*, int>> expected{
        {root, VIEW_STRUCTURE}, {root, VIEW_PANEL}, {sub, VIEW_PANEL}};
    EXPECT_EQ(patch.document.views, expected);
}

TEST(ContainerClipboard, IoModulesCannotBeCopiedAndNothingIsLeftChanged) {
    Patch patch;
    CContainer* root = patch.root.get();
    CContainer* sub = patch.AddContainer();
    CPatchManager* serving = sub->GetPatchManager();
    // The sink is shared by the whole process, so boxes left by earlier tests have to go before
    // the count is checked.
    DefaultMessageBoxSink().Clear();
    // With the IO module selected the copy stops with a warning. The second attempt deselects it
    // first, so that the failure there has a different cause.
    sub->EnsureIoModule()->SetSelected(true, false);
    EXPECT_FALSE(sub->CopySelectionToClipboard());
    std::vector<MessageBoxRecord> boxes = DefaultMessageBoxSink().Records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCantCopyIoModuleText);
    EXPECT_EQ(boxes[0].type, unsigned(MB_ICONWARNING | MB_OK));

    // Without a storing half of the tree the copy fails, and leaves the
    // links as they were.
    sub->EnsureIoModule()->SetSelected(false, false);
    patch.Add(kModuleId, sub)->SetSelected(true, false);
    EXPECT_FALSE(sub->CopySelectionToClipboard());
    // A failed copy must not leave the sub-container with a manager of its own or with the copy
    // source still set, since later program changes and pastes would follow the wrong one.
    EXPECT_EQ(sub->GetPatchManager(), serving);
    EXPECT_EQ(sub->GetOwnPatchManager(), nullptr);
    EXPECT_EQ(CDocOb::GetCopySourceContainer(), nullptr);
    EXPECT_NE(root->GetOwnPatchManager(), nullptr);
}

// ---------------------------------------------------------------------------
// Panel-structure objects

TEST(PanelGroup, TitleAndRectangle) {
    Patch patch;
    auto* box = static_cast<CPanelBox2*>(CDocOb::CreateByTypeId("Panel Group"));
    patch.root->InsertChild(box);
    EXPECT_EQ(box->GetTitle(), "Group");
    EXPECT_EQ(box->GetRect(VIEW_PANEL), (RECT{0, 0, 200, 150}));
    Log log(box);
    generic_parameter* title = box->FindParameter("Title", false);
    ASSERT_NE(title, nullptr);
    title->SetValueText("Filters");
    EXPECT_EQ(box->GetTitle(), "Filters");
    EXPECT_EQ(title->GetValueText(), "Filters");
    EXPECT_EQ(log.Count(kNotifyTitleChanged), 1);
    // The group has a panel rectangle and no structure one. This call and the unchanged one after
    // it must both stay quiet, so the count is still 0.
    box->SetRect(VIEW_STRUCTURE, RECT{1, 1, 2, 2});  // ignored
    box->SetRect(VIEW_PANEL, RECT{0, 0, 200, 150});  // unchanged
    EXPECT_EQ(log.Count(kNotifyRectChanged), 0);
    box->SetRect(VIEW_PANEL, RECT{5, 5, 50, 50});
    EXPECT_EQ(log.Count(kNotifyRectChanged), 1);
    EXPECT_EQ(box->GetRect(VIEW_STRUCTURE), RECT{});
}

TEST(Portal, TargetsAreTheSiblingContainersByPosition) {
    Patch patch;
    CContainer* root = patch.root.get();
    CContainer* a = patch.AddContainer();
    a->SetTitle("A");
    CContainer* b = patch.AddContainer();
    b->SetTitle("B, the second");  // a comma in a title does not shift the entries
    patch.Add()->SetTitle("NotAContainer");
    auto* portal = static_cast<CPortal*>(CDocOb::CreateByTypeId("Sub Panel"));
    root->InsertChild(portal);
    // Children stand newest first: b, then a.
    EXPECT_EQ(portal->BuildTargetList(), "<none>,B, the second,A");
    EXPECT_EQ(portal->FindTargetContainer(), nullptr);
    EXPECT_EQ(portal->GetTargetIndex(), 0);

    Log log(portal), rootLog(root);
    generic_parameter* subPanel = portal->FindParameter("Sub Panel", false);
    ASSERT_NE(subPanel, nullptr);
    EXPECT_EQ(subPanel->GetDatatype(), DT_ENUM);
    subPanel->SetValueText("2");
    EXPECT_EQ(portal->GetTargetName(), "A");
    EXPECT_EQ(portal->FindTargetContainer(), a);
    EXPECT_EQ(portal->GetTitle(), "A");
    EXPECT_EQ(log.Count(kNotifyPortalChanged), 1);
    EXPECT_EQ(rootLog.Count(kNotifyModuleChanged), 1);
    portal->SetTargetIndex(1);
    EXPECT_EQ(portal->FindTargetContainer(), b);
    EXPECT_EQ(subPanel->GetValueText(), "1");
    // An index past the end leaves the choice as it was, so the portal still names B.
    portal->SetTargetIndex(9);  // no such entry
    EXPECT_EQ(portal->GetTargetName(), "B, the second");
    portal->SetTargetName("Gone");
    EXPECT_EQ(portal->GetTargetIndex(), 0);

    // An empty name finds nothing, even beside a container with no title.
    a->SetTitle("");
    portal->SetTargetName("");
    EXPECT_EQ(portal->FindTargetContainer(), nullptr);

    generic_parameter* scroll = portal->FindParameter("Scroll Bars", false);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->GetEnumList(), "Auto,None,Enable");
    scroll->SetValueText("2");
    EXPECT_EQ(portal->GetScrollBarsMode(), PORTAL_SCROLL_ENABLE);
    // Two more than the 1 counted above, although five setter calls have been made on the portal
    // or its parameters since then.
    EXPECT_EQ(log.Count(kNotifyPortalChanged), 3);
}

// ---------------------------------------------------------------------------
// Small module classes

// A panel face that publishes three features: bool, text, float.
class FakeFace : public CVisualOb, public has_features {
public:
    bool SetFlags(uint32_t, bool) override { return true; }
    // Hands out pointers to the face's own variables, so whoever writes through info changes the
    // members below. Index 3 adds an enum feature to the three named above.
    bool GetFeatureInfo(int index, feature_info& info) override {
        switch (index) {
            case 0: info.Set("b", &flag, DT_BOOL, CString(), 0, 0); return true;
            case 1: info.Set("t", &text, DT_TEXT, CString(), 0, 0); return true;
            case 2: info.Set("f", &number, DT_FLOAT, CString(), 0, 0); return true;
            case 3: info.Set("e", &choice, DT_ENUM, CString(), 0, 0); return true;
            default: return false;
        }
    }
    variable<bool, MetaData_none> flag{false};
    variable<CString, MetaData_filename> text;
    variable<float, MetaData_float> number{0.0f};
    // Starts at 3 so that the tests can see whether an enum feature was written.
    variable<short, MetaData_enum> choice{short(3)};
};

// Text for a bool feature is inverted: "0" turns the flag on, and "1" or "7" turns it off. The
// other columns show that a write to one feature leaves the rest at their defaults.
TEST(SmallModules, FeaturesFromTextReadBoolsTheOtherWayRound) {
    struct Case {
        int index;
        const char* text;
        bool flag;
        const char* textValue;
        float number;
    };
    const Case cases[] = {
        {0, "0", true, "", 0.0f},
        {0, "1", false, "", 0.0f},
        {0, "7", false, "", 0.0f},
        {1, "hello", false, "hello", 0.0f},
        {2, "2.5", false, "", 2.5f},
        {3, "1", false, "", 0.0f},  // enum features are left alone
        {9, "1", false, "", 0.0f},  // no such feature
    };
    for (const Case& k : cases) {
        // A fresh face for every case, so a value set by one row cannot show up in the next.
        FakeFace face;
        SetFeatureFromText(&face, k.index, k.text);
        EXPECT_EQ(face.flag.GetValue(), k.flag) << k.index << " " << k.text;
        EXPECT_EQ(face.text.GetValue(), k.textValue);
        EXPECT_FLOAT_EQ(face.number.GetValue(), k.number);
        EXPECT_EQ(face.choice.GetValue(), 3);
    }
}

// The position of a GUI pin is also the index of the feature it sets: pin 0, "On", goes to the
// bool, pin 1, "Label", to the text. Pin 2 is an output, and its "4" must not reach the float.
TEST(SmallModules, OwnFaceTakesTheValuesOfTheGuiInputs) {
    static constexpr PinRecord kGuiPins[] = {
        {u"On", DR_IN, DT_BOOL, u"0", nullptr, 0},
        {u"Label", DR_IN, DT_TEXT, u"Hi", nullptr, 0},
        {u"Out", DR_OUT, DT_FLOAT, u"4", nullptr, 0},
    };
    // Static because the factory lambda has no captures and can reach it just that way.
    static FakeFace* made = nullptr;
    Module_Info2 type("D3 Face Type");
    type.MergeGuiRecord(GuiModuleRecord{0, "D3 Face Type", -1, -1,
                                        [](Module_Info2*) -> CVisualOb* { return made = new FakeFace; }, 0,
                                        kGuiPins, 3});
    static std::vector<std::pair<CVisualOb*, CVisualOb*>> added;
    // The vector is static and would keep its entries if the test ran twice in one process.
    added.clear();
    // The hook records the pair and does not attach the child to the parent. It is taken out again
    // right after ExtendVisual, since it is global.
    SetChildVisualAdder([](CVisualOb* parent, CVisualOb* child) { added.push_back({parent, child}); });
    CUG2 module(&type);
    FakeFace parent;
    module.ExtendVisual(&parent);
    SetChildVisualAdder(nullptr);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first, &parent);
    EXPECT_EQ(added[0].second, made);
    EXPECT_TRUE(made->flag.GetValue());  // "0" reads as on
    EXPECT_EQ(made->text.GetValue(), "Hi");
    EXPECT_FLOAT_EQ(made->number.GetValue(), 0.0f);  // outputs are not set
    // With the recording hook in place nothing has taken over the face, so the test frees it.
    delete made;

    Log log(&module);
    module.SetRect(VIEW_PANEL, RECT{1, 2, 3, 4});
    EXPECT_EQ(module.GetRect(VIEW_PANEL), (RECT{1, 2, 3, 4}));
    EXPECT_EQ(log.Count(kNotifyRectChanged), 1);
}

// The first direction is that of the user plug, the second that of the feature plug made with it.
// The default name follows the first: DR_IN gives "Input", DR_OUT gives "Output".
TEST(SmallModules, ControlPlugsAddsUserPlugsWithTheirFeaturePlugs) {
    Patch patch;
    auto* module = static_cast<CControlPlugs*>(patch.Add("Control Plugs"));
    ASSERT_NE(dynamic_cast<CControlPlugs*>(module), nullptr);
    patch.document.soundRunning = true;
    module->AddUserPlug(DR_IN, DR_OUT, DT_FLOAT, "");
    module->AddUserPlug(DR_OUT, DR_IN, DT_TEXT, "wav");
    // Each added plug stops the sound and starts it again, so two calls give 2 and 2. StartSound
    // sets soundRunning once more, which lets the second call count as well.
    EXPECT_EQ(patch.document.stops, 2);
    EXPECT_EQ(patch.document.starts, 2);
    module->AddUserPlug(DR_IN, DR_OUT, DT_AUDIO, "");
    ASSERT_EQ(module->CountUserPlugs(), 3);

    CPlugControled* audio = module->GetUserPlug(2);
    EXPECT_EQ(audio->GetName(), "Input");
    // The value on show is formatted to three decimals, while the stored text stays "0".
    EXPECT_EQ(audio->GetPlugValueText(), "0.000");
    EXPECT_EQ(audio->GetStoredValueText(), "0");
    EXPECT_EQ(audio->GetDatatype(), DT_AUDIO);
    EXPECT_EQ(module->GetUserPlug(1)->GetName(), "Output");
    EXPECT_EQ(module->GetUserPlug(1)->GetStoredValueText(), "");
    CPlugFeature* feature = nullptr;
    // User plugs and feature plugs share one list, so the cast picks out the feature plugs, and
    // feature index 2 picks the partner of user plug 2.
    for (POSITION p = module->GetPlugList().GetHeadPosition(); p;) {
        auto* f = dynamic_cast<CPlugFeature*>(module->GetPlugList().GetNext(p));
        if (f && f->GetFeatureIndex() == 2) feature = f;
    }
    ASSERT_NE(feature, nullptr);
    // The feature side of an audio plug is a float, while the user plug itself keeps DT_AUDIO.
    EXPECT_EQ(feature->GetDatatype(), DT_FLOAT);
    EXPECT_EQ(feature->GetName(), "Input");
    EXPECT_EQ(feature->GetDirection(), DR_OUT);
    // Both plugs point at the same variable, so a value arriving on one side is what the other
    // side reads.
    EXPECT_EQ(feature->GetFeature(), audio->GetBoundVariable());

    feature_info info;
    ASSERT_TRUE(module->GetFeatureInfo(1, info));
    EXPECT_EQ(info.name, "Output");
    EXPECT_EQ(info.feature, module->GetUserPlug(1)->GetBoundVariable());
    EXPECT_FALSE(module->GetFeatureInfo(3, info));
}

TEST(SmallModules, ControlPlugsTakesValuesFromItsTwin) {
    Patch patch;
    auto* module = static_cast<CControlPlugs*>(patch.Add("Control Plugs"));
    module->AddUserPlug(DR_OUT, DR_IN, DT_FLOAT, "");
    module->AddUserPlug(DR_OUT, DR_IN, DT_TEXT, "");
    // Finds a plug's position in the whole plug list, feature plugs included. The twin's reports
    // use this number, which need not equal the index given to GetUserPlug.
    auto indexOf = [module](CPlug2* plug) {
        int i = 0;
        for (POSITION p = module->GetPlugList().GetHeadPosition(); p; ++i)
            if (module->GetPlugList().GetNext(p) == plug) return i;
        return -1;
    };
    const int floatIndex = indexOf(module->GetUserPlug(0));
    const int textIndex = indexOf(module->GetUserPlug(1));

    // The twin's report list and the "updt" reader, as the engine gives them.
    struct Reports {
        int32_t plugIndex;
        bool changed;
        float average;
    };
    static std::vector<Reports> reports;
    // The first entry is marked as changed and has to be taken over; the second names the same
    // plug with 9.0 but is unchanged. If the flag were ignored, the plug would end at 9.0 and not
    // at 3.5.
    reports = {{floatIndex, true, 3.5f}, {floatIndex, false, 9.0f}};
    static int cleared = 0;
    cleared = 0;
    ControlPlugsTwinServices services;
    services.reportCount = [](ug_base*) { return int32_t(reports.size()); };
    services.report = [](ug_base*, int32_t i, bool* changed, int32_t* plug, float* average) {
        *changed = reports[size_t(i)].changed;
        *plug = reports[size_t(i)].plugIndex;
        *average = reports[size_t(i)].average;
        return true;
    };
    services.clearChanged = [](ug_base*, int32_t) { ++cleared; };
    // Carries textIndex into the reader below, because a lambda without captures cannot see the
    // local.
    static int32_t updateIndex = 0;
    updateIndex = textIndex;
    services.readUpdate = [](my_input_stream*, int32_t* plug, CString* text) {
        *plug = updateIndex;
        *text = "new.wav";
        return true;
    };
    SetControlPlugsTwinServices(services);

    alignas(8) static char fakeTwin[8];
    module->SetUg(reinterpret_cast<ug_base*>(fakeTwin));
    module->Refresh();
    // Unlinks the false twin before the module is destroyed with the patch.
    module->SetUg(nullptr);
    auto* number = dynamic_cast<variable_base<float, MetaData_float>*>(module->GetUserPlug(0)->GetBoundVariable());
    ASSERT_NE(number, nullptr);
    EXPECT_FLOAT_EQ(number->GetValue(), 3.5f);
    // One call for two reports: the changed flag is cleared just for the report that was taken
    // over.
    EXPECT_EQ(cleared, 1);

    // The bytes 75 70 64 74 are the letters of "updt". The message brings a plug position and a
    // text, here the text plug and "new.wav".
    module->OnUiMessage(0x75706474u, reinterpret_cast<my_input_stream*>(fakeTwin));
    auto* text = dynamic_cast<variable_base<CString, MetaData_filename>*>(module->GetUserPlug(1)->GetBoundVariable());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), "new.wav");
    // Puts default services back, since they are shared by all modules of this class and the
    // functions set here refer to this test's data.
    SetControlPlugsTwinServices(ControlPlugsTwinServices());
}

}  // namespace
}  // namespace d3test
