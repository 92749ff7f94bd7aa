/*
 * Translates patch options into document fields, adds a record for each embedded file, attaches
 * the given root and returns the written bytes. The fields point to records in the caller's arena,
 * which must outlive the call.
 */
#include "tests/support/plugin_document.h"

namespace pluginpatches {

std::vector<uint8_t> WritePluginDocument(docwriter::WriterArena& arena, const PatchOptions& options,
                                         const CObject* root) {
    docwriter::DocumentFields d;
    d.uniqueIdText = options.uniqueId;
    d.flagWord = options.flagWord;
    d.canMono = options.canMono;
    d.programCount = options.programCount;
    d.panelWidth = options.panelWidth;
    d.panelHeight = options.panelHeight;
    d.vendorText = options.vendor;
    for (const EmbeddedFileSpec& spec : options.embeddedFiles) {
        auto* file = arena.Make<docwriter::WEmbeddedFile>();
        file->name = spec.name;
        file->data = spec.bytes;
        // Stored apart from the data, so the size field comes from the spec and is not computed
        // here from the bytes.
        file->sizeField = spec.sizeField;
        d.embeddedFiles.push_back(file);
    }
    d.root = root;
    return docwriter::WriteDocument(d);
}

}  // namespace pluginpatches
