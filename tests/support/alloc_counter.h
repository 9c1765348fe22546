#pragma once
// One heap-allocation counter for the whole program, shared by tests and benchmarks.
// Linking the `alloc_counter` library into a program makes it count:
//  - every operator new (all forms);
//  - malloc, calloc, realloc, aligned_alloc, posix_memalign and memalign (not in the sanitizer
//    build, whose runtime owns these: there only C++ and Bullet allocations are seen);
//  - Bullet's allocations, which go through its own aligned allocator: the library routes that
//    allocator into the same counter when the program starts.
// Allocations of every thread count. Read Count() around the code under test.
#include <cstdint>

namespace alloc {

// Allocations since the program started.
uint64_t Count();
// True when malloc and its kin are counted (false under the sanitizers).
bool CountsMalloc();
// Bullet allocations alone (a subset of Count()).
uint64_t BulletCount();

// Allocations made during a scope: `alloc::Scope s; ...; s.allocations()`.
class Scope {
public:
    Scope() : _start(Count()) {}
    uint64_t allocations() const { return Count() - _start; }

private:
    uint64_t _start;
};

}  // namespace alloc
