// Writes the seed corpus of a fuzz target:
//   archive   the golden fixtures, each behind a mode byte that reads the
//             rest as objects
//   document  whole patch documents: the document writer's fixtures, the
//             patch-parameter modules and the MIDI Automator under their
//             own classes, and the plug-in tests' synth patch
//   chunk     state chunks in every format the chunk reader takes, each
//             behind a mode byte (bit 0: a single program; bits 1 to 7:
//             the current program)
//   legacy_graphics  containers of old documents holding legacy panel
//             boxes and wires, and bare legacy objects, each behind the
//             byte that picks the document version
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_param_modules.h"
#include "tests/support/doc_writer_patch.h"
#include "tests/support/doc_writer_skins.h"
#include "tests/support/plugin_patches.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Write(const std::string& dir, const std::string& name, uint8_t mode, const Bytes& body) {
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(mode, f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
}

void WriteBytes(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void WriteDocumentSeeds(const std::string& dir) {
    for (const auto& [name, bytes] : docwriter::DocumentFixtures()) WriteBytes(dir, name, bytes);
    WriteBytes(dir, "param_modules", docwriter::WriteParamModulesDocument(docwriter::AllParamModuleSpecs()));
    WriteBytes(dir, "synth_patch", pluginpatches::SynthPatch());
}

// The chunk fuzz target's patch memory: listed parameters "A", "B", "C"
// with ids 11, 12, 13 and patch parameters of the types enum, text, bool,
// float and int under the handles 0 to 4.
docwriter::ChunkFields ChunkOf(uint32_t format, int32_t first, int32_t last) {
    using namespace docwriter;
    ChunkFields c;
    c.format = format;
    const size_t programs = size_t(last - first + 1);
    if (format == 0x000D00FAu)
        c.parameterNames = {"A", "B", "C"};
    else
        c.ids = {11, 12, 13};
    c.programNames = DefaultProgramNames(first, last);
    c.programNames[0] = "First";
    c.valueTexts.assign(3, std::vector<std::string>(programs, "v"));
    if (format == 0x000D00CBu) {
        c.handles = {0, 1, 2, 3, 4};
        c.blocks = {PatchValues::Repeat(0, 1, programs), PatchValues::RepeatText("text", programs),
                    PatchValues::Repeat(4, 1, programs), PatchValues::Repeat(6, 0.25, programs),
                    PatchValues::Repeat(8, 42, programs)};
    }
    return c;
}

void WriteChunkSeed(const std::string& dir, const std::string& name, uint8_t mode, const docwriter::ChunkFields& c) {
    std::vector<uint8_t> bytes{mode};
    const std::vector<uint8_t> chunk = docwriter::WriteChunk(c);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    WriteBytes(dir, name, bytes);
}

void WriteChunkSeeds(const std::string& dir) {
    WriteChunkSeed(dir, "bank_cb", 0x00, ChunkOf(0x000D00CBu, 0, 127));
    WriteChunkSeed(dir, "program_cb", 0x01 | (5 << 1), ChunkOf(0x000D00CBu, 5, 5));
    WriteChunkSeed(dir, "bank_ca", 0x00, ChunkOf(0x000D00CAu, 0, 127));
    WriteChunkSeed(dir, "program_ba", 0x01, ChunkOf(0x000D00BAu, 0, 0));
    WriteChunkSeed(dir, "bank_fa", 0x00, ChunkOf(0x000D00FAu, 0, 127));
    docwriter::ChunkFields unmatched = ChunkOf(0x000D00CAu, 0, 0);
    unmatched.ids = {99, 12, 98};
    WriteChunkSeed(dir, "program_unmatched", 0x01, unmatched);
    docwriter::ChunkFields unknown;
    unknown.format = 0x12345678u;
    WriteChunkSeed(dir, "unknown_format", 0x00, unknown);
}

}  // namespace

int WriteImageSeeds(const std::string& dir);  // image_seeds.cpp
int WriteSoundFontSeeds(const std::string& dir);  // soundfont_seeds.cpp
int WriteLegacyGraphicsSeeds(const std::string& dir);  // below
int WriteMidiFileSeeds(const std::string& dir);  // midi_file_seeds.cpp

// The skin text target: a description (mode byte 0) or a "global.txt"
// (mode byte 1), with Windows and Unix line ends.
int WriteSkinTextSeeds(const std::string& dir) {
    const std::string description =
        "; knob\r\ntype knob\r\nframe_size 40 40\r\npadding 1,2,3,4\r\nhandle_rect 0 0 10 10\r\n"
        "handle_range 3 90\r\norientation vertical\r\nsegment_count 12\r\ntransparent_pixel 0 0\r\n";
    const std::string global =
        "; fonts\r\nFONT_CATEGORY control_label\r\n  font-family 'Not Here' \"Arial\"\r\n  font-size 12;\r\n"
        "  font-color #FF0000\r\n  background-color 255\r\n  text-align center\r\n  font-weight 600\r\n"
        "FONT_CATEGORY \"heading 1\"\nfont-style italic\ntext-decoration underline\n";
    Write(dir, "description", 0x00, Bytes().raw(description));
    Write(dir, "global", 0x01, Bytes().raw(global));
    // Stored skins: a current document's (version index 11) and an old raw
    // record's (index 3, version 94960).
    using namespace docwriter;
    WSkinImage png;
    png.name = "knob";
    png.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.frameSize = SIZE{4, 4};
    WSkinImage raw;
    raw.name = "background";
    raw.width = raw.height = 2;
    raw.words = {0, 1, 2, 0xFF000000u};
    WSkinFont font;
    font.category = "control_label";
    struct Seed {
        const char* name;
        uint8_t versionIndex;
        int32_t version;
        const CObject* image;
    };
    const Seed seeds[] = {{"stored_current", 11, 95710, &png}, {"stored_raw", 3, 94960, &raw}};
    for (const Seed& seed : seeds) {
        ArchiveWriter w;
        png.version = raw.version = font.version = seed.version;
        WriteStoredSkins(w.ar(), seed.version, {{"mine", {seed.image}, {&font}}});
        w.ar().Flush();
        Bytes b;
        b.u8(seed.versionIndex).raw(std::string_view(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size()));
        Write(dir, seed.name, 0x02, b);
    }
    return 0;
}

int main(int argc, char** argv) {
    // make_fuzz_seeds TARGET DIR: the seeds of one fuzz target.
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds TARGET DIR\n");
        return 2;
    }
    std::string target = argv[1], dir = argv[2];
    if (target == "document") {
        WriteDocumentSeeds(dir);
        return 0;
    }
    if (target == "chunk") {
        WriteChunkSeeds(dir);
        return 0;
    }
    if (target == "image") return WriteImageSeeds(dir);
    if (target == "soundfont") return WriteSoundFontSeeds(dir);
    if (target == "legacy_graphics") return WriteLegacyGraphicsSeeds(dir);
    if (target == "midi_file") return WriteMidiFileSeeds(dir);
    if (target == "skin_text") return WriteSkinTextSeeds(dir);
    if (target != "archive") return 0;
    Write(dir, "worked_example", 0x00, WorkedExampleBytes());
    Write(dir, "worked_example_as_root", 0xFF, WorkedExampleBytes());
    Write(dir, "holder_cycle", 0x00, Bytes().classRecord(0, "CHolder").u16(3).classRecord(1, "CKid").u32(1).u16(2).u16(4));
    Write(dir, "versioned", 0x00, Bytes().classRecord(1, "CVersioned").i32(5).u16(0x8001).i32(6));
    Write(dir, "strings", 0x55, Bytes{0x03, 'a', 'b', 'c', 0xFF, 0xFE, 0xFF, 0x01, 'x', 0, 0xFF, 0x2C, 0x01}.fill(300, 'y'));
    Write(dir, "string_array", 0xAA, Bytes{0x02, 0x00, 0x01, 'a', 0x00});
    Write(dir, "big_tags", 0x00,
          Bytes().classRecord(0, "CHolder").u16(2).classRecord(1, "CKid").u32(0).u16(0x7FFF).u32(0x80000003).u32(1));
    return 0;
}

// The legacy graphics target's first byte indexes its version table
// {1, 7, 8, 9, 10, 35, 36, 44, 45}.
int WriteLegacyGraphicsSeeds(const std::string& dir) {
    using namespace docwriter;
    struct Seed {
        const char* name;
        uint8_t versionIndex;
        int32_t version;
        bool inOldList;
    };
    const Seed seeds[] = {{"v7_old_list", 1, 7, true}, {"v8_old_list", 2, 8, true}, {"v9_old_list", 3, 9, true},
                          {"v44_children", 7, 44, false}};
    for (const Seed& s : seeds) {
        WriterArena arena;
        auto container = [&](const char* title) {
            WContainer* c = arena.Make<WContainer>();
            // "Container" by its legacy number: in the CDocOb part from
            // version 8, after the title before.
            c->c.m.docOb.typeId = "Container";
            c->c.m.docOb.legacyNumber = 3;
            c->c.m.legacyType = 3;
            c->c.m.title = title;
            return c;
        };
        WContainer* root = container("Root");
        WContainer* a = container("A");
        WContainer* b = container("B");
        WPlug* out = arena.Make<WPlug>(PlugKind::Plug2);
        WPlug* in = arena.Make<WPlug>(PlugKind::Plug2);
        a->c.m.plugs = {out};
        b->c.m.plugs = {in};
        WLegacyLine* line = arena.Make<WLegacyLine>();
        line->g.field = 5;
        line->g.oldParent = root;
        line->g.rect = RECT{1, 2, 3, 4};
        line->from = out;
        line->to = in;
        WLegacyPanelBox* box = arena.Make<WLegacyPanelBox>();
        box->g.field = 6;
        box->g.oldParent = root;
        box->g.rect = RECT{10, 20, 110, 220};
        box->caption = "Filters";
        if (s.inOldList)
            root->c.oldObjects = {a, b, line, box};
        else
            root->c.children = {a, b, line};
        std::vector<uint8_t> bytes{s.versionIndex};
        const std::vector<uint8_t> body = WriteRoot(*root, s.version);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteBytes(dir, s.name, bytes);
    }
    for (uint8_t index : {1, 3}) {
        WriterArena arena;
        WLegacyPanelBox* box = arena.Make<WLegacyPanelBox>();
        box->g.field = 9;
        box->g.rect = RECT{-1, -2, 30, 40};
        box->caption = index == 1 ? "" : "Box";
        std::vector<uint8_t> bytes{index};
        const std::vector<uint8_t> body = WriteRoot(*box, index == 1 ? 7 : 9);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteBytes(dir, index == 1 ? "bare_box_v7" : "bare_box_v9", bytes);
    }
    WriterArena arena;
    WGraphicObject* graphic = arena.Make<WGraphicObject>();
    graphic->g.field = 1;
    graphic->g.rect = RECT{0, 0, 8, 8};
    std::vector<uint8_t> bytes{2};
    const std::vector<uint8_t> body = WriteRoot(*graphic, 8);
    bytes.insert(bytes.end(), body.begin(), body.end());
    WriteBytes(dir, "bare_graphic_v8", bytes);
    return 0;
}
