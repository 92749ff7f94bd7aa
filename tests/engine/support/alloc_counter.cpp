/*
 * Replaces the global operator new and delete so that allocations are counted per thread while a
 * window is open on that thread. The new forms here go through one of two allocators, which bump
 * the thread's counter before asking the C runtime for memory, and the delete forms release
 * through the matching free. Opening a window does not reset the counter: it remembers the value
 * at its start and reports the difference, so windows can nest.
 */
#include "tests/engine/support/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int64_t t_count = 0;
// Number of open windows on this thread, so a window must be destroyed on the thread that created
// it.
thread_local int t_windows = 0;

void* Allocate(std::size_t size) {
    if (t_windows > 0) ++t_count;
    // malloc(0) may return null, which would be mistaken for exhaustion below, so an empty request
    // takes one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (t_windows > 0) ++t_count;
    const std::size_t a = static_cast<std::size_t>(alignment);
    // std::aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
    // 128.
    std::size_t rounded = (size + a - 1) / a * a;
    if (rounded == 0) rounded = a;
#if defined(_WIN32)
    void* p = _aligned_malloc(rounded, a);
#else
    void* p = std::aligned_alloc(a, rounded);
#endif
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Windows frees what _aligned_malloc gave with _aligned_free.
void FreeAligned(void* p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

namespace alloc_counter {

int64_t Count() { return t_count; }

AllocationWindow::AllocationWindow() : start_(t_count) { ++t_windows; }
AllocationWindow::~AllocationWindow() { --t_windows; }
int64_t AllocationWindow::Allocations() const { return t_count - start_; }

}  // namespace alloc_counter

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would terminate the program, so failure becomes
    // null here.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
