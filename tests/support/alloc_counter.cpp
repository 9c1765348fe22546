/*
 * Replaces the program's allocation functions so that an allocation raises an atomic counter and
 * then goes to the underlying allocator. Where malloc itself is replaced, operator new is counted
 * by passing through it; under the address sanitizer malloc is left alone and operator new counts
 * for itself. A static initializer routes Bullet's allocations here too, where they raise both
 * counters and then use the Raw helpers, which do not count. Frees are not subtracted, so the
 * counters only grow and a caller compares two readings.
 */
#include "tests/support/alloc_counter.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ALLOC_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in a nested #if because a compiler without __has_feature could not parse the call, even
// after a failed defined() check.
#define ALLOC_COUNT_MALLOC 0
#endif
#endif
#ifndef ALLOC_COUNT_MALLOC
#define ALLOC_COUNT_MALLOC 1
#endif

namespace {
// Constant-initialized, so allocations made by other static initializers before main are already
// counted correctly.
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_bullet{0};
// Relaxed order still gives an exact total across threads; it just does not order other memory
// accesses.
inline void Counted() { g_count.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

#if ALLOC_COUNT_MALLOC
// glibc's own entry points: the replacements below count and forward to them.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    Counted();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Counted();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    // Every call counts as one, even if the block shrinks or stays where it is.
    Counted();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t n) {
    Counted();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    Counted();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    // Alignment must be a power of two no smaller than a pointer: 24 & 23 is 16, so 24 is refused,
    // while 16 & 15 is 0. A refused call is not counted, and `out` is left untouched on either
    // error.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1))) return EINVAL;
    Counted();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
// operator new lands in the counted malloc: it must not count a second time.
namespace {
inline void* RawAlloc(size_t n) { return __libc_malloc(n ? n : 1); }
inline void* RawAligned(size_t n, size_t al) { return __libc_memalign(al, n ? n : 1); }
inline void RawFree(void* p) { __libc_free(p); }
}  // namespace
[[gnu::noinline]] void* operator new(std::size_t n) {
    // Zero bytes are asked for as one, because operator new must return a non-null pointer.
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = aligned_alloc(static_cast<std::size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
#else
namespace {
inline void* RawAlloc(size_t n) { return std::malloc(n ? n : 1); }
// aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20 bytes at
// alignment 16 become 32.
inline void* RawAligned(size_t n, size_t al) { return std::aligned_alloc(al, (n + al - 1) / al * al); }
inline void RawFree(void* p) { std::free(p); }
}  // namespace
[[gnu::noinline]] void* operator new(std::size_t n) {
    Counted();
    if (void* p = RawAlloc(n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a) {
    Counted();
    if (void* p = RawAligned(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
#endif

// The array forms forward to the single-object forms, so they are counted once.
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// All forms of delete end in the same free, which also accepts aligned blocks, so size and
// alignment can be ignored.
[[gnu::noinline]] void operator delete(void* p) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { RawFree(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { RawFree(p); }

namespace {
// Bullet's allocator: counted once here, then taken from the allocator without counting.
void* BulletAlloc(size_t n) {
    Counted();
    g_bullet.fetch_add(1, std::memory_order_relaxed);
    return RawAlloc(n);
}
void* BulletAlignedAlloc(size_t n, int alignment) {
    Counted();
    g_bullet.fetch_add(1, std::memory_order_relaxed);
    // Raised to at least pointer size, so 4 becomes 8 on a 64-bit build. Comparing as int also
    // catches negative values before the cast.
    size_t al = alignment < static_cast<int>(sizeof(void*)) ? sizeof(void*) : static_cast<size_t>(alignment);
    return RawAligned(n, al);
}
void BulletFree(void* p) { RawFree(p); }

// Installed before main, before any Bullet object exists.
const bool g_bulletRouted = [] {
    btAlignedAllocSetCustom(BulletAlloc, BulletFree);
    btAlignedAllocSetCustomAligned(BulletAlignedAlloc, BulletFree);
    return true;
}();
}  // namespace

namespace alloc {
uint64_t Count() { return g_count.load(std::memory_order_relaxed); }
uint64_t BulletCount() { return g_bullet.load(std::memory_order_relaxed); }
// Reading g_bulletRouted also makes this false until the Bullet hooks are installed.
bool CountsMalloc() { return ALLOC_COUNT_MALLOC != 0 && g_bulletRouted; }
}  // namespace alloc
