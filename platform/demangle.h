// Readable class names from the run-time type information.
#pragma once

#include <string>

// The demangled form of a type name as std::type_info::name gives it
// ("7ug_base" -> "ug_base"); the name as given when it cannot be demangled.
// Allocates: not for the audio thread.
std::string DemangleTypeName(const char* mangled);
