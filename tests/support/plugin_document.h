// The document record of plugin_patches.h's documents: what the host sees
// (unique id, flags, programs, panel size, vendor) and the embedded files,
// taken from the patch options, around a written root container.
#pragma once

#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/plugin_patches.h"

#include <cstdint>
#include <vector>

namespace pluginpatches {

// The bytes of the whole document; the embedded files are made in `arena`.
std::vector<uint8_t> WritePluginDocument(docwriter::WriterArena& arena, const PatchOptions& options,
                                         const CObject* root);

}  // namespace pluginpatches
