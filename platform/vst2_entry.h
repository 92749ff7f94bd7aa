// The exported entry of a VST 2 plug-in. Hosts look up "VSTPluginMain"
// (the 2.4 name) and, failing that, "main" (older hosts and plug-ins), so a
// plug-in exports both and nothing else.
//
// In one source file of the plug-in, at namespace scope:
//
//     AEffect* CreateMyEffect(audioMasterCallback host);  // null: no instance
//     WQ_VST2_PLUGIN_ENTRY(CreateMyEffect)
//
// C++ does not allow a global `main` that returns a pointer, so the second
// entry is defined under another name and given the symbol name "main" with
// an assembler label. Both carry default visibility; everything else in the
// plug-in is hidden. Link the shared object with wq_vst2_plugin (CMake): its
// version script keeps the two entries as the only exported symbols (hidden
// visibility alone leaves the standard library's template instances
// exported) and binds the plug-in's own symbols inside it.
//
// The entries run on the host's user-interface thread; the host callback may
// be called with a null AEffect while they run.
#pragma once

#include "platform/vst2.h"

#if defined(_WIN32)
// The DLL's exports come from its .def file (platform/vst2_exports.def),
// which also exports "main" as another name of VSTPluginMain: an assembler
// label does not export on 32-bit PE.
#define WQ_VST2_ENTRY_EXPORT extern "C" __attribute__((used))

#define WQ_VST2_PLUGIN_ENTRY(createFunction) \
    WQ_VST2_ENTRY_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host) { return createFunction(host); }
#else
#define WQ_VST2_ENTRY_EXPORT extern "C" __attribute__((visibility("default"), used))

#define WQ_VST2_PLUGIN_ENTRY(createFunction)                                                          \
    WQ_VST2_ENTRY_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) { return createFunction(host); } \
    WQ_VST2_ENTRY_EXPORT AEffect* WqVst2LegacyMain(audioMasterCallback host) __asm__("main");        \
    WQ_VST2_ENTRY_EXPORT AEffect* WqVst2LegacyMain(audioMasterCallback host) { return createFunction(host); }
#endif
