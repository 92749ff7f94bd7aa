// The section name of a resource, the same on every system (the build's
// embedding step names sections alike).
#include "platform/resource.h"

std::string ResourceSectionName(const char* type, int32_t id) {
    std::string name = ".";
    for (const char* p = type; p && *p; ++p) {
        const char c = *p;
        name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return name + "." + std::to_string(id);
}
