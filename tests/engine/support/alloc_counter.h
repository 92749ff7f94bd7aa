// Counting replacements of the global allocation functions for the engine
// test binary: tests open a window (AllocationWindow) and read how many
// allocations happened inside it on the calling thread.
#pragma once

#include <cstdint>

namespace alloc_counter {

// Allocations made by the calling thread while its window is open.
int64_t Count();

// Opens a counting window on the calling thread for its lifetime.
class AllocationWindow {
public:
    AllocationWindow();
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;
    // Allocations since the window opened.
    int64_t Allocations() const;

private:
    int64_t start_;
};

}  // namespace alloc_counter
