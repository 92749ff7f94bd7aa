/*
 * Builds a document from module and wire lists by filling a container sketch and writing it out.
 * Modules and plugs come first, and the plugs are remembered by module and index, so a wire can
 * join modules in either list order. The arena owns the objects until the bytes are returned.
 */
#include "tests/support/doc_writer_module_patch.h"

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"

#include <map>
#include <utility>

namespace docwriter {

std::vector<uint8_t> WritePlainModulesDocument(const std::vector<PlainModuleSpec>& modules,
                                               const std::vector<PlainWireSpec>& wires) {
    WriterArena arena;
    ContainerSketch main(arena, "Main");
    std::vector<std::map<int16_t, WPlug*>> plugs(modules.size());
    for (size_t i = 0; i < modules.size(); ++i) {
        const PlainModuleSpec& m = modules[i];
        WModule* module =
            main.AddModule(m.typeId.c_str(), m.title, m.className.empty() ? nullptr : m.className.c_str());
        for (size_t k = 0; k < m.plugTexts.size(); ++k) {
            const auto index = static_cast<int16_t>(k);
            plugs[i][index] = main.AddPlug(module, index, m.plugTexts[k]);
        }
    }
    for (const PlainWireSpec& w : wires) {
        // A wire naming an absent module or plug is dropped without an error; with two modules, to
        // = 2 is skipped, as is a negative plug index.
        if (w.from >= plugs.size() || w.to >= plugs.size()) continue;
        auto from = plugs[w.from].find(w.fromPlug);
        auto to = plugs[w.to].find(w.toPlug);
        if (from == plugs[w.from].end() || to == plugs[w.to].end()) continue;
        main.Wire(from->second, to->second);
    }
    main.Finish();
    DocumentFields d;
    d.uniqueIdText = "WQmp";
    d.flagWord = 0;
    d.programCount = 1;
    d.root = main.container;
    return WriteDocument(d);
}

}  // namespace docwriter
