// Test-side writer of containers, wires, panel-structure objects, the small
// module classes, embedded files, the legacy panel objects of old documents,
// and of whole patch documents (the top-level record around the root
// container), each gated by the same document versions as its loader.
//
// Like the core writer it does not use the loading classes: documents are
// built from writer objects (plain structs of the stored fields under
// test-local class records named like the real classes) and written with a
// storing archive. Nested objects written by pointer share the archive's
// numbering, so a wire, a plug or a container can be named again later as
// a back reference.
#pragma once

#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace docwriter {

// ---------------------------------------------------------------------------
// Containers

struct ContainerFields {
    ModuleFields m;  // the module part (CUG layout)
    // Up to version 9: the legacy panel objects in object-list form.
    std::vector<const CObject*> oldObjects;
    // Above 95269: the patch manager reference (null: the null tag).
    const CObject* patchManager = nullptr;
    // From version 10: the children. Below 95321 preceded by an int32 count
    // (childCountField when not -1, else the number of children); from
    // 95321 followed by a null reference.
    std::vector<const CObject*> children;
    int32_t childCountField = -1;
    bool terminateChildren = true;  // from 95321
    RECT panelRect{0, 0, 0, 0};                // above 94950
    RECT panelWindowRect{30, 30, 530, 330};
    RECT structureWindowRect{0, 0, 500, 400};
    POINT panelScroll{0, 0};                   // above 27
    POINT structureScroll{0, 0};
    int32_t viewFlags = 0;                     // above 8
    std::string skinName = "default";          // above 47
    // Versions 50 to 95269: string-array program names, int32 current.
    std::vector<std::string> programNames;
    int32_t currentProgram = 0;
    uint8_t sparePlugsHidden = 0;              // above 94950
};
void WriteContainerFields(CArchive& ar, const ContainerFields& f, int32_t version);

// Class "CContainer", schema 95.
class WContainer : public DocWriterObject {
public:
    WContainer();
    void Write(CArchive& ar, int32_t version) const override;
    ContainerFields c;
};

// ---------------------------------------------------------------------------
// Wires

struct LineFields {
    DocObFields docOb;  // above version 36
    const CObject* from = nullptr;
    const CObject* to = nullptr;
};
// Class "CLine2", schema 1.
class WLine : public DocWriterObject {
public:
    WLine();
    void Write(CArchive& ar, int32_t version) const override;
    LineFields l;
};

// The legacy window-based panel object: from version 8 an int32, the old
// parent reference, a RECT.
struct GraphicObjectFields {
    int32_t field = 0;
    const CObject* oldParent = nullptr;
    RECT rect{0, 0, 0, 0};
};
void WriteGraphicObjectFields(CArchive& ar, const GraphicObjectFields& f, int32_t version);

// Class "CLine", schema 1: the panel object, then from and to.
class WLegacyLine : public DocWriterObject {
public:
    WLegacyLine();
    void Write(CArchive& ar, int32_t version) const override;
    GraphicObjectFields g;
    const CObject* from = nullptr;
    const CObject* to = nullptr;
};

// Class "CPanelBox", schema 1: the panel object, then the caption.
class WLegacyPanelBox : public DocWriterObject {
public:
    WLegacyPanelBox();
    void Write(CArchive& ar, int32_t version) const override;
    GraphicObjectFields g;
    std::string caption;
};

// Class "CGraphicObject", schema 1.
class WGraphicObject : public DocWriterObject {
public:
    WGraphicObject();
    void Write(CArchive& ar, int32_t version) const override;
    GraphicObjectFields g;
};

// ---------------------------------------------------------------------------
// Panel-structure objects

// Class "CPanelBox2", schema 1: above version 40 the CDocOb part, the
// title, the rectangle.
class WPanelBox2 : public DocWriterObject {
public:
    WPanelBox2();
    void Write(CArchive& ar, int32_t version) const override;
    DocObFields docOb;
    std::string title;
    RECT rect{0, 0, 200, 150};
};

// Class "CPortal", schema 1: the CDocOb part, the target name, the
// rectangle, from version 68 the scroll-bar mode.
class WPortal : public DocWriterObject {
public:
    WPortal();
    void Write(CArchive& ar, int32_t version) const override;
    DocObFields docOb;
    std::string targetName;
    RECT rect{0, 0, 200, 150};
    int32_t scrollBarsMode = 0;
};

// ---------------------------------------------------------------------------
// Small module classes

// Class "CUG2", schema 1: the module, then the panel rectangle.
class WModule2 : public DocWriterObject {
public:
    WModule2();
    void Write(CArchive& ar, int32_t version) const override;
    ModuleFields m;
    RECT panelRect{0, 0, 0, 0};
};

// Modules of the classes "CSwitch" and "CControlPlugs" (schema 1).
WModule* MakeSwitch(WriterArena& arena);
WModule* MakeControlPlugs(WriterArena& arena);

// ---------------------------------------------------------------------------
// Embedded files

// Class "imbedded_file", schema 1: the name, int32 size (sizeField when
// not -1), then the bytes.
class WEmbeddedFile : public DocWriterObject {
public:
    WEmbeddedFile();
    void Write(CArchive& ar, int32_t version) const override;
    std::string name;
    std::vector<uint8_t> data;
    int64_t sizeField = -1;
};

// ---------------------------------------------------------------------------
// Whole documents

struct DocumentFields {
    int32_t version = kCurrentVersion;       // item 1, and the layout written
    std::vector<const CObject*> embeddedFiles;  // v > 82
    std::string oldText3;                    // 15 < v < 49
    std::vector<uint8_t> oldBlocks = std::vector<uint8_t>(180, 0);  // 20 < v < 48
    std::string pathName;
    int32_t flagFromFile = 0;                // v > 8
    int32_t dropped7 = 0;                    // 19 < v < 94960
    int32_t privateCopy = 0;                 // v > 44
    std::string uniqueIdText = "WQtt";       // v > 55 (items 9 to 19)
    std::string text2;                       // v > 61
    int32_t flagA = 0;                       // v > 57
    std::string text3;
    int32_t canMono = 1;                     // v > 63
    int32_t panelWidth = 400, panelHeight = 300;  // v > 56
    int32_t flagWord = 1, programCount = 128;     // v > 68
    std::string vendorText = "Vendor";       // v > 70
    std::string text5;                       // v > 85
    std::string text17;                      // 68 < v < 94400
    std::string productText;                 // v > 68
    int32_t embeddedSkins = 0;               // v > 55
    std::vector<uint8_t> skinBytes;          // written after a non-zero count
    std::function<void(CArchive&)> writeSkins;  // or this, through the document's archive
    uint8_t byte20 = 0;                      // v > 95272
    const CObject* root = nullptr;           // item 21 (null: the null tag)
    std::string text22;                      // 10 < v < 16
};
// The bytes of a whole document.
std::vector<uint8_t> WriteDocument(const DocumentFields& document);
// The bytes of a root container alone (a snapshot), written as that version.
std::vector<uint8_t> WriteRoot(const CObject& root, int32_t version = kCurrentVersion);

// ---------------------------------------------------------------------------
// Fixtures (the tests and the fuzz seeds share them). They name module types
// of the program's catalogue: "VoltsToFloat" (plug 0 an audio input, plug 3
// a float output), "PatchMemFloatIn" (plug 1 a GUI float input that is a
// patch parameter), "Container", "Panel Group" and, below version 79, the
// legacy number 3 ("Container").

// The nested patch, a current document: root "Main" with modules "A" and
// "P", a sub-container "Sub" (modules "B" and "C" joined by a wire, panel
// rectangle {10, 10, 90, 90}), a panel group "Group A" and a wire from A to
// the sub-container's plug; patch memory with programs "Init" and "Lead"
// and the float patch parameter "Cutoff" (handle 0) on P's plug, 0.25 in
// program 0, 0.75 in program 1, 0.5 elsewhere; the unique id "WQnp"; and
// the embedded file "x\filter.dll" of 5 bytes (1 to 5).
std::vector<uint8_t> WriteNestedPatchFixture();

// A document of that version whose root is a container titled "Main"
// holding two containers "A" and "B" joined by a wire (a legacy wire where
// the version stores them so, when asked).
std::vector<uint8_t> WriteTwoBoxesFixture(int32_t version, bool legacyWire = false);

// Named documents for the fuzz seeds: the fixtures above at the versions
// where layouts change.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DocumentFixtures();

}  // namespace docwriter
