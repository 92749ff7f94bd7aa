/*
 * Turns a mangled C++ type name into readable text, falling back to the input, or to an empty
 * string for null.
 */
#include "platform/demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string DemangleTypeName(const char* mangled) {
    if (mangled == nullptr) return std::string();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to be released with free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status != 0 || !text) return std::string(mangled);
    return std::string(text.get());
}
