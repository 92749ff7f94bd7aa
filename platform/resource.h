// Resources embedded in the shared object. On this platform a resource of
// type T and id N is an ELF section named "." + T in lower case + "." + N
// (type "WQ1", id 165: ".wq1.165"), added to the linked file with objcopy
// (the CMake function wq_embed_resource). Finding and loading it means
// reading that section from the object's own file; the bytes are handed
// out exactly as they were added.
//
// The reader checks every offset and size against the file before using
// it: a truncated or corrupt file simply has no resource. Only 64-bit
// little-endian ELF files are read.
//
// User-interface thread only (reads files); the functions keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// ".wq1.165" for ("WQ1", 165).
std::string ResourceSectionName(const char* type, int32_t id);

// The bytes of the first section called `sectionName` in an ELF image in
// memory; nullopt when there is no such section with bytes in the file,
// or the image is not a sound 64-bit little-endian ELF file.
std::optional<std::vector<uint8_t>> FindElfSection(const uint8_t* image, size_t size, const std::string& sectionName);

// The same, read from a file (only the headers and the section are read).
std::optional<std::vector<uint8_t>> ReadElfSection(const std::string& path, const std::string& sectionName);

// The resource (type, id) of the shared object at `modulePath`.
std::optional<std::vector<uint8_t>> LoadModuleResource(const std::string& modulePath, const char* type, int32_t id);

// The resource (type, id) of the shared object that holds this code
// (GetOwnModulePath).
std::optional<std::vector<uint8_t>> LoadOwnResource(const char* type, int32_t id);
