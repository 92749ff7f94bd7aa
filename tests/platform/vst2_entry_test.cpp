// The plug-in entry pattern seen from outside: a fixture shared object built
// like a real plug-in exports exactly "VSTPluginMain" and "main", and a host
// that loads it reaches a working effect through either of them.
#include "platform/dynamic_library.h"
#include "platform/resource.h"
#include "platform/vst2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What the callback answers and what it has seen. Tests change the version to play a host that
// refuses, and read the counter to learn how often a plug-in called before it had an effect to
// pass.
struct EntryHost {
    intptr_t version = 2400;
    int nullEffectCalls = 0;
};
// The callback gets no pointer of the host's own, so it reaches the running test's host through
// this global. Vst2LoadTest sets it before each test and clears it afterwards.
EntryHost* g_entryHost = nullptr;

intptr_t EntryHostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    // Without a running test the answer is 0, the same as for an opcode the host doesn't know.
    if (!g_entryHost) return 0;
    if (!effect) ++g_entryHost->nullEffectCalls;
    return opcode == audioMasterVersion ? g_entryHost->version : 0;
}

// Reads the low byte first. The casts come before the shifts so that a high top byte isn't shifted
// into a sign bit. Neither reader checks its range; callers do that first.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct Export {
    std::string name;
    int type;  // STT_FUNC is 2
    // Orders by name alone, so a set holds one entry per name and lists them in byte order.
    bool operator<(const Export& o) const { return name < o.name; }
};

#if defined(_WIN32)
// The names a 32-bit PE file exports (its export directory), read from the
// file's bytes; a DLL exports only functions here.
std::set<Export> DefinedDynamicSymbols(const std::string& path) {
    std::set<Export> out;
    std::ifstream in(path, std::ios::binary);
    const Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compares n with the room left after offset instead of adding the two, since the sum could
    // wrap with values taken from the file.
    auto at = [&](size_t offset, size_t n) { return offset <= f.size() && n <= f.size() - offset; };
    if (!at(0x3C, 4)) {
        ADD_FAILURE() << path << " is no PE file";
        return out;
    }
    // The DOS header keeps the position of the PE signature at 0x3C. The 24 bytes checked next are
    // the signature (4) and the file header (20).
    const size_t pe = Le32(f.data() + 0x3C);
    if (!at(pe, 24) || std::memcmp(f.data() + pe, "PE\0\0", 4) != 0) {
        ADD_FAILURE() << path << " is no PE file";
        return out;
    }
    const size_t sections = Le16(f.data() + pe + 6), optionalSize = Le16(f.data() + pe + 20);
    const size_t optional = pe + 24, table = optional + optionalSize;
    // 0x10B marks the 32-bit optional header. Its first 96 bytes precede the data directories, and
    // the first 8-byte entry there, the exports, brings the total to 104. Section headers take 40
    // bytes each.
    if (!at(optional, 104) || Le16(f.data() + optional) != 0x10B || !at(table, sections * 40)) {
        ADD_FAILURE() << path << " is no 32-bit PE file";
        return out;
    }
    // An address of the loaded image as an offset in the file.
    auto fileOffset = [&](uint32_t rva) -> size_t {
        for (size_t i = 0; i < sections; ++i) {
            const uint8_t* h = f.data() + table + i * 40;
            const uint32_t va = Le32(h + 12), rawSize = Le32(h + 16), raw = Le32(h + 20);
            // Once rva >= va is known the difference can't wrap. With a section loaded at 0x1000
            // and stored at 0x400, address 0x1234 becomes 0x400 + 0x234 = 0x634.
            if (rva >= va && rva - va < rawSize) return raw + (rva - va);
        }
        // No section stores this address in the file; callers take SIZE_MAX as not found.
        return SIZE_MAX;
    };
    const uint32_t exportRva = Le32(f.data() + optional + 96);
    const size_t dir = exportRva ? fileOffset(exportRva) : SIZE_MAX;
    if (dir == SIZE_MAX || !at(dir, 40)) return out;  // exports nothing
    const uint32_t count = Le32(f.data() + dir + 24);
    const size_t names = fileOffset(Le32(f.data() + dir + 32));
    // The count comes from the file, so each entry of the name list is checked before it is read.
    for (uint32_t i = 0; i < count && names != SIZE_MAX && at(names + 4 * size_t(i), 4); ++i) {
        // The list holds addresses, not texts, so each one needs translating as well.
        const size_t name = fileOffset(Le32(f.data() + names + 4 * size_t(i)));
        if (name == SIZE_MAX || !at(name, 1)) continue;
        const char* text = reinterpret_cast<const char*>(f.data() + name);
        // The search for the terminator stops at the end of the file. Type 2 is filled in so that
        // the test can expect functions on either platform.
        out.insert({std::string(text, ::strnlen(text, f.size() - name)), 2});
    }
    return out;
}
#else
// The defined global and weak symbols of an ELF64 object's dynamic symbol
// table, read with the resource reader's section lookup.
std::set<Export> DefinedDynamicSymbols(const std::string& path) {
    std::set<Export> out;
    const auto symbols = ReadElfSection(path, ".dynsym");
    const auto names = ReadElfSection(path, ".dynstr");
    if (!symbols || !names) {
        ADD_FAILURE() << path << " has no dynamic symbol table";
        return out;
    }
    constexpr size_t kSymBytes = 24;  // st_name u32, st_info u8, st_other u8, st_shndx u16, st_value, st_size
    // Stops before an incomplete entry at the end of the table.
    for (size_t at = 0; at + kSymBytes <= symbols->size(); at += kSymBytes) {
        const uint8_t* s = symbols->data() + at;
        const uint32_t name = Le32(s);
        // One byte holds both: 0x12 is binding 1 (global) and type 2 (function). Binding 2 is
        // weak.
        const int binding = s[4] >> 4, type = s[4] & 0xF;
        const uint16_t section = Le16(s + 6);
        if (section == 0 || (binding != 1 && binding != 2)) continue;  // undefined, or local
        if (name >= names->size()) {
            ADD_FAILURE() << "symbol name out of the table";
            continue;
        }
        // The name ends at its terminator or, failing that, at the end of the string table.
        out.insert({std::string(reinterpret_cast<const char*>(names->data()) + name,
                                ::strnlen(reinterpret_cast<const char*>(names->data()) + name, names->size() - name)),
                    type});
    }
    return out;
}

#endif

TEST(Vst2EntryTest, PluginExportsExactlyTheTwoEntries) {
    std::vector<std::string> objects = {WQ_VST2_FIXTURE};
#ifdef WQ_VST2_FIXTURE_WITH_RESOURCE
    objects.push_back(WQ_VST2_FIXTURE_WITH_RESOURCE);  // adding the section keeps them
#endif
#ifdef WQ_PRODUCT_PLUGIN
    objects.push_back(WQ_PRODUCT_PLUGIN);  // the plug-in itself
#endif
    for (const std::string& path : objects) {
        SCOPED_TRACE(path);
        const std::set<Export> exports = DefinedDynamicSymbols(path);
        std::vector<std::string> names;
        for (const Export& e : exports) {
            names.push_back(e.name);
            EXPECT_EQ(e.type, 2) << e.name << " is not a function";
        }
        // Comparing the whole list catches a missing name as well as an extra one. The set sorts
        // by byte value, so the capital V comes before the small m.
        EXPECT_EQ(names, (std::vector<std::string>{"VSTPluginMain", "main"}));
    }
}

class Vst2LoadTest : public ::testing::Test {
protected:
    void SetUp() override { g_entryHost = &host; }
    void TearDown() override { g_entryHost = nullptr; }

    static intptr_t Call(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    static std::string EffectName(AEffect* e) {
        // Zeroed, so the result is an empty string if the plug-in writes nothing.
        char name[256] = {};
        Call(e, effGetEffectName, 0, 0, name);
        return name;
    }
    static Bytes Chunk(AEffect* e) {
        void* data = nullptr;
        // The plug-in returns the size and sets the pointer to its data; the bytes are copied
        // here, so callers don't depend on how long that memory lasts.
        const intptr_t size = Call(e, effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) return {};
        return Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }

    // Each test gets a new fixture object, so a changed version or count doesn't reach the next
    // one.
    EntryHost host;
};

TEST_F(Vst2LoadTest, EitherEntryCreatesAWorkingEffect) {
    // Held until the test ends, because the entry pointers and the effects' functions lie inside
    // the loaded module.
    auto library = SystemLibraryLoader().Load(WQ_VST2_FIXTURE);
    ASSERT_NE(library, nullptr);
    for (const char* entryName : {"VSTPluginMain", "main"}) {
        SCOPED_TRACE(entryName);
        auto entry = reinterpret_cast<VstPluginMainProc>(library->Symbol(entryName));
        ASSERT_NE(entry, nullptr);

        // Starts afresh for each entry, so the expected 2 is one call for each of the two effects.
        host.nullEffectCalls = 0;
        AEffect* first = entry(EntryHostCallback);
        AEffect* second = entry(EntryHostCallback);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(host.nullEffectCalls, 2);  // the version question comes before a record exists
        EXPECT_EQ(first->magic, kEffectMagic);
        EXPECT_EQ(first->uniqueID, VstFourCharCode("WqRp"));
        EXPECT_EQ(first->numOutputs, 1);
        EXPECT_EQ(first->flags, effFlagsCanReplacing | effFlagsProgramChunks);
        // This fixture has no resource section, which shows in both the name and the empty chunk;
        // the other fixture gives the opposite.
        EXPECT_EQ(EffectName(first), "without resource");
        EXPECT_TRUE(Chunk(first).empty());

        Call(first, effOpen);
        Call(first, effSetSampleRate);
        Call(first, effMainsChanged, 0, 1);
        float out[8] = {};
        // One output was reported above, so one channel pointer is enough.
        float* outs[] = {out};
        first->processReplacing(first, nullptr, outs, 8);
        // 0.25 has an exact float value, so comparing for equality is sound.
        for (float v : out) EXPECT_EQ(v, 0.25f);
        Call(first, effMainsChanged, 0, 0);
        Call(first, effClose);
        Call(second, effClose);
    }

    // A host that answers 0 to the version question gets no plug-in.
    host.version = 0;
    auto entry = reinterpret_cast<VstPluginMainProc>(library->Symbol("main"));
    EXPECT_EQ(entry(EntryHostCallback), nullptr);
    EXPECT_EQ(library->Symbol("CreateResourceProbe"), nullptr);  // nothing else is visible
}

#ifdef WQ_VST2_FIXTURE_WITH_RESOURCE
TEST_F(Vst2LoadTest, LoadedPluginFindsItsOwnResource) {
    std::ifstream in(WQ_RESOURCE_PAYLOAD, std::ios::binary);
    const Bytes payload((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto library = SystemLibraryLoader().Load(WQ_VST2_FIXTURE_WITH_RESOURCE);
    ASSERT_NE(library, nullptr);
    auto entry = reinterpret_cast<VstPluginMainProc>(library->Symbol("VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect* e = entry(EntryHostCallback);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(EffectName(e), "with resource");
    // The payload is in the plug-in's file and not in the test program, so the plug-in must have
    // looked in its own module.
    EXPECT_EQ(Chunk(e), payload);
    Call(e, effClose);
}
#endif

}  // namespace
