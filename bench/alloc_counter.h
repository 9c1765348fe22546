/*
 * Replaces the global new and delete operators so that every call to new adds one to a shared
 * atomic counter before it asks the C heap for memory. Deletes leave the counter alone, so it only
 * grows, and a cost is the difference of two readings.
 */
#pragma once
// Counts heap allocations of the whole program. Include in exactly one file of a benchmark
// program; read AllocCount() around the code under test.
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long long> g_allocs{0};
// Relaxed order is enough: the total matters, and no other data is published through it.
inline long long AllocCount() { return g_allocs.load(std::memory_order_relaxed); }
}  // namespace bench

void* operator new(std::size_t n) {
    bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would read as out of memory here, so zero bytes become one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards without counting, so an array counts once.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    std::size_t al = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at 64 give 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// free() takes blocks from both malloc and aligned_alloc, so these overloads can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
