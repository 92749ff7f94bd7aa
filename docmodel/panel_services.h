// The panel elements as the module registry sees them: a module type with a
// panel face of its own makes one through its visual factory and marks it.
// The panel user interface extends this class.
#pragma once

#include <cstdint>

class CVisualOb {
public:
    virtual ~CVisualOb() = default;
    // Sets (on) or clears bits of the element's flag word; true when the
    // word changed. 256 marks the own visual of a module type.
    virtual bool SetFlags(uint32_t bits, bool on) = 0;
};
