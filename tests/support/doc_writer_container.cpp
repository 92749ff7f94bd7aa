/*
 * Writes whole patch documents and the containers, wires, panel objects and embedded files inside
 * them, in the layout of a chosen version. WriteDocument runs the top-level fields through an
 * archive of their own; the root reached from there writes its children, each object testing the
 * version it is handed. Fields carry no tags, so the order of the writes is the format. The
 * fixtures at the end build linked objects in an arena, which has to live until the bytes are
 * written, since the objects hold plain pointers to each other.
 */
#include "tests/support/doc_writer_container.h"

#include "tests/support/archive_bytes.h"

namespace docwriter {

namespace {

void WriteText(CArchive& ar, const std::string& text) { ar.WriteStringBytes(text); }

// The whole document is one object for the core writer (which sets the
// version its nested objects write for); its Serialize writes the document
// into an archive of its own, so that the record of this object does not
// appear in the bytes.
class DocumentRecord : public CObject {
public:
    explicit DocumentRecord(const DocumentFields& d) : d_(d) {}
    const CRuntimeClass* GetRuntimeClass() const override { return WriterClass("WholeDocument", 1); }
    void Serialize(CArchive&) override {
        ArchiveWriter writer;
        WriteBody(writer.ar());
        // The inner archive ends with this call, so its bytes are copied out here for
        // WriteDocument to return.
        bytes = writer.bytes();
    }
    std::vector<uint8_t> bytes;

private:
    // Each test decides whether a field exists at all, so a wrong limit shifts everything behind
    // it. Version 9, for example, gives only the version, the path name, flagFromFile and the
    // root.
    void WriteBody(CArchive& ar) const {
        const int32_t v = d_.version;
        ar << v;
        if (v > 82) WriteObjectList(ar, d_.embeddedFiles);
        if (v > 15 && v < 49) WriteText(ar, d_.oldText3);
        // Written raw with no length in front, so the size of oldBlocks is itself part of the
        // layout.
        if (v > 20 && v < 48) ar.Write(d_.oldBlocks.data(), unsigned(d_.oldBlocks.size()));
        WriteText(ar, d_.pathName);
        if (v > 8) ar << d_.flagFromFile;
        if (v > 19 && v < 94960) ar << d_.dropped7;
        if (v > 44) ar << d_.privateCopy;
        // The inner tests follow stored order, not version order: text2, new in 62, comes before
        // flagA and text3, new in 58.
        if (v > 55) {
            WriteText(ar, d_.uniqueIdText);
            if (v > 61) WriteText(ar, d_.text2);
            if (v > 57) {
                ar << d_.flagA;
                WriteText(ar, d_.text3);
            }
            if (v > 63) ar << d_.canMono;
            if (v > 56) ar << d_.panelWidth << d_.panelHeight;
            if (v > 68) {
                ar << d_.flagWord << d_.programCount;
                if (v > 70) {
                    WriteText(ar, d_.vendorText);
                    if (v > 85) WriteText(ar, d_.text5);
                }
                // Being inside the test for versions above 68, this text exists from 69 to 94399.
                if (v < 94400) WriteText(ar, d_.text17);
                WriteText(ar, d_.productText);
            }
            ar << d_.embeddedSkins;
            // A zero count suppresses both forms of skin data, even when they are set. With a
            // non-zero count and both set, the raw bytes come before the callback's output.
            if (d_.embeddedSkins != 0 && !d_.skinBytes.empty())
                ar.Write(d_.skinBytes.data(), unsigned(d_.skinBytes.size()));
            if (d_.embeddedSkins != 0 && d_.writeSkins) d_.writeSkins(ar);
        }
        if (v > 95272) ar << d_.byte20;
        ar.WriteObject(d_.root);
        if (v > 10 && v < 16) WriteText(ar, d_.text22);
    }

    // Only a reference, so the fields must outlive the record; WriteDocument keeps both within one
    // call.
    const DocumentFields& d_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Containers

void WriteContainerFields(CArchive& ar, const ContainerFields& f, int32_t version) {
    WriteModuleFields(ar, f.m, version);
    // Up to version 9 the children list is ignored and only oldObjects is stored, so a caller has
    // to fill the list that fits the version.
    if (version <= 9) {
        WriteObjectList(ar, f.oldObjects);
    } else {
        // The manager precedes the children, so a plug it names can be written in full here and be
        // a back reference when its module follows.
        if (version > 95269) ar.WriteObject(f.patchManager);
        if (version < 95321) {
            // Any negative field falls back to the real number of children. A field of 5 with two
            // children stores 5 followed by two objects, which gives a document whose count
            // disagrees with its contents.
            ar << (f.childCountField >= 0 ? f.childCountField : int32_t(f.children.size()));
            for (const CObject* child : f.children) ar.WriteObject(child);
        } else {
            for (const CObject* child : f.children) ar.WriteObject(child);
            // The null tag replaces the count as the end of the list. Clearing terminateChildren
            // leaves the list open, so the rectangles follow directly after the last child.
            if (f.terminateChildren) ar.WriteObject(nullptr);
        }
    }
    if (version > 94950) ar << f.panelRect;
    ar << f.panelWindowRect << f.structureWindowRect;
    if (version > 27) ar << f.panelScroll << f.structureScroll;
    if (version > 8) ar << f.viewFlags;
    if (version > 47) WriteText(ar, f.skinName);
    // No version stores both forms of program data: 95269 has this name list, 95270 the patch
    // manager instead.
    if (version >= 50 && version <= 95269) {
        ar.WriteCount(f.programNames.size());
        for (const std::string& name : f.programNames) WriteText(ar, name);
        ar << f.currentProgram;
    }
    if (version > 94950) ar << f.sparePlugsHidden;
}

WContainer::WContainer() : DocWriterObject(WriterClass("CContainer", 95)) {}

void WContainer::Write(CArchive& ar, int32_t version) const { WriteContainerFields(ar, c, version); }

// ---------------------------------------------------------------------------
// Wires and legacy panel objects

WLine::WLine() : DocWriterObject(WriterClass("CLine2", 1)) {}

void WLine::Write(CArchive& ar, int32_t version) const {
    if (version > 36) WriteDocObFields(ar, l.docOb, version);
    // The first mention of a plug writes it in full, later ones only refer back to it.
    ar.WriteObject(l.from);
    ar.WriteObject(l.to);
}

void WriteGraphicObjectFields(CArchive& ar, const GraphicObjectFields& f, int32_t version) {
    if (version >= 8) ar << f.field;
    ar.WriteObject(f.oldParent);
    ar << f.rect;
}

WLegacyLine::WLegacyLine() : DocWriterObject(WriterClass("CLine", 1)) {}

void WLegacyLine::Write(CArchive& ar, int32_t version) const {
    WriteGraphicObjectFields(ar, g, version);
    ar.WriteObject(from);
    ar.WriteObject(to);
}

WLegacyPanelBox::WLegacyPanelBox() : DocWriterObject(WriterClass("CPanelBox", 1)) {}

void WLegacyPanelBox::Write(CArchive& ar, int32_t version) const {
    WriteGraphicObjectFields(ar, g, version);
    WriteText(ar, caption);
}

WGraphicObject::WGraphicObject() : DocWriterObject(WriterClass("CGraphicObject", 1)) {}

void WGraphicObject::Write(CArchive& ar, int32_t version) const { WriteGraphicObjectFields(ar, g, version); }

// ---------------------------------------------------------------------------
// Panel-structure objects

WPanelBox2::WPanelBox2() : DocWriterObject(WriterClass("CPanelBox2", 1)) {}

void WPanelBox2::Write(CArchive& ar, int32_t version) const {
    if (version > 40) WriteDocObFields(ar, docOb, version);
    WriteText(ar, title);
    ar << rect;
}

WPortal::WPortal() : DocWriterObject(WriterClass("CPortal", 1)) {}

void WPortal::Write(CArchive& ar, int32_t version) const {
    WriteDocObFields(ar, docOb, version);
    WriteText(ar, targetName);
    ar << rect;
    if (version >= 68) ar << scrollBarsMode;
}

// ---------------------------------------------------------------------------
// Small module classes

WModule2::WModule2() : DocWriterObject(WriterClass("CUG2", 1)) {}

void WModule2::Write(CArchive& ar, int32_t version) const {
    WriteModuleFields(ar, m, version);
    ar << panelRect;
}

// The ordinary module writer under another class record, so the fields keep the module layout and
// only the stored class differs.
WModule* MakeSwitch(WriterArena& arena) { return arena.Make<WModule>(WriterClass("CSwitch", 1)); }

WModule* MakeControlPlugs(WriterArena& arena) { return arena.Make<WModule>(WriterClass("CControlPlugs", 1)); }

// ---------------------------------------------------------------------------
// Embedded files

WEmbeddedFile::WEmbeddedFile() : DocWriterObject(WriterClass("imbedded_file", 1)) {}

void WEmbeddedFile::Write(CArchive& ar, int32_t) const {
    WriteText(ar, name);
    // Only -1 asks for the real size. A field of 9 with five data bytes stores 9 and then the five
    // bytes; to store -1 itself, pass 4294967295, which the cast narrows to -1.
    ar << (sizeField >= 0 || sizeField < -1 ? int32_t(sizeField) : int32_t(data.size()));
    if (!data.empty()) ar.Write(data.data(), unsigned(data.size()));
}

// ---------------------------------------------------------------------------
// Whole documents

std::vector<uint8_t> WriteDocument(const DocumentFields& document) {
    DocumentRecord record(document);
    (void)Write(record, document.version);
    return record.bytes;
}

std::vector<uint8_t> WriteRoot(const CObject& root, int32_t version) { return Write(root, version); }

// ---------------------------------------------------------------------------
// Fixtures

namespace {

WContainer* Box(WriterArena& arena, const char* title, int32_t version) {
    WContainer* c = arena.Make<WContainer>();
    c->c.m.title = title;
    c->c.m.legacyType = 3;  // "Container", for versions up to 7
    c->c.m.docOb = Typed("Container");
    if (version < 79) c->c.m.docOb.legacyNumber = 3;
    return c;
}

struct FixtureModule {
    WModule* module;
    WPlug* in;
    WPlug* out;
};

FixtureModule Module(WriterArena& arena, const char* title) {
    FixtureModule m;
    m.module = arena.Make<WModule>();
    m.module->m.docOb = Typed("VoltsToFloat");
    m.module->m.title = title;
    m.in = arena.Make<WPlug>(PlugKind::Plug2);
    // The index is the plug's place in the module type's catalogue entry, so the two stored plugs
    // can be numbers 0 and 3 with those between left out.
    m.in->f.descriptorIndex = 0;
    m.out = arena.Make<WPlug>(PlugKind::Plug2);
    m.out->f.descriptorIndex = 3;
    m.out->f.valueText = "0";
    m.module->m.plugs = {m.in, m.out};
    return m;
}

WLine* Join(WriterArena& arena, WPlug* from, WPlug* to, int32_t version) {
    WLine* wire = arena.Make<WLine>();
    wire->l.docOb = Typed("Line");
    if (version < 79) wire->l.docOb.legacyNumber = 42;
    wire->l.from = from;
    wire->l.to = to;
    // The wire is entered at both ends, and it points back at both plugs. The caller still has to
    // put it in a container's children.
    from->f.wires.push_back(wire);
    to->f.wires.push_back(wire);
    return wire;
}

}  // namespace

std::vector<uint8_t> WriteNestedPatchFixture() {
    const int32_t v = kCurrentVersion;
    WriterArena arena;
    WContainer* root = Box(arena, "Main", v);
    FixtureModule a = Module(arena, "A");
    WModule* p = arena.Make<WModule>();
    p->m.docOb = Typed("PatchMemFloatIn");
    p->m.title = "P";
    WPlug* level = arena.Make<WPlug>(PlugKind::Feature4);
    level->f.descriptorIndex = 1;
    level->f.valueText = "0.25";  // as saved: the current program's value
    level->f.name = "Level";
    level->f.direction = 0;
    level->f.datatype = 6;
    p->m.plugs = {level};
    WContainer* sub = Box(arena, "Sub", v);
    FixtureModule b = Module(arena, "B"), c = Module(arena, "C");
    sub->c.children = {b.module, c.module, Join(arena, b.out, c.in, v)};
    sub->c.panelRect = RECT{10, 10, 90, 90};
    WPlug* subIn = arena.Make<WPlug>(PlugKind::Plug2);
    sub->c.m.plugs = {subIn};
    // This wire ends at the sub-container's own plug, not at a plug inside it, so it goes into the
    // root's children.
    WLine* outer = Join(arena, a.out, subIn, v);
    WPanelBox2* group = arena.Make<WPanelBox2>();
    group->docOb = Typed("Panel Group");
    group->title = "Group A";
    root->c.children = {a.module, p, sub, group, outer};

    PatchManagerFields manager;
    manager.currentProgram = 0;
    manager.names = {{0, "Init"}, {1, "Lead"}};
    PatchParameterFields parameter;
    parameter.handle = 0;
    parameter.plugRecord = level;
    parameter.name = "Cutoff";
    parameter.values = PatchValues::Repeat(6, 0.5, 128);
    // Programs 0 and 1 differ from the 0.5 of the other 126. Program 0 is current, so its 0.25 has
    // to match the value text of the level plug.
    parameter.values.numbers[0] = 0.25;
    parameter.values.numbers[1] = 0.75;
    manager.parameters = {parameter};
    root->c.patchManager = arena.Make<WPatchManager>(manager);

    WEmbeddedFile* file = arena.Make<WEmbeddedFile>();
    file->name = "x\\filter.dll";
    file->data = {1, 2, 3, 4, 5};
    DocumentFields d;
    d.embeddedFiles = {file};
    d.uniqueIdText = "WQnp";
    d.root = root;
    return WriteDocument(d);
}

std::vector<uint8_t> WriteTwoBoxesFixture(int32_t version, bool legacyWire) {
    WriterArena arena;
    WContainer* root = Box(arena, "Main", version);
    WContainer* a = Box(arena, "A", version);
    WContainer* b = Box(arena, "B", version);
    WPlug* out = arena.Make<WPlug>(PlugKind::Plug2);
    WPlug* in = arena.Make<WPlug>(PlugKind::Plug2);
    a->c.m.plugs = {out};
    b->c.m.plugs = {in};
    std::vector<const CObject*> children{a, b};
    if (legacyWire) {
        WLegacyLine* line = arena.Make<WLegacyLine>();
        // The line names the root that holds it; this circle works because an object already in
        // the archive is only referred to.
        line->g.oldParent = root;
        line->from = out;
        line->to = in;
        children.push_back(line);
        if (version <= 9) {
            WLegacyPanelBox* box = arena.Make<WLegacyPanelBox>();
            box->g.oldParent = root;
            box->caption = "Box";
            children.push_back(box);
        }
    } else {
        children.push_back(Join(arena, out, in, version));
    }
    if (version <= 9)
        root->c.oldObjects = children;
    else
        root->c.children = children;
    // Stored only from version 50 to 95269; at other versions these names leave no trace in the
    // bytes.
    root->c.programNames = {"One", "Two"};
    DocumentFields d;
    d.version = version;
    d.root = root;
    return WriteDocument(d);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DocumentFixtures() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    out.emplace_back("nested_patch", WriteNestedPatchFixture());
    // Several neighbours straddle a layout change: 82 and 83 the embedded files, 95269 and 95270
    // the patch manager, 95320 and 95321 the null-ended child list.
    for (int32_t v : {7, 9, 20, 35, 36, 44, 45, 55, 68, 82, 83, 94810, 95269, 95270, 95320, 95321, 95710})
        out.emplace_back("two_boxes_" + std::to_string(v), WriteTwoBoxesFixture(v));
    // Of these three, only version 9 also gets the legacy panel box.
    for (int32_t v : {9, 20, 44}) out.emplace_back("legacy_wire_" + std::to_string(v), WriteTwoBoxesFixture(v, true));
    return out;
}

}  // namespace docwriter
