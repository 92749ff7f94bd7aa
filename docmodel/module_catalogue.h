// The catalogue of every module type the program knows, and its
// registration. Nothing registers itself by static initialisation: the
// process's module database registers the built-in table when it is made
// and then RegisterCatalogue in catalogue order (GetModuleDatabase).
//
// Each row names its document and DSP factories. A row whose document
// factory is null takes the default document factory (the generic module
// object); a null DSP factory means the type has no DSP side. Rows whose
// classes are not built yet carry null factories with the class named in a
// comment beside them.
#pragma once

#include "docmodel/interface_object.h"

#include <cstdint>

class ModuleDatabase;

// A record of the built-in table of old module types. The table index is the
// type's legacy number; index 0 and 10 have empty ids and index 45 holds the
// end marker "***".
struct BuiltInModuleEntry {
    const char* id;
    const char* groupText;
    int32_t nameStringId;
    int32_t groupStringId;
    DocumentFactory documentFactory;
    DspFactory dspFactory;
    int32_t flags;
    const char* unusedText;
};

// The 46 records of the built-in table.
const BuiltInModuleEntry* GetBuiltInModuleTable();
int GetBuiltInModuleCount();
// The id that ends the built-in table's registration.
inline constexpr const char* kBuiltInTableEnd = "***";

// Installs the process-wide hooks of module_info.h (DSP plug describer,
// default document factories, module-library hooks). Runs once, before the
// process's database is made.
void InstallModuleHooks();

// The static and record registrations, in catalogue order.
void RegisterCatalogue(ModuleDatabase& database);
